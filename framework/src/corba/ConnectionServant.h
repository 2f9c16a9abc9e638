#ifndef RTC_CONNECTION_SERVANT_H
#define RTC_CONNECTION_SERVANT_H

#include <omniORB4/CORBA.h>

#include <memory>

#include <rtc/idl/DataPort.hh>

#include "SubscriptionType.h"
#include "rtc/OutPortBase.h"

namespace RTC {

class PortPublisher;

// The handle a reader holds on its connection. For "pull" it also serves the samples; on
// other subscription types pull() raises BAD_OPERATION. Nothing here waits on delivery.
class ConnectionServant : public POA_RTCRemote::PullConnection {
 public:
  ConnectionServant(std::shared_ptr<PortPublisher> publisher, ConnectionId id,
                    SubscriptionType type);
  ~ConnectionServant() override;

  CORBA::Boolean alive() override;
  void disconnect() override;
  RTCRemote::EncodedSamples* pull(CORBA::ULongLong received, CORBA::ULongLong& missed) override;

 private:
  const std::shared_ptr<PortPublisher> m_publisher;
  const ConnectionId m_id;
  const SubscriptionType m_type;
};

}  // namespace RTC

#endif
