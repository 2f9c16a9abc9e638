/*
 * Queues a port's writes and sends them to one reader in batches from a thread of its own.
 * deliver() appends under m_mutex; run() takes a batch under the same mutex but makes the remote
 * call without it, so writes continue meanwhile. Once either side sets m_failed, later writes
 * return false.
 */
#include "QueueConnector.h"

#include <cstring>

#include "rtc/Log.h"

namespace RTC {
namespace {

// Room left in a message for what surrounds the samples.
constexpr std::size_t kMessageOverhead = 4096;
constexpr std::size_t kPerSampleOverhead = 16;

}  // namespace

// A limit of 8192 or less is halved, because subtracting the overhead from a very small one would
// wrap around; 10000 gives 5904. m_thread is declared last, so run() starts with the other members
// built.
QueueConnector::QueueConnector(std::string label, unsigned long maxMessageSize,
                               std::chrono::milliseconds callTimeout,
                               RTCRemote::TimedStringConsumer_ptr consumer)
    : RemoteConnector(std::move(label), maxMessageSize, consumer),
      m_callTimeout(callTimeout),
      m_batchBytes(maxMessageSize > 2 * kMessageOverhead ? maxMessageSize - kMessageOverhead
                                                         : maxMessageSize / 2),
      m_thread(&QueueConnector::run, this) {}

QueueConnector::~QueueConnector() {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_stopping = true;
  }
  m_queued.notify_all();
  m_thread.join();
}

bool QueueConnector::deliver(const TimedString& sample) {
  std::unique_lock<std::mutex> lock(m_mutex);
  const bool roomMade = m_room.wait_for(lock, m_callTimeout, [this] {
    return m_failed || m_queue.size() < kCapacity;
  });
  if (m_failed) return false;
  if (!roomMade) {
    m_failed = true;
    logError(label() + ": reader took no samples for " + std::to_string(m_callTimeout.count()) +
             " ms with " + std::to_string(kCapacity) + " queued, connection dropped");
    return false;
  }
  m_queue.push_back(sample);
  lock.unlock();
  m_queued.notify_one();
  return true;
}

void QueueConnector::takeBatch(RTCRemote::TimedStringSeq& batch) {
  std::size_t bytes = 0;
  CORBA::ULong count = 0;
  batch.length(static_cast<CORBA::ULong>(m_queue.size()));
  while (!m_queue.empty()) {
    const std::size_t size = std::strlen(m_queue.front().data) + kPerSampleOverhead;
    // The first sample is taken whatever its size, or run() would loop on empty batches. With
    // m_batchBytes at 100, two samples of 50 characters count 66 each and go separately.
    if (count > 0 && bytes + size > m_batchBytes) break;
    batch[count++] = m_queue.front();
    m_queue.pop_front();
    bytes += size;
  }
  batch.length(count);
}

void QueueConnector::run() {
  std::unique_lock<std::mutex> lock(m_mutex);
  for (;;) {
    m_queued.wait(lock, [this] { return !m_queue.empty() || m_stopping; });
    // What was written before the connection ended is still sent: a manager that exits at the
    // end of its input delivers its last lines.
    if (m_queue.empty()) return;
    RTCRemote::TimedStringSeq batch;
    takeBatch(batch);
    lock.unlock();
    m_room.notify_all();
    const bool sent = sendBatch(batch);
    lock.lock();
    if (!sent) {
      m_failed = true;
      // Wakes a writer waiting for room, which then returns false without sitting out the timeout.
      m_room.notify_all();
      return;
    }
  }
}

}  // namespace RTC
