// rtc-manager: loads component modules, creates components and runs them until they are all
// done or a signal ends it.

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>

#include <rtc/CorbaTransport.h>
#include <rtc/Manager.h>
#include <rtc/Properties.h>
#include <rtc/ShutdownSignals.h>

namespace {

const char* const kUsage =
    "usage: rtc-manager [-f FILE] [-o 'KEY: VALUE']... [-h]\n"
    "Loads component modules, creates components and runs each on its own execution context.\n"
    "  -f FILE          read configuration from FILE: 'key: value' lines, '#' starts a comment;\n"
    "                   a regular file of at most 1 MiB (1048576 bytes)\n"
    "  -o 'KEY: VALUE'  set one configuration property; wins over FILE (may be repeated)\n"
    "  -h               show this help\n"
    "Configuration:\n"
    "  manager.modules.load_path     comma-separated folders searched for modules\n"
    "  manager.modules.preload       comma-separated modules to load: FILE or FILE:ENTRY\n"
    "  manager.components.precreate  comma-separated component types to create and activate\n"
    "  manager.shutdown_on_idle      YES (default): exit once no component is active; NO: run\n"
    "                                until SIGINT or SIGTERM\n"
    "  exec_cxt.periodic.rate        execution rate in Hz of every component, over its profile\n"
    "  connections.NAME.output       INSTANCE.PORT of an output port, connected in process to\n"
    "  connections.NAME.input        INSTANCE.PORT of an input port, before any is activated\n"
    "  connections.NAME.subscription queue (default), the only one in process\n"
    "  corba.endpoint                HOST:PORT to serve components and ports on\n"
    "                                (default 127.0.0.1:2810; HOST: with no port picks a free one)\n"
    "  corba.nameservers             comma-separated HOST:PORT of naming services (default none)\n"
    "  naming.formats                name in the naming services (default %h.host_cxt/%n.rtc)\n"
    "  corba.call_timeout            ms a call to a reader may take before its connection is\n"
    "                                dropped (default 3000; 1 to 4294967295)\n"
    "  corba.max_message_size        largest message in bytes (default 134217728; 8192 to\n"
    "                                4294967295)\n"
    "Components are reachable at corbaloc::HOST:PORT/<instance>, their output ports at\n"
    "corbaloc::HOST:PORT/<instance>.<port>.\n";

struct Options {
  RTC::Properties config;
  bool help = false;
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

void loadFile(const std::string& path, RTC::Properties& config) {
  std::istringstream file(readConfigurationFile(path));
  config.load(file, path);
}

Options parse(int argc, char** argv) {
  Options options;
  RTC::Properties overrides;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "-h" || arg == "--help") {
      options.help = true;
    } else if ((arg == "-f" || arg == "-o") && i + 1 < argc) {
      std::string value = argv[++i];
      if (arg == "-f") {
        loadFile(value, options.config);
      } else {
        try {
          overrides.setFromLine(value);
        } catch (const std::invalid_argument& error) {
          throw std::runtime_error("-o: " + std::string(error.what()));
        }
      }
    } else {
      throw std::runtime_error("unexpected argument '" + arg + "' (try -h)");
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
    std::cerr << "rtc-manager: " << error.what() << std::endl;
    return 2;
  }
  if (options.help) {
    std::cout << kUsage;
    return 0;
  }
  RTC::Manager manager(options.config);
  signals.start([&manager] { manager.terminate(); });
  std::unique_ptr<RTC::CorbaTransport> transport;
  int status = 0;
  try {
    transport.reset(new RTC::CorbaTransport(manager));
    manager.preloadModules();
    manager.precreateComponents();
    manager.run();
  } catch (const std::exception& error) {
    std::cerr << "rtc-manager: " << error.what() << std::endl;
    status = 1;
  }
  // Signals stay watched while the components stop: a second one ends the manager at once.
  manager.shutdown();
  transport.reset();
  signals.stop();
  return status;
}
