/*
 * Resolves a target to its output port through a TargetLocator, then asks the port itself for its
 * data type, so a port is returned only if it has just answered.
 */
#include "PortLocator.h"

#include "CorbaError.h"

namespace RTC {

PortLocator::PortLocator(CORBA::ORB_ptr orb, std::string naming, std::string target,
                         std::optional<std::chrono::milliseconds> timeout)
    : m_locator(orb, Target(target, naming), timeout, true) {}

std::string PortLocator::peerHost(const std::string& naming, const std::string& target) {
  return Target(target, naming).peerHost();
}

RTCRemote::OutPort_ptr PortLocator::locate(std::string& reason, std::string& dataType) {
  RTCRemote::OutPort_var port = m_locator.outPort(reason);
  if (CORBA::is_nil(port)) return RTCRemote::OutPort::_nil();
  try {
    CORBA::String_var type = port->data_type();
    dataType = type.in();
    // _retn() hands the reference to the caller, who must release it.
    return port._retn();
  } catch (const CORBA::SystemException& error) {
    reason = describe(error);
  }
  return RTCRemote::OutPort::_nil();
}

}  // namespace RTC
