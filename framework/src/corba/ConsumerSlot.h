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
    m_servant = new ConsumerServant(m_sink);
    CORBA::Object_var object = m_node.activate(m_servant.in());
    return RTCRemote::SampleConsumer::_narrow(object);
  }

  // Ends the consumer of a connection given up: nothing that comes by it is printed.
  void withdraw() {
    if (m_servant.in() != nullptr) m_node.deactivate(m_servant.in());
    m_servant = nullptr;
  }

 private:
  CorbaNode& m_node;
  SampleReceiver& m_sink;
  PortableServer::Servant_var<ConsumerServant> m_servant;
};

}  // namespace RTC

#endif
