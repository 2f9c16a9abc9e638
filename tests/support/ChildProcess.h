#ifndef TESTS_SUPPORT_CHILD_PROCESS_H
#define TESTS_SUPPORT_CHILD_PROCESS_H

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace testsupport {

// How a child process ended, as waitpid() reported it.
struct ExitStatus {
  int waitStatus = 0;

  bool exitedWith(int code) const;
  bool exitedNonZero() const;
  bool killedBy(int signalNumber) const;
  std::string describe() const;
};

std::ostream& operator<<(std::ostream& out, const ExitStatus& status);

// A child process with pipes on its standard input, output and error. Every wait is bounded
// by the caller's timeout; output is collected while waiting. The destructor kills (SIGKILL)
// and reaps a child that is still there, so a failing test never leaves a process behind.
// Writing to a child that has gone fails instead of raising SIGPIPE: constructing the first
// ChildProcess ignores SIGPIPE in this process.
class ChildProcess {
 public:
  // argv[0] is the program's path. The child runs in workingDirectory when it is not empty,
  // with SIGINT, SIGTERM and SIGPIPE at their defaults and no signal blocked.
  // Throws std::runtime_error when the pipes or the process cannot be made.
  explicit ChildProcess(const std::vector<std::string>& argv,
                        const std::string& workingDirectory = std::string());
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ~ChildProcess();

  pid_t pid() const { return m_pid; }

  // Throws std::runtime_error when the text cannot be written whole.
  void writeInput(const std::string& text);
  void closeInput();
  // Closes this end of the child's standard output, as `child | head` does when head ends:
  // the child's next write to it fails (EPIPE, or SIGPIPE unless it ignores it).
  void closeOutput();
  void sendSignal(int signalNumber);

  // Collects whatever output comes within timeout.
  void collect(std::chrono::milliseconds timeout);
  // Collects output until standard output contains text; false when the timeout passes or
  // standard output ends first.
  bool waitForOutput(const std::string& text, std::chrono::milliseconds timeout);
  // Collects output until the child has exited and both output pipes have ended; nothing
  // when the timeout passes first.
  std::optional<ExitStatus> waitForExit(std::chrono::milliseconds timeout);

  const std::string& output() const { return m_output; }
  const std::string& errors() const { return m_errors; }

 private:
  void tryReap();

  pid_t m_pid = -1;
  int m_input = -1;
  int m_outputPipe = -1;
  int m_errorPipe = -1;
  std::string m_output;
  std::string m_errors;
  std::optional<ExitStatus> m_exit;
};

}  // namespace testsupport

#endif
