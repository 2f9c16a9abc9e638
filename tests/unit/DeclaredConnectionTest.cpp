// Connections declared in the manager's configuration (connections.NAME.*), made between
// precreated components before any of them is activated.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <ostream>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "rtc/BasicDataType.h"
#include "rtc/DataFlowComponentBase.h"
#include "rtc/DataInPort.h"
#include "rtc/DataOutPort.h"
#include "rtc/Factory.h"
#include "rtc/InPort.h"
#include "rtc/Manager.h"
#include "rtc/OutPort.h"

namespace {

using Settings = std::vector<std::pair<std::string, std::string>>;

// Bounds the wait for payloads: a passing run ends as soon as they have come, so this time is
// spent only when some are missing.
constexpr std::chrono::seconds kBoundedWait(10);
// Source's numbering stops here and Sink's buffer is sized from it, so both follow a change of
// this value.
constexpr int kSamples = 1000;

// Source and Sink both count here, over every manager made in the process, so a test that checks
// the count must set it to 0 first.
std::atomic<int> activations{0};

// Publishes "0", "1", ... up to kSamples on "out": "0" as it is activated, so that it is
// lost unless the connection was made before, then one per cycle. "count" is a port of
// another data type.
class Source : public RTC::DataFlowComponentBase {
 public:
  // Each port is bound to its data member, which is why write() takes no argument. m_text and
  // m_number are declared ahead of m_out and m_count, so they exist when the ports are built on
  // them.
  explicit Source(RTC::Manager* manager)
      : RTC::DataFlowComponentBase(manager), m_text(), m_out("out", m_text), m_number(),
        m_count("count", m_number) {
    registerPort(new RTC::DataOutPort("out", m_out, RTC::Properties()));
    registerPort(new RTC::DataOutPort("count", m_count, RTC::Properties()));
  }

  RTC::ReturnCode_t onActivated(RTC::UniqueId) override {
    ++activations;
    return publishNext();
  }
  RTC::ReturnCode_t onExecute(RTC::UniqueId) override { return publishNext(); }

 private:
  // Sends the number of samples sent before: the first call sends "0" and leaves m_next at 1, and
  // the last sends "999". Later calls write nothing but still return RTC_OK, so the component
  // stays active when it has no more to send.
  RTC::ReturnCode_t publishNext() {
    if (m_next < kSamples) {
      // The temporary string ends with this statement, so data has to hold its own characters by
      // the time write() sends them.
      m_text.data = std::to_string(m_next++).c_str();
      m_out.write();
    }
    return RTC::RTC_OK;
  }

  int m_next = 0;
  RTC::TimedString m_text;
  RTC::OutPort<RTC::TimedString> m_out;
  RTC::TimedLong m_number;
  RTC::OutPort<RTC::TimedLong> m_count;
};

// Keeps every payload that reaches "in", whose buffer holds all a test sends.
class Sink : public RTC::DataFlowComponentBase {
 public:
  explicit Sink(RTC::Manager* manager)
      : RTC::DataFlowComponentBase(manager), m_text(), m_in("in", m_text, 2 * kSamples) {
    registerPort(new RTC::DataInPort("in", m_in, RTC::Properties()));
  }

  RTC::ReturnCode_t onActivated(RTC::UniqueId) override {
    ++activations;
    return RTC::RTC_OK;
  }
  RTC::ReturnCode_t onExecute(RTC::UniqueId) override {
    // A cycle may find several payloads waiting, so it drains the port. Each read() overwrites
    // m_text, so its text is kept before the next one.
    while (m_in.isNew()) {
      m_in.read();
      // Guards m_received alone, which the test's thread reads in waitForPayloads(); m_text is
      // used only by the component's own callbacks.
      std::lock_guard<std::mutex> lock(m_mutex);
      m_received.emplace_back(m_text.data);
    }
    return RTC::RTC_OK;
  }

  // What has come once count payloads have, or when the wait runs out.
  std::vector<std::string> waitForPayloads(std::size_t count) const {
    // One deadline covers the whole wait, however many times the loop goes round, and the steady
    // clock does not move when the system's time is set.
    const auto deadline = std::chrono::steady_clock::now() + kBoundedWait;
    for (;;) {
      {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The count is checked and the list copied under one lock. After a timeout the list is
        // returned short, so the caller's comparison shows which payloads are missing. It may also
        // be longer than count, which shows duplicates.
        if (m_received.size() >= count || std::chrono::steady_clock::now() >= deadline) {
          return m_received;
        }
      }
      // Sleeps with the lock released, so that onExecute() can add payloads meanwhile.
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

 private:
  RTC::TimedString m_text;
  RTC::InPort<RTC::TimedString> m_in;
  // Mutable because waitForPayloads() is const and still has to lock.
  mutable std::mutex m_mutex;
  std::vector<std::string> m_received;
};

// A manager with Source and Sink registered, and one of each to precreate.
std::unique_ptr<RTC::Manager> managerWith(const Settings& settings) {
  RTC::Properties config;
  config.setProperty("manager.components.precreate", "Source, Sink");
  // At 10000 Hz a cycle is due every 100 microseconds, so 1000 samples at one per cycle take about
  // 0.1 s, far below kBoundedWait.
  config.setProperty("exec_cxt.periodic.rate", "10000");
  for (const auto& [key, value] : settings) config.setProperty(key, value);
  auto manager = std::make_unique<RTC::Manager>(config);
  const char* const source[] = {"type_name", "Source", ""};
  const char* const sink[] = {"type_name", "Sink", ""};
  // The factories are registered here, before the caller asks for precreation, because "Source,
  // Sink" in the configuration names types that the manager must know by then.
  manager->registerFactory(RTC::Properties(source), RTC::Create<Source>, RTC::Delete<Source>);
  manager->registerFactory(RTC::Properties(sink), RTC::Create<Sink>, RTC::Delete<Sink>);
  return manager;
}

// Builds the payloads in the order publishNext() sends them: numbersBelow(3) is "0", "1", "2".
std::vector<std::string> numbersBelow(int count) {
  std::vector<std::string> numbers;
  for (int i = 0; i < count; ++i) numbers.push_back(std::to_string(i));
  return numbers;
}

// The whole list is compared, so a sample lost, repeated or out of order fails the test, and so
// does a "0" published before the connection existed.
TEST(DeclaredConnectionThread, EverySampleFromTheFirstArrivesInOrder) {
  for (const std::string subscription : {"", "queue"}) {
    SCOPED_TRACE("subscription '" + subscription + "'");
    Settings settings = {{"connections.numbers.output", "Source0.out"},
                         {"connections.numbers.input", "Sink0.in"}};
    // The key is declared only when the loop names a type, so the other round runs with whatever
    // the manager does by default.
    if (!subscription.empty()) settings.emplace_back("connections.numbers.subscription", subscription);
    std::unique_ptr<RTC::Manager> manager = managerWith(settings);

    // Nothing later in the test activates a component, so samples start to flow from within this
    // call, and the sink may hold some already when it is looked up.
    manager->precreateComponents();

    // The pointer is used only until deleteComponent() below, which ends the component it points
    // to.
    auto* sink = dynamic_cast<Sink*>(manager->findComponent("Sink0"));
    ASSERT_NE(sink, nullptr);
    EXPECT_EQ(sink->waitForPayloads(kSamples), numbersBelow(kSamples));
    // Deleting the input's component first ends the connection before its port goes.
    EXPECT_TRUE(manager->deleteComponent("Sink0"));
  }
}

struct ErrorCase {
  const char* name;
  // Holds the good connection as well as the faulty one, as built by declared().
  Settings settings;
  std::string expectedError;
};

std::ostream& operator<<(std::ostream& out, const ErrorCase& c) { return out << c.name; }

class DeclaredConnectionError : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(DeclaredConnectionError, IsOneLineAndLeavesNoComponentThatRan) {
  std::unique_ptr<RTC::Manager> manager = managerWith(GetParam().settings);
  // Other tests in the process may have activated components, so the count starts again just
  // before the call under test.
  activations = 0;

  try {
    manager->precreateComponents();
    // FAIL() returns from the test, so the checks after the try block run only when an exception
    // was caught.
    FAIL() << "no error";
  } catch (const std::invalid_argument& error) {
    // Compares the whole message, so a change of wording, or of the ports and components it lists,
    // has to be made in the cases too.
    EXPECT_EQ(error.what(), GetParam().expectedError);
  }

  EXPECT_TRUE(manager->getComponents().empty()) << "what was created is deleted";
  EXPECT_EQ(activations, 0) << "a component was activated";
}

// Declared in every error case, so that one faulty connection is shown to prevent all activation
// even when another connection is valid.
const Settings kGoodConnection = {{"connections.good.output", "Source0.out"},
                                  {"connections.good.input", "Sink0.in"}};

// An empty argument leaves its key out: declared("Source0.out", "") sets connections.c.output but
// no connections.c.input, which is how the missing ends are tested.
Settings declared(const std::string& output, const std::string& input) {
  Settings settings = kGoodConnection;
  if (!output.empty()) settings.emplace_back("connections.c.output", output);
  if (!input.empty()) settings.emplace_back("connections.c.input", input);
  return settings;
}

// Both ends are valid and of one data type, so only the subscription type is left to be refused.
Settings withSubscription(const std::string& type) {
  Settings settings = declared("Source0.out", "Sink0.in");
  settings.emplace_back("connections.c.subscription", type);
  return settings;
}

// Each case has one fault in connection 'c'. The lists in the messages follow the order of
// precreation (Source0, Sink0) and of registerPort() in Source (out, count), so reordering either
// changes the expected text.
INSTANTIATE_TEST_SUITE_P(
    Cases, DeclaredConnectionError,
    ::testing::Values(
        ErrorCase{"MissingInput", declared("Source0.out", ""),
                  "connection 'c' (output Source0.out, input (none)): connections.c.input is "
                  "not set: give INSTANCE.PORT of an input port"},
        ErrorCase{"MissingOutput", declared("", "Sink0.in"),
                  "connection 'c' (output (none), input Sink0.in): connections.c.output is "
                  "not set: give INSTANCE.PORT of an output port"},
        ErrorCase{"EndWithoutPort", declared("Source0.out", "Sink0"),
                  "connection 'c' (output Source0.out, input Sink0): 'Sink0' is not "
                  "INSTANCE.PORT"},
        ErrorCase{"NoSuchInstance", declared("Source0.out", "Sink1.in"),
                  "connection 'c' (output Source0.out, input Sink1.in): no component 'Sink1'; "
                  "the components are: Source0, Sink0"},
        ErrorCase{"NoSuchPort", declared("Source0.output", "Sink0.in"),
                  "connection 'c' (output Source0.output, input Sink0.in): Source0 has no port "
                  "'output'; its ports are: out, count"},
        ErrorCase{"InputIsAnOutputPort", declared("Source0.out", "Source0.count"),
                  "connection 'c' (output Source0.out, input Source0.count): Source0.count is "
                  "an output port of TimedLong, not an input port"},
        ErrorCase{"OutputIsAnInputPort", declared("Sink0.in", "Sink0.in"),
                  "connection 'c' (output Sink0.in, input Sink0.in): Sink0.in is an input port "
                  "of TimedString, not an output port"},
        ErrorCase{"DataTypesDiffer", declared("Source0.count", "Sink0.in"),
                  "connection 'c' (output Source0.count, input Sink0.in): the data types "
                  "differ: Source0.count is TimedLong, Sink0.in is TimedString"},
        ErrorCase{"SubscriptionNotInProcess", withSubscription("flush"),
                  "connection 'c' (output Source0.out, input Sink0.in): subscription type "
                  "'flush' is not available in process; 'queue' is"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
