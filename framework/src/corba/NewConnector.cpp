/*
 * Hands samples from the writer to a sending thread through a single slot guarded by m_mutex. A
 * failed send sets m_failed, which the next deliver() reports as false.
 */
#include "NewConnector.h"

namespace RTC {

NewConnector::NewConnector(std::string label, unsigned long maxMessageSize,
                           RTCRemote::TimedStringConsumer_ptr consumer)
    : RemoteConnector(std::move(label), maxMessageSize, consumer),
      m_thread(&NewConnector::run, this) {}

// Waits for a send in progress; a sample still pending is not sent, as run() tests m_stopping
// first.
NewConnector::~NewConnector() {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_stopping = true;
  }
  m_changed.notify_all();
  m_thread.join();
}

bool NewConnector::deliver(const TimedString& sample) {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_failed) return false;
    if (m_pending) ++m_skipped;
    m_latest = sample;
    m_pending = true;
  }
  m_changed.notify_all();
  return true;
}

void NewConnector::run() {
  std::unique_lock<std::mutex> lock(m_mutex);
  for (;;) {
    m_changed.wait(lock, [this] { return m_pending || m_stopping; });
    if (m_stopping) return;
    // Sample and count are taken together, then sent unlocked so that deliver() never waits for
    // the reader.
    TimedString sample = m_latest;
    std::uint64_t skipped = m_skipped;
    m_pending = false;
    m_skipped = 0;
    lock.unlock();
    bool sent = send(sample, skipped);
    lock.lock();
    if (!sent) {
      m_failed = true;
      return;
    }
  }
}

}  // namespace RTC
