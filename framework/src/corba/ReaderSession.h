#ifndef RTC_READER_SESSION_H
#define RTC_READER_SESSION_H

#include <string>

#include <rtc/idl/DataPort.hh>

#include "ConsumerSlot.h"
#include "PortFinder.h"
#include "SampleReceiver.h"

namespace RTC {

// The receiving side of a remote connection, for rtc-reader and for input ports alike: keeps
// one connection to the target's output port until the sink is finished, waits for the
// target when it isn't there (trying again after a pause that grows from half a second to four
// while it is not), and connects again when the connection is lost (the manager
// restarted, or dropped this reader). Says so once, through the sink, each time it starts
// waiting, and once when it is connected again, and tells it at each change where it is
// (SampleReceiver::Link). Each connection it asks for gets a consumer of its own from
// consumers (nullptr for "pull"). It is as patient with the port as the port says it is with
// its readers, but no more than callTimeoutMs, this side's own call timeout: a port that does
// not answer holds up the session's end by one call timeout at most.
class ReaderSession {
 public:
  ReaderSession(PortFinder& locator, ConsumerSlot* consumers, std::string subscription,
                std::string target, SampleReceiver& sink, unsigned long callTimeoutMs);

  // Returns once the sink is finished, after disconnecting. Throws TargetError.
  void run();

 private:
  RTCRemote::Connection_ptr connect(std::string& reason);
  // Returns when the sink is finished (true) or the connection is lost (false, reason set).
  bool followPush(RTCRemote::Connection_ptr connection, std::string& reason);
  bool followPull(RTCRemote::Connection_ptr connection, std::string& reason);

  PortFinder& m_locator;
  ConsumerSlot* const m_consumers;
  const std::string m_subscription;
  const std::string m_target;
  SampleReceiver& m_sink;
  const unsigned long m_callTimeoutMs;
  bool m_lastCallUnanswered = false;  // the port let the last pull time out
};

}  // namespace RTC

#endif
