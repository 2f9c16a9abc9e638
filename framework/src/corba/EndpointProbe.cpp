#include "EndpointProbe.h"

#include <algorithm>
#include <vector>

#include <rtc/idl/DataPort.hh>

#include "CorbaError.h"
#include "ObjectAddress.h"
#include "TlsTransport.h"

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

std::string EndpointProbe::refusal(CORBA::ORB_ptr orb, CORBA::Object_ptr object,
                                   unsigned long timeoutMs) {
  const std::string address = objectAddress(object);
  // A reference with no IIOP profile goes nowhere over the network.
  if (address.empty()) return "";
  try {
    const std::string url = "corbaloc::" + corbalocAddress(address) + "/manager";
    CORBA::Object_var manager =
        orb->string_to_object(TlsTransport::securedLocation(url).c_str());
    if (timeoutMs > 0) {
      omniORB::setClientCallTimeout(manager, static_cast<CORBA::ULong>(timeoutMs));
    }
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

std::string EndpointProbe::elsewhere(CORBA::Object_ptr answered, CORBA::Object_ptr asked) {
  const std::string at = objectAddress(asked);
  const std::vector<std::string> hosts = objectHosts(answered);
  const std::vector<std::string> askedHosts = objectHosts(asked);
  const bool sameHosts =
      !hosts.empty() && std::all_of(hosts.begin(), hosts.end(), [&](const std::string& host) {
        return std::find(askedHosts.begin(), askedHosts.end(), host) != askedHosts.end();
      });
  if (objectAddress(answered) == at && sameHosts) return "";
  return "it answered with an object at " + objectAddress(answered) + ", not at its own " + at +
         "; that object is not called";
}

}  // namespace RTC
