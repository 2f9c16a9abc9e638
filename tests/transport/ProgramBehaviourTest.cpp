// rtc-manager and rtc-reader behave as Unix tools: usage errors worded alike with exit status
// 2 (the reader's other refusals are in TransportTest), a reader whose output is closed
// (rtc-reader ... | head) disconnects and exits 0 quietly, and the manager's -q and -v set
// what it says on standard error.

#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <string>
#include <vector>

#include "corba/SubscriptionType.h"
#include "faults/NamingService.h"
#include "support/ChildProcess.h"
#include "support/FreePort.h"
#include "support/TextLines.h"
#include "transport/Deployment.h"

namespace {

using namespace std::chrono_literals;
using testsupport::ChildProcess;
using testsupport::Deployment;

// Runs both programs as child processes and compares their exit status, standard output and
// standard error with the text expected. The usage and help tests need only a command line, while
// the others start a Deployment, whose manager turns lines written to its input into samples for
// the readers. Those tests first make sure that a reader is connected, or has printed something,
// and only then do the step whose effect they check. Waits for an exit or for output are given
// kBoundedWait, so a program that hangs fails its test instead of blocking the run.
constexpr auto kBoundedWait = 20s;

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

struct UsageCase {
  // Also the suffix of the test's name, so it must be unique in the table and free of spaces and
  // dashes, which GoogleTest does not accept there.
  const char* name;
  std::vector<std::string> argv;
  std::string error;  // standard error, whole
};

// GoogleTest prints a failing test's parameter through this operator; without it the struct would
// be shown as raw bytes.
std::ostream& operator<<(std::ostream& out, const UsageCase& c) { return out << c.name; }

class ProgramUsage : public ::testing::TestWithParam<UsageCase> {};

TEST_P(ProgramUsage, IsOneLineWordedAlikeAndExitStatus2) {
  ChildProcess program(GetParam().argv);
  const auto status = program.waitForExit(kBoundedWait);

  // An ASSERT, since the next line dereferences status, which is empty when the wait ran out.
  ASSERT_TRUE(status.has_value()) << "still running";
  EXPECT_TRUE(status->exitedWith(2)) << *status;
  // Compared whole rather than searched, so a second line or a changed word fails too.
  EXPECT_EQ(program.errors(), GetParam().error);
  EXPECT_EQ(program.output(), "");
}

// Each command line has one thing wrong with it. ReaderNoValue puts -n after the target, so
// options must be recognised behind an operand as well.
INSTANTIATE_TEST_SUITE_P(
    BothPrograms, ProgramUsage,
    ::testing::Values(
        UsageCase{"ManagerUnknownLong", {RTC_MANAGER_PATH, "--x"},
                  "rtc-manager: unknown option '--x' (try --help)\n"},
        UsageCase{"ManagerUnknownShort", {RTC_MANAGER_PATH, "-x"},
                  "rtc-manager: unknown option '-x' (try --help)\n"},
        UsageCase{"ReaderUnknownShort", {RTC_READER_PATH, "-x", "target"},
                  "rtc-reader: unknown option '-x' (try --help)\n"},
        UsageCase{"ManagerNoValue", {RTC_MANAGER_PATH, "-f"},
                  "rtc-manager: option -f needs a value\n"},
        UsageCase{"ReaderNoValue", {RTC_READER_PATH, "target", "-n"},
                  "rtc-reader: option -n needs a value\n"},
        UsageCase{"ManagerLongNoValue", {RTC_MANAGER_PATH, "--option"},
                  "rtc-manager: option --option needs a value\n"},
        UsageCase{"ManagerOperand", {RTC_MANAGER_PATH, "rtc.conf"},
                  "rtc-manager: unexpected argument 'rtc.conf' (try --help)\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ProgramHelp, HAndHelpPrintTheSameHelpAndExitZero) {
  for (const char* program : {RTC_MANAGER_PATH, RTC_READER_PATH}) {
    SCOPED_TRACE(program);
    std::string helps[2];
    const char* spellings[2] = {"-h", "--help"};
    for (int i = 0; i < 2; ++i) {
      ChildProcess child({program, spellings[i]});
      const auto status = child.waitForExit(kBoundedWait);
      ASSERT_TRUE(status.has_value()) << spellings[i] << " still running";
      EXPECT_TRUE(status->exitedWith(0)) << *status;
      EXPECT_EQ(child.errors(), "");
      helps[i] = child.output();
    }
    // rfind with position 0 can match only at the very start, so this checks a prefix: it gives 0
    // when the help begins with "usage: " and npos otherwise.
    EXPECT_EQ(helps[0].rfind("usage: ", 0), 0u) << helps[0];
    EXPECT_EQ(helps[0], helps[1]);
  }
}

// The parameter is the value given to --subscription; the test runs once for each subscription
// type.
class ReaderOutputClosed : public ::testing::TestWithParam<std::string> {};

// The fault: the reader wrote on with every write failing, and never ended.
TEST_P(ReaderOutputClosed, DisconnectsAndExitsZeroWithNoMessage) {
  Deployment deployment;
  deployment.startManager();
  ChildProcess& reader = deployment.startReader({"--subscription", GetParam()});
  // Synced before its output is closed, so that the reader meets the closed output while receiving
  // and not while still starting.
  deployment.syncReaders({&reader});

  reader.closeOutput();
  // Gives the reader something to print. A closed output shows itself when a write to it fails, so
  // without this line the reader could wait on with nothing to tell it.
  deployment.manager().writeInput("after the output closed\n");
  const auto status = reader.waitForExit(kBoundedWait);

  ASSERT_TRUE(status.has_value()) << "still running with its output closed";
  EXPECT_TRUE(status->exitedWith(0)) << *status;
  EXPECT_EQ(reader.errors(), "");
}

// Taken from the library's own table, so a subscription type added there is tested here without a
// change. The names serve as test names too, so they have to be valid ones.
std::vector<std::string> subscriptionNames() {
  std::vector<std::string> names;
  for (const RTC::SubscriptionTypeInfo& info : RTC::kSubscriptionTypes) names.push_back(info.name);
  return names;
}

INSTANTIATE_TEST_SUITE_P(Subscriptions, ReaderOutputClosed,
                         ::testing::ValuesIn(subscriptionNames()),
                         [](const auto& info) { return info.param; });

struct VerbosityCase {
  const char* name;
  std::vector<std::string> arguments;
  bool warns;   // says that a port is not served
  bool serves;  // says what it serves
};

std::ostream& operator<<(std::ostream& out, const VerbosityCase& c) { return out << c.name; }

class ManagerVerbosity : public ::testing::TestWithParam<VerbosityCase> {};

// EveryTypeSource has a port of a type the transport does not carry, which is warned of while
// the component is served: once a reader has a sample, every line of the start has been said.
TEST_P(ManagerVerbosity, SetsWhetherWarningsAndWhatIsServedAreSaid) {
  Deployment::Site site;
  site.managerArguments = GetParam().arguments;
  Deployment deployment({"manager.modules.load_path: " TEST_MODULE_DIR,
                         "manager.modules.preload: EveryTypeSource.so",
                         "manager.components.precreate: EveryTypeSource"},
                        site);
  deployment.startManager();
  // Keeps all up to and including the first slash, so that the key of another port can follow:
  // host:port/key becomes host:port/.
  const std::string base = deployment.portUrl().substr(0, deployment.portUrl().find('/') + 1);
  ChildProcess& reader = deployment.startReader({"-n", "1"}, base + "EveryTypeSource0.Long");
  // The line is written again on every poll, because one written before the reader has connected
  // may not reach it. With -n 1 a single sample is enough for the reader to print it and exit.
  ASSERT_TRUE(deployment.waitUntil(
      [&] {
        deployment.manager().writeInput("3 0 served\n");
        return !reader.output().empty();
      },
      kBoundedWait));
  ASSERT_TRUE(reader.waitForExit(kBoundedWait).has_value());
  // Stopped before its standard error is judged: half the checks below expect a line to be absent,
  // which means little while the manager can still write.
  deployment.stopManager();

  const std::string& errors = deployment.manager().errors();
  // Comparing contains() with the flag checks both ways: the line must be there when the flag is
  // true and must be missing when it is false.
  EXPECT_EQ(contains(errors, "rtc-manager: cannot serve EveryTypeSource0.Uncarried: "),
            GetParam().warns)
      << errors;
  // The port list leaves out Uncarried, which is not served, and must name the others in this
  // order.
  const std::string serving = "rtc-manager: serving EveryTypeSource0 at corbaloc::127.0.0.1:" +
                              std::to_string(deployment.port()) +
                              "/EveryTypeSource0 (ports: String, Long, Double, Octets)\n";
  EXPECT_EQ(contains(errors, serving), GetParam().serves) << errors;
  // The text stops at the colon because the reader's own port number differs from run to run. The
  // reader was given no --subscription, so queue is the default.
  EXPECT_EQ(contains(errors, "EveryTypeSource0.Long: connection 1 (queue) from 127.0.0.1:"),
            GetParam().serves)
      << errors;
}

// With no flag the manager warns but does not say what it serves. When both flags are given the
// later one wins, so -v -q is as silent as -q.
INSTANTIATE_TEST_SUITE_P(
    Flags, ManagerVerbosity,
    ::testing::Values(VerbosityCase{"Default", {}, true, false},
                      VerbosityCase{"Quiet", {"-q"}, false, false},
                      VerbosityCase{"QuietLong", {"--quiet"}, false, false},
                      VerbosityCase{"Verbose", {"-v"}, true, true},
                      VerbosityCase{"VerboseLong", {"--verbose"}, true, true},
                      VerbosityCase{"LastOfTheTwoCounts", {"-v", "-q"}, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

// The line of stderr that starts with start and ends with end; empty when none does.
std::string lineWith(const std::string& errors, const std::string& start, const std::string& end) {
  for (const std::string& line : testsupport::completeLines(errors)) {
    // The length check keeps start and end from sharing characters, and keeps the subtraction
    // below from wrapping round. With start "ab" and end "bc", the line "abc" has 3 characters
    // where 4 are needed, and is passed over.
    if (line.rfind(start, 0) == 0 && line.size() >= start.size() + end.size() &&
        line.compare(line.size() - end.size(), end.size(), end) == 0) {
      return line;
    }
  }
  return "";
}

TEST(ManagerVerbose, SaysEachNamingBindAndEachConnectionMadeAndEnded) {
  // Constructed before the deployment, whose configuration needs its address, and therefore
  // destroyed after it.
  testsupport::NamingService naming("127.0.0.1", testsupport::freeLoopbackPort());
  Deployment::Site site;
  site.managerArguments = {"--verbose"};
  Deployment deployment({"corba.nameservers: " + naming.address()}, site);
  ChildProcess& manager = deployment.startManager();
  char host[256] = {};
  // A name that is cut short may come back without a terminator. The buffer starts zeroed and its
  // last byte is never offered, so host always ends in a null.
  gethostname(host, sizeof(host) - 1);
  const std::string bound = "rtc-manager: bound Tolvane0 in the naming service at " +
                            naming.address() + " as " + host + ".host_cxt/Tolvane0.rtc\n";
  EXPECT_TRUE(deployment.waitUntil([&] { return contains(manager.errors(), bound); },
                                   kBoundedWait))
      << manager.errors();

  ChildProcess& reader = deployment.startReader({"--subscription", "flush"});
  deployment.syncReaders({&reader});
  // The reader is ended by a signal, yet the manager is still expected to report the end of its
  // connection.
  reader.sendSignal(SIGTERM);
  ASSERT_TRUE(reader.waitForExit(kBoundedWait).has_value());
  const std::string start = "rtc-manager: Tolvane0.OutString: connection 1 (flush) from 127.0.0.1:";
  // Polled, since the manager may write the line a little after the reader's process has gone. The
  // "made" line comes earlier, so it can then be looked up without waiting.
  EXPECT_TRUE(deployment.waitUntil(
      [&] { return !lineWith(manager.errors(), start, " ended").empty(); }, kBoundedWait))
      << manager.errors();
  // The last 5 characters, " made", are cut off below and replaced: a line ending in ":40112 made"
  // must have a partner ending in ":40112 ended".
  const std::string made = lineWith(manager.errors(), start, " made");
  EXPECT_FALSE(made.empty()) << manager.errors();
  // One reader, one peer: the same address made and ended.
  EXPECT_EQ(made.substr(0, made.size() - 5) + " ended",
            lineWith(manager.errors(), start, " ended"));
}

}  // namespace
