/*
 * Finds an output port through the shared locator and reads its data type, giving nil and a reason
 * when either can't be had.
 */
#include "PortLocator.h"

#include <corba/CorbaError.h>

namespace reader {

PortLocator::PortLocator(CORBA::ORB_ptr orb, std::string naming, std::string target,
                         std::optional<std::chrono::milliseconds> timeout)
    : m_locator(orb, tools::Target(target, naming), timeout, true) {}

std::string PortLocator::peerHost(const std::string& naming, const std::string& target) {
  return tools::Target(target, naming).peerHost();
}

RTCRemote::OutPort_ptr PortLocator::locate(std::string& reason, std::string& dataType) {
  RTCRemote::OutPort_var port = m_locator.outPort(reason);
  if (CORBA::is_nil(port)) return RTCRemote::OutPort::_nil();
  // The port may stop answering after it was found; that becomes a reason like any other, and port
  // releases the reference on the way out.
  try {
    CORBA::String_var type = port->data_type();
    dataType = type.in();
    return port._retn();
  } catch (const CORBA::SystemException& error) {
    reason = RTC::describe(error);
  }
  return RTCRemote::OutPort::_nil();
}

}  // namespace reader
