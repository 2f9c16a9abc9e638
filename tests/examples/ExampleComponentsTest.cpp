// The example components Counter and Printer, driven by hand: their ports as registered, what
// Counter publishes, what Printer writes and how it fails.

#include <time.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "counter/Counter.h"
#include "printer/Printer.h"
#include "rtc/DataInPort.h"
#include "rtc/DataOutPort.h"
#include "rtc/OutPort.h"
#include "support/TempDirectory.h"

namespace {

using ::testing::HasSubstr;
using testsupport::TempDirectory;

// Drives the two components without a manager or an execution context: the tests construct them
// with a null manager, wire a port of their own to the registered one and call onExecute
// themselves. Samples therefore pass in a fixed order and no test has to wait. Counter's samples
// are read back from an input port and compared with two clock readings. For Printer, the fixture
// sets the properties and connects before initialize(), send() hands over samples, and onExecute
// or finalize brings them to the file.
long long wallClockNanos() {
  timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<long long>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// Throws instead of asserting, because a function that returns a reference cannot use ASSERT. An
// unknown name and a port of another kind both end in the null check; a wrong data type is
// reported but does not stop the test.
template <class Port>
Port& registeredPort(RTC::RTObject_impl& component, const std::string& name,
                     const char* dataType) {
  auto* port = dynamic_cast<Port*>(component.findPort(name));
  if (port == nullptr) throw std::runtime_error("no port " + name + " of the expected kind");
  EXPECT_STREQ(port->getDataTypeName(), dataType);
  return *port;
}

TEST(Counter, PublishesZeroOneTwoStampedWithTheWallClockOnCount) {
  Counter counter(nullptr);
  RTC::TimedLong received;
  RTC::InPort<RTC::TimedLong> in("in", received, 16);
  registeredPort<RTC::DataOutPort>(counter, "Count", "TimedLong").outPort().connect(in);

  const long long before = wallClockNanos();
  // All three samples wait in the port until the loop below reads them, so the order is checked
  // along with the values.
  for (int cycle = 0; cycle < 3; ++cycle) ASSERT_EQ(counter.onExecute(0), RTC::RTC_OK);
  const long long after = wallClockNanos();

  for (int expected = 0; expected < 3; ++expected) {
    ASSERT_EQ(in.read(), RTC::FlowStatus::NEW_DATA) << "sample " << expected;
    EXPECT_EQ(received.data, expected);
    EXPECT_LT(received.tm.nsec, 1000000000u);
    // Present times are near 1.7e18 nanoseconds, which fits a 64-bit integer with its limit of
    // about 9.2e18.
    const long long stamp = static_cast<long long>(received.tm.sec) * 1000000000 + received.tm.nsec;
    EXPECT_LE(before, stamp);
    EXPECT_LE(stamp, after);
  }
  EXPECT_FALSE(in.isNew()) << "one sample a cycle";
}

// Opens the file anew on each call, so it sees what has reached the file and not what Printer
// still buffers.
std::string contentsOf(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Counts line feeds, so text without a final one does not count as a line.
std::size_t lineCount(const std::string& text) {
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

// A Printer named Printer0 writing to file, with an output port of this test wired to its
// input.
class PrinterTest : public ::testing::Test {
 protected:
  // The properties come before initialize(), which opens the file they name. The result is
  // returned unchecked because one test expects a failure.
  RTC::ReturnCode_t initializeWith(const std::string& file) {
    m_printer.getProperties().setProperty("instance_name", "Printer0");
    m_printer.getProperties().setProperty("file", file);
    m_out.connect(registeredPort<RTC::DataInPort>(m_printer, "InString", "TimedString").inPort());
    return m_printer.initialize();
  }

  // Only hands the sample to Printer's input; it reaches the file with a later onExecute or
  // finalize.
  void send(unsigned long sec, unsigned long nsec, const char* payload) {
    m_sample.tm.sec = static_cast<CORBA::ULong>(sec);
    m_sample.tm.nsec = static_cast<CORBA::ULong>(nsec);
    m_sample.data = payload;  // a const char* is copied
    m_out.write();
  }

  // Declared first, so destroyed last, after the Printer that has a file open in it.
  TempDirectory m_directory;
  Printer m_printer{nullptr};
  RTC::TimedString m_sample;
  // Bound to m_sample, which must therefore be declared earlier; write() sends what m_sample holds
  // at that moment.
  RTC::OutPort<RTC::TimedString> m_out{"out", m_sample};
};

TEST_F(PrinterTest, WritesEachSampleAsStampTabPayloadInOrderOfArrival) {
  const std::filesystem::path file = m_directory.path() / "printed.txt";
  ASSERT_EQ(initializeWith(file.string()), RTC::RTC_OK);
  EXPECT_EQ(contentsOf(file), "") << "created empty at initialisation";

  // The fraction is padded to nine digits: 5 nanoseconds must read .000000005, not .5.
  send(1700000000, 5, "first line");
  send(1700000000, 999999999, "tab\there, Grüße");
  ASSERT_EQ(m_printer.onExecute(0), RTC::RTC_OK);
  EXPECT_EQ(contentsOf(file),
            "1700000000.000000005\tfirst line\n"
            "1700000000.999999999\ttab\there, Grüße\n")
      << "flushed at the end of the cycle";

  ASSERT_EQ(m_printer.onExecute(0), RTC::RTC_OK);  // nothing new: nothing written
  send(0, 0, "");
  // The largest 32-bit value, which would come out negative if the seconds were printed as signed.
  send(4294967295, 123456789, "last, still in the buffer at finalisation");
  EXPECT_EQ(m_printer.finalize(), RTC::RTC_OK);

  EXPECT_EQ(contentsOf(file),
            "1700000000.000000005\tfirst line\n"
            "1700000000.999999999\ttab\there, Grüße\n"
            "0.000000000\t\n"
            "4294967295.123456789\tlast, still in the buffer at finalisation\n");
}

TEST_F(PrinterTest, FileThatCannotBeOpenedFailsInitialisationWithOneLineNamingIt) {
  // The parent folder does not exist, so opening the file cannot create it.
  const std::string file = (m_directory.path() / "no such folder" / "printed.txt").string();

  testing::internal::CaptureStderr();
  const RTC::ReturnCode_t initialized = initializeWith(file);
  const std::string errors = testing::internal::GetCapturedStderr();

  EXPECT_EQ(initialized, RTC::RTC_ERROR);
  EXPECT_THAT(errors, HasSubstr("Printer0: cannot open '" + file + "': No such file or directory\n"));
  // The substring check allows a prefix before the message; this one makes sure there is no second
  // line.
  EXPECT_EQ(lineCount(errors), 1u) << errors;
}

TEST_F(PrinterTest, WriteThatFailsMakesTheCycleFailWithOneLineNamingTheFile) {
  // On Linux this device opens normally but refuses writes for lack of space, so initialisation
  // succeeds and the error appears in the cycle, at the latest when it flushes.
  ASSERT_EQ(initializeWith("/dev/full"), RTC::RTC_OK);
  send(1, 2, "does not fit");

  testing::internal::CaptureStderr();
  const RTC::ReturnCode_t executed = m_printer.onExecute(0);
  const std::string errors = testing::internal::GetCapturedStderr();

  EXPECT_EQ(executed, RTC::RTC_ERROR);
  EXPECT_THAT(errors, HasSubstr("Printer0: cannot write to '/dev/full': No space left on device\n"));
  EXPECT_EQ(lineCount(errors), 1u) << errors;
}

}  // namespace
