#include "OutPortServant.h"

#include <algorithm>

#include "ConnectionServant.h"
#include "FlushConnector.h"
#include "NewConnector.h"
#include "PullConnector.h"
#include "QueueConnector.h"
#include "rtc/CorbaNode.h"

namespace RTC {

const char* const OutPortServant::kSubscriptionTypes[] = {"queue", "flush", "new", "pull"};

OutPortServant::OutPortServant(CorbaNode& node, std::string qualifiedName,
                               TypedOutPort<TimedString>& port)
    : m_node(node), m_qualifiedName(std::move(qualifiedName)), m_port(&port) {}

OutPortServant::~OutPortServant() = default;

TypedOutPort<TimedString>& OutPortServant::attachedPort() {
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
  for (CORBA::ULong i = 0; i < types->length(); ++i) types[i] = kSubscriptionTypes[i];
  return types._retn();
}

std::shared_ptr<OutPortConnector<TimedString>> OutPortServant::makeConnector(
    RTCRemote::TimedStringConsumer_ptr consumer, const std::string& type,
    const std::string& label) {
  if (type == "pull") return std::make_shared<PullConnector>();
  if (CORBA::is_nil(consumer)) {
    throw RTCRemote::ConnectionRefused(
        ("subscription type '" + type + "' needs a consumer to push samples to").c_str());
  }
  if (type == "flush") {
    return std::make_shared<FlushConnector>(label, m_node.maxMessageSize(), consumer);
  }
  if (type == "queue") {
    return std::make_shared<QueueConnector>(
        label, m_node.maxMessageSize(), std::chrono::milliseconds(m_node.callTimeoutMs()),
        consumer);
  }
  if (type == "new") {
    return std::make_shared<NewConnector>(label, m_node.maxMessageSize(), consumer);
  }
  throw RTCRemote::ConnectionRefused(
      ("unknown subscription type '" + type + "'; offered: queue, flush, new, pull").c_str());
}

RTCRemote::Connection_ptr OutPortServant::connect(RTCRemote::TimedStringConsumer_ptr consumer,
                                                  const char* subscription_type) {
  std::lock_guard<std::mutex> lock(m_mutex);
  TypedOutPort<TimedString>& port = attachedPort();
  forgetEndedConnections();
  const std::string type = subscription_type;
  const std::string label =
      m_qualifiedName + " connection " + std::to_string(++m_lastLabel) + " (" + type + ")";
  std::shared_ptr<OutPortConnector<TimedString>> connector = makeConnector(consumer, type, label);
  ConnectionId id = port.addConnector(connector);
  PortableServer::Servant_var<ConnectionServant> servant(
      new ConnectionServant(*this, id, std::dynamic_pointer_cast<PullConnector>(connector)));
  CORBA::Object_var object = m_node.activate(servant.in());
  m_connections.push_back(servant);
  return RTCRemote::Connection::_narrow(object);
}

bool OutPortServant::isConnected(ConnectionId id) {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_port != nullptr && m_port->isConnected(id);
}

void OutPortServant::disconnect(ConnectionId id) {
  std::lock_guard<std::mutex> lock(m_mutex);
  attachedPort().disconnect(id);
}

void OutPortServant::forgetEndedConnections() {
  auto ended = std::stable_partition(m_connections.begin(), m_connections.end(),
                                     [this](const auto& connection) {
                                       return m_port->isConnected(connection->id());
                                     });
  for (auto it = ended; it != m_connections.end(); ++it) m_node.deactivate(it->in());
  m_connections.erase(ended, m_connections.end());
}

void OutPortServant::detach() {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_port == nullptr) return;
  for (const auto& connection : m_connections) {
    m_port->disconnect(connection->id());
    m_node.deactivate(connection.in());
  }
  m_connections.clear();
  m_port = nullptr;
}

}  // namespace RTC
