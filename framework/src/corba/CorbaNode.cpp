#include "CorbaNode.h"

#include <sys/resource.h>

#include <limits>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

#include "CallerIdentity.h"
#include "CorbaSettings.h"
#include "ListenCheck.h"
#include "TlsTransport.h"
#include "RandomKey.h"
#include "rtc/NumberText.h"

namespace RTC {
namespace {

// omniORB holds each of these settings in a CORBA::ULong. Its smallest message limit is 8192
// bytes; a call timeout of 0 would mean none at all.
constexpr unsigned long kLargestULong = std::numeric_limits<CORBA::ULong>::max();
constexpr unsigned long kSmallestMaxMessageSize = 8192;

unsigned long parseSetting(const Properties& config, const std::string& key,
                           unsigned long minimum) {
  try {
    return parseWholeNumber(key, settingOf(config, corbaSettings(), key), minimum, kLargestULong);
  } catch (const std::invalid_argument& error) {
    throw std::runtime_error(error.what());
  }
}

TlsTransport tlsOf(const Properties& config) {
  try {
    return TlsTransport(config);
  } catch (const std::invalid_argument& error) {
    throw std::runtime_error(error.what());
  }
}

// Every connection costs a descriptor or two: take all that the hard limit allows.
void raiseDescriptorLimit() {
  rlimit limit;
  if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
  }
}

// A POA of the root's manager whose objects take the keys they are given: RandomKey's.
PortableServer::POA_ptr keyedPoa(PortableServer::POA_ptr root,
                                 PortableServer::POAManager_ptr manager) {
  CORBA::PolicyList policies;
  policies.length(1);
  policies[0] = root->create_id_assignment_policy(PortableServer::USER_ID);
  PortableServer::POA_ptr poa = root->create_POA("keyed", manager, policies);
  policies[0]->destroy();
  return poa;
}

}  // namespace

CorbaNode::CorbaNode(const Properties& config, const std::string& endpoint)
    : m_callTimeoutMs(parseSetting(config, "corba.call_timeout", 1)),
      m_maxMessageSize(parseSetting(config, "corba.max_message_size", kSmallestMaxMessageSize)),
      m_maxConnections(parseSetting(config, "corba.max_connections", 1)) {
  checkListenable(endpoint);
  raiseDescriptorLimit();
  const TlsTransport tls = tlsOf(config);
  const std::string endPoint = tls.endPointFor(endpoint);
  const std::string idleSeconds = std::to_string(
      parseSetting(config, "corba.incoming_idle_timeout", 0));
  const std::string timeout = std::to_string(m_callTimeoutMs);
  const std::string maxMessage = std::to_string(m_maxMessageSize);
  const std::string outgoingIdle = std::to_string(kOutgoingIdle.count());
  std::vector<std::pair<std::string, std::string>> options = {
      {"endPoint", endPoint},
      // Connecting is left to each call's own timeout, ORB-wide or per object: a connect
      // timeout would stretch shorter ones.
      {"clientCallTimeOutPeriod", timeout},
      {"inConScanPeriod", idleSeconds},
      // omniORB does not watch an idle outgoing connection, so one whose reader has gone stays
      // half closed until it is scanned: scan often, and close those idle for a short while
      // (closing an outgoing connection with no call on it is always safe).
      {"outConScanPeriod", outgoingIdle},
      {"scanGranularity", "1"},
      {"giopMaxMsgSize", maxMessage},
      {"nativeCharCodeSet", "ISO-8859-1"},
      // Failures reach the caller as exceptions and are reported there.
      {"traceLevel", "0"}};
  for (const auto& option : tls.orbOptions()) options.push_back(option);
  auto optionTable = std::make_unique<const char* [][2]>(options.size() + 1);
  for (std::size_t i = 0; i < options.size(); ++i) {
    optionTable[i][0] = options[i].first.c_str();
    optionTable[i][1] = options[i].second.c_str();
  }
  optionTable[options.size()][0] = nullptr;
  optionTable[options.size()][1] = nullptr;
  int argc = 0;
  tls.install();
  try {
    m_orb = CORBA::ORB_init(argc, nullptr, "omniORB4", optionTable.get());
    CallerIdentity::install();
    CORBA::Object_var root = m_orb->resolve_initial_references("RootPOA");
    m_rootPoa = PortableServer::POA::_narrow(root);
    CORBA::Object_var ins = m_orb->resolve_initial_references("omniINSPOA");
    m_insPoa = PortableServer::POA::_narrow(ins);
    PortableServer::POAManager_var rootManager = m_rootPoa->the_POAManager();
    m_keyedPoa = keyedPoa(m_rootPoa, rootManager);
    rootManager->activate();
    PortableServer::POAManager_var insManager = m_insPoa->the_POAManager();
    insManager->activate();
  } catch (const CORBA::Exception& error) {
    if (!CORBA::is_nil(m_orb)) m_orb->destroy();
    throw std::runtime_error("cannot start omniORB on endpoint " + endPoint + " (corba.endpoint): " +
                             error._name());
  }
}

CorbaNode::~CorbaNode() {
  try {
    m_orb->destroy();
  } catch (const CORBA::Exception&) {
    // Nothing is left to release at process exit.
  }
}

CORBA::Object_ptr CorbaNode::activateWithKey(const std::string& key,
                                             PortableServer::Servant servant) {
  PortableServer::ObjectId_var id = PortableServer::string_to_ObjectId(key.c_str());
  m_insPoa->activate_object_with_id(id, servant);
  return m_insPoa->id_to_reference(id);
}

void CorbaNode::deactivateKey(const std::string& key) {
  PortableServer::ObjectId_var id = PortableServer::string_to_ObjectId(key.c_str());
  m_insPoa->deactivate_object(id);
}

CORBA::Object_ptr CorbaNode::activate(PortableServer::Servant servant) {
  PortableServer::ObjectId_var id = PortableServer::string_to_ObjectId(RandomKey::make().c_str());
  m_keyedPoa->activate_object_with_id(id, servant);
  return m_keyedPoa->id_to_reference(id);
}

void CorbaNode::deactivate(PortableServer::Servant servant) {
  PortableServer::ObjectId_var id = m_keyedPoa->servant_to_id(servant);
  m_keyedPoa->deactivate_object(id);
}

}  // namespace RTC
