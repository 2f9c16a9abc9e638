#ifndef RTC_OUT_PORT_SERVANT_H
#define RTC_OUT_PORT_SERVANT_H

#include <omniORB4/CORBA.h>

#include <mutex>
#include <string>
#include <vector>

#include <BasicDataType.hh>
#include <DataPort.hh>

#include "rtc/TypedOutPort.h"

namespace RTC {

class CorbaNode;
class ConnectionServant;

// The remote face of one output port: readers connect to it with a subscription type.
// After detach(), which ends every connection it made, it answers OBJECT_NOT_EXIST.
class OutPortServant : public POA_RTCRemote::OutPort {
 public:
  static const char* const kSubscriptionTypes[];

  OutPortServant(CorbaNode& node, std::string qualifiedName, TypedOutPort<TimedString>& port);
  ~OutPortServant() override;

  char* name() override;
  char* data_type() override;
  RTCRemote::StringList* subscription_types() override;
  RTCRemote::Connection_ptr connect(RTCRemote::TimedStringConsumer_ptr consumer,
                                    const char* subscription_type) override;

  bool isConnected(ConnectionId id);
  void disconnect(ConnectionId id);
  void detach();

 private:
  TypedOutPort<TimedString>& attachedPort();  // caller holds m_mutex
  std::shared_ptr<OutPortConnector<TimedString>> makeConnector(
      RTCRemote::TimedStringConsumer_ptr consumer, const std::string& type,
      const std::string& label);
  void forgetEndedConnections();  // caller holds m_mutex

  CorbaNode& m_node;
  const std::string m_qualifiedName;
  std::mutex m_mutex;
  TypedOutPort<TimedString>* m_port;
  ConnectionId m_lastLabel = 0;
  std::vector<PortableServer::Servant_var<ConnectionServant>> m_connections;
};

}  // namespace RTC

#endif
