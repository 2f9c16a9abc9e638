/*
 * Serves one output port to remote readers, with a PortPublisher holding the connections and an
 * activated ConnectionServant listed for each by id. connect() has the publisher accept the reader
 * first, then activates and lists the servant; when a connection ends, the publisher calls back
 * forget(), which removes it. m_mutex guards m_port and m_connections, and is let go before calls
 * into the publisher, whose connect() and close() can run forget() on the same thread and would
 * deadlock on it.
 */
#include "OutPortServant.h"

#include <stdexcept>

#include "CallerIdentity.h"
#include "ConnectionServant.h"
#include "ConsumerAddress.h"
#include "CorbaNode.h"

namespace RTC {

OutPortServant::OutPortServant(CorbaNode& node, DeliveryPool& pool, std::string qualifiedName,
                               OutPortBase& port, const CarriedType& type)
    : m_node(node),
      m_port(&port),
      m_publisher(std::make_shared<PortPublisher>(
          PortPublisher::Settings{std::move(qualifiedName), node.maxMessageSize(),
                                  std::chrono::milliseconds(node.callTimeoutMs()),
                                  node.maxConnections()},
          type, pool, [this](ConnectionId id) { forget(id); })),
      m_publisherId(0) {
  if (!type.attach(port, m_publisher, m_publisherId)) {
    throw std::invalid_argument(std::string("port '") + port.name() + "' is not an output port of " +
                                type.name);
  }
}

OutPortServant::~OutPortServant() = default;

OutPortBase& OutPortServant::attachedPort() {
  if (m_port == nullptr) throw CORBA::OBJECT_NOT_EXIST();
  return *m_port;
}

char* OutPortServant::name() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return CORBA::string_dup(attachedPort().name().c_str());
}

char* OutPortServant::data_type() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return CORBA::string_dup(attachedPort().typeName());
}

RTCRemote::StringList* OutPortServant::subscription_types() {
  RTCRemote::StringList_var types = new RTCRemote::StringList;
  types->length(std::size(kSubscriptionTypes));
  for (CORBA::ULong i = 0; i < types->length(); ++i) types[i] = kSubscriptionTypes[i].name;
  return types._retn();
}

CORBA::ULong OutPortServant::call_timeout() {
  return static_cast<CORBA::ULong>(m_node.callTimeoutMs());
}

RTCRemote::Connection_ptr OutPortServant::connect(RTCRemote::SampleConsumer_ptr consumer,
                                                  const char* subscription_type) {
  {
    // Just an early answer for a detached port: detach() may run as soon as the lock is released,
    // and a publisher that has closed refuses the connection itself.
    std::lock_guard<std::mutex> lock(m_mutex);
    attachedPort();
  }
  SubscriptionType type;
  if (!parseSubscriptionType(subscription_type, type)) {
    throw RTCRemote::ConnectionRefused(("unknown subscription type '" +
                                        std::string(subscription_type) +
                                        "'; offered: " + subscriptionTypeNames())
                                           .c_str());
  }
  const std::string misplaced = ConsumerAddress::refusal(consumer, CallerIdentity::address());
  if (!misplaced.empty()) throw RTCRemote::ConnectionRefused(misplaced.c_str());
  ConnectionId id = 0;
  try {
    id = m_publisher->connect(type, consumer);
  } catch (const ConnectionRefusedError& refused) {
    throw RTCRemote::ConnectionRefused(refused.what());
  }
  // The Servant_var owns the new servant's first reference; the copy put in m_connections adds
  // another.
  PortableServer::Servant_var<ConnectionServant> servant(
      new ConnectionServant(m_publisher, id, type));
  CORBA::Object_var object = m_node.activate(servant.in());
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_connections.emplace(id, servant);
  }
  // It may have ended before its servant was listed, so that forget() missed it.
  if (!m_publisher->isConnected(id)) forget(id);
  return RTCRemote::Connection::_narrow(object);
}

void OutPortServant::forget(ConnectionId id) {
  // This copy keeps the servant alive after its entry is erased, until deactivate() has run
  // outside the lock.
  PortableServer::Servant_var<ConnectionServant> servant;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_connections.find(id);
    // Not listed yet, or already removed: connect() and the publisher's callback may both call
    // this for one id.
    if (it == m_connections.end()) return;
    servant = it->second;
    m_connections.erase(it);
  }
  m_node.deactivate(servant.in());
}

void OutPortServant::detach() {
  OutPortBase* port = nullptr;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    // From here attachedPort() throws OBJECT_NOT_EXIST, and a second detach() gets null and
    // returns.
    std::swap(port, m_port);
  }
  if (port == nullptr) return;
  // The port is disconnected before close(), which still sends what was written and waits for
  // readers that make progress.
  port->disconnect(m_publisherId);
  m_publisher->close();
  std::unordered_map<ConnectionId, PortableServer::Servant_var<ConnectionServant>> left;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Takes what forget() has not removed. A servant that connect() lists after this swap is
    // removed by its own isConnected() check.
    left.swap(m_connections);
  }
  for (auto& connection : left) m_node.deactivate(connection.second.in());
}

}  // namespace RTC
