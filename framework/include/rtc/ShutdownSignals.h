#ifndef RTC_SHUTDOWN_SIGNALS_H
#define RTC_SHUTDOWN_SIGNALS_H

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>

namespace RTC {

// What SIGINT and SIGTERM do to the program, from its start to its end. Construct it first
// thing in main, before any other thread starts: it blocks both signals in the calling thread,
// which threads started later inherit, and takes them on a thread of its own from then on.
//
//   before start()       a signal ends the process at once, as the signal's default action
//                        does: nothing needs a clean stop yet;
//   after start()        the first signal calls onSignal, which makes the program stop
//                        cleanly and call stop(); when it has not within kGracePeriod (a
//                        cycle waits in a call to a reader that does not answer, say), the
//                        process exits 0 there and then, with one line on standard error;
//   a second signal      ends the process at once, as the signal's default action does
//                        (the status a shell shows as 128 + the signal's number).
class ShutdownSignals {
 public:
  static constexpr std::chrono::milliseconds kGracePeriod{1000};

  ShutdownSignals();
  ShutdownSignals(const ShutdownSignals&) = delete;
  ShutdownSignals& operator=(const ShutdownSignals&) = delete;
  ~ShutdownSignals();

  // onSignal runs on the watching thread. A signal taken before this call ends the process.
  void start(std::function<void()> onSignal);
  // Ends the watching thread, once the program has stopped; a signal after this stays
  // pending. Called by the destructor.
  void stop();

 private:
  void watch();
  std::function<void()> cleanStop();

  std::mutex m_mutex;  // guards m_onSignal
  std::function<void()> m_onSignal;
  std::atomic<bool> m_closing{false};
  std::thread m_thread;
};

}  // namespace RTC

#endif
