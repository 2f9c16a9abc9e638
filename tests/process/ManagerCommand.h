#ifndef TESTS_PROCESS_MANAGER_COMMAND_H
#define TESTS_PROCESS_MANAGER_COMMAND_H

#include <string>
#include <vector>

namespace testsupport {

using Arguments = std::vector<std::string>;

inline Arguments operator+(Arguments first, const Arguments& second) {
  first.insert(first.end(), second.begin(), second.end());
  return first;
}

// The manager serves its components on corba.endpoint, by default the fixed 127.0.0.1:2810;
// "127.0.0.1:" lets it pick a free port, so that managers of tests running at once, or one
// a developer runs, never take each other's.
inline Arguments managerCommand(const Arguments& arguments) {
  return Arguments{RTC_MANAGER_PATH, "-o", "corba.endpoint: 127.0.0.1:"} + arguments;
}

// Loads Tolvane.so from this build tree; creates and activates one Tolvane.
inline Arguments tolvaneOptions() {
  return {"-o", "manager.modules.load_path: " TOLVANE_MODULE_DIR,
          "-o", "manager.modules.preload: Tolvane.so",
          "-o", "manager.components.precreate: Tolvane",
          "-o", "exec_cxt.periodic.rate: 1000"};
}

// command run by /bin/sh after script has prepared the process, e.g. `exec "$@" <&-` or
// `ulimit -v 1024 && exec "$@"`: "$@" is the command.
inline Arguments throughShell(const std::string& script, const Arguments& command) {
  return Arguments{"/bin/sh", "-c", script, "sh"} + command;
}

}  // namespace testsupport

#endif
