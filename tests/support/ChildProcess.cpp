/*
 * Starts a program with fork and exec, its standard streams replaced by pipes, and gathers what it
 * prints while a test waits for it. The waiting methods loop until their deadline, each pass
 * calling collect() to poll both output pipes for one short slice and append what came to m_output
 * and m_errors. waitForExit() also reaps the child through tryReap(). Once m_exit is set the pid
 * is no longer the child's, so neither sendSignal() nor the destructor signals it. A descriptor of
 * -1 stands for a closed one.
 */
#include "support/ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <sstream>
#include <stdexcept>

namespace testsupport {
namespace {

using Clock = std::chrono::steady_clock;

// Output is read in slices of this length, so that the child's exit is noticed promptly
// even while it prints nothing.
constexpr std::chrono::milliseconds kPollSlice(10);

// How many reads one collect() makes at most once output is there.
constexpr int kMostReadsPerCollect = 256;

struct Pipe {
  int read = -1;
  int write = -1;
};

Pipe makePipe() {
  int fds[2];
  // With O_CLOEXEC the program keeps only the copies that dup2() makes, and children started later
  // do not inherit these ends; a stray write end would hold back end of file.
  if (pipe2(fds, O_CLOEXEC) != 0) {
    throw std::runtime_error(std::string("pipe2: ") + std::strerror(errno));
  }
  return Pipe{fds[0], fds[1]};
}

// Setting the variable to -1 makes a second call harmless: the number may by then belong to
// another open file.
void closeIfOpen(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

void ignoreSigpipeOnce() {
  static std::once_flag once;
  std::call_once(once, [] { signal(SIGPIPE, SIG_IGN); });
}

// Runs in the forked child: only async-signal-safe calls until exec.
[[noreturn]] void execChild(char* const argv[], const char* directory, const Pipe& in,
                            const Pipe& out, const Pipe& err) {
  dup2(in.read, STDIN_FILENO);
  dup2(out.write, STDOUT_FILENO);
  dup2(err.write, STDERR_FILENO);
  // exec resets caught signals but leaves ignored ones ignored, and this process ignores SIGPIPE.
  // The signal mask survives exec too, so it is emptied below.
  signal(SIGINT, SIG_DFL);
  signal(SIGTERM, SIG_DFL);
  signal(SIGPIPE, SIG_DFL);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  if (directory != nullptr && chdir(directory) != 0) {
    const char message[] = "ChildProcess: cannot change to the working directory\n";
    ssize_t ignored = write(STDERR_FILENO, message, sizeof message - 1);
    (void)ignored;
    // _exit() skips the exit handlers and buffered output copied from the parent, which exit()
    // would run and flush a second time.
    _exit(127);
  }
  // Returns only on failure. The path is used as given, without a search of PATH, and the test
  // sees a failure as exit code 127, not as an exception.
  execv(argv[0], argv);
  const char message[] = "ChildProcess: exec failed\n";
  ssize_t ignored = write(STDERR_FILENO, message, sizeof message - 1);
  (void)ignored;
  _exit(127);
}

// Appends what fd has to text; closes fd at end of file.
void drain(int& fd, std::string& text) {
  char buffer[64 * 1024];
  ssize_t count = read(fd, buffer, sizeof buffer);
  if (count > 0) {
    text.append(buffer, static_cast<std::size_t>(count));
  } else if (count == 0 || errno != EINTR) {
    // A read error ends the stream just as end of file does; after EINTR it stays open for the
    // next pass.
    closeIfOpen(fd);
  }
}

}  // namespace

bool ExitStatus::exitedWith(int code) const {
  return WIFEXITED(waitStatus) && WEXITSTATUS(waitStatus) == code;
}

bool ExitStatus::exitedNonZero() const {
  // A child killed by a signal has no exit code, so this is false for it, as exitedWith() is.
  return WIFEXITED(waitStatus) && WEXITSTATUS(waitStatus) != 0;
}

bool ExitStatus::killedBy(int signalNumber) const {
  return WIFSIGNALED(waitStatus) && WTERMSIG(waitStatus) == signalNumber;
}

std::string ExitStatus::describe() const {
  std::ostringstream text;
  if (WIFEXITED(waitStatus)) {
    text << "exit code " << WEXITSTATUS(waitStatus);
  } else if (WIFSIGNALED(waitStatus)) {
    text << "killed by signal " << WTERMSIG(waitStatus);
  } else {
    text << "wait status " << waitStatus;
  }
  return text.str();
}

std::ostream& operator<<(std::ostream& out, const ExitStatus& status) {
  return out << status.describe();
}

ChildProcess::ChildProcess(const std::vector<std::string>& argv,
                           const std::string& workingDirectory) {
  if (argv.empty()) throw std::invalid_argument("ChildProcess: no program given");
  ignoreSigpipeOnce();
  // Built before the fork, because allocating memory in the child is not async-signal-safe.
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  const char* directory = workingDirectory.empty() ? nullptr : workingDirectory.c_str();

  Pipe in = makePipe();
  Pipe out = makePipe();
  Pipe err = makePipe();
  m_pid = fork();
  if (m_pid == 0) execChild(args.data(), directory, in, out, err);
  // Saved at once, since the close() calls below may change errno.
  const int forkError = errno;
  // If the parent kept the child's write ends, its own reads would never reach end of file and
  // waitForExit() would run into its timeout.
  close(in.read);
  close(out.write);
  close(err.write);
  m_input = in.write;
  m_outputPipe = out.read;
  m_errorPipe = err.read;
  if (m_pid < 0) {
    closeIfOpen(m_input);
    closeIfOpen(m_outputPipe);
    closeIfOpen(m_errorPipe);
    throw std::runtime_error(std::string("fork: ") + std::strerror(forkError));
  }
}

ChildProcess::~ChildProcess() {
  closeIfOpen(m_input);
  if (!m_exit) {
    // m_pid is a real child here: when fork fails the constructor throws, and the destructor does
    // not run.
    kill(m_pid, SIGKILL);
    int status = 0;
    while (waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
    }
  }
  closeIfOpen(m_outputPipe);
  closeIfOpen(m_errorPipe);
}

void ChildProcess::writeInput(const std::string& text) {
  std::size_t written = 0;
  // A write may take only part of the text, so each pass goes on after the last byte taken.
  while (written < text.size()) {
    ssize_t count = write(m_input, text.data() + written, text.size() - written);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) {
      throw std::runtime_error(std::string("writing to the child's input: ") +
                               std::strerror(errno));
    }
    written += static_cast<std::size_t>(count);
  }
}

void ChildProcess::closeInput() { closeIfOpen(m_input); }

void ChildProcess::closeOutput() { closeIfOpen(m_outputPipe); }

void ChildProcess::sendSignal(int signalNumber) {
  if (!m_exit) kill(m_pid, signalNumber);
}

bool ChildProcess::waitForOutput(const std::string& text, std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  // Searches everything collected since the start, so text that arrived before the call counts
  // too.
  while (m_output.find(text) == std::string::npos) {
    const auto now = Clock::now();
    if (now >= deadline || m_outputPipe < 0) return false;
    collect(std::min<std::chrono::milliseconds>(
        kPollSlice, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now)));
  }
  return true;
}

std::optional<ExitStatus> ChildProcess::waitForExit(std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    tryReap();
    // An exited child may leave unread output in the pipes, so both must have ended as well. A
    // descendant that holds one open delays this until the timeout.
    if (m_exit && m_outputPipe < 0 && m_errorPipe < 0) return m_exit;
    const auto now = Clock::now();
    if (now >= deadline) return std::nullopt;
    collect(std::min<std::chrono::milliseconds>(
        kPollSlice, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now)));
  }
}

void ChildProcess::collect(std::chrono::milliseconds timeout) {
  int wait = static_cast<int>(timeout.count());
  // After the first wait, takes what is there already, up to a bound, so that a child that
  // writes a lot is not held up by the pipe; one that never stops cannot hold the caller.
  for (int read = 0; read < kMostReadsPerCollect; ++read, wait = 0) {
    // Rebuilt on each pass, as drain() may have closed a descriptor. With 64 KiB a read, one call
    // takes at most 16 MiB from each pipe.
    pollfd fds[2] = {{m_outputPipe, POLLIN, 0}, {m_errorPipe, POLLIN, 0}};
    // poll() skips negative descriptors, and with both closed it only sleeps for the slice.
    if (poll(fds, 2, wait) <= 0) return;
    // Tests for any event, because a pipe whose writer has gone may report only POLLHUP; the read
    // that follows returns 0 and closes it.
    if (fds[0].revents != 0) drain(m_outputPipe, m_output);
    if (fds[1].revents != 0) drain(m_errorPipe, m_errors);
  }
}

void ChildProcess::tryReap() {
  if (m_exit) return;
  int status = 0;
  // WNOHANG makes this return 0 while the child still runs, which leaves m_exit empty.
  if (waitpid(m_pid, &status, WNOHANG) == m_pid) m_exit = ExitStatus{status};
}

}  // namespace testsupport
