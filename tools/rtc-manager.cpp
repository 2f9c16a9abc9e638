// rtc-manager: loads component modules, creates components and runs them until they are all
// done or a signal ends it.

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>

#include <rtc/CorbaTransport.h>
#include <rtc/Manager.h>
#include <rtc/ManagerSettings.h>
#include <rtc/Log.h>
#include <rtc/Properties.h>
#include <rtc/ShutdownSignals.h>

#include <corba/CorbaSettings.h>

#include "InstalledModuleFolder.h"
#include "ManagerOptionTable.h"
#include "common/WrappedText.h"

namespace {

// The exit status of a run that ended because its components failed rather than at the end
// of their input, told from the start-up errors' 1 and the usage errors' 2.
constexpr int kComponentFailed = 3;

const char* const kUsage =
    "usage: rtc-manager [OPTION]...\n"
    "Loads component modules, creates components and runs each on its own execution context.\n";

const char* const kModuleFolder =
    "Modules named without a folder are looked for in manager.modules.load_path, then in\n"
    "the installed module folder, " RTC_MODULE_FOLDER_FROM_PROGRAM " from this program's.\n";

const char* const kReachability =
    "Components are reachable at corbaloc::HOST:PORT/<instance>, their output ports at\n"
    "corbaloc::HOST:PORT/<instance>.<port>.\n";

// The help's lines of options and settings: the name indented, its meaning from this column
// on, wrapped at word boundaries to this width.
constexpr std::size_t kMeaningColumn = 32;
constexpr std::size_t kHelpWidth = 92;

std::string meaningWithDefault(const RTC::Setting& setting) {
  const std::string fallback = setting.fallback;
  return setting.meaning + (fallback.empty() ? "" : " (default " + fallback + ")");
}

void printHelp(std::ostream& out) {
  out << kUsage << managerOptionTable().help(kMeaningColumn, kHelpWidth) << kModuleFolder
      << "Configuration:\n";
  for (const auto* table : {&RTC::managerSettings(), &RTC::corbaSettings()}) {
    for (const RTC::Setting& setting : *table) {
      out << tools::wrapped("  " + std::string(setting.key), meaningWithDefault(setting),
                            kMeaningColumn, kHelpWidth);
    }
  }
  out << kReachability;
}

struct Options {
  RTC::Properties config;
  RTC::Verbosity verbosity = RTC::Verbosity::NORMAL;
  bool help = false;
  bool version = false;
};

// A configuration file is read whole into memory, so it must be a file that ends and is
// small: a FIFO, a device such as /dev/zero, or a huge file is refused before any read.
constexpr std::size_t kMaxConfigurationBytes = 1024 * 1024;

const char* kindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  return "an unknown kind of file";
}

std::runtime_error unreadable(const std::string& path) {
  return std::runtime_error("cannot read configuration file '" + path +
                            "': " + std::strerror(errno));
}

std::runtime_error refused(const std::string& path, const std::string& why) {
  return std::runtime_error("configuration file '" + path + "' is refused: " + why);
}

std::runtime_error tooLarge(const std::string& path) {
  return refused(path, "it holds more than the limit of 1 MiB (" +
                           std::to_string(kMaxConfigurationBytes) + " bytes)");
}

// A file descriptor, closed when this goes.
class OpenFile {
 public:
  explicit OpenFile(int fd) : m_fd(fd) {}
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  ~OpenFile() { close(m_fd); }
  int fd() const { return m_fd; }

 private:
  const int m_fd;
};

// Checked on the open file itself, so that what is read is what was checked. Opening does
// not wait: O_NONBLOCK keeps a FIFO without a writer from holding the open up.
std::string readConfigurationFile(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) throw unreadable(path);
  const OpenFile file(fd);
  struct stat info;
  if (fstat(file.fd(), &info) != 0) throw unreadable(path);
  if (!S_ISREG(info.st_mode)) {
    throw refused(path, std::string("it is ") + kindOf(info.st_mode) + ", not a regular file");
  }
  if (static_cast<std::size_t>(info.st_size) > kMaxConfigurationBytes) throw tooLarge(path);
  // One byte more than the limit tells a file that grew since fstat.
  std::string content(kMaxConfigurationBytes + 1, '\0');
  std::size_t filled = 0;
  while (filled < content.size()) {
    const ssize_t got = read(file.fd(), &content[filled], content.size() - filled);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) throw unreadable(path);
    if (got == 0) break;
    filled += static_cast<std::size_t>(got);
  }
  if (filled > kMaxConfigurationBytes) throw tooLarge(path);
  content.resize(filled);
  return content;
}

// The file's relative paths are taken from its folder, so that it works from any folder.
void loadFile(const std::string& path, RTC::Properties& config) {
  std::istringstream file(readConfigurationFile(path));
  RTC::Properties fromFile;
  fromFile.load(file, path);
  RTC::anchorRelativePaths(fromFile, std::filesystem::path(path).parent_path().string());
  config.merge(fromFile);
}

// -f files are read in the order given; -o properties win over every file, whatever the
// order; of -v and -q the last given counts.
Options parse(int argc, char** argv) {
  const tools::GivenArguments given = managerOptionTable().parse(argc, argv);
  if (!given.operands.empty()) {
    throw tools::UsageError("unexpected argument '" + given.operands.front() + "' (try --help)");
  }
  Options options;
  RTC::Properties overrides;
  for (const tools::GivenOption& option : given.options) {
    if (option.is("help")) options.help = true;
    if (option.is("version")) options.version = true;
    if (option.is("verbose")) options.verbosity = RTC::Verbosity::VERBOSE;
    if (option.is("quiet")) options.verbosity = RTC::Verbosity::QUIET;
    if (option.is("file")) loadFile(option.value, options.config);
    if (option.is("option")) {
      try {
        overrides.setFromLine(option.value);
      } catch (const std::invalid_argument& error) {
        throw tools::UsageError(option.spelling + ": " + error.what());
      }
    }
  }
  options.config.merge(overrides);
  return options;
}

}  // namespace

int main(int argc, char** argv) {
  // From here SIGINT and SIGTERM end the manager, at once until it runs its components.
  RTC::ShutdownSignals signals;
  // A console output whose reader has gone is a write error, which the console reports and
  // takes as its end, not a signal that kills the manager.
  signal(SIGPIPE, SIG_IGN);
  Options options;
  try {
    options = parse(argc, argv);
  } catch (const std::exception& error) {
    RTC::logError(error.what());
    return 2;
  }
  if (options.help) {
    printHelp(std::cout);
    return 0;
  }
  if (options.version) {
    std::cout << "rtc-manager " << TOLVANE_VERSION << "\n";
    return 0;
  }
  RTC::setVerbosity(options.verbosity);
  std::unique_ptr<RTC::Manager> manager;
  try {
    manager.reset(new RTC::Manager(options.config, installedModuleFolder()));
  } catch (const std::exception& error) {
    RTC::logError(error.what());
    return 1;
  }
  signals.start([&manager] { manager->terminate(); });
  std::unique_ptr<RTC::CorbaTransport> transport;
  int status = 0;
  try {
    transport.reset(new RTC::CorbaTransport(*manager));
    manager->preloadModules();
    manager->precreateComponents();
    manager->run();
  } catch (const std::exception& error) {
    RTC::logError(error.what());
    status = 1;
  }
  // Signals stay watched while the components stop: a second one ends the manager at once.
  manager->shutdown();
  if (status == 0 && manager->endedByFailure()) status = kComponentFailed;
  transport.reset();
  signals.stop();
  return status;
}
