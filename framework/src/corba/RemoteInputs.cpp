#include "RemoteInputs.h"

#include <algorithm>
#include <stdexcept>
#include <thread>

#include "CarriedType.h"
#include "ConsumerSlot.h"
#include "CorbaError.h"
#include "CorbaNode.h"
#include "InPortReceiver.h"
#include "PortFinder.h"
#include "ReaderSession.h"
#include "SubscriptionType.h"
#include "rtc/DataInPort.h"
#include "rtc/Log.h"
#include "rtc/RTObject.h"

namespace RTC {
namespace {

bool startsWith(const std::string& text, const char* prefix) {
  return text.compare(0, std::char_traits<char>::length(prefix), prefix) == 0;
}

// An output port named by a URL that the ORB resolves (corbaloc:, corbaname:, IOR:).
class UrlPortFinder : public PortFinder {
 public:
  UrlPortFinder(CORBA::ORB_ptr orb, std::string url)
      : m_orb(CORBA::ORB::_duplicate(orb)), m_url(std::move(url)) {}

  RTCRemote::OutPort_ptr locate(std::string& reason, std::string& dataType) override {
    try {
      CORBA::Object_var object = m_orb->string_to_object(m_url.c_str());
      RTCRemote::OutPort_var port = RTCRemote::OutPort::_narrow(object);
      if (CORBA::is_nil(port)) throw TargetError(m_url + " is not an output port");
      CORBA::String_var type = port->data_type();
      dataType = type.in();
      return port._retn();
    } catch (const CORBA::BAD_PARAM& error) {
      throw TargetError("'" + m_url + "' is not an object URL: " + describe(error));
    } catch (const CORBA::SystemException& error) {
      reason = describe(error);
    } catch (const CORBA::UserException& error) {
      reason = describe(error);
    }
    return RTCRemote::OutPort::_nil();
  }

 private:
  CORBA::ORB_var m_orb;
  const std::string m_url;
};

}  // namespace

struct RemoteInputs::Session {
  Session(CorbaNode& node, std::string connectionName, const std::string& url,
          const std::string& subscriptionName, const RTObject_impl& inputOwner, InPortBase& port,
          const CarriedType& type, std::string label)
      : name(std::move(connectionName)),
        owner(&inputOwner),
        portName(port.name()),
        finder(node.orb(), url),
        receiver(port, type, std::move(label)),
        consumers(node, receiver),
        subscription(subscriptionName) {}

  void run(const std::string& url, bool pushes) {
    try {
      ReaderSession(finder, pushes ? &consumers : nullptr, subscription, url, receiver).run();
    } catch (const TargetError& error) {
      logError(std::string(error.what()) + "; the connection is not made");
    } catch (const CORBA::Exception& error) {
      logError("the connection from " + url + " ended: " + describe(error));
    }
  }

  const std::string name;
  const RTObject_impl* owner;
  const std::string portName;
  UrlPortFinder finder;
  InPortReceiver receiver;
  ConsumerSlot consumers;
  const std::string subscription;
  std::thread thread;
};

RemoteInputs::RemoteInputs(CorbaNode& node) : m_node(node) {}

RemoteInputs::~RemoteInputs() {
  std::vector<std::unique_ptr<Session>> sessions;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    sessions.swap(m_sessions);
  }
  for (auto& session : sessions) session->receiver.stop();
  for (auto& session : sessions) session->thread.join();
}

bool RemoteInputs::reaches(const std::string& output) const {
  return startsWith(output, "corbaloc:") || startsWith(output, "corbaname:") ||
         startsWith(output, "IOR:");
}

void RemoteInputs::connect(const std::string& name, const std::string& output,
                           const std::string& subscriptionName, RTObject_impl& owner,
                           DataInPort& input) {
  SubscriptionType type;
  if (!parseSubscriptionType(subscriptionName, type)) {
    throw std::invalid_argument("unknown subscription type '" + subscriptionName +
                                "'; the transport offers " + subscriptionTypeNames());
  }
  const CarriedType* carried = findCarriedType(input.getDataTypeName());
  if (carried == nullptr) {
    throw std::invalid_argument(std::string("the transport carries no data type '") +
                                input.getDataTypeName() + "' (it carries " +
                                carriedTypeNames() + ")");
  }
  const std::string label = "connection '" + name + "' into " + owner.getInstanceName() + "." +
                            input.getName();
  auto session = std::make_unique<Session>(m_node, name, output, subscriptionName, owner,
                                           input.inPort(), *carried, label);
  Session& started = *session;
  const bool pushes = infoOf(type).pushes;
  started.thread = std::thread([&started, output, pushes] { started.run(output, pushes); });
  std::lock_guard<std::mutex> lock(m_mutex);
  m_sessions.push_back(std::move(session));
}

std::size_t RemoteInputs::connectionsInto(const RTObject_impl& owner,
                                          const std::string& port) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return static_cast<std::size_t>(std::count_if(
      m_sessions.begin(), m_sessions.end(),
      [&](const auto& session) { return session->owner == &owner && session->portName == port; }));
}

template <class Predicate>
void RemoteInputs::endSessions(Predicate ends) {
  std::vector<std::unique_ptr<Session>> ending;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto it = m_sessions.begin(); it != m_sessions.end();) {
      if (ends(**it)) {
        ending.push_back(std::move(*it));
        it = m_sessions.erase(it);
      } else {
        ++it;
      }
    }
  }
  for (auto& session : ending) session->receiver.stop();
  for (auto& session : ending) session->thread.join();
}

void RemoteInputs::disconnect(const RTObject_impl& owner) {
  endSessions([&](const Session& session) { return session.owner == &owner; });
}

void RemoteInputs::disconnect(const std::string& name) {
  endSessions([&](const Session& session) { return session.name == name; });
}

}  // namespace RTC
