/*
 * Passes a reader's calls on one connection to the port's publisher, naming the connection by its
 * id; the shared pointer keeps the publisher alive as long as this handle.
 */
#include "ConnectionServant.h"

#include "PortPublisher.h"

namespace RTC {

ConnectionServant::ConnectionServant(std::shared_ptr<PortPublisher> publisher, ConnectionId id,
                                     SubscriptionType type)
    : m_publisher(std::move(publisher)), m_id(id), m_type(type) {}

ConnectionServant::~ConnectionServant() = default;

CORBA::Boolean ConnectionServant::alive() { return m_publisher->isConnected(m_id); }

void ConnectionServant::disconnect() { m_publisher->disconnect(m_id); }

RTCRemote::EncodedSamples* ConnectionServant::pull(CORBA::ULongLong received, CORBA::ULongLong& missed) {
  if (m_type != SubscriptionType::PULL) throw CORBA::BAD_OPERATION();
  // A separate variable, since CORBA::ULongLong and std::uint64_t may be distinct types that a
  // reference cannot bridge.
  std::uint64_t count = 0;
  RTCRemote::EncodedSamples* samples = m_publisher->pull(m_id, received, count);
  if (samples == nullptr) throw CORBA::OBJECT_NOT_EXIST();
  missed = count;
  return samples;
}

}  // namespace RTC
