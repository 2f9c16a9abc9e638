// rtc-manager: loads component modules, creates components and runs them until they are all
// done or a signal ends it.

#include <signal.h>

#include <cstring>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <string>

#include <rtc/Manager.h>
#include <rtc/Properties.h>
#include <rtc/ShutdownSignals.h>

namespace {

const char* const kUsage =
    "usage: rtc-manager [-f FILE] [-o 'KEY: VALUE']... [-h]\n"
    "Loads component modules, creates components and runs each on its own execution context.\n"
    "  -f FILE          read configuration from FILE: 'key: value' lines, '#' starts a comment\n"
    "  -o 'KEY: VALUE'  set one configuration property; wins over FILE (may be repeated)\n"
    "  -h               show this help\n"
    "Configuration:\n"
    "  manager.modules.load_path     comma-separated folders searched for modules\n"
    "  manager.modules.preload       comma-separated modules to load: FILE or FILE:ENTRY\n"
    "  manager.components.precreate  comma-separated component types to create and activate\n"
    "  manager.shutdown_on_idle      YES (default): exit once no component is active; NO: run\n"
    "                                until SIGINT or SIGTERM\n"
    "  exec_cxt.periodic.rate        execution rate in Hz of every component, over its profile\n"
    "  corba.endpoint                HOST:PORT to serve components and ports on\n"
    "                                (default 127.0.0.1:2810; HOST: with no port picks a free one)\n"
    "  corba.nameservers             comma-separated HOST:PORT of naming services (default none)\n"
    "  naming.formats                name in the naming services (default %h.host_cxt/%n.rtc)\n"
    "  corba.call_timeout            ms a call to a reader may take before its connection is\n"
    "                                dropped (default 3000)\n"
    "  corba.max_message_size        largest message in bytes (default 134217728)\n"
    "Components are reachable at corbaloc::HOST:PORT/<instance>, their output ports at\n"
    "corbaloc::HOST:PORT/<instance>.<port>.\n";

struct Options {
  RTC::Properties config;
  bool help = false;
};

void loadFile(const std::string& path, RTC::Properties& config) {
  std::ifstream file(path);
  if (!file) {
    throw std::runtime_error("cannot read configuration file '" + path +
                             "': " + std::strerror(errno));
  }
  config.load(file, path);
  if (file.bad()) {
    throw std::runtime_error("cannot read configuration file '" + path +
                             "': " + std::strerror(errno));
  }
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
  int status = 0;
  try {
    manager.enableCorba();
    manager.preloadModules();
    manager.precreateComponents();
    manager.run();
  } catch (const std::exception& error) {
    std::cerr << "rtc-manager: " << error.what() << std::endl;
    status = 1;
  }
  // Signals stay watched while the components stop: a second one ends the manager at once.
  manager.shutdown();
  signals.stop();
  return status;
}
