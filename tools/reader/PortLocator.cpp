#include "PortLocator.h"

#include <omniORB4/Naming.hh>

#include <deque>

#include <corba/CorbaError.h>

namespace reader {
namespace {

constexpr int kSearchDepth = 4;

// Breadth-first through the contexts below root for an object bound as id.kind.
CORBA::Object_ptr findBinding(CosNaming::NamingContext_ptr root, const std::string& id,
                              const std::string& kind) {
  std::deque<std::pair<CosNaming::NamingContext_var, int>> contexts;
  contexts.emplace_back(CosNaming::NamingContext::_duplicate(root), 0);
  while (!contexts.empty()) {
    CosNaming::NamingContext_var context = contexts.front().first;
    const int depth = contexts.front().second;
    contexts.pop_front();
    CosNaming::BindingList_var bindings;
    CosNaming::BindingIterator_var rest;
    context->list(1000, bindings.out(), rest.out());
    if (!CORBA::is_nil(rest)) rest->destroy();
    for (CORBA::ULong i = 0; i < bindings->length(); ++i) {
      const CosNaming::Binding& binding = bindings[i];
      const CosNaming::NameComponent& last = binding.binding_name[binding.binding_name.length() - 1];
      if (binding.binding_type == CosNaming::nobject && id == last.id.in() &&
          kind == last.kind.in()) {
        return context->resolve(binding.binding_name);
      }
      if (binding.binding_type == CosNaming::ncontext && depth + 1 < kSearchDepth) {
        CORBA::Object_var child = context->resolve(binding.binding_name);
        contexts.emplace_back(CosNaming::NamingContext::_narrow(child), depth + 1);
      }
    }
  }
  return CORBA::Object::_nil();
}

std::string hostOfAddress(const std::string& address) {
  return address.substr(0, address.rfind(':'));
}

}  // namespace

PortLocator::PortLocator(CORBA::ORB_ptr orb, std::string naming, std::string target)
    : m_orb(CORBA::ORB::_duplicate(orb)), m_naming(std::move(naming)), m_target(std::move(target)) {
  if (!m_naming.empty() && m_target.find('.') == std::string::npos) {
    throw TargetError("with --naming, TARGET is <instance>.<port>, got '" + m_target + "'");
  }
}

std::string PortLocator::peerHost(const std::string& naming, const std::string& target) {
  if (!naming.empty()) return hostOfAddress(naming);
  // corbaloc::HOST:PORT/KEY or corbaloc:iiop:HOST:PORT/KEY
  std::string::size_type at = target.find("::");
  if (target.compare(0, 9, "corbaloc:") != 0) return "127.0.0.1";
  at = at == std::string::npos ? target.find("iiop:") + 5 : at + 2;
  std::string address = target.substr(at, target.find('/', at) - at);
  return address.empty() ? "127.0.0.1" : hostOfAddress(address);
}

CORBA::Object_ptr PortLocator::resolveByName() {
  const std::string location = "corbaloc::" + m_naming + "/NameService";
  CORBA::Object_var object = m_orb->string_to_object(location.c_str());
  CosNaming::NamingContext_var root = CosNaming::NamingContext::_narrow(object);
  if (CORBA::is_nil(root)) throw TargetError(location + " is not a naming service");
  const std::string::size_type dot = m_target.find('.');
  const std::string instance = m_target.substr(0, dot);
  const std::string portName = m_target.substr(dot + 1);
  CORBA::Object_var found = findBinding(root, instance, "rtc");
  RTCRemote::RTObject_var component = RTCRemote::RTObject::_narrow(found);
  if (CORBA::is_nil(component)) return CORBA::Object::_nil();
  RTCRemote::OutPort_var port = component->get_port(portName.c_str());
  if (CORBA::is_nil(port)) {
    throw TargetError(instance + " has no output port '" + portName + "'");
  }
  return port._retn();
}

RTCRemote::OutPort_ptr PortLocator::narrowToPort(CORBA::Object_ptr object,
                                                 std::string& dataType) {
  RTCRemote::OutPort_var port = RTCRemote::OutPort::_narrow(object);
  if (CORBA::is_nil(port)) throw TargetError(m_target + " is not an output port");
  CORBA::String_var type = port->data_type();
  dataType = type.in();
  return port._retn();
}

RTCRemote::OutPort_ptr PortLocator::locate(std::string& reason, std::string& dataType) {
  try {
    CORBA::Object_var object;
    if (m_naming.empty()) {
      object = m_orb->string_to_object(m_target.c_str());
    } else {
      object = resolveByName();
      if (CORBA::is_nil(object)) {
        reason = m_target + " is not bound in the naming service at " + m_naming + " yet";
        return RTCRemote::OutPort::_nil();
      }
    }
    return narrowToPort(object, dataType);
  } catch (const CORBA::BAD_PARAM& error) {
    throw TargetError("'" + m_target + "' is not an object URL: " + RTC::describe(error));
  } catch (const CORBA::SystemException& error) {
    reason = RTC::describe(error);
  } catch (const CORBA::UserException& error) {
    reason = RTC::describe(error);
  }
  return RTCRemote::OutPort::_nil();
}

}  // namespace reader
