#include "ReaderSession.h"

#include <algorithm>
#include <chrono>

#include "CorbaError.h"
#include "EndpointProbe.h"
#include "RetryPause.h"

namespace RTC {
namespace {

// How often a connected reader checks its connection, and how soon a waiting one first looks
// for its target again; it then waits twice as long after each try, up to kLongestRetry.
constexpr std::chrono::milliseconds kRetryPeriod(500);
constexpr std::chrono::milliseconds kLongestRetry(4000);
// How long a pull reader that found nothing waits before it asks again.
constexpr std::chrono::milliseconds kPullIdle(5);
// Why a reader connects again when its port ended the connection.
const char* const kDropped = "the port dropped this reader";

// Tells the sink that its session has ended, however run() ends.
class EndedOnExit {
 public:
  explicit EndedOnExit(SampleReceiver& sink) : m_sink(sink) {}
  EndedOnExit(const EndedOnExit&) = delete;
  EndedOnExit& operator=(const EndedOnExit&) = delete;
  ~EndedOnExit() { m_sink.linkChanged(SampleReceiver::Link::ENDED); }

 private:
  SampleReceiver& m_sink;
};

}  // namespace

ReaderSession::ReaderSession(PortFinder& locator, ConsumerSlot* consumers,
                             std::string subscription, std::string target, SampleReceiver& sink,
                             unsigned long callTimeoutMs)
    : m_locator(locator),
      m_consumers(consumers),
      m_subscription(std::move(subscription)),
      m_target(std::move(target)),
      m_sink(sink),
      m_callTimeoutMs(callTimeoutMs) {}

RTCRemote::Connection_ptr ReaderSession::connect(std::string& reason) {
  std::string dataType;
  RTCRemote::OutPort_var port = m_locator.locate(reason, dataType);
  if (CORBA::is_nil(port)) return RTCRemote::Connection::_nil();
  std::string refusal;
  if (!m_sink.accepts(dataType, refusal)) {
    throw TargetError(m_target + " carries " + dataType + ", " + refusal);
  }
  try {
    RTCRemote::SampleConsumer_var consumer =
        m_consumers != nullptr ? m_consumers->renew() : RTCRemote::SampleConsumer::_nil();
    RTCRemote::Connection_var connection = port->connect(consumer, m_subscription.c_str());
    const std::string misplaced = EndpointProbe::elsewhere(connection, port);
    if (!misplaced.empty()) throw TargetError(m_target + ": asked to connect, " + misplaced);
    // As patient with the port as the port is with its readers, within this side's own bound.
    omniORB::setClientCallTimeout(
        connection, std::min<CORBA::ULong>(port->call_timeout(), m_callTimeoutMs));
    return connection._retn();
  } catch (const RTCRemote::ConnectionRefused& refused) {
    throw TargetError(m_target + " refused the connection: " + refused.reason.in());
  } catch (const CORBA::SystemException& error) {
    reason = describe(error);
  }
  return RTCRemote::Connection::_nil();
}

void ReaderSession::run() {
  const EndedOnExit ended(m_sink);
  bool saidWaiting = false;
  bool lost = false;  // a connection was made and lost: say when there is one again
  RetryPause pause(kRetryPeriod, kLongestRetry);
  while (!m_sink.finished()) {
    std::string reason;
    RTCRemote::Connection_var connection = connect(reason);
    if (CORBA::is_nil(connection)) {
      if (!saidWaiting) m_sink.say("waiting for " + m_target + ": " + reason);
      saidWaiting = true;
      m_sink.waitFinished(pause.next());
      continue;
    }
    pause.reset();
    m_sink.linkChanged(SampleReceiver::Link::CONNECTED);
    if (lost) m_sink.say("connected to " + m_target + " again");
    saidWaiting = lost = false;
    const bool finished = m_subscription == "pull" ? followPull(connection, reason)
                                                    : followPush(connection, reason);
    if (finished) {
      // A port that let the last call time out is not waited for again: it drops a reader
      // that no longer pulls by itself.
      if (m_lastCallUnanswered) return;
      try {
        connection->disconnect();
      } catch (const CORBA::Exception&) {
        // The port is gone already: there is nothing left to end.
      }
      return;
    }
    if (m_consumers != nullptr) m_consumers->withdraw();
    m_sink.linkChanged(SampleReceiver::Link::WAITING);
    m_sink.say("lost the connection to " + m_target + " (" + reason + "); waiting for it");
    saidWaiting = lost = true;
  }
}

bool ReaderSession::followPush(RTCRemote::Connection_ptr connection, std::string& reason) {
  while (!m_sink.waitFinished(kRetryPeriod)) {
    try {
      if (!connection->alive()) {
        reason = kDropped;
        return false;
      }
    } catch (const CORBA::OBJECT_NOT_EXIST&) {
      reason = kDropped;
      return false;
    } catch (const CORBA::SystemException& error) {
      reason = describe(error);
      return false;
    }
  }
  return true;
}

bool ReaderSession::followPull(RTCRemote::Connection_ptr connection, std::string& reason) {
  RTCRemote::PullConnection_var puller = RTCRemote::PullConnection::_narrow(connection);
  // Samples had from this connection, missed ones included: the port sends again what
  // follows them, so that a reply lost to a timeout (this reader or its port was held up) is
  // not lost.
  CORBA::ULongLong received = 0;
  bool saidUnanswered = false;
  while (!m_sink.finished()) {
    RTCRemote::EncodedSamples_var samples;
    CORBA::ULongLong missed = 0;
    try {
      samples = puller->pull(received, missed);
    } catch (const CORBA::TIMEOUT& error) {
      if (!saidUnanswered) {
        m_sink.say("no answer from " + m_target + " (" + describe(error) + "); asking again");
      }
      saidUnanswered = m_lastCallUnanswered = true;
      continue;
    } catch (const CORBA::OBJECT_NOT_EXIST&) {
      reason = kDropped;
      return false;
    } catch (const CORBA::SystemException& error) {
      reason = describe(error);
      return false;
    }
    saidUnanswered = m_lastCallUnanswered = false;
    received += samples->length() + missed;
    m_sink.reportLost(missed, "missed: the reader fell more than 8 behind");
    if (samples->length() > 0) m_sink.receive(&samples[0], samples->length());
    if (samples->length() == 0) m_sink.waitFinished(kPullIdle);
  }
  return true;
}

}  // namespace RTC
