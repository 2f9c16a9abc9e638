#include "ObjectAddress.h"

#include <omniORB4/IIOP.h>
#include <omniORB4/omniIOR.h>

namespace RTC {
namespace {

// The port of the profile's TLS component, which an endpoint that is TLS only has instead of
// a port of its own (then 0), or tcpPort when it has none.
CORBA::UShort sslPortOf(const IIOP::ProfileBody& body, CORBA::UShort tcpPort) {
  for (CORBA::ULong i = 0; i < body.components.length(); ++i) {
    const IOP::TaggedComponent& component = body.components[i];
    if (component.tag != IOP::TAG_SSL_SEC_TRANS) continue;
    cdrEncapsulationStream stream(component.component_data.get_buffer(),
                                  component.component_data.length(), 1);
    CORBA::UShort supported, required, port;
    supported <<= stream;
    required <<= stream;
    port <<= stream;
    return port;
  }
  return tcpPort;
}

}  // namespace

std::string objectAddress(CORBA::Object_ptr object) {
  if (CORBA::is_nil(object)) return "";
  omniIOR* ior = object->_PR_getobj()->_getIOR();
  std::string address;
  const IOP::TaggedProfileList& profiles = ior->iopProfiles();
  for (CORBA::ULong i = 0; i < profiles.length() && address.empty(); ++i) {
    if (profiles[i].tag != IOP::TAG_INTERNET_IOP) continue;
    IIOP::ProfileBody body;
    IIOP::unmarshalProfile(profiles[i], body);
    address = std::string(body.address.host) + ":" + std::to_string(sslPortOf(body, body.address.port));
  }
  ior->release();
  return address;
}

}  // namespace RTC
