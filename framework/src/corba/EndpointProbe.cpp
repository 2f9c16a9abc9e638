#include "EndpointProbe.h"

#include <rtc/idl/DataPort.hh>

#include "CorbaError.h"
#include "ObjectAddress.h"

namespace RTC {
namespace {

// "HOST:PORT" as a corbaloc address: an IPv6 host in brackets.
std::string corbalocAddress(const std::string& address) {
  const std::string::size_type colon = address.rfind(':');
  const std::string host = address.substr(0, colon);
  if (host.find(':') == std::string::npos) return address;
  return "[" + host + "]" + address.substr(colon);
}

}  // namespace

std::string EndpointProbe::refusal(CORBA::ORB_ptr orb, CORBA::Object_ptr object) {
  const std::string address = objectAddress(object);
  // A reference with no IIOP profile goes nowhere over the network.
  if (address.empty()) return "";
  try {
    CORBA::Object_var manager =
        orb->string_to_object(("corbaloc::" + corbalocAddress(address) + "/manager").c_str());
    manager->_PR_getobj()->_remote_is_a(RTCRemote::Manager::_PD_repoId);
  } catch (const CORBA::OBJECT_NOT_EXIST&) {
    // An ORB that serves no manager: it speaks CORBA.
  } catch (const CORBA::TRANSIENT& error) {
    // Nothing listens there (yet), or it went away: said as any call would say it.
    return describe(error);
  } catch (const CORBA::SystemException& error) {
    return address + " does not answer as a CORBA server does (" + describe(error) + ")";
  }
  return "";
}

}  // namespace RTC
