#include "NamingBinder.h"

#include <unistd.h>

#include <omniORB4/IIOP.h>
#include <omniORB4/omniIOR.h>

#include <chrono>

#include "CorbaError.h"
#include "EndpointProbe.h"
#include <rtc/idl/DataPort.hh>
#include "rtc/Log.h"

namespace RTC {
namespace {

constexpr std::chrono::seconds kRebindPeriod(2);
// A naming service answers within milliseconds. One that takes longer than these is taken for
// unreachable, instead of holding the binder's thread, an unbind or shutdown for the ORB-wide
// call timeout.
constexpr CORBA::ULong kBindCallTimeoutMs = 1000;
constexpr CORBA::ULong kUnbindCallTimeoutMs = 500;

std::string hostName() {
  char name[256] = {};
  gethostname(name, sizeof(name) - 1);
  return name;
}

void replaceAll(std::string& text, const std::string& from, const std::string& to) {
  for (std::string::size_type at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

// "host.host_cxt/Tolvane0.rtc": name as naming.formats writes it.
std::string nameText(const CosNaming::Name& name) {
  std::string text;
  for (CORBA::ULong i = 0; i < name.length(); ++i) {
    text += (i == 0 ? "" : "/") + std::string(name[i].id.in());
    if (*name[i].kind.in() != '\0') text += "." + std::string(name[i].kind.in());
  }
  return text;
}

// The context that holds name's last part, below root, created on the way when missing.
// Each context reached gets the binder's call timeout, as root has.
CosNaming::NamingContext_ptr parentContext(CosNaming::NamingContext_ptr root,
                                           const CosNaming::Name& name) {
  CosNaming::NamingContext_var context = CosNaming::NamingContext::_duplicate(root);
  for (CORBA::ULong i = 0; i + 1 < name.length(); ++i) {
    CosNaming::Name step;
    step.length(1);
    step[0] = name[i];
    try {
      context = context->bind_new_context(step);
    } catch (const CosNaming::NamingContext::AlreadyBound&) {
      CORBA::Object_var existing = context->resolve(step);
      omniORB::setClientCallTimeout(existing, kBindCallTimeoutMs);
      context = CosNaming::NamingContext::_narrow(existing);
      if (CORBA::is_nil(context)) throw CosNaming::NamingContext::NotFound();
    }
    omniORB::setClientCallTimeout(context, kBindCallTimeoutMs);
  }
  return context._retn();
}

CosNaming::Name lastPart(const CosNaming::Name& name) {
  CosNaming::Name last;
  last.length(1);
  last[0] = name[name.length() - 1];
  return last;
}

// What context binds at name, or nil.
CORBA::Object_ptr boundAt(CosNaming::NamingContext_ptr context, const CosNaming::Name& name) {
  try {
    return context->resolve(name);
  } catch (const CosNaming::NamingContext::NotFound&) {
    return CORBA::Object::_nil();
  }
}

// True when holder is an object other than ours that answers: a live manager's component.
// One that is gone, or does not answer within the bind timeout, may be replaced. Anyone may
// have bound it: its endpoint must speak CORBA before its key is sent there.
bool heldByAnother(CORBA::ORB_ptr orb, CORBA::Object_ptr holder, CORBA::Object_ptr ours) {
  if (CORBA::is_nil(holder) || holder->_is_equivalent(ours)) return false;
  if (!EndpointProbe::refusal(orb, holder, kBindCallTimeoutMs).empty()) return false;
  omniORB::setClientCallTimeout(holder, kBindCallTimeoutMs);
  try {
    return !holder->_non_existent();
  } catch (const CORBA::SystemException&) {
    return false;
  }
}

// HOST:PORT and the key of object's first IIOP profile; nothing when it has none.
bool iiopLocation(CORBA::Object_ptr object, std::string& address, std::string& key) {
  omniIOR* ior = object->_PR_getobj()->_getIOR();
  const IOP::TaggedProfileList& profiles = ior->iopProfiles();
  bool found = false;
  for (CORBA::ULong i = 0; i < profiles.length() && !found; ++i) {
    if (profiles[i].tag != IOP::TAG_INTERNET_IOP) continue;
    IIOP::ProfileBody body;
    IIOP::unmarshalProfile(profiles[i], body);
    address = std::string(body.address.host.in()) + ":" + std::to_string(body.address.port);
    key.assign(reinterpret_cast<const char*>(body.object_key.get_buffer()),
               body.object_key.length());
    found = true;
  }
  ior->release();
  return found;
}

// corbaloc::HOST:PORT/KEY of object, for messages; its IOR when it has no IIOP profile.
std::string corbalocOf(CORBA::ORB_ptr orb, CORBA::Object_ptr object) {
  std::string address, key;
  if (iiopLocation(object, address, key)) return "corbaloc::" + address + "/" + key;
  CORBA::String_var text = orb->object_to_string(object);
  return text.in();
}

}  // namespace

NamingBinder::NamingBinder(CORBA::ORB_ptr orb, std::vector<std::string> servers,
                           std::string format)
    : m_orb(CORBA::ORB::_duplicate(orb)), m_format(std::move(format)), m_host(hostName()) {
  for (std::string& address : servers) m_servers.push_back(Server{std::move(address), true, {}, {}});
  m_thread = std::thread(&NamingBinder::run, this);
}

NamingBinder::~NamingBinder() {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_stopping = true;
  }
  m_wake.notify_all();
  m_thread.join();
}

CosNaming::Name NamingBinder::formatName(const std::string& format, const std::string& host,
                                         const std::string& instance) {
  std::string text = format;
  replaceAll(text, "%h", host);
  replaceAll(text, "%n", instance);
  CosNaming::Name name;
  std::string::size_type begin = 0;
  while (begin <= text.size()) {
    std::string::size_type slash = text.find('/', begin);
    if (slash == std::string::npos) slash = text.size();
    std::string part = text.substr(begin, slash - begin);
    std::string::size_type dot = part.rfind('.');
    CORBA::ULong at = name.length();
    name.length(at + 1);
    name[at].id = part.substr(0, dot).c_str();
    name[at].kind = dot == std::string::npos ? "" : part.substr(dot + 1).c_str();
    begin = slash + 1;
  }
  return name;
}

void NamingBinder::bind(const std::string& instanceName, CORBA::Object_ptr object) {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_bindings[instanceName] = CORBA::Object::_duplicate(object);
    m_changed = true;
  }
  m_wake.notify_all();
}

void NamingBinder::unbind(const std::string& instanceName) {
  CORBA::Object_var object;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto binding = m_bindings.find(instanceName);
    if (binding == m_bindings.end()) return;
    object = binding->second;
    m_bindings.erase(binding);
  }
  unbindEverywhere(instanceName, object);
}

// A service the binder's thread found unreachable is left alone: waiting on it would hold up
// the caller, at shutdown too, for nothing. One that does not answer now is marked so. A name
// that leads to another's object is left to it.
void NamingBinder::unbindEverywhere(const std::string& instanceName, CORBA::Object_ptr object) {
  std::lock_guard<std::mutex> lock(m_serversMutex);
  CosNaming::Name name = formatName(m_format, m_host, instanceName);
  for (Server& server : m_servers) {
    server.bound.erase(instanceName);
    server.contested.erase(instanceName);
    if (!server.reachable) continue;
    try {
      CosNaming::NamingContext_var root = rootContext(server, kUnbindCallTimeoutMs);
      CORBA::Object_var holder = boundAt(root, name);
      if (CORBA::is_nil(holder) || !holder->_is_equivalent(object)) continue;
      root->unbind(name);
    } catch (const CORBA::UserException&) {
      // Not bound there (any more): the name leads nowhere already.
    } catch (const CORBA::SystemException& error) {
      server.reachable = false;
      logWarning("naming service at " + server.address + " did not answer within " +
                 std::to_string(kUnbindCallTimeoutMs) + " ms (" + describe(error) + "): " +
                 instanceName + " is left bound there");
    }
  }
}

// Unchecked, because checking the type is a remote call of its own under the ORB-wide
// timeout; a service of another type fails the first call instead.
CosNaming::NamingContext_ptr NamingBinder::rootContext(const Server& server,
                                                       CORBA::ULong callTimeoutMs) {
  std::string location = "corbaloc::" + server.address + "/NameService";
  CORBA::Object_var object = m_orb->string_to_object(location.c_str());
  CosNaming::NamingContext_var context = CosNaming::NamingContext::_unchecked_narrow(object);
  omniORB::setClientCallTimeout(context, callTimeoutMs);
  return context._retn();
}

bool NamingBinder::stopping() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_stopping;
}

void NamingBinder::bindAll(Server& server) {
  std::map<std::string, CORBA::Object_var> bindings;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    bindings = m_bindings;
  }
  try {
    CosNaming::NamingContext_var root = rootContext(server, kBindCallTimeoutMs);
    for (const auto& binding : bindings) {
      if (stopping()) return;
      bindUncontested(server, root, binding.first, binding.second);
    }
    if (!server.reachable) logWarning("naming service at " + server.address + " is up: bound");
    server.reachable = true;
  } catch (const CORBA::Exception& error) {
    server.bound.clear();  // a service that comes back is bound, and said of, again
    if (server.reachable) {
      logWarning("naming service at " + server.address + " unreachable (" + describe(error) +
                 "); serving on corbaloc addresses, binding when it is up");
    }
    server.reachable = false;
  }
}

void NamingBinder::bindUncontested(Server& server, CosNaming::NamingContext_ptr root,
                                   const std::string& instanceName, CORBA::Object_ptr object) {
  const CosNaming::Name name = formatName(m_format, m_host, instanceName);
  CosNaming::NamingContext_var context = parentContext(root, name);
  const CosNaming::Name last = lastPart(name);
  CORBA::Object_var holder = boundAt(context, last);
  if (heldByAnother(m_orb, holder, object)) {
    if (!server.contested.insert(instanceName).second) return;
    const std::string other = "another live manager (" + corbalocOf(m_orb, holder) + ")";
    if (server.bound.count(instanceName) != 0) {
      logError("the binding of " + instanceName + " in the naming service at " +
               server.address + " was changed to " + other + "; not taking it back");
      return;
    }
    logError(instanceName + " is bound in the naming service at " + server.address + " by " +
             other + "; not taking it over");
    return;
  }
  context->rebind(last, object);
  if (server.bound.insert(instanceName).second) {
    logVerbose("bound " + instanceName + " in the naming service at " + server.address + " as " +
               nameText(name));
  }
  if (server.contested.erase(instanceName) != 0) {
    logError(instanceName + " is bound in the naming service at " + server.address +
             " by this manager now: the other one is gone");
  }
}

void NamingBinder::run() {
  std::unique_lock<std::mutex> lock(m_mutex);
  while (!m_stopping) {
    m_changed = false;
    lock.unlock();
    // One service at a time, so that an unbind waits for one service's calls at most.
    for (Server& server : m_servers) {
      std::lock_guard<std::mutex> serving(m_serversMutex);
      if (stopping()) break;
      bindAll(server);
    }
    lock.lock();
    m_wake.wait_for(lock, kRebindPeriod, [this] { return m_stopping || m_changed; });
  }
}

}  // namespace RTC
