// rtc-manager's configuration as a user gives it: what -f accepts as a file and how its
// paths are read, the line a refused setting prints, and what it says when it has nothing to
// run or cannot create all it is asked to.

#include <signal.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "process/ManagerCommand.h"
#include "support/ChildProcess.h"
#include "support/TempDirectory.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ChildProcess;
using testsupport::TempDirectory;
using std::chrono::milliseconds;
using testsupport::Arguments;
using testsupport::operator+;

constexpr std::chrono::milliseconds kBoundedWait(10000);
// The largest size accepted, 1048576 bytes: the tests try exactly this many and one more.
constexpr std::size_t kFileLimit = 1024 * 1024;
// The refusals of a path that exists but is of the wrong kind or size begin with this; kUnreadable
// begins the one that ends in the system's own error text.
const std::string kRefused = "configuration file '";
const std::string kUnreadable = "cannot read configuration file '";

// What one run left behind. The status is empty when the manager was still running after
// kBoundedWait, so each test asserts that it has a value before it dereferences it.
struct ManagerRun {
  std::optional<testsupport::ExitStatus> status;
  std::string output;
  std::string errors;
};

// Runs the manager on a port of its own choosing, in workingDirectory when not empty, with
// input as its console, until it exits.
ManagerRun runManager(const Arguments& arguments, const std::string& input = std::string(),
                      const std::string& workingDirectory = std::string()) {
  Arguments command = {RTC_MANAGER_PATH, "-o", "corba.endpoint: 127.0.0.1:"};
  command.insert(command.end(), arguments.begin(), arguments.end());
  ChildProcess manager(command, workingDirectory);
  manager.writeInput(input);
  // End of input is what lets a component that reads the console finish; without it a manager that
  // started one would run until the timeout. A manager that does reach the timeout is killed when
  // this local ChildProcess is destroyed.
  manager.closeInput();
  ManagerRun run;
  run.status = manager.waitForExit(kBoundedWait);
  run.output = manager.output();
  run.errors = manager.errors();
  return run;
}

// The file is made in directory and given to -f; the message is expected whole, as
// "rtc-manager: " + beforePath + the path + afterPath.
struct FileCase {
  // Becomes the last part of the test's name, so it must be unique in its suite and made of
  // characters that GoogleTest allows there: letters and digits, no spaces or hyphens.
  const char* name;
  // Called in the test's body with that test's own directory. It returns the path to pass to -f
  // and need not create anything: the DevZero and Missing cases just name a path.
  std::function<fs::path(const TempDirectory& directory)> make;
  std::string beforePath;
  std::string afterPath;
};

// GoogleTest prints a parameter through this operator when it lists or fails a test; without it
// the struct would be shown as raw bytes.
std::ostream& operator<<(std::ostream& out, const FileCase& c) { return out << c.name; }

// A run of '#' reads as a single comment, so the size is the one ground the manager has to refuse
// the file.
fs::path fileOfBytes(const TempDirectory& directory, std::size_t bytes) {
  return directory.writeFile("sized.conf", std::string(bytes, '#'));
}

// Nobody opens the other end, so a manager that opened this for plain reading would block. Mode
// 0600 lets the owner read it, which keeps a permission error from standing in for the refusal.
fs::path fifo(const TempDirectory& directory) {
  const fs::path path = directory.path() / "settings.fifo";
  if (mkfifo(path.c_str(), 0600) != 0) throw std::runtime_error("cannot make " + path.string());
  return path;
}

class ConfigurationFile : public ::testing::TestWithParam<FileCase> {};

// The fault: -f /dev/zero grew the manager to 7 GB in 19 s, and -f on a FIFO waited for a
// writer. -h makes a manager whose configuration is read exit 0 without starting anything.
TEST_P(ConfigurationFile, ThatIsNotASmallRegularFileIsRefusedBeforeItIsReadWithStatus2) {
  TempDirectory directory;
  const fs::path path = GetParam().make(directory);

  const ManagerRun run = runManager({"-f", path.string(), "-h"});

  ASSERT_TRUE(run.status.has_value()) << "still running: the file is being read";
  EXPECT_TRUE(run.status->exitedWith(2)) << *run.status << ", stderr: " << run.errors;
  EXPECT_EQ(run.errors,
            "rtc-manager: " + GetParam().beforePath + path.string() + GetParam().afterPath);
  // With -h a file that is accepted leads to the usage text, so empty output shows that the
  // refusal came first.
  EXPECT_EQ(run.output, "");
}

INSTANTIATE_TEST_SUITE_P(
    Files, ConfigurationFile,
    ::testing::Values(
        FileCase{"DevZero", [](const TempDirectory&) { return fs::path("/dev/zero"); }, kRefused,
                 "' is refused: it is a character device, not a regular file\n"},
        FileCase{"Fifo", fifo, kRefused, "' is refused: it is a FIFO, not a regular file\n"},
        FileCase{"Folder", [](const TempDirectory& directory) { return directory.path(); },
                 kRefused, "' is refused: it is a folder, not a regular file\n"},
        FileCase{"OneByteOverTheLimit",
                 [](const TempDirectory& directory) {
                   // 1048577 bytes, the smallest size that must be refused.
                   return fileOfBytes(directory, kFileLimit + 1);
                 },
                 kRefused,
                 "' is refused: it holds more than the limit of 1 MiB (1048576 bytes)\n"},
        FileCase{"Missing",
                 [](const TempDirectory& directory) { return directory.path() / "absent.conf"; },
                 kUnreadable, "': No such file or directory\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// The parameterised tests run under the prefix Files/, so this plain TEST forms a suite of its own
// and does not use the fixture class of the same name.
TEST(ConfigurationFile, OfExactlyTheLimitIsRead) {
  TempDirectory directory;
  // The leading newline ends the comment made by the '#' run, so the setting stands on a line of
  // its own at the very end of the file. It takes 30 bytes, which leaves 1048546 for the '#' run.
  const std::string setting = "\nmanager.shutdown_on_idle: NO\n";
  const fs::path path = directory.writeFile(
      "limit.conf", std::string(kFileLimit - setting.size(), '#') + setting);
  // Checks the test's own arithmetic: a file that came out smaller would be accepted without
  // trying the limit.
  ASSERT_EQ(fs::file_size(path), kFileLimit);

  const ManagerRun run = runManager({"-f", path.string(), "-h"});

  ASSERT_TRUE(run.status.has_value());
  EXPECT_TRUE(run.status->exitedWith(0)) << *run.status << ", stderr: " << run.errors;
  EXPECT_EQ(run.errors, "");
  EXPECT_NE(run.output.find("usage: rtc-manager"), std::string::npos);
}

// The setting is a whole "key: value" as -o takes it; the message is what stands between
// "rtc-manager: " and the newline.
struct SettingCase {
  const char* name;
  std::string setting;
  std::string message;
};

std::ostream& operator<<(std::ostream& out, const SettingCase& c) { return out << c.name; }

class RefusedSetting : public ::testing::TestWithParam<SettingCase> {};

// The fault: corba.max_message_size 4294976296 was taken as 9000, and 99 of 100 lines were
// lost; a rate of 0x10 ran at 16 Hz.
TEST_P(RefusedSetting, StopsTheManagerWithOneLineNamingKeyValueAndRange) {
  // The other options are those of a manager that would start a Tolvane, so the setting under test
  // is what stops it. RateInHex needs them: its message comes from the creation of Tolvane0.
  const ManagerRun run = runManager({"-o", GetParam().setting, "-o",
                              "manager.modules.load_path: " TOLVANE_MODULE_DIR, "-o",
                              "manager.modules.preload: Tolvane.so", "-o",
                              "manager.components.precreate: Tolvane"});

  ASSERT_TRUE(run.status.has_value()) << "still running";
  EXPECT_TRUE(run.status->exitedNonZero()) << *run.status;
  EXPECT_EQ(run.errors, "rtc-manager: " + GetParam().message + "\n");
  EXPECT_EQ(run.output, "") << "nothing runs when a setting is refused";
}

// The large values show what 32 bits would lose: 4294976296 is 4294967296 + 9000 and would wrap to
// 9000, and 4294967296 would wrap to 0. Each message is compared whole, so a change of wording or
// range in the manager must be made here too.
INSTANTIATE_TEST_SUITE_P(
    Settings, RefusedSetting,
    ::testing::Values(
        SettingCase{"MaxMessageSizeBeyond32Bits", "corba.max_message_size: 4294976296",
                    "corba.max_message_size '4294976296' is out of range: a whole number from "
                    "8192 to 4294967295"},
        SettingCase{"CallTimeoutBeyond32Bits", "corba.call_timeout: 4294967296",
                    "corba.call_timeout '4294967296' is out of range: a whole number from 1 to "
                    "4294967295"},
        SettingCase{"IdleTimeoutWithAPlus", "corba.incoming_idle_timeout: +60",
                    "corba.incoming_idle_timeout '+60' is not a decimal number: a whole number "
                    "from 0 to 4294967295"},
        SettingCase{"RateInHex", "exec_cxt.periodic.rate: 0x10",
                    "cannot create Tolvane0: execution rate '0x10' is not a decimal number of "
                    "Hz (e.g. 1000, 0.5 or 2.5e3)"},
        SettingCase{"ShutdownOnIdleNeitherYesNorNo", "manager.shutdown_on_idle: maybe",
                    "manager.shutdown_on_idle 'maybe' is not a yes or no: give YES or NO (also "
                    "yes/no, true/false, on/off, 1/0, in any case)"}),
    [](const auto& info) { return std::string(info.param.name); });

// Loads the module but names no component to create, which is why NothingToRun can use it as it
// stands. withTolvanes adds the components to a copy.
const Arguments kTolvaneFromThisBuild = {
    "-o", "manager.modules.load_path: " TOLVANE_MODULE_DIR, "-o",
    "manager.modules.preload: Tolvane.so", "-o", "exec_cxt.periodic.rate: 1000"};

// precreate is the value of manager.components.precreate: one type name, or several separated by
// commas, with one instance for each time a name occurs.
Arguments withTolvanes(const std::string& precreate) {
  Arguments arguments = kTolvaneFromThisBuild;
  arguments.insert(arguments.end(), {"-o", "manager.components.precreate: " + precreate});
  return arguments;
}

// The word is both the value given to the setting and the test's name, so a form such as "y/n"
// could not be added without a separate name.
struct IdleCase {
  const char* word;
  bool exitsAtEndOfInput;
};

std::ostream& operator<<(std::ostream& out, const IdleCase& c) { return out << c.word; }

class ShutdownOnIdle : public ::testing::TestWithParam<IdleCase> {};

// The fault: "manager.shutdown_on_idle: yes" was taken as NO, and the manager never exited.
TEST_P(ShutdownOnIdle, TakesEveryFormOfYesAndNo) {
  // Started directly and not through runManager, because a manager told NO has to be kept alive
  // after the wait so that it can be sent a signal.
  ChildProcess manager(Arguments{RTC_MANAGER_PATH, "-o", "corba.endpoint: 127.0.0.1:", "-o",
                                 std::string("manager.shutdown_on_idle: ") + GetParam().word} +
                       withTolvanes("Tolvane"));
  manager.closeInput();
  // A YES word returns as soon as the manager exits, with kBoundedWait as the upper limit. A NO
  // word passes by staying alive, so it always takes the full 300 ms.
  const std::optional<testsupport::ExitStatus> status =
      manager.waitForExit(GetParam().exitsAtEndOfInput ? kBoundedWait : milliseconds(300));
  if (GetParam().exitsAtEndOfInput) {
    ASSERT_TRUE(status.has_value()) << "still running at end of input";
    EXPECT_TRUE(status->exitedWith(0)) << *status << ", stderr: " << manager.errors();
  } else {
    // The streamed part is evaluated only when the expectation fails, which is when status holds a
    // value, so *status is never read while empty.
    EXPECT_FALSE(status.has_value()) << "exited: " << *status << ", " << manager.errors();
    manager.sendSignal(SIGTERM);
    // The manager must have ended before its errors are compared below, so that they cover its
    // shutdown as well.
    ASSERT_TRUE(manager.waitForExit(kBoundedWait).has_value());
  }
  EXPECT_EQ(manager.errors(), "");
}

INSTANTIATE_TEST_SUITE_P(Words, ShutdownOnIdle,
                         ::testing::Values(IdleCase{"yes", true}, IdleCase{"True", true},
                                           IdleCase{"1", true}, IdleCase{"off", false},
                                           IdleCase{"No", false}),
                         [](const auto& info) { return std::string(info.param.word); });

const std::string kNothingToRun =
    "rtc-manager: nothing to run: no component was created (manager.components.precreate is "
    "empty)\n";

// The fault: with nothing to run the manager exited 0 at once, without a word.
TEST(NothingToRun, IsOneLineAndStatus1) {
  // Without any module and with a module but no component: both must give the same line. The trace
  // prints the number of arguments, 0 or 6, to tell which case failed.
  const std::vector<Arguments> cases = {{}, kTolvaneFromThisBuild};
  for (const Arguments& arguments : cases) {
    SCOPED_TRACE(arguments.size());
    const ManagerRun run = runManager(arguments);
    ASSERT_TRUE(run.status.has_value()) << "still running";
    EXPECT_TRUE(run.status->exitedWith(1)) << *run.status;
    EXPECT_EQ(run.errors, kNothingToRun);
    EXPECT_EQ(run.output, "");
  }
}

// The fault: the 11th instance over max_instance failed the start after ten instances had
// read and echoed lines.
TEST(StartUpError, ConsumesNoInputWhenAnInstanceOverMaxInstanceIsAsked) {
  std::string elevenTolvanes = "Tolvane";
  // The string starts with one name and the loop adds ten, which makes eleven: one more than the
  // max_instance of 10 that the message reports.
  for (int i = 1; i < 11; ++i) elevenTolvanes += ", Tolvane";
  const ManagerRun run = runManager(withTolvanes(elevenTolvanes), "one\ntwo\nthree\n");

  ASSERT_TRUE(run.status.has_value()) << "still running";
  EXPECT_TRUE(run.status->exitedWith(1)) << *run.status;
  EXPECT_EQ(run.errors,
            "rtc-manager: cannot create another 'Tolvane': its max_instance is 10 and 10 are "
            "running\n");
  // A Tolvane prompts before it reads, so even one cycle of one instance would leave text here.
  EXPECT_EQ(run.output, "") << "a component ran before the start failed";
}

// The file, in <top>/conf/, names its paths from there; the manager runs in <top>/elsewhere,
// where none of them is, and finds the module only through the file's folder.
struct FolderCase {
  const char* name;
  // The test appends its other settings directly to this text, so it must end with a newline;
  // otherwise its last line would run into manager.components.precreate.
  std::string file;
};

std::ostream& operator<<(std::ostream& out, const FolderCase& c) { return out << c.name; }

class RelativePathInFile : public ::testing::TestWithParam<FolderCase> {};

TEST_P(RelativePathInFile, IsTakenFromTheFilesFolderWhereverTheManagerRuns) {
  TempDirectory top;
  fs::create_directory(top.path() / "conf");
  fs::create_directory(top.path() / "elsewhere");
  // The link gives the built module's folder a name relative to conf, so "modules" resolves from
  // there and not from elsewhere, which stays empty.
  fs::create_directory_symlink(TOLVANE_MODULE_DIR, top.path() / "conf" / "modules");
  top.writeFile("conf/rtc.conf", GetParam().file +
                                     "manager.components.precreate: Tolvane   # one of them\n"
                                     "exec_cxt.periodic.rate: 1000 # Hz\n");

  // The path given to -f is itself taken from the working directory, so ../conf/rtc.conf leads
  // from elsewhere to the file; the paths inside it then start at conf.
  const ManagerRun run = runManager({"-f", "../conf/rtc.conf"}, "from elsewhere\n",
                                    (top.path() / "elsewhere").string());

  ASSERT_TRUE(run.status.has_value()) << "still running";
  EXPECT_TRUE(run.status->exitedWith(0)) << *run.status << ", stderr: " << run.errors;
  // 14 is the length of "from elsewhere". The second prompt belongs to the cycle that then meets
  // the end of input.
  EXPECT_EQ(run.output, "Please input data: Output string data:(14): from elsewhere\n"
                        "Please input data: ");
  EXPECT_EQ(run.errors, "");
}

// In LoadPath the module is found by searching a list, whose second folder holds no module; in
// ModuleWithAFolder the preload entry carries the folder itself and no load path is set.
INSTANTIATE_TEST_SUITE_P(
    Paths, RelativePathInFile,
    ::testing::Values(FolderCase{"LoadPath",
                                 "manager.modules.load_path: modules, ../elsewhere\n"
                                 "manager.modules.preload: Tolvane.so\n"},
                      FolderCase{"ModuleWithAFolder",
                                 "manager.modules.preload: modules/Tolvane.so # by its path\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RelativePathInOption, IsTakenFromTheCurrentFolder) {
  TempDirectory top;
  fs::create_directory_symlink(TOLVANE_MODULE_DIR, top.path() / "modules");
  // No file is given, so there is no file's folder to start from: modules/Tolvane.so must be found
  // below the working directory, which is top.
  const ManagerRun run = runManager(
      {"-o", "manager.modules.preload: modules/Tolvane.so", "-o",
       "manager.components.precreate: Tolvane", "-o", "exec_cxt.periodic.rate: 1000"},
      "here\n", top.path().string());

  ASSERT_TRUE(run.status.has_value()) << "still running";
  EXPECT_TRUE(run.status->exitedWith(0)) << *run.status << ", stderr: " << run.errors;
  EXPECT_EQ(run.output, "Please input data: Output string data:(4): here\nPlease input data: ");
}

TEST(UnknownKey, IsToldOnceBeforeTheComponentsRunAndTheManagerRunsOn) {
  Arguments arguments = withTolvanes("Tolvane");
  // Each key is one letter away from a real one, which is what brings up the suggestion. They are
  // given in the opposite order to the expected messages, so the comparison also shows that the
  // order of the options does not decide.
  arguments.insert(arguments.end(), {"-o", "manager.modules.preloadd: Other.so", "-o",
                                     "corba.call_timeut: 100"});
  const ManagerRun run = runManager(arguments, "typed\n");

  ASSERT_TRUE(run.status.has_value()) << "still running";
  // An unknown key is a warning and not a refusal: the line typed is still echoed and the status
  // stays 0.
  EXPECT_TRUE(run.status->exitedWith(0)) << *run.status;
  // In the configuration's order: below corba., set first, then below manager.
  EXPECT_EQ(run.errors,
            "rtc-manager: unknown key 'corba.call_timeut' (did you mean 'corba.call_timeout'?)\n"
            "rtc-manager: unknown key 'manager.modules.preloadd' (did you mean "
            "'manager.modules.preload'?)\n");
  EXPECT_EQ(run.output, "Please input data: Output string data:(5): typed\nPlease input data: ");
}

}  // namespace
