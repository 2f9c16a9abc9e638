#ifndef RTC_FLUSH_CONNECTOR_H
#define RTC_FLUSH_CONNECTOR_H

#include "RemoteConnector.h"

namespace RTC {

// Subscription "flush": each sample is sent during the write, by a two-way call, so it
// arrives in order and exactly once, and nothing is dropped while the reader answers. A
// reader that does not answer within corba.call_timeout holds the write up that long, once:
// its connection is then dropped.
class FlushConnector : public RemoteConnector {
 public:
  FlushConnector(std::string label, unsigned long maxMessageSize,
                 RTCRemote::TimedStringConsumer_ptr consumer)
      : RemoteConnector(std::move(label), maxMessageSize, consumer) {}

  bool deliver(const TimedString& sample) override { return send(sample, 0); }
};

}  // namespace RTC

#endif
