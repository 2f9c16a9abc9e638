#ifndef RTC_READER_PORT_LOCATOR_H
#define RTC_READER_PORT_LOCATOR_H

#include <omniORB4/CORBA.h>

#include <stdexcept>
#include <string>

#include <rtc/idl/DataPort.hh>

#include "corba/PortFinder.h"

namespace reader {

using RTC::TargetError;

// Finds the output port that a target names: a URL (corbaloc, corbaname or IOR), or with a
// naming service "<instance>.<port>", looked up as the binding "<instance>" of kind "rtc"
// anywhere in the service's first levels of contexts.
class PortLocator : public RTC::PortFinder {
 public:
  PortLocator(CORBA::ORB_ptr orb, std::string naming, std::string target);

  // The port, and its data type, or nil with reason set when it isn't reachable (yet). Throws
  // TargetError.
  RTCRemote::OutPort_ptr locate(std::string& reason, std::string& dataType) override;

  // The host that a reader of target connects to: where the port, or the naming service, is.
  static std::string peerHost(const std::string& naming, const std::string& target);

 private:
  CORBA::Object_ptr resolveByName();
  RTCRemote::OutPort_ptr narrowToPort(CORBA::Object_ptr object, std::string& dataType);

  CORBA::ORB_var m_orb;
  const std::string m_naming;
  const std::string m_target;
};

}  // namespace reader

#endif
