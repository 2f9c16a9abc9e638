#include "rtc/ShutdownSignals.h"

#include <pthread.h>
#include <signal.h>

namespace RTC {
namespace {

sigset_t shutdownSet() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  return set;
}

}  // namespace

ShutdownSignals::ShutdownSignals() {
  sigset_t set = shutdownSet();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

ShutdownSignals::~ShutdownSignals() { stop(); }

void ShutdownSignals::stop() {
  if (!m_thread.joinable()) return;
  m_closing = true;
  pthread_kill(m_thread.native_handle(), SIGTERM);
  m_thread.join();
}

void ShutdownSignals::start(std::function<void()> onSignal) {
  m_thread = std::thread([this, onSignal] {
    sigset_t set = shutdownSet();
    int signal = 0;
    sigwait(&set, &signal);
    if (!m_closing) onSignal();
  });
}

}  // namespace RTC
