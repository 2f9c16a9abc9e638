// Tolvane.so as the manager loads it: its profile, its console dialogue and what it publishes
// on "OutString", alone and with several instances sharing one console.

#include <sys/time.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <iomanip>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "rtc/BasicDataType.h"
#include "rtc/Console.h"
#include "rtc/DataOutPort.h"
#include "rtc/InPort.h"
#include "rtc/Manager.h"
#include "rtc/RTObject.h"
#include "support/FedInput.h"
#include "support/TolvaneProfile.h"

namespace {

using namespace std::string_literals;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using testsupport::KeyValues;

// Runs the module under a real RTC::Manager. A test attaches a text or a fed stream to the shared
// RTC::Console, starts the manager, creates instances, connects receivers to their ports and then
// activates them. Lines go from the console's input through an instance's cycle to two places: the
// echo collected in m_consoleOutput and the samples waiting in a Receiver. Cycles run beside the
// test's own thread, so tests poll with a deadline and judge the results once an instance has
// failed at end of input or enough samples have come.
constexpr std::chrono::seconds kBoundedWait(20);
// Fast enough that no test waits long for the next cycle.
const char* const kFastRate = "10000";
// Written before each read, so also before the one that meets end of input: a single instance that
// reads two lines leaves three prompts.
const std::string kPrompt = "Please input data: ";


// Keeps the order of propertyNames(), so that comparing the result checks the order of the
// properties as well as their values.
KeyValues contentsOf(const RTC::Properties& properties) {
  KeyValues contents;
  for (const std::string& key : properties.propertyNames()) {
    contents.emplace_back(key, properties.getProperty(key));
  }
  return contents;
}

// The time of day in microseconds: the precision of the stamps Tolvane writes.
long long wallClockMicros() {
  timeval now;
  gettimeofday(&now, nullptr);
  // Widened before the multiplication: 1700000000 seconds become 1700000000000000 microseconds,
  // far beyond 32 bits.
  return static_cast<long long>(now.tv_sec) * 1000000 + now.tv_usec;
}

// A copy of one sample, needed because the next read of the port overwrites the variable it was
// read into.
struct Received {
  std::string data;
  unsigned long sec;
  unsigned long nsec;
};

// An input port that keeps everything one test publishes.
struct Receiver {
  // The shared console test drains its receivers only after the instances have stopped, and one
  // instance may have taken all 2000 lines; 4096 stays above that.
  Receiver() : port("in", value, 4096) {}

  // Empties the port and returns the samples in order of arrival. A second call returns only what
  // came since.
  std::vector<Received> drain() {
    std::vector<Received> samples;
    while (port.read() == RTC::FlowStatus::NEW_DATA) {
      // The payload is a NUL-terminated string, so the copy ends at the first NUL.
      samples.push_back(Received{std::string(value.data), value.tm.sec, value.tm.nsec});
    }
    return samples;
  }

  // Must stay declared before port: members are constructed in this order, and port is bound to
  // this variable.
  RTC::TimedString value;
  RTC::InPort<RTC::TimedString> port;
};

std::vector<std::string> payloadsOf(const std::vector<Received>& samples) {
  std::vector<std::string> payloads;
  for (const Received& sample : samples) payloads.push_back(sample.data);
  return payloads;
}

// Each test gets a manager with Tolvane.so loaded and a console of its own; the console's
// streams and the receivers outlive the manager, which TearDown deletes first.
class TolvaneTest : public ::testing::Test {
 protected:
  void TearDown() override {
    m_fedInput.close();  // frees a cycle that waits for input, so that shutdown can join it
    m_manager.reset();
    // The console object outlives the fixture, so it must let go of m_textInput and
    // m_consoleOutput before they are destroyed. This comes after the manager is gone, when no
    // cycle can still be using them.
    RTC::Console::instance().attachStandardStreams();
  }

  // The whole input is there from the start and then ends, so active instances run into end of
  // input by themselves and reach ERROR_STATE.
  void attachConsoleText(const std::string& text) {
    m_textInput.str(text);
    RTC::Console::instance().attach(m_textInput, m_consoleOutput);
  }
  // Here the input does not end until m_fedInput is closed. Instances wait at their prompt between
  // lines and stay active, which a fixed text cannot offer.
  void attachFedConsole() { RTC::Console::instance().attach(m_fedInput.stream(), m_consoleOutput); }

  // Call it once per test, after attaching the console. A second call would destroy the first
  // manager and leave references to it dangling. The configuration is complete before the
  // constructor receives it, and the module must be loaded before createComponent can find
  // Tolvane.
  RTC::Manager& startManager() {
    RTC::Properties config;
    config.setProperty("manager.modules.load_path", TOLVANE_MODULE_DIR);
    config.setProperty("manager.modules.preload", "Tolvane.so");
    config.setProperty("exec_cxt.periodic.rate", kFastRate);
    m_manager = std::make_unique<RTC::Manager>(config);
    m_manager->preloadModules();
    return *m_manager;
  }

  // The reference stays valid as more receivers are added, because a deque does not move its
  // elements when it grows at the end. Tests keep such references and pointers, and each port is
  // bound to the value beside it.
  Receiver& addReceiver() { return m_receivers.emplace_back(); }

  // Call it before activation, or the first samples may be published with nobody connected. A
  // failed ASSERT leaves only this function, so callers wrap the call in ASSERT_NO_FATAL_FAILURE
  // to stop the test as well.
  static void connect(RTC::RTObject_impl& component, Receiver& receiver) {
    RTC::PortBase* port = component.findPort("OutString");
    ASSERT_NE(port, nullptr) << "no port OutString";
    auto* dataOut = dynamic_cast<RTC::DataOutPort*>(port);
    ASSERT_NE(dataOut, nullptr) << "OutString is not an output port";
    EXPECT_STREQ(dataOut->getDataTypeName(), "TimedString");
    dataOut->outPort().connect(receiver.port);
  }

  // Looks at the state before the clock, so a state already reached returns true without sleeping.
  // It returns false once 20 seconds have passed.
  bool waitForState(const RTC::RTObject_impl& component, RTC::LifeCycleState state) const {
    const auto deadline = std::chrono::steady_clock::now() + kBoundedWait;
    while (m_manager->getComponentState(component) != state) {
      if (std::chrono::steady_clock::now() >= deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }

  // Reads receiver until count samples have come; fewer when the wait runs out.
  static std::vector<Received> waitForSamples(Receiver& receiver, std::size_t count) {
    std::vector<Received> samples;
    const auto deadline = std::chrono::steady_clock::now() + kBoundedWait;
    // One drain takes all that is waiting, so the result can hold more than count samples. When
    // time runs out the caller gets what has come, and its comparison shows which lines are
    // missing.
    while (samples.size() < count && std::chrono::steady_clock::now() < deadline) {
      std::vector<Received> more = receiver.drain();
      samples.insert(samples.end(), more.begin(), more.end());
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return samples;
  }

  // Call it while no cycle is writing, since a string stream does not guard str() against a write
  // from another thread. The tests wait for ERROR_STATE or delete the component first.
  std::string consoleOutput() const { return m_consoleOutput.str(); }

  std::istringstream m_textInput;
  testsupport::FedInput m_fedInput;
  std::ostringstream m_consoleOutput;
  std::deque<Receiver> m_receivers;
  // Declared after the streams and receivers, so it is also destroyed before them.
  std::unique_ptr<RTC::Manager> m_manager;
};

TEST_F(TolvaneTest, RegistersItsProfileOfTwelvePropertiesInOrder) {
  RTC::Manager& manager = startManager();
  const RTC::Properties* profile = manager.getFactoryProfile("Tolvane");
  ASSERT_NE(profile, nullptr);
  EXPECT_THAT(contentsOf(*profile), ElementsAreArray(testsupport::expectedTolvaneProfile()));

  RTC::RTObject_impl& component = manager.createComponent("Tolvane");
  EXPECT_EQ(component.getInstanceName(), "Tolvane0");
  // Looks up only the expected keys; the order and any extra keys are checked on the factory
  // profile above.
  for (const auto& [key, value] : testsupport::expectedTolvaneProfile()) {
    EXPECT_EQ(component.getProperties().getProperty(key), value) << key;
  }
}

// The input is a std::string rather than a C string so that a NUL byte inside it survives.
struct ConsoleCase {
  const char* name;
  std::string input;
  std::string expectedConsole;
  std::vector<std::string> expectedPayloads;
};

// Makes GoogleTest name the case in its messages instead of dumping the bytes of the struct.
std::ostream& operator<<(std::ostream& out, const ConsoleCase& c) { return out << c.name; }

// TolvaneTest already derives from ::testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class TolvaneConsole : public TolvaneTest, public ::testing::WithParamInterface<ConsoleCase> {};

TEST_P(TolvaneConsole, EchoesAndPublishesEachLineThenFailsAtEndOfInput) {
  attachConsoleText(GetParam().input);
  RTC::Manager& manager = startManager();
  RTC::RTObject_impl& component = manager.createComponent("Tolvane");
  Receiver& receiver = addReceiver();
  ASSERT_NO_FATAL_FAILURE(connect(component, receiver));

  // Read before activation and again after the failure, so each stamp must lie between the two
  // readings.
  const long long before = wallClockMicros();
  manager.activateComponent(component);
  ASSERT_TRUE(waitForState(component, RTC::ERROR_STATE)) << "still running after end of input";
  const long long after = wallClockMicros();

  EXPECT_EQ(consoleOutput(), GetParam().expectedConsole);
  const std::vector<Received> samples = receiver.drain();
  EXPECT_EQ(payloadsOf(samples), GetParam().expectedPayloads);
  for (const Received& sample : samples) {
    SCOPED_TRACE("stamp of '" + sample.data + "'");
    EXPECT_LT(sample.nsec, 1000000000u);
    EXPECT_EQ(sample.nsec % 1000, 0u);
    // Whole microseconds were checked just above, so the division loses nothing: 3 s and 5000 ns
    // give 3000005.
    const long long stamp = static_cast<long long>(sample.sec) * 1000000 + sample.nsec / 1000;
    EXPECT_LE(before, stamp);
    EXPECT_LE(stamp, after);
  }
}

// The number in the echo counts the bytes read without the line feed. "Grüße, 世界" has 9 bytes up
// to the space and 6 after it, hence 15; "ab\0cd" counts 5 although only "ab" is shown. An empty
// line publishes one empty payload, while end of input publishes none.
INSTANTIATE_TEST_SUITE_P(
    Lines, TolvaneConsole,
    ::testing::Values(
        ConsoleCase{"EmptyLine", "\n",
                    "Please input data: Output string data:(0): \n"
                    "Please input data: ",
                    {""}},
        ConsoleCase{"TwoWords", "hello world\n",
                    "Please input data: Output string data:(11): hello world\n"
                    "Please input data: ",
                    {"hello world"}},
        ConsoleCase{"CrLfKeepsTheCarriageReturn", "dos line\r\n",
                    "Please input data: Output string data:(9): dos line\r\n"
                    "Please input data: ",
                    {"dos line\r"}},
        ConsoleCase{"MultiByteUtf8CountsBytes", "Grüße, 世界\n",
                    "Please input data: Output string data:(15): Grüße, 世界\n"
                    "Please input data: ",
                    {"Grüße, 世界"}},
        ConsoleCase{"NulByteEndsPayloadAndEcho", "ab\0cd\n"s,
                    "Please input data: Output string data:(5): ab\n"
                    "Please input data: ",
                    {"ab"}},
        ConsoleCase{"LastLineWithoutNewline", "first\nlast",
                    "Please input data: Output string data:(5): first\n"
                    "Please input data: Output string data:(4): last\n"
                    "Please input data: ",
                    {"first", "last"}},
        ConsoleCase{"EndOfInputPublishesNothing", "", "Please input data: ", {}}),
    [](const auto& info) { return std::string(info.param.name); });

// Numbered lines of differing lengths, so that a line split between instances or a spliced
// echo shows in the console output.
std::vector<std::string> numberedLines(int count) {
  std::vector<std::string> lines;
  for (int i = 0; i < count; ++i) {
    std::ostringstream line;
    line << "line " << std::setw(5) << std::setfill('0') << i << ' ' << std::string(i % 17, '*');
    lines.push_back(line.str());
  }
  return lines;
}

TEST_F(TolvaneTest, InstancesSharingTheConsoleTakeEachLineWholeAndExactlyOnce) {
  constexpr int kInstances = 10;
  const std::vector<std::string> lines = numberedLines(2000);
  std::string input;
  std::string expectedConsole;
  for (const std::string& line : lines) {
    input += line + "\n";
    expectedConsole +=
        kPrompt + "Output string data:(" + std::to_string(line.size()) + "): " + line + "\n";
  }
  for (int i = 0; i < kInstances; ++i) expectedConsole += kPrompt;  // each one's end of input
  attachConsoleText(input);
  RTC::Manager& manager = startManager();
  std::vector<std::pair<RTC::RTObject_impl*, Receiver*>> instances;
  for (int i = 0; i < kInstances; ++i) {
    RTC::RTObject_impl& component = manager.createComponent("Tolvane");
    Receiver& receiver = addReceiver();
    ASSERT_NO_FATAL_FAILURE(connect(component, receiver));
    // Each instance has a receiver of its own, so that the order of its lines can be checked
    // separately.
    instances.emplace_back(&component, &receiver);
  }

  for (const auto& instance : instances) manager.activateComponent(*instance.first);
  for (const auto& instance : instances) {
    // All instances must have stopped before the console and the receivers are read, or lines
    // still in progress would be missing.
    ASSERT_TRUE(waitForState(*instance.first, RTC::ERROR_STATE))
        << instance.first->getInstanceName() << " still running after end of input";
  }

  // The prompt, the read and the echo of a cycle are one unit: the console shows every line
  // whole, in input order, whichever instance took it.
  EXPECT_EQ(consoleOutput(), expectedConsole);
  std::vector<std::string> published;
  for (const auto& instance : instances) {
    const std::vector<std::string> own = payloadsOf(instance.second->drain());
    // Which instance takes which line depends on scheduling, so one instance may skip numbers but
    // must never go back.
    EXPECT_TRUE(std::is_sorted(own.begin(), own.end()))
        << instance.first->getInstanceName() << " published out of input order";
    published.insert(published.end(), own.begin(), own.end());
  }
  // Once sorted, a lost, repeated or torn line makes the merged list differ from the input.
  std::sort(published.begin(), published.end());
  EXPECT_EQ(published, lines) << "each line is published once, by one instance";
}

TEST_F(TolvaneTest, EleventhInstanceIsRefusedAndTheTenRunningStayActive) {
  attachFedConsole();
  RTC::Manager& manager = startManager();
  // One receiver serves all ten outputs, since only the total matters here.
  Receiver& receiver = addReceiver();
  std::vector<RTC::RTObject_impl*> running;
  for (int i = 0; i < 10; ++i) {
    RTC::RTObject_impl& component = manager.createComponent("Tolvane");
    ASSERT_NO_FATAL_FAILURE(connect(component, receiver));
    manager.activateComponent(component);
    running.push_back(&component);
  }

  // Caught by hand because the message is checked too: it must name the component, the property
  // and the limit.
  try {
    manager.createComponent("Tolvane");
    FAIL() << "an eleventh instance was created";
  } catch (const std::runtime_error& error) {
    EXPECT_THAT(error.what(), HasSubstr("Tolvane"));
    EXPECT_THAT(error.what(), HasSubstr("max_instance"));
    EXPECT_THAT(error.what(), HasSubstr("10"));
  }

  // The refused creation must leave no entry behind.
  EXPECT_EQ(manager.getComponents().size(), 10u);
  for (const RTC::RTObject_impl* component : running) {
    EXPECT_EQ(manager.getComponentState(*component), RTC::ACTIVE_STATE)
        << component->getInstanceName();
  }
  // Still running, not just marked active: lines fed now are all taken and published.
  const std::vector<std::string> lines = numberedLines(20);
  for (const std::string& line : lines) m_fedInput.feed(line + "\n");
  std::vector<std::string> published = payloadsOf(waitForSamples(receiver, lines.size()));
  std::sort(published.begin(), published.end());
  EXPECT_EQ(published, lines);
}

TEST_F(TolvaneTest, ComponentDeletedWithoutActivationPrintsAndPublishesNothing) {
  attachConsoleText("never read\n");
  RTC::Manager& manager = startManager();
  RTC::RTObject_impl& component = manager.createComponent("Tolvane");
  Receiver& receiver = addReceiver();
  ASSERT_NO_FATAL_FAILURE(connect(component, receiver));
  // Copied first, because component must not be used after the deletion.
  const std::string name = component.getInstanceName();

  EXPECT_TRUE(manager.deleteComponent(name));

  EXPECT_EQ(manager.findComponent(name), nullptr);
  EXPECT_EQ(consoleOutput(), "");
  EXPECT_TRUE(receiver.port.read() == RTC::FlowStatus::NO_DATA) << "something was published";
  // Position 0 means that not one character was taken. A stream whose read had failed would give
  // -1 and fail the check too.
  EXPECT_EQ(m_textInput.tellg(), 0) << "the console's input was read";
}

}  // namespace
