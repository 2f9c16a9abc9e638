#ifndef RTC_QUEUE_CONNECTOR_H
#define RTC_QUEUE_CONNECTOR_H

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <thread>

#include "RemoteConnector.h"

namespace RTC {

// Subscription "queue": writes go into a queue of the connection's own, and a thread of the
// connection sends what has accumulated in batches, oldest first, by two-way calls. Nothing
// is dropped and order is kept while the reader answers. A write waits only when the queue
// is full, and at most the call timeout: a reader that has not made room by then has its
// connection dropped. A lone sample is sent at once, by one call. Ending the connection sends
// what is still queued first, unless the reader has failed.
class QueueConnector : public RemoteConnector {
 public:
  static constexpr std::size_t kCapacity = 4096;

  QueueConnector(std::string label, unsigned long maxMessageSize,
                 std::chrono::milliseconds callTimeout,
                 RTCRemote::TimedStringConsumer_ptr consumer);
  ~QueueConnector() override;

  bool deliver(const TimedString& sample) override;

 private:
  void run();
  // Moves the oldest queued samples into batch, keeping it below the message size limit.
  void takeBatch(RTCRemote::TimedStringSeq& batch);

  const std::chrono::milliseconds m_callTimeout;
  const std::size_t m_batchBytes;
  std::mutex m_mutex;
  std::condition_variable m_queued;
  std::condition_variable m_room;
  std::deque<TimedString> m_queue;
  bool m_failed = false;
  bool m_stopping = false;
  std::thread m_thread;
};

}  // namespace RTC

#endif
