// rtc-manager run as a child process, as a user runs it: standard input and output are the
// console, errors are one line on standard error with a non-zero exit, signals end it cleanly.

#include <signal.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "process/ManagerCommand.h"
#include "support/ChildProcess.h"
#include "support/ListeningSocket.h"
#include "support/TempDirectory.h"

namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using testsupport::Arguments;
using testsupport::ChildProcess;
using testsupport::managerCommand;
using testsupport::operator+;
using testsupport::TempDirectory;
using testsupport::tolvaneOptions;

// Ceiling for a wait, not the time a run should take. When it passes, waitForExit gives an empty
// optional, so a manager that hangs becomes a failed assertion instead of a stuck test.
constexpr milliseconds kBoundedWait(20000);
// It has no line feed, so an echo follows on the same line, and output that stops at a prompt ends
// without one.
const std::string kPrompt = "Please input data: ";

TEST(RtcManager, EchoesAPipedLineAndExitsZeroAtEndOfInput) {
  ChildProcess manager(managerCommand(tolvaneOptions()));
  manager.writeInput("hello world\n");
  // The end of input is what ends this run: with the pipe left open, the manager would wait for a
  // second line and the test would fail at the bound.
  manager.closeInput();

  const auto status = manager.waitForExit(kBoundedWait);

  // An ASSERT, not an EXPECT, because the lines below dereference status, which is undefined for
  // an empty optional.
  ASSERT_TRUE(status.has_value()) << "still running after end of input";
  EXPECT_TRUE(status->exitedWith(0)) << *status << ", stderr: " << manager.errors();
  // 11 is the length of "hello world" without its line feed. The second prompt belongs to the read
  // that finds the end of input, so it has no echo after it.
  EXPECT_EQ(manager.output(),
            "Please input data: Output string data:(11): hello world\nPlease input data: ");
  EXPECT_EQ(manager.errors(), "");
}

struct EndOfInputCase {
  const char* name;
  // A comma-separated list used as the whole value of manager.components.precreate: "Tolvane,
  // Tolvane, Tolvane" asks for three.
  const char* instances;  // how many Tolvanes share the console
  std::string input;
  std::string output;  // the whole of standard output
};

// GoogleTest prints a parameter with this operator when it describes a test; without it, it would
// dump the bytes of the struct.
std::ostream& operator<<(std::ostream& out, const EndOfInputCase& c) { return out << c.name; }

class RtcManagerEndOfInput : public ::testing::TestWithParam<EndOfInputCase> {};

// The fault: the last prompt was lost when the input's last line had no line feed, and with
// three instances on a piped console two of their three last prompts were: a read at the end
// of input did not write what the console held, and the manager's end dropped it.
TEST_P(RtcManagerEndOfInput, OutputWrittenBeforeANormalExitIsNotLost) {
  // tolvaneOptions() already precreates one Tolvane, and this option comes after it. The expected
  // outputs need the later value to replace the earlier one: if the two added up, the
  // three-instance cases would end in four prompts, not three.
  const Arguments instances = {"-o", std::string("manager.components.precreate: ") +
                                         GetParam().instances};
  ChildProcess manager(managerCommand(tolvaneOptions() + instances));
  manager.writeInput(GetParam().input);
  manager.closeInput();

  const auto status = manager.waitForExit(kBoundedWait);

  ASSERT_TRUE(status.has_value()) << "still running after end of input";
  EXPECT_TRUE(status->exitedWith(0)) << *status << ", stderr: " << manager.errors();
  EXPECT_EQ(manager.output(), GetParam().output);
}

const std::string kEcho = "Output string data:";

// The expected prompts come to one for each line plus one for each instance, because every
// instance prompts once more before it finds the end of input. Two lines and one instance give 3;
// two lines and three instances give 5, the last three in a row. The order also requires that no
// other instance's prompt falls between a prompt and its echo. A last line without a line feed
// still counts as a line, of length 4 for "last".
INSTANTIATE_TEST_SUITE_P(
    Consoles, RtcManagerEndOfInput,
    ::testing::Values(
        EndOfInputCase{"LastLineWithoutALineFeed", "Tolvane", "first\nlast",
                       kPrompt + kEcho + "(5): first\n" + kPrompt + kEcho + "(4): last\n" +
                           kPrompt},
        EndOfInputCase{"ThreeInstancesOnAPipedConsole", "Tolvane, Tolvane, Tolvane", "a\nb\n",
                       kPrompt + kEcho + "(1): a\n" + kPrompt + kEcho + "(1): b\n" + kPrompt +
                           kPrompt + kPrompt},
        EndOfInputCase{"ThreeInstancesAndALastLineWithoutALineFeed",
                       "Tolvane, Tolvane, Tolvane", "a\nlast",
                       kPrompt + kEcho + "(1): a\n" + kPrompt + kEcho + "(4): last\n" +
                           kPrompt + kPrompt + kPrompt}),
    [](const auto& info) { return std::string(info.param.name); });

struct ErrorCase {
  const char* name;
  Arguments arguments;  // "@TMP@" stands for a temporary directory of the test's
  // Looked for anywhere in the message, so a case pins down the name of what failed and not the
  // wording around it.
  std::string named;    // what the message must name; "@TMP@" as above
};

std::ostream& operator<<(std::ostream& out, const ErrorCase& c) { return out << c.name; }

// Works on its own copy of text and searches from the start after each replacement, so the loop
// ends only because the directory's path does not itself contain the placeholder.
// "@TMP@/Absent.so" becomes the directory's path followed by "/Absent.so".
std::string withTemporaryDirectory(std::string text, const TempDirectory& directory) {
  const std::string placeholder = "@TMP@";
  for (auto at = text.find(placeholder); at != std::string::npos; at = text.find(placeholder)) {
    text.replace(at, placeholder.size(), directory.path().string());
  }
  return text;
}

class RtcManagerError : public ::testing::TestWithParam<ErrorCase> {};

// The directory exists only once the test body runs, so the placeholders are filled in here, in
// the arguments and in the expected name alike. Otherwise a case could not name a path that the
// message repeats.
TEST_P(RtcManagerError, PrintsOneLineNamingWhatFailedAndExitsNonZero) {
  TempDirectory directory;
  directory.writeFile("malformed.conf", "# a comment\nmanager.modules.preload Tolvane.so\n");
  Arguments arguments;
  for (const std::string& argument : GetParam().arguments) {
    arguments.push_back(withTemporaryDirectory(argument, directory));
  }
  // The input is neither written nor closed, so an exit has to come from the failed start and not
  // from an end of input.
  ChildProcess manager(managerCommand(arguments));

  const auto status = manager.waitForExit(kBoundedWait);

  ASSERT_TRUE(status.has_value()) << "still running";
  EXPECT_TRUE(status->exitedNonZero()) << *status;
  const std::string& errors = manager.errors();
  // Must stop the test here: errors.back() below is undefined on an empty string.
  ASSERT_FALSE(errors.empty()) << "no message";
  // One line feed in all, and that one at the very end, together mean exactly one complete line.
  EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
  EXPECT_EQ(errors.back(), '\n') << errors;
  EXPECT_NE(errors.find(withTemporaryDirectory(GetParam().named, directory)), std::string::npos)
      << errors;
  EXPECT_EQ(manager.output(), "") << "nothing runs when the start fails";
}

const std::string kLoadPath = "manager.modules.load_path: " TOLVANE_MODULE_DIR;

// The three ways to give the file, "-f FILE", "-fFILE" and "--file=FILE", must all lead to the
// same message. The rate cases repeat an option that tolvaneOptions() has already set to 1000, so
// the later, bad value has to be the one read. Values such as '0' are matched with their quotes,
// since a bare 0 could turn up elsewhere in the line.
INSTANTIATE_TEST_SUITE_P(
    Invocations, RtcManagerError,
    ::testing::Values(
        ErrorCase{"MissingModule",
                  {"-o", kLoadPath, "-o", "manager.modules.preload: NoSuchModule.so"},
                  "NoSuchModule.so"},
        ErrorCase{"MissingModuleByPath",
                  {"-o", "manager.modules.preload: @TMP@/Absent.so"},
                  "@TMP@/Absent.so"},
        ErrorCase{"MissingEntry",
                  {"-o", kLoadPath, "-o", "manager.modules.preload: Tolvane.so:NoSuchEntry"},
                  "NoSuchEntry"},
        ErrorCase{"UnknownTypeInPrecreate",
                  {"-o", kLoadPath, "-o", "manager.modules.preload: Tolvane.so", "-o",
                   "manager.components.precreate: NoSuchType"},
                  "NoSuchType"},
        ErrorCase{"MissingConfigurationFile", {"-f", "@TMP@/absent.conf"}, "@TMP@/absent.conf"},
        ErrorCase{"MalformedConfigurationLine",
                  {"-f", "@TMP@/malformed.conf"},
                  "malformed.conf:2"},
        ErrorCase{"MalformedConfigurationLineByLongOption",
                  {"--file=@TMP@/malformed.conf"},
                  "malformed.conf:2"},
        ErrorCase{"MalformedConfigurationLineByJoinedShortOption",
                  {"-f@TMP@/malformed.conf"},
                  "malformed.conf:2"},
        ErrorCase{"MalformedOption", {"-o", "no colon here"}, "no colon here"},
        ErrorCase{"MalformedLongOption", {"--option", "no colon here"}, "--option: "},
        ErrorCase{"OptionWithoutValue", {"-o"}, "-o"},
        ErrorCase{"RateNotANumber", tolvaneOptions() + Arguments{"-o", "exec_cxt.periodic.rate: abc"},
                  "'abc'"},
        ErrorCase{"RateTooSmall",
                  tolvaneOptions() + Arguments{"-o", "exec_cxt.periodic.rate: 1e-300"},
                  "1e-300"},
        ErrorCase{"RateZero", tolvaneOptions() + Arguments{"-o", "exec_cxt.periodic.rate: 0"},
                  "'0'"},
        ErrorCase{"DirectoryAsConfigurationFile", {"-f", "@TMP@"}, "'@TMP@'"}),
    [](const auto& info) { return std::string(info.param.name); });

// omniORB's own log lines would come before the manager's message.
TEST(RtcManager, EndpointInUseIsOneLineNamingTheEndpoint) {
  // Declared before the manager and so destroyed after it: the port stays taken for the whole run.
  const testsupport::ListeningSocket busy;
  const std::string endpoint = "127.0.0.1:" + std::to_string(busy.port());
  ChildProcess manager(managerCommand({"-o", "corba.endpoint: " + endpoint}));

  const auto status = manager.waitForExit(kBoundedWait);

  ASSERT_TRUE(status.has_value()) << "still running";
  EXPECT_TRUE(status->exitedNonZero()) << *status;
  const std::string& errors = manager.errors();
  EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
  EXPECT_NE(errors.find(endpoint), std::string::npos) << errors;
}

struct EndpointCase {
  const char* name;
  std::string endpoint;  // "@BUSY@" stands for a port this test listens on
  // Compared as the start of the rest of the line, so it may stop early: HostNotFound ends at "("
  // and leaves open the reason in the parentheses.
  std::string why;       // what the line says after "cannot listen on ENDPOINT: "
};

std::ostream& operator<<(std::ostream& out, const EndpointCase& c) { return out << c.name; }

class RtcManagerEndpoint : public ::testing::TestWithParam<EndpointCase> {};

TEST_P(RtcManagerEndpoint, ThatCannotBeListenedOnSaysWhyInOneLine) {
  // Made for every case, though only those with the placeholder use its port.
  const testsupport::ListeningSocket busy;
  std::string endpoint = GetParam().endpoint;
  const std::string placeholder = "@BUSY@";
  if (endpoint.find(placeholder) != std::string::npos) {
    endpoint.replace(endpoint.find(placeholder), placeholder.size(), std::to_string(busy.port()));
  }
  ChildProcess manager(managerCommand({"-o", "corba.endpoint: " + endpoint}));

  const auto status = manager.waitForExit(kBoundedWait);

  ASSERT_TRUE(status.has_value()) << "still running";
  EXPECT_TRUE(status->exitedWith(1)) << *status;
  const std::string line = "rtc-manager: cannot listen on " + endpoint + ": " + GetParam().why;
  // rfind with position 0 can match only at the start, so a result of 0 means that the message
  // begins with line.
  EXPECT_EQ(manager.errors().rfind(line, 0), 0u) << manager.errors();
  EXPECT_EQ(std::count(manager.errors().begin(), manager.errors().end(), '\n'), 1)
      << manager.errors();
}

// 192.0.2.0/24 is kept for documentation: no host has such an address.
INSTANTIATE_TEST_SUITE_P(
    Endpoints, RtcManagerEndpoint,
    ::testing::Values(
        EndpointCase{"InUse", "127.0.0.1:@BUSY@", "the address is in use (another manager?)\n"},
        EndpointCase{"HostNotFound", "no-such-host.invalid:2810",
                     "host no-such-host.invalid not found ("},
        EndpointCase{"PortOutOfRange", "127.0.0.1:70000",
                     "the port '70000' is out of range: a whole number from 0 to 65535\n"},
        EndpointCase{"AddressNotOnThisHost", "192.0.2.1:@BUSY@",
                     "the address is not on this host\n"}),
    [](const auto& info) { return std::string(info.param.name); });

struct SignalCase {
  int number;
  const char* name;
};

std::ostream& operator<<(std::ostream& out, const SignalCase& c) { return out << c.name; }

class RtcManagerSignal : public ::testing::TestWithParam<SignalCase> {};

TEST_P(RtcManagerSignal, EndsACycleBlockedOnTheConsoleAndExitsZero) {
  ChildProcess manager(managerCommand(tolvaneOptions()));
  // Waiting for the prompt puts the signal after the start, when the component is about to read an
  // input that stays open and empty. Sent sooner, the signal could kill the process outright
  // instead of giving exit status 0.
  ASSERT_TRUE(manager.waitForOutput(kPrompt, kBoundedWait)) << "no prompt: " << manager.errors();

  manager.sendSignal(GetParam().number);
  const auto status = manager.waitForExit(kBoundedWait);

  ASSERT_TRUE(status.has_value()) << "still running after " << GetParam().name;
  EXPECT_TRUE(status->exitedWith(0)) << *status;
  // Still the one prompt: the interrupted read must produce neither an echo nor another cycle's
  // prompt.
  EXPECT_EQ(manager.output(), kPrompt);
  EXPECT_EQ(manager.errors(), "");
}

INSTANTIATE_TEST_SUITE_P(Signals, RtcManagerSignal,
                         ::testing::Values(SignalCase{SIGTERM, "SIGTERM"},
                                           SignalCase{SIGINT, "SIGINT"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RtcManager, WithShutdownOnIdleNoKeepsRunningAfterEndOfInputUntilSignalled) {
  ChildProcess manager(
      managerCommand(tolvaneOptions() + Arguments{"-o", "manager.shutdown_on_idle: NO"}));
  manager.writeInput("only line\n");
  manager.closeInput();
  // The prompt after the echo shows that the component has gone on to the read that finds the end
  // of input. Only from there does staying alive prove anything.
  ASSERT_TRUE(manager.waitForOutput("(9): only line\n" + kPrompt, kBoundedWait));

  // Here running out of time is the success. A longer wait would make the check stricter and each
  // passing run slower.
  EXPECT_FALSE(manager.waitForExit(milliseconds(300)).has_value())
      << "exited with its component in error although shutdown_on_idle is NO";
  manager.sendSignal(SIGTERM);
  const auto status = manager.waitForExit(kBoundedWait);

  ASSERT_TRUE(status.has_value()) << "still running after SIGTERM";
  EXPECT_TRUE(status->exitedWith(0)) << *status;
}

// rtc.conf names build/lib relative to the repository's top. The manager runs from the top
// itself when this build tree is the top's build/; otherwise from a stand-in top that has
// the shipped rtc.conf and, as build/lib, this tree's module folder.
fs::path topForShippedConfiguration(const TempDirectory& standIn) {
  const fs::path top = SOURCE_TOP;
  std::error_code error;
  if (fs::equivalent(top / "build" / "lib", TOLVANE_MODULE_DIR, error)) return top;
  fs::create_directory(standIn.path() / "build");
  fs::create_directory_symlink(TOLVANE_MODULE_DIR, standIn.path() / "build" / "lib");
  // A link, not a copy or a rewritten file, so that the manager reads the shipped rtc.conf itself.
  fs::create_symlink(top / "rtc.conf", standIn.path() / "rtc.conf");
  return standIn.path();
}

TEST(RtcManager, RunsTheShippedConfigurationFromTheRepositoryTop) {
  // Owned by the test and not by the helper, because the returned top may lie inside it and must
  // last until the manager has ended.
  TempDirectory standIn;
  const fs::path top = topForShippedConfiguration(standIn);
  // Both the "rtc.conf" argument and the build/lib named inside that file are relative, so the run
  // depends on top being the manager's working directory.
  ChildProcess manager(managerCommand({"-f", "rtc.conf"}), top.string());
  manager.writeInput("from rtc.conf\n");
  manager.closeInput();

  const auto status = manager.waitForExit(kBoundedWait);

  ASSERT_TRUE(status.has_value()) << "still running after end of input";
  EXPECT_TRUE(status->exitedWith(0)) << *status << ", stderr: " << manager.errors();
  EXPECT_EQ(manager.output(),
            "Please input data: Output string data:(13): from rtc.conf\nPlease input data: ");
  EXPECT_EQ(manager.errors(), "");
}

}  // namespace
