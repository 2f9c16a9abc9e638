// rtc-manager's configuration as a user gives it: what -f accepts as a file, and the line a
// refused number in a setting prints.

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

#include "support/ChildProcess.h"
#include "support/TempDirectory.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ChildProcess;
using testsupport::TempDirectory;
using Arguments = std::vector<std::string>;

constexpr std::chrono::milliseconds kBoundedWait(10000);
constexpr std::size_t kFileLimit = 1024 * 1024;
const std::string kRefused = "configuration file '";
const std::string kUnreadable = "cannot read configuration file '";

struct ManagerRun {
  std::optional<testsupport::ExitStatus> status;
  std::string output;
  std::string errors;
};

// Runs the manager on a port of its own choosing until it exits.
ManagerRun runManager(const Arguments& arguments) {
  Arguments command = {RTC_MANAGER_PATH, "-o", "corba.endpoint: 127.0.0.1:"};
  command.insert(command.end(), arguments.begin(), arguments.end());
  ChildProcess manager(command);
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
  const char* name;
  std::function<fs::path(const TempDirectory& directory)> make;
  std::string beforePath;
  std::string afterPath;
};

std::ostream& operator<<(std::ostream& out, const FileCase& c) { return out << c.name; }

fs::path fileOfBytes(const TempDirectory& directory, std::size_t bytes) {
  return directory.writeFile("sized.conf", std::string(bytes, '#'));
}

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
                   return fileOfBytes(directory, kFileLimit + 1);
                 },
                 kRefused,
                 "' is refused: it holds more than the limit of 1 MiB (1048576 bytes)\n"},
        FileCase{"Missing",
                 [](const TempDirectory& directory) { return directory.path() / "absent.conf"; },
                 kUnreadable, "': No such file or directory\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ConfigurationFile, OfExactlyTheLimitIsRead) {
  TempDirectory directory;
  const std::string setting = "\nmanager.shutdown_on_idle: NO\n";
  const fs::path path = directory.writeFile(
      "limit.conf", std::string(kFileLimit - setting.size(), '#') + setting);
  ASSERT_EQ(fs::file_size(path), kFileLimit);

  const ManagerRun run = runManager({"-f", path.string(), "-h"});

  ASSERT_TRUE(run.status.has_value());
  EXPECT_TRUE(run.status->exitedWith(0)) << *run.status << ", stderr: " << run.errors;
  EXPECT_EQ(run.errors, "");
  EXPECT_NE(run.output.find("usage: rtc-manager"), std::string::npos);
}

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
  const ManagerRun run = runManager({"-o", GetParam().setting, "-o",
                              "manager.modules.load_path: " TOLVANE_MODULE_DIR, "-o",
                              "manager.modules.preload: Tolvane.so", "-o",
                              "manager.components.precreate: Tolvane"});

  ASSERT_TRUE(run.status.has_value()) << "still running";
  EXPECT_TRUE(run.status->exitedNonZero()) << *run.status;
  EXPECT_EQ(run.errors, "rtc-manager: " + GetParam().message + "\n");
  EXPECT_EQ(run.output, "") << "nothing runs when a setting is refused";
}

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
                    "Hz (e.g. 1000, 0.5 or 2.5e3)"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
