#ifndef RTC_NEW_CONNECTOR_H
#define RTC_NEW_CONNECTOR_H

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "RemoteConnector.h"

namespace RTC {

// Subscription "new": a thread of the connection sends the newest sample; the write only
// hands it over and never waits. A sample that is replaced before it is sent is dropped
// and counted in the skipped count sent with the next one. A reader that fails a call ends
// the thread, and the next write drops the connection.
class NewConnector : public RemoteConnector {
 public:
  NewConnector(std::string label, unsigned long maxMessageSize,
               RTCRemote::TimedStringConsumer_ptr consumer);
  ~NewConnector() override;

  bool deliver(const TimedString& sample) override;

 private:
  void run();

  std::mutex m_mutex;
  std::condition_variable m_changed;
  TimedString m_latest;
  bool m_pending = false;
  std::uint64_t m_skipped = 0;
  bool m_failed = false;
  bool m_stopping = false;
  std::thread m_thread;
};

}  // namespace RTC

#endif
