#include "RemoteInputs.h"

#include <algorithm>
#include <atomic>
#include <iterator>
#include <stdexcept>
#include <thread>

#include "CarriedType.h"
#include "ConsumerSlot.h"
#include "CorbaError.h"
#include "CorbaNode.h"
#include "FirstOutcome.h"
#include "InPortReceiver.h"
#include "PortLocator.h"
#include "TargetError.h"
#include "ReaderSession.h"
#include "SubscriptionType.h"
#include "rtc/DataInPort.h"
#include "rtc/RTObject.h"

namespace RTC {
namespace {

bool startsWith(const std::string& text, const std::string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

// Why a connection from output is not made, with output named first: some reasons name it
// already ("corbaloc::…/Counter0.Count carries TimedLong, …"), others only the component and
// port found there ("Tolvane0 has no output port 'Out'; …").
std::string notMadeLine(const std::string& output, const std::string& reason) {
  return (startsWith(reason, output) ? reason : output + ": " + reason) +
         "; the connection is not made";
}

// How long settle() waits for a first try, which makes a few calls to the output's manager:
// less than a tool's call timeout, so that the tool hears the answer.
constexpr std::chrono::milliseconds kFirstTryWait(2000);

}  // namespace

struct RemoteInputs::Session {
  Session(CorbaNode& node, const std::string& naming, std::string connectionName,
          const std::string& url, const std::string& subscriptionName,
          const RTObject_impl& inputOwner, InPortBase& port, const CarriedType& type,
          std::string label)
      : name(std::move(connectionName)),
        owner(&inputOwner),
        portName(port.name()),
        finder(node.orb(), naming, url),
        receiver(port, type, std::move(label)),
        outcome(std::make_shared<FirstOutcome>(receiver)),
        consumers(node, receiver),
        subscription(subscriptionName),
        callTimeoutMs(node.callTimeoutMs()) {}

  void run(const std::string& url, bool pushes) {
    try {
      ReaderSession(finder, pushes ? &consumers : nullptr, subscription, url, *outcome,
                    callTimeoutMs)
          .run();
    } catch (const TargetError& error) {
      outcome->refuse(notMadeLine(url, error.what()));
    } catch (const CORBA::Exception& error) {
      outcome->refuse("the connection from " + url + " ended: " + describe(error));
    }
    outcome->end();
    ended = true;
  }

  const std::string name;
  const RTObject_impl* owner;
  const std::string portName;
  PortLocator finder;
  InPortReceiver receiver;
  std::shared_ptr<FirstOutcome> outcome;  // held by settle() too, which may outlast the session
  ConsumerSlot consumers;
  const std::string subscription;
  const unsigned long callTimeoutMs;
  std::thread thread;
  std::atomic<bool> ended{false};  // run() has returned
};

RemoteInputs::RemoteInputs(CorbaNode& node, std::string naming)
    : m_node(node), m_naming(std::move(naming)) {}

RemoteInputs::~RemoteInputs() {
  std::vector<std::unique_ptr<Session>> sessions;
  std::vector<std::unique_ptr<Session>> stopped;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    sessions.swap(m_sessions);
    stopped.swap(m_stopped);
  }
  for (auto& session : sessions) session->receiver.stop();
  for (auto& session : sessions) session->thread.join();
  for (auto& session : stopped) session->thread.join();
}

bool RemoteInputs::reaches(const std::string& output) const {
  if (startsWith(output, "corbaloc:") || startsWith(output, "corbaname:") ||
      startsWith(output, "IOR:")) {
    return true;
  }
  // A name as the naming service shows it, "HOST.host_cxt/Tolvane0.rtc:OutString"; an
  // INSTANCE.PORT without a '/' is a port of this manager.
  return !m_naming.empty() && output.find('/') != std::string::npos;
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
  std::unique_ptr<Session> session;
  try {
    session = std::make_unique<Session>(m_node, m_naming, name, output, subscriptionName, owner,
                                        input.inPort(), *carried, label);
  } catch (const TargetSyntaxError& error) {  // output is in no form of Target
    throw std::invalid_argument(error.what());
  }
  Session& started = *session;
  const bool pushes = infoOf(type).pushes;
  started.thread = std::thread([&started, output, pushes] { started.run(output, pushes); });
  std::lock_guard<std::mutex> lock(m_mutex);
  m_sessions.push_back(std::move(session));
}

RemoteInputs::Counts RemoteInputs::connectionsInto(const RTObject_impl& owner,
                                                   const std::string& port) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  Counts counts;
  for (const auto& session : m_sessions) {
    if (session->owner != &owner || session->portName != port) continue;
    const SampleReceiver::Link link = session->receiver.link();
    if (link == SampleReceiver::Link::CONNECTED) ++counts.made;
    if (link == SampleReceiver::Link::WAITING) ++counts.waiting;
  }
  return counts;
}

// Stopping a session's receiver is all that ending it waits for: once stop() has returned no
// sample reaches the port. Its thread may still wait on the port (a call of at most the
// session's call timeout), so it is joined later, by the next ending or the destructor, once
// it has returned.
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
  std::vector<std::unique_ptr<Session>> returned;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto& session : ending) m_stopped.push_back(std::move(session));
    const auto firstReturned = std::stable_partition(
        m_stopped.begin(), m_stopped.end(), [](const auto& session) { return !session->ended; });
    std::move(firstReturned, m_stopped.end(), std::back_inserter(returned));
    m_stopped.erase(firstReturned, m_stopped.end());
  }
  for (auto& session : returned) session->thread.join();
}

void RemoteInputs::disconnect(const RTObject_impl& owner) {
  endSessions([&](const Session& session) { return session.owner == &owner; });
}

void RemoteInputs::disconnect(const std::string& name) {
  endSessions([&](const Session& session) { return session.name == name; });
}

std::string RemoteInputs::settle(const std::string& name) {
  std::shared_ptr<FirstOutcome> outcome;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const auto& session : m_sessions) {
      if (session->name == name) outcome = session->outcome;
    }
  }
  if (!outcome) throw ConnectionNotMade("connection '" + name + "' was ended before it was made");
  const FirstOutcome::Outcome first = outcome->await(kFirstTryWait);
  switch (first.kind) {
    case FirstOutcome::Kind::MADE: return "";
    case FirstOutcome::Kind::WAITING: return first.line;
    case FirstOutcome::Kind::PENDING:
      return "no answer from its output within " + std::to_string(kFirstTryWait.count() / 1000) +
             " s; the manager goes on connecting";
    case FirstOutcome::Kind::REFUSED: throw ConnectionNotMade(first.line);
    case FirstOutcome::Kind::ENDED: break;
  }
  throw ConnectionNotMade("connection '" + name + "' was ended before it was made");
}

}  // namespace RTC
