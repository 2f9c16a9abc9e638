#ifndef RTC_CONNECTION_SERVANT_H
#define RTC_CONNECTION_SERVANT_H

#include <omniORB4/CORBA.h>

#include <memory>

#include <DataPort.hh>

#include "rtc/OutPortBase.h"

namespace RTC {

class OutPortServant;
class PullConnector;

// The handle a reader holds on its connection. For "pull" it also serves the samples; on
// other subscription types pull() raises BAD_OPERATION.
class ConnectionServant : public POA_RTCRemote::PullConnection {
 public:
  ConnectionServant(OutPortServant& owner, ConnectionId id, std::shared_ptr<PullConnector> pull);
  ~ConnectionServant() override;

  CORBA::Boolean alive() override;
  void disconnect() override;
  RTCRemote::TimedStringSeq* pull(CORBA::ULongLong& missed) override;

  ConnectionId id() const { return m_id; }

 private:
  PortableServer::Servant_var<OutPortServant> m_owner;
  const ConnectionId m_id;
  std::shared_ptr<PullConnector> m_pull;
};

}  // namespace RTC

#endif
