#ifndef RTC_SHUTDOWN_SIGNALS_H
#define RTC_SHUTDOWN_SIGNALS_H

#include <atomic>
#include <functional>
#include <thread>

namespace RTC {

// Turns SIGINT and SIGTERM into a call on a thread of its own. Construct it in main before any
// other thread starts: it blocks both signals in the calling thread, and threads started
// later inherit that, so that only its own thread takes them.
class ShutdownSignals {
 public:
  ShutdownSignals();
  ShutdownSignals(const ShutdownSignals&) = delete;
  ShutdownSignals& operator=(const ShutdownSignals&) = delete;
  ~ShutdownSignals();

  // Calls onSignal once, on the watching thread, when the first signal arrives; a signal that
  // came before this call is taken then.
  void start(std::function<void()> onSignal);
  // Ends the watching thread; a signal after this stays pending. Called by the destructor.
  void stop();

 private:
  std::atomic<bool> m_closing{false};
  std::thread m_thread;
};

}  // namespace RTC

#endif
