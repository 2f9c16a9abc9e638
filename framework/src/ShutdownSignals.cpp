/*
 * Turns SIGINT and SIGTERM into a clean stop, run on a thread that waits for them instead of in a
 * signal handler. start() hands that thread the function to call. The first signal calls it; a
 * second one, or the end of the grace period, ends the process. stop() wakes the thread with a
 * SIGTERM of its own, which m_closing tells apart from a real one.
 */
#include "rtc/ShutdownSignals.h"

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <string>

#include "rtc/Log.h"

namespace RTC {
namespace {

using Clock = std::chrono::steady_clock;

sigset_t shutdownSet() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  return set;
}

int nextSignal() {
  const sigset_t set = shutdownSet();
  int signal = 0;
  sigwait(&set, &signal);
  return signal;
}

// The next signal before deadline; 0 when none comes.
int nextSignalBefore(Clock::time_point deadline) {
  const sigset_t set = shutdownSet();
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(deadline - Clock::now());
    if (left.count() <= 0) return 0;
    // With 1500000000 ns left, this is 1 s and 500000000 ns.
    const timespec wait{static_cast<time_t>(left.count() / 1000000000),
                        static_cast<long>(left.count() % 1000000000)};
    const int signal = sigtimedwait(&set, nullptr, &wait);
    if (signal > 0) return signal;
    if (errno != EINTR) return 0;
  }
}

[[noreturn]] void endAsKilledBy(int signal) {
  struct sigaction defaultAction {};
  defaultAction.sa_handler = SIG_DFL;
  sigaction(signal, &defaultAction, nullptr);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  // The signal is blocked in this thread, so raise() would only leave it pending; the default
  // action has to be in place before this.
  pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  raise(signal);
  _exit(128 + signal);  // not reached: the default action of both signals ends the process
}

// A standard error that does not take a line at once (a pipe nobody reads) must not hold up
// the exit that ends a stuck stop.
[[noreturn]] void exitAfterGracePeriod() {
  pollfd error{STDERR_FILENO, POLLOUT, 0};
  if (poll(&error, 1, 0) == 1 && error.revents == POLLOUT) {
    logError("did not stop within " + std::to_string(ShutdownSignals::kGracePeriod.count()) +
             " ms of the signal (a cycle or a call does not end): exiting without it");
  }
  _exit(0);
}

}  // namespace

ShutdownSignals::ShutdownSignals() {
  sigset_t set = shutdownSet();
  // Threads inherit their creator's mask, so this comes before m_thread starts; threads created
  // earlier keep theirs.
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  m_thread = std::thread(&ShutdownSignals::watch, this);
}

ShutdownSignals::~ShutdownSignals() { stop(); }

void ShutdownSignals::start(std::function<void()> onSignal) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_onSignal = std::move(onSignal);
}

void ShutdownSignals::stop() {
  if (!m_thread.joinable()) return;
  // Set before the signal is sent, so that watch() finds it true on waking.
  m_closing = true;
  pthread_kill(m_thread.native_handle(), SIGTERM);
  m_thread.join();
}

std::function<void()> ShutdownSignals::cleanStop() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_onSignal;
}

void ShutdownSignals::watch() {
  const int first = nextSignal();
  if (m_closing) return;
  const std::function<void()> stopCleanly = cleanStop();
  if (!stopCleanly) endAsKilledBy(first);
  // Fixed before the call, so that the time stopCleanly() takes counts towards the grace period.
  const auto deadline = Clock::now() + kGracePeriod;
  stopCleanly();
  const int second = nextSignalBefore(deadline);
  if (m_closing) return;
  if (second != 0) endAsKilledBy(second);
  exitAfterGracePeriod();
}

}  // namespace RTC
