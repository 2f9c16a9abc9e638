#ifndef RTC_OUT_PORT_SERVANT_H
#define RTC_OUT_PORT_SERVANT_H

#include <omniORB4/CORBA.h>

#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include <rtc/idl/DataPort.hh>

#include "CarriedType.h"
#include "PortPublisher.h"
#include "rtc/OutPortBase.h"

namespace RTC {

class CorbaNode;
class ConnectionServant;
class DeliveryPool;

// The remote face of one output port of a carried data type: readers connect to it with a
// subscription type, and its PortPublisher delivers to them. After detach(), which ends every connection it made, it
// answers OBJECT_NOT_EXIST.
class OutPortServant : public POA_RTCRemote::OutPort {
 public:
  // port must be of type (CarriedType::attach succeeds), else std::invalid_argument.
  OutPortServant(CorbaNode& node, DeliveryPool& pool, std::string qualifiedName,
                 OutPortBase& port, const CarriedType& type);
  ~OutPortServant() override;

  char* name() override;
  char* data_type() override;
  RTCRemote::StringList* subscription_types() override;
  CORBA::ULong call_timeout() override;
  RTCRemote::Connection_ptr connect(RTCRemote::SampleConsumer_ptr consumer,
                                    const char* subscription_type) override;

  std::size_t connectionCount() const { return m_publisher->connectionCount(); }
  // Drops the connections whose readers are gone (PortPublisher::checkConnections).
  void checkConnections() { m_publisher->checkConnections(); }
  void detach();

 private:
  OutPortBase& attachedPort();  // caller holds m_mutex
  void forget(ConnectionId id);

  CorbaNode& m_node;
  std::mutex m_mutex;
  OutPortBase* m_port;
  std::shared_ptr<PortPublisher> m_publisher;
  ConnectionId m_publisherId;
  std::unordered_map<ConnectionId, PortableServer::Servant_var<ConnectionServant>> m_connections;
};

}  // namespace RTC

#endif
