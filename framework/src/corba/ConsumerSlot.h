#ifndef RTC_CONSUMER_SLOT_H
#define RTC_CONSUMER_SLOT_H

#include <rtc/idl/DataPort.hh>

#include "ConsumerServant.h"
#include "CorbaNode.h"
#include "SampleReceiver.h"

namespace RTC {

// The consumer object of a session, made anew for each connection it asks for. A port may
// still hold a connection that the session gave up, or one whose answer never reached it (the
// manager was stopped, or the link was cut); such a connection pushes to a consumer that is
// gone, gets OBJECT_NOT_EXIST and is dropped, so that no sample is received twice.
class ConsumerSlot {
 public:
  ConsumerSlot(CorbaNode& node, SampleReceiver& sink) : m_node(node), m_sink(sink) {}
  ConsumerSlot(const ConsumerSlot&) = delete;
  ConsumerSlot& operator=(const ConsumerSlot&) = delete;
  ~ConsumerSlot() { withdraw(); }

  // A consumer that no port has seen yet; the one before is withdrawn.
  RTCRemote::SampleConsumer_ptr renew() {
    withdraw();
    PortableServer::Servant_var<ConsumerServant> servant(new ConsumerServant(m_sink));
    CORBA::Object_var object = m_node.activate(servant.in());
    m_servant = servant.in();
    return RTCRemote::SampleConsumer::_narrow(object);
  }

  // Ends the consumer of a connection given up: nothing that comes by it is printed. The POA
  // holds the only reference to the servant and deletes it once no call of it is running,
  // maybe on one of the ORB's threads: this thread does not touch it after.
  void withdraw() {
    if (m_servant != nullptr) m_node.deactivate(m_servant);
    m_servant = nullptr;
  }

 private:
  CorbaNode& m_node;
  SampleReceiver& m_sink;
  ConsumerServant* m_servant = nullptr;  // active while not null
};

}  // namespace RTC

#endif
