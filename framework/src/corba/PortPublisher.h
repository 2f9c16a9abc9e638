#ifndef RTC_PORT_PUBLISHER_H
#define RTC_PORT_PUBLISHER_H

#include <omniORB4/CORBA.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

#include <rtc/idl/DataPort.hh>

#include "CarriedType.h"
#include "CorbaNode.h"
#include "DeliveryPool.h"
#include "SubscriptionType.h"
#include "rtc/OutPortBase.h"

namespace RTC {

class PublishedSample;

// Refused by PortPublisher::connect; what() says why.
struct ConnectionRefusedError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Delivers what one output port writes to its remote readers, whatever its data type. Each
// write's sample, shared with the port, goes into a log that every connection reads from by
// its own position (encoded once, by the first delivery that needs it: PublishedSample), and
// calls to readers are made by the threads of a DeliveryPool, at most one call in flight per
// reader: what a reader has not been sent yet travels in its next call, so a busy port
// batches more rather than calling more. The writer's thread makes no two-way call but one
// flush reader's, and holds no lock while it waits.
//
// Subscription types, who is dropped, and when:
//   queue  every sample in order, in numbered batches (put_batch), each answered with the
//          number the reader wants next; a sample stays in the log until it is confirmed so.
//          A lone sample to a reader with nothing unconfirmed, answered within the last
//          kPostWithin, is sent by the writer itself in a one-way post (post_batch) that can't
//          wait for the reader: it is under kPostBytes and every earlier call is answered, so
//          the socket has room for it. A delivery thread confirms it at once by a put_batch,
//          which also sends again what a lost or overtaken post carried. A write waits only
//          when a reader has kQueueCapacity samples not yet sent; a reader that has not made
//          room within corba.call_timeout is dropped.
//   flush  every sample in order, one put() each; the write waits until each flush reader
//          has confirmed it. The writer calls one flush reader itself, while the delivery
//          threads call the others, so that a lone one costs a call and no hand-off.
//          Readers that have not confirmed within corba.call_timeout are dropped. However
//          many readers are silent, a write waits one call timeout at most.
//   new    the newest sample (put); those replaced before they were sent are counted in the
//          next put's skipped. A write never waits.
//   pull   the reader pulls what it has not read of the newest kPullBufferLength samples; those
//          older are counted as missed. A reader that has not pulled for kPullIdleCallTimeouts
//          call timeouts is dropped. A write never waits.
// A reader whose call fails (gone, unreachable, or past the call timeout) is dropped at once,
// with one line on standard error; so is a push reader found gone by checkConnections(). A sample too large for corba.max_message_size is not sent,
// and standard error says so (pull readers count it as missed).
class PortPublisher : public std::enable_shared_from_this<PortPublisher> {
 public:
  static constexpr std::size_t kQueueCapacity = 4096;
  static constexpr std::size_t kPostBytes = 8192;
  // Well within the time omniORB keeps an idle outgoing connection open, so that a post never
  // waits for a connection to be made.
  static constexpr std::chrono::milliseconds kPostWithin = CorbaNode::kOutgoingIdle / 2;
  static constexpr std::size_t kPullBufferLength = 8;
  static constexpr int kPullIdleCallTimeouts = 10;
  // A push reader that has answered no call for this long is asked whether it is there.
  static constexpr std::chrono::seconds kQuietBeforeProbe{5};

  struct Settings {
    std::string portName;  // "<instance>.<port>", in messages
    unsigned long maxMessageSize;
    std::chrono::milliseconds callTimeout;
    std::size_t maxConnections;
  };

  // ended is called, outside any lock, with each connection that ends, whatever the reason.
  // Samples are values of type; attach() connects the publisher to a port of that type.
  PortPublisher(Settings settings, const CarriedType& type, DeliveryPool& pool,
                std::function<void(ConnectionId)> ended);
  PortPublisher(const PortPublisher&) = delete;
  PortPublisher& operator=(const PortPublisher&) = delete;
  ~PortPublisher();

  // Takes one write of the port, a value of the publisher's type; always true.
  bool deliver(std::shared_ptr<const void> sample);

  // A connection that receives every later write. consumer is nil for "pull". Throws
  // ConnectionRefusedError.
  ConnectionId connect(SubscriptionType type, RTCRemote::SampleConsumer_ptr consumer);
  void disconnect(ConnectionId id);
  bool isConnected(ConnectionId id) const;
  // For a pull connection: what follows the first received samples it had, oldest first, as
  // much as one message holds (so that a reply lost on its way is sent again); missed counts
  // what was dropped unread. Nullptr when the connection has ended.
  RTCRemote::EncodedSamples* pull(ConnectionId id, std::uint64_t received, std::uint64_t& missed);
  std::size_t connectionCount() const;
  // For a periodic check, whether the port is written or not: asks each push reader that has
  // answered no call for kQuietBeforeProbe, and has none on its way, whether it is there
  // (_non_existent, from a delivery thread), and drops one that is gone or does not answer
  // within a call timeout; drops the pull readers idle for their limit.
  void checkConnections();

  // Sends what the push readers have not been sent yet (giving up on a reader that makes no
  // progress for a call timeout), then ends every connection. Nothing is delivered after.
  void close();

 private:
  using Clock = std::chrono::steady_clock;
  struct Entry;
  struct Connection;
  struct Batch;
  struct AfterUnlock;

  // Queues a serve() once the caller has let m_mutex go. Caller holds m_mutex.
  static void submitServe(AfterUnlock& after);
  // Queues what after holds and frees its samples; caller does not hold m_mutex.
  void runAfterUnlock(AfterUnlock& after);
  // Hands the newest sample to the connections waiting for one; the one it returns, if any,
  // is for the writer to post. Caller holds m_mutex.
  std::shared_ptr<Connection> handOut(AfterUnlock& after);
  // A flush connection waiting for the newest sample, taken into batch for the writer to send
  // itself (no hand-off either way); the others are left to handOut. Caller holds m_mutex.
  std::shared_ptr<Connection> takeWritersFlush(Batch& batch);
  bool mayPost(const Connection& connection, const PublishedSample& sample) const;
  void post(Connection& connection, const PublishedSample& sample);
  void finishPost(const std::shared_ptr<Connection>& connection,
                  AfterUnlock& after);  // caller holds m_mutex
  void wake();
  void serve();
  void take(Connection& connection, Batch& batch);  // caller holds m_mutex
  // Makes the call; what failed, or empty when the reader took the batch (batch.answer then
  // says up to where).
  std::string send(Connection& connection, Batch& batch);
  std::string sendQueued(Connection& connection, Batch& batch);
  void warnNotSent(const Connection& connection, std::uint64_t count) const;
  void finishSend(const std::shared_ptr<Connection>& connection, const Batch& batch,
                  const std::string& failure);
  // What the reader confirmed by its answer to batch; what is wrong with the answer, if
  // anything. Caller holds m_mutex.
  std::string confirm(Connection& connection, const Batch& batch);
  // Until no reader holds the write up, or deadline; those that still do are dropped.
  void waitForReaders(std::unique_lock<std::mutex>& lock, Clock::time_point deadline);
  bool blocksWriter(const Connection& connection) const;  // caller holds m_mutex
  bool writerBlocked() const;  // by any connection; caller holds m_mutex
  // Ends a connection; why, when not empty, is said on standard error. Caller holds m_mutex.
  void end(std::shared_ptr<Connection> connection, const std::string& why);
  void release(std::uint64_t from, std::uint64_t to);  // caller holds m_mutex
  // Drops from the log what no connection needs; after frees it. Caller holds m_mutex.
  void trimLog(AfterUnlock& after);
  // At most kIdleChecksPerLimit times per limit. Caller holds m_mutex.
  void dropIdlePullers(Clock::time_point now);
  void probe(const std::shared_ptr<Connection>& connection);
  void reportEnded();
  bool hasReports() const { return !m_ended.empty() || !m_messages.empty(); }  // holds m_mutex
  bool fitsInMessage(std::size_t bytes) const;

  const Settings m_settings;
  const CarriedType& m_type;
  const std::size_t m_batchBytes;
  DeliveryPool& m_pool;

  mutable std::mutex m_mutex;
  std::condition_variable m_progress;  // a reader was sent something, or a connection ended
  bool m_writerWaiting = false;
  std::deque<Entry> m_log;             // samples some connection still needs, oldest first
  std::shared_ptr<const PublishedSample> m_latest;  // for "new": the newest sample
  std::uint64_t m_lastSeq = 0;
  std::size_t m_countedConnections = 0;  // queue and flush: those the log waits for
  std::size_t m_flushConnections = 0;
  std::size_t m_pullConnections = 0;
  std::size_t m_newConnections = 0;
  std::unordered_map<ConnectionId, std::shared_ptr<Connection>> m_connections;
  // Whether m_connections has any, read by the writer before it takes m_mutex.
  std::atomic<bool> m_anyConnection{false};
  std::vector<std::shared_ptr<Connection>> m_waiting;  // push connections with nothing to send
  std::deque<std::shared_ptr<Connection>> m_ready;     // push connections with something to send
  bool m_wakeQueued = false;
  ConnectionId m_lastId = 0;
  Clock::time_point m_lastIdleCheck;
  bool m_closed = false;
  std::vector<ConnectionId> m_ended;     // to report, outside the lock
  std::vector<std::string> m_messages;  // to say, outside the lock

  std::mutex m_endedMutex;  // held while ended is called, and when close() clears it
  std::function<void(ConnectionId)> m_endedCallback;
};

}  // namespace RTC

#endif
