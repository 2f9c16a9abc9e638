#ifndef RTC_TOOLS_SIGNALS_TAKEN_H
#define RTC_TOOLS_SIGNALS_TAKEN_H

#include <rtc/ShutdownSignals.h>

namespace tools {

// Stops taking signals when it goes, before what the signal handler uses is gone.
class SignalsTaken {
 public:
  explicit SignalsTaken(RTC::ShutdownSignals& signals) : m_signals(signals) {}
  SignalsTaken(const SignalsTaken&) = delete;
  SignalsTaken& operator=(const SignalsTaken&) = delete;
  ~SignalsTaken() { m_signals.stop(); }

 private:
  RTC::ShutdownSignals& m_signals;
};

}  // namespace tools

#endif
