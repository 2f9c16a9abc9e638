#ifndef TESTSUPPORT_RUN_TO_END_H
#define TESTSUPPORT_RUN_TO_END_H

#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/ChildProcess.h"

namespace testsupport {

// A program run to its end, with what it printed.
struct Finished {
  ExitStatus status;
  std::string output;
  std::string errors;
};

// Runs program with arguments and waits at most wait for it to end; throws if it does not.
inline Finished runToEnd(const std::string& program, const std::vector<std::string>& arguments,
                         std::chrono::milliseconds wait) {
  std::vector<std::string> argv = {program};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  ChildProcess child(argv);
  std::optional<ExitStatus> status = child.waitForExit(wait);
  if (!status) throw std::runtime_error(program + " did not end within the wait");
  return Finished{*status, child.output(), child.errors()};
}

}  // namespace testsupport

#endif
