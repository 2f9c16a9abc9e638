#include "PortPublisher.h"

#include <algorithm>

#include "CorbaError.h"
#include "ObjectAddress.h"
#include "PublishedSample.h"
#include "ServedLog.h"
#include "rtc/Log.h"
#include "rtc/NumberText.h"

namespace RTC {
namespace {

// Room left in a message for what surrounds the samples.
constexpr std::size_t kMessageOverhead = 4096;
// Bytes of a sample's encoding and its place in a sequence, beyond those of its value.
constexpr std::size_t kPerSampleOverhead = 32;
// Up to this many idle readers are handed their turn by the writer itself; more are handed
// theirs by a delivery thread, so that a write costs the same however many read.
constexpr std::size_t kWakenByWriter = 8;
// Pull readers are checked for idleness this often, in parts of their limit.
constexpr int kIdleChecksPerLimit = 10;

// A sequence whose elements borrow the encodings of shared samples for the length of one
// call, so that a batch costs no copy of what it carries. A null sample, one that was not
// sent, is an empty element.
class BorrowedBatch {
 public:
  explicit BorrowedBatch(const std::vector<std::shared_ptr<const PublishedSample>>& samples) {
    m_sequence.length(static_cast<CORBA::ULong>(samples.size()));
    for (CORBA::ULong i = 0; i < m_sequence.length(); ++i) {
      if (samples[i]) lend(samples[i]->encoded(), m_sequence[i]);
    }
  }
  BorrowedBatch(const BorrowedBatch&) = delete;
  BorrowedBatch& operator=(const BorrowedBatch&) = delete;
  const RTCRemote::EncodedSamples& sequence() const { return m_sequence; }

  // to refers to from's bytes, which it will not free.
  static void lend(const RTCRemote::EncodedSample& from, RTCRemote::EncodedSample& to) {
    to.replace(from.length(), from.length(), const_cast<CORBA::Octet*>(from.get_buffer()), false);
  }

 private:
  RTCRemote::EncodedSamples m_sequence;
};

}  // namespace

// What a thread does once it has let m_mutex go, so that the writer and the delivery threads
// hold it for less: the pool's lock and the wake of a delivery thread, a system call, are
// taken outside it, and so is the freeing of the samples dropped from the log.
struct PortPublisher::AfterUnlock {
  std::size_t serves = 0;
  bool wake = false;
  std::vector<std::shared_ptr<const PublishedSample>> released;
};

struct PortPublisher::Entry {
  std::uint64_t seq;
  std::shared_ptr<const PublishedSample> sample;
  std::size_t remaining;  // queue and flush connections that have not taken it yet
};

struct PortPublisher::Connection {
  ConnectionId id;
  SubscriptionType type;
  std::string label;
  std::string peer;  // HOST:PORT of a push connection's reader, when known
  RTCRemote::SampleConsumer_var consumer;
  std::uint64_t first;  // the first sample written after it was made
  std::uint64_t next;       // the first sample not taken for sending (or pulling)
  std::uint64_t confirmed;  // the first sample the reader has not confirmed
  Clock::time_point answeredAt;  // of the last call the reader answered
  bool inFlight = false;
  bool probing = false;  // checkConnections() asks whether the reader is there
  bool ended = false;
  Clock::time_point lastPull;
  bool saidTooLarge = false;

  bool counted() const { return type == SubscriptionType::QUEUE || type == SubscriptionType::FLUSH; }
};

struct PortPublisher::Batch {
  std::vector<std::shared_ptr<const PublishedSample>> samples;  // "queue": null when too large
  std::uint64_t skipped = 0;
  std::uint64_t tooLarge = 0;
  std::uint64_t first = 0;  // the first sample taken
  std::uint64_t last = 0;   // the last sample taken
  bool confirming = false;  // "queue": a post is to be confirmed
  std::uint64_t answer = 0;  // the first sample the reader wants after the call
};

PortPublisher::PortPublisher(Settings settings, const CarriedType& type, DeliveryPool& pool,
                             std::function<void(ConnectionId)> ended)
    : m_settings(std::move(settings)),
      m_type(type),
      m_batchBytes(m_settings.maxMessageSize > 2 * kMessageOverhead
                       ? m_settings.maxMessageSize - kMessageOverhead
                       : m_settings.maxMessageSize / 2),
      m_pool(pool),
      m_endedCallback(std::move(ended)) {}

PortPublisher::~PortPublisher() = default;

bool PortPublisher::fitsInMessage(std::size_t bytes) const {
  return bytes + kPerSampleOverhead <= m_batchBytes;
}

bool PortPublisher::deliver(std::shared_ptr<const void> value) {
  // Made before the lock is taken, which the delivery threads wait for meanwhile.
  std::shared_ptr<const PublishedSample> sample;
  if (m_anyConnection.load(std::memory_order_relaxed)) {
    sample = std::make_shared<const PublishedSample>(std::move(value), m_type);
  }
  AfterUnlock after;
  bool report = false;
  {
    std::unique_lock<std::mutex> lock(m_mutex);
    if (m_connections.empty() || m_closed) {
      ++m_lastSeq;  // nobody reads it
      m_log.clear();
      return true;
    }
    if (!sample) sample = std::make_shared<const PublishedSample>(std::move(value), m_type);
    if (m_newConnections > 0) m_latest = sample;
    m_log.push_back(Entry{++m_lastSeq, sample, m_countedConnections});
    // However long the writer's own call takes, the write waits one call timeout in all.
    const Clock::time_point deadline = Clock::now() + m_settings.callTimeout;
    Batch flushed;
    std::shared_ptr<Connection> called = takeWritersFlush(flushed);
    std::shared_ptr<Connection> posted = handOut(after);
    if (posted || called) {
      lock.unlock();
      runAfterUnlock(after);  // the other readers' turns are not held up by the writer's calls
      if (posted) post(*posted, *sample);
      if (called) finishSend(called, flushed, send(*called, flushed));
      lock.lock();
      if (posted) finishPost(posted, after);
    }
    if (m_pullConnections > 0) dropIdlePullers(Clock::now());
    trimLog(after);
    if (m_flushConnections > 0 || m_log.size() > kQueueCapacity) {
      lock.unlock();
      runAfterUnlock(after);  // the connections handed a sample are served while the writer waits
      lock.lock();
      waitForReaders(lock, deadline);
    }
    report = hasReports();
  }
  runAfterUnlock(after);
  if (report) reportEnded();
  return true;
}

void PortPublisher::submitServe(AfterUnlock& after) { ++after.serves; }

void PortPublisher::runAfterUnlock(AfterUnlock& after) {
  for (; after.serves > 0; --after.serves) {
    m_pool.submit([self = shared_from_this()] { self->serve(); });
  }
  if (after.wake) m_pool.submit([self = shared_from_this()] { self->wake(); });
  after.wake = false;
  after.released.clear();
}

std::shared_ptr<PortPublisher::Connection> PortPublisher::handOut(AfterUnlock& after) {
  std::shared_ptr<Connection> posted;
  if (m_waiting.size() > kWakenByWriter) {
    if (!m_wakeQueued) {
      m_wakeQueued = true;
      after.wake = true;
    }
    return posted;
  }
  const PublishedSample& sample = *m_log.back().sample;
  for (auto& connection : m_waiting) {
    if (!posted && mayPost(*connection, sample)) {
      posted = std::move(connection);
      posted->next = m_lastSeq + 1;
      posted->inFlight = true;
    } else {
      m_ready.push_back(std::move(connection));
      submitServe(after);
    }
  }
  m_waiting.clear();
  return posted;
}

std::shared_ptr<PortPublisher::Connection> PortPublisher::takeWritersFlush(Batch& batch) {
  // A flush reader waiting for a sample has confirmed every one before it.
  auto waiting = std::find_if(m_waiting.begin(), m_waiting.end(), [](const auto& connection) {
    return connection->type == SubscriptionType::FLUSH;
  });
  if (waiting == m_waiting.end()) return nullptr;
  std::shared_ptr<Connection> connection = std::move(*waiting);
  m_waiting.erase(waiting);
  take(*connection, batch);
  connection->inFlight = true;
  return connection;
}

bool PortPublisher::mayPost(const Connection& connection, const PublishedSample& sample) const {
  // Only what was just written is unsent: a connection left waiting while the delivery threads
  // were being woken may be further behind.
  return connection.type == SubscriptionType::QUEUE && connection.next == m_lastSeq &&
         connection.confirmed == connection.next &&
         sample.valueBytes() + kPerSampleOverhead <= kPostBytes &&
         Clock::now() - connection.answeredAt < kPostWithin;
}

void PortPublisher::post(Connection& connection, const PublishedSample& sample) {
  // The connection's position is the poster's alone until finishPost.
  const CORBA::ULongLong number = connection.next - 1 - connection.first;
  try {
    RTCRemote::EncodedSamples lone;
    lone.length(1);
    BorrowedBatch::lend(sample.encoded(), lone[0]);
    connection.consumer->post_batch(number, lone);
  } catch (const CORBA::Exception&) {
    // The put_batch that confirms the post finds out what became of the reader.
  } catch (const std::bad_alloc&) {
    // The put_batch that confirms the post sends the sample again.
  }
}

void PortPublisher::finishPost(const std::shared_ptr<Connection>& connection,
                               AfterUnlock& after) {
  connection->inFlight = false;
  if (!connection->ended) {
    m_ready.push_back(connection);
    submitServe(after);
  }
  if (m_writerWaiting) m_progress.notify_all();
}

void PortPublisher::wake() {
  AfterUnlock after;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_wakeQueued = false;
    for (auto& connection : m_waiting) {
      m_ready.push_back(std::move(connection));
      submitServe(after);
    }
    m_waiting.clear();
  }
  runAfterUnlock(after);
}

void PortPublisher::serve() {
  std::shared_ptr<Connection> connection;
  Batch batch;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    while (!m_ready.empty() && !connection) {
      connection = std::move(m_ready.front());
      m_ready.pop_front();
      if (connection->ended) connection.reset();
    }
    if (!connection) return;
    take(*connection, batch);
    connection->inFlight = true;
    // A flush take frees no room: its writer waits for the answer.
    if (m_writerWaiting && connection->type != SubscriptionType::FLUSH) m_progress.notify_all();
  }
  finishSend(connection, batch, send(*connection, batch));
}

void PortPublisher::take(Connection& connection, Batch& batch) {
  batch.first = connection.next;
  batch.last = connection.next - 1;
  batch.confirming = connection.confirmed < connection.next;
  if (connection.next > m_lastSeq) return;
  if (connection.type == SubscriptionType::NEW) {
    batch.skipped = m_lastSeq - connection.next;
    connection.next = m_lastSeq + 1;
    batch.last = m_lastSeq;
    if (fitsInMessage(m_latest->valueBytes())) {
      batch.samples.push_back(m_latest);
    } else {
      batch.tooLarge = 1;
    }
    return;
  }
  const std::uint64_t first = m_log.front().seq;
  std::size_t bytes = 0;
  std::uint64_t seq = connection.next;
  for (; seq <= m_lastSeq; ++seq) {
    Entry& entry = m_log[seq - first];
    const bool full = !batch.samples.empty() &&
                      (connection.type == SubscriptionType::FLUSH ||
                       bytes + entry.sample->valueBytes() + kPerSampleOverhead > m_batchBytes);
    if (full) break;
    if (fitsInMessage(entry.sample->valueBytes())) {
      batch.samples.push_back(entry.sample);
      bytes += entry.sample->valueBytes() + kPerSampleOverhead;
    } else {
      ++batch.tooLarge;
      // Its number stays in the batch, so that the reader knows it was not sent.
      if (connection.type == SubscriptionType::QUEUE) batch.samples.push_back(nullptr);
      bytes += kPerSampleOverhead;
    }
  }
  connection.next = seq;
  batch.last = seq - 1;
}

std::string PortPublisher::send(Connection& connection, Batch& batch) {
  batch.answer = batch.last + 1;
  if (batch.tooLarge > 0) warnNotSent(connection, batch.tooLarge);
  if (connection.type == SubscriptionType::QUEUE) return sendQueued(connection, batch);
  if (batch.samples.empty()) return "";
  try {
    RTCRemote::EncodedSample borrowed;
    BorrowedBatch::lend(batch.samples.front()->encoded(), borrowed);
    connection.consumer->put(borrowed, batch.skipped);
    return "";
  } catch (const CORBA::SystemException& error) {
    if (!isMessageTooLarge(error)) return "reader unreachable: " + describe(error);
    warnNotSent(connection, 1);
    return "";
  } catch (const CORBA::Exception& error) {
    return "reader refused a sample: " + describe(error);
  } catch (const std::bad_alloc&) {
    return "out of memory to encode the samples";
  }
}

std::string PortPublisher::sendQueued(Connection& connection, Batch& batch) {
  if (batch.samples.empty() && !batch.confirming) return "";
  const CORBA::ULongLong first = batch.first - connection.first;
  const std::uint64_t sent = batch.last + 1 - connection.first;
  auto call = [&](const RTCRemote::EncodedSamples& samples) {
    const CORBA::ULongLong wanted = connection.consumer->put_batch(first, samples);
    batch.answer = connection.first + std::min<std::uint64_t>(wanted, sent);
  };
  try {
    try {
      call(BorrowedBatch(batch.samples).sequence());
      return "";
    } catch (const CORBA::SystemException& error) {
      if (!isMessageTooLarge(error)) throw;
    }
    // Too large for the reader: it is sent their numbers alone, and counts them as lost.
    warnNotSent(connection, batch.samples.size() - batch.tooLarge);
    RTCRemote::EncodedSamples notSent;
    notSent.length(static_cast<CORBA::ULong>(batch.samples.size()));
    call(notSent);
    return "";
  } catch (const CORBA::SystemException& error) {
    return "reader unreachable: " + describe(error);
  } catch (const CORBA::Exception& error) {
    return "reader refused a sample: " + describe(error);
  } catch (const std::bad_alloc&) {
    return "out of memory to encode the samples";
  }
}

void PortPublisher::warnNotSent(const Connection& connection, std::uint64_t count) const {
  logWarning(connection.label + ": " + countOf(count, "sample") +
             " not sent: over corba.max_message_size (" +
             std::to_string(m_settings.maxMessageSize) + " bytes)");
}

void PortPublisher::finishSend(const std::shared_ptr<Connection>& connection, const Batch& batch,
                               const std::string& failure) {
  AfterUnlock after;
  bool report = false;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    connection->inFlight = false;
    // A connection that ended during the call has released all it held already.
    const std::string failed =
        connection->ended || !failure.empty() ? failure : confirm(*connection, batch);
    if (failed.empty()) {
      connection->answeredAt = Clock::now();
    } else {
      end(connection, failed);
    }
    if (!connection->ended) {
      if (connection->next <= m_lastSeq) {
        m_ready.push_back(connection);
        submitServe(after);
      } else {
        m_waiting.push_back(connection);
      }
    }
    // While the writer is ahead it frees the samples itself, on its next write: memory that
    // another thread frees goes back to that thread's caches of malloc, not the writer's, and
    // the writer's allocations then cost several times as much.
    if (connection->ended || connection->next > m_lastSeq) trimLog(after);
    // A writer waiting for many flush readers is woken once, by the last answer; close()
    // follows every answer.
    if (m_writerWaiting && (m_closed || !writerBlocked())) m_progress.notify_all();
    report = hasReports();
  }
  runAfterUnlock(after);
  if (report) reportEnded();
}

std::string PortPublisher::confirm(Connection& connection, const Batch& batch) {
  const std::uint64_t upTo = batch.answer;
  const bool stuck = upTo == connection.confirmed && batch.first == connection.confirmed &&
                     !batch.samples.empty();
  if (upTo < connection.confirmed || stuck) {
    return "reader answered sample number " + std::to_string(upTo - connection.first) +
           ", which makes no progress";
  }
  if (connection.counted()) release(connection.confirmed, upTo - 1);
  connection.confirmed = upTo;
  // What the reader has not had (a post lost or overtaken on its way) is sent again.
  connection.next = upTo;
  return "";
}

bool PortPublisher::blocksWriter(const Connection& connection) const {
  if (connection.type == SubscriptionType::FLUSH) return connection.confirmed <= m_lastSeq;
  if (connection.type == SubscriptionType::QUEUE) {
    return m_lastSeq + 1 - connection.next > kQueueCapacity;
  }
  return false;
}

bool PortPublisher::writerBlocked() const {
  return std::any_of(m_connections.begin(), m_connections.end(),
                     [this](const auto& entry) { return blocksWriter(*entry.second); });
}

void PortPublisher::waitForReaders(std::unique_lock<std::mutex>& lock,
                                   Clock::time_point deadline) {
  m_writerWaiting = true;
  while (writerBlocked()) {
    if (m_progress.wait_until(lock, deadline) != std::cv_status::timeout) continue;
    std::vector<std::shared_ptr<Connection>> late;
    for (const auto& entry : m_connections) {
      if (blocksWriter(*entry.second)) late.push_back(entry.second);
    }
    const std::string after = std::to_string(m_settings.callTimeout.count()) + " ms";
    for (const auto& connection : late) {
      end(connection, connection->type == SubscriptionType::FLUSH
                          ? "reader did not confirm a sample within " + after
                          : "reader took no samples for " + after + " with " +
                                std::to_string(kQueueCapacity) + " queued");
    }
    break;
  }
  m_writerWaiting = false;
}

void PortPublisher::end(std::shared_ptr<Connection> connection, const std::string& why) {
  if (connection->ended) return;
  connection->ended = true;
  m_connections.erase(connection->id);
  m_anyConnection.store(!m_connections.empty(), std::memory_order_relaxed);
  if (connection->counted()) {
    --m_countedConnections;
    release(connection->confirmed, m_lastSeq);
  }
  if (connection->type == SubscriptionType::FLUSH) --m_flushConnections;
  if (connection->type == SubscriptionType::PULL) --m_pullConnections;
  if (connection->type == SubscriptionType::NEW) --m_newConnections;
  m_waiting.erase(std::remove(m_waiting.begin(), m_waiting.end(), connection), m_waiting.end());
  m_ended.push_back(connection->id);
  if (!why.empty()) m_messages.push_back(connection->label + ": " + why + "; connection dropped");
  if (verbosity() == Verbosity::VERBOSE) {
    m_messages.push_back(connectionLine(m_settings.portName, connection->id,
                                        infoOf(connection->type).name, connection->peer, "ended"));
  }
  if (m_writerWaiting) m_progress.notify_all();
}

void PortPublisher::release(std::uint64_t from, std::uint64_t to) {
  if (m_log.empty()) return;
  const std::uint64_t first = m_log.front().seq;
  for (std::uint64_t seq = std::max(from, first); seq <= to; ++seq) --m_log[seq - first].remaining;
}

void PortPublisher::trimLog(AfterUnlock& after) {
  const std::size_t keep = m_pullConnections > 0 ? kPullBufferLength : 0;
  while (m_log.size() > keep && m_log.front().remaining == 0) {
    after.released.push_back(std::move(m_log.front().sample));
    m_log.pop_front();
  }
  if (m_newConnections == 0) m_latest.reset();
}

void PortPublisher::dropIdlePullers(Clock::time_point now) {
  const auto limit = m_settings.callTimeout * kPullIdleCallTimeouts;
  if (now - m_lastIdleCheck < limit / kIdleChecksPerLimit) return;
  m_lastIdleCheck = now;
  std::vector<std::shared_ptr<Connection>> idle;
  for (const auto& entry : m_connections) {
    const Connection& connection = *entry.second;
    if (connection.type == SubscriptionType::PULL && now - connection.lastPull > limit) {
      idle.push_back(entry.second);
    }
  }
  for (const auto& connection : idle) {
    end(connection, "reader has not pulled for " + std::to_string(limit.count()) + " ms");
  }
}

ConnectionId PortPublisher::connect(SubscriptionType type,
                                    RTCRemote::SampleConsumer_ptr consumer) {
  const std::string peer = objectAddress(consumer);
  ConnectionId id = 0;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_closed) throw ConnectionRefusedError(m_settings.portName + " is closing");
    const SubscriptionTypeInfo& info = infoOf(type);
    if (info.pushes && CORBA::is_nil(consumer)) {
      throw ConnectionRefusedError(std::string("subscription type '") + info.name +
                                   "' needs a consumer to push samples to");
    }
    dropIdlePullers(Clock::now());
    if (m_connections.size() >= m_settings.maxConnections) {
      throw ConnectionRefusedError(
          m_settings.portName + " has " + std::to_string(m_connections.size()) +
          " connections, the most that corba.max_connections allows; try again later or "
          "raise it");
    }
    auto connection = std::make_shared<Connection>();
    id = ++m_lastId;
    connection->id = id;
    connection->type = type;
    connection->label = m_settings.portName + " connection " + std::to_string(id) + " (" +
                        info.name + ")";
    connection->consumer = RTCRemote::SampleConsumer::_duplicate(consumer);
    connection->peer = peer;
    if (verbosity() == Verbosity::VERBOSE) {
      m_messages.push_back(connectionLine(m_settings.portName, id, info.name, peer, "made"));
    }
    connection->first = connection->next = connection->confirmed = m_lastSeq + 1;
    connection->lastPull = Clock::now();
    if (connection->counted()) ++m_countedConnections;
    if (type == SubscriptionType::FLUSH) ++m_flushConnections;
    if (type == SubscriptionType::PULL) ++m_pullConnections;
    if (type == SubscriptionType::NEW) ++m_newConnections;
    if (info.pushes) m_waiting.push_back(connection);
    m_connections.emplace(id, std::move(connection));
    m_anyConnection.store(true, std::memory_order_relaxed);
  }
  reportEnded();
  return id;
}

void PortPublisher::disconnect(ConnectionId id) {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_connections.find(id);
    if (it != m_connections.end()) end(it->second, "");
  }
  reportEnded();
}

bool PortPublisher::isConnected(ConnectionId id) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_connections.count(id) != 0;
}

std::size_t PortPublisher::connectionCount() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_connections.size();
}

void PortPublisher::checkConnections() {
  std::vector<std::shared_ptr<Connection>> quiet;
  bool report = false;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    const Clock::time_point now = Clock::now();
    if (m_pullConnections > 0) dropIdlePullers(now);
    for (const auto& entry : m_connections) {
      Connection& connection = *entry.second;
      if (infoOf(connection.type).pushes && !connection.inFlight && !connection.probing &&
          now - connection.answeredAt >= kQuietBeforeProbe) {
        connection.probing = true;
        quiet.push_back(entry.second);
      }
    }
    report = hasReports();
  }
  for (const auto& connection : quiet) {
    m_pool.submit([self = shared_from_this(), connection] { self->probe(connection); });
  }
  if (report) reportEnded();
}

void PortPublisher::probe(const std::shared_ptr<Connection>& connection) {
  std::string failure;
  try {
    if (connection->consumer->_non_existent()) failure = "reader is gone";
  } catch (const CORBA::SystemException& error) {
    failure = "reader unreachable: " + describe(error);
  }
  bool report = false;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    connection->probing = false;
    if (failure.empty()) {
      connection->answeredAt = Clock::now();
    } else {
      end(connection, failure);
    }
    report = hasReports();
  }
  if (report) reportEnded();
}

RTCRemote::EncodedSamples* PortPublisher::pull(ConnectionId id, std::uint64_t received,
                                            std::uint64_t& missed) {
  std::vector<std::shared_ptr<const PublishedSample>> picked;
  missed = 0;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_connections.find(id);
    if (it == m_connections.end() || it->second->type != SubscriptionType::PULL) return nullptr;
    Connection& connection = *it->second;
    connection.lastPull = Clock::now();
    const std::uint64_t window =
        m_lastSeq >= kPullBufferLength ? m_lastSeq - kPullBufferLength + 1 : 1;
    // What the reader has had; never more than it was handed.
    const std::uint64_t had = connection.first + std::min(received, connection.next - connection.first);
    std::uint64_t seq = std::max(had, window);
    if (!m_log.empty()) seq = std::max(seq, m_log.front().seq);
    missed = seq - had;
    std::uint64_t tooLarge = 0;
    std::size_t bytes = 0;
    for (; seq <= m_lastSeq && !m_log.empty(); ++seq) {
      const Entry& entry = m_log[seq - m_log.front().seq];
      const std::size_t entryBytes = entry.sample->valueBytes();
      if (!fitsInMessage(entryBytes)) {
        ++tooLarge;
        continue;
      }
      if (!picked.empty() && bytes + entryBytes + kPerSampleOverhead > m_batchBytes) break;
      picked.push_back(entry.sample);
      bytes += entryBytes + kPerSampleOverhead;
    }
    connection.next = seq;
    missed += tooLarge;
    if (tooLarge > 0 && !connection.saidTooLarge) {
      connection.saidTooLarge = true;
      m_messages.push_back(connection.label + ": a sample over corba.max_message_size (" +
                           std::to_string(m_settings.maxMessageSize) +
                           " bytes) can't be pulled; counted as missed");
    }
  }
  reportEnded();
  // Copies: the reply is marshalled after this returns, when the samples may have gone.
  RTCRemote::EncodedSamples_var samples = new RTCRemote::EncodedSamples;
  samples->length(static_cast<CORBA::ULong>(picked.size()));
  for (CORBA::ULong i = 0; i < samples->length(); ++i) samples[i] = picked[i]->encoded();
  return samples._retn();
}

void PortPublisher::close() {
  {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_closed = true;
    // What was written before the port closed is still sent: a manager that exits at the end
    // of its input delivers its last lines. A reader that makes no progress for a call timeout
    // is not waited for.
    auto unsent = [this] {
      return std::any_of(m_connections.begin(), m_connections.end(), [this](const auto& entry) {
        const Connection& connection = *entry.second;
        return infoOf(connection.type).pushes &&
               (connection.inFlight || connection.next <= m_lastSeq ||
                connection.confirmed < connection.next);
      });
    };
    m_writerWaiting = true;
    while (unsent()) {
      if (m_progress.wait_for(lock, m_settings.callTimeout) == std::cv_status::timeout) break;
    }
    m_writerWaiting = false;
    while (!m_connections.empty()) end(m_connections.begin()->second, "");
    m_ready.clear();
    m_log.clear();
    m_latest.reset();
  }
  reportEnded();
  std::lock_guard<std::mutex> lock(m_endedMutex);
  m_endedCallback = nullptr;
}

void PortPublisher::reportEnded() {
  std::vector<ConnectionId> ended;
  std::vector<std::string> messages;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_ended.empty() && m_messages.empty()) return;
    ended.swap(m_ended);
    messages.swap(m_messages);
  }
  for (const std::string& message : messages) logWarning(message);
  std::lock_guard<std::mutex> lock(m_endedMutex);
  if (!m_endedCallback) return;
  for (ConnectionId id : ended) m_endedCallback(id);
}

}  // namespace RTC
