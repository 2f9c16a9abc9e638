#include "ObjectAddress.h"

#include <omniORB4/IIOP.h>
#include <omniORB4/omniIOR.h>

namespace RTC {
namespace {

// Calls each(profile) for every profile of object's reference.
template <class Each>
void forEachProfile(CORBA::Object_ptr object, Each each) {
  if (CORBA::is_nil(object)) return;
  omniIOR* ior = object->_PR_getobj()->_getIOR();
  const IOP::TaggedProfileList& profiles = ior->iopProfiles();
  for (CORBA::ULong i = 0; i < profiles.length(); ++i) each(profiles[i]);
  ior->release();
}

// The same for the body of every IIOP profile.
template <class Each>
void forEachIiopBody(CORBA::Object_ptr object, Each each) {
  forEachProfile(object, [&](const IOP::TaggedProfile& profile) {
    if (profile.tag != IOP::TAG_INTERNET_IOP) return;
    IIOP::ProfileBody body;
    IIOP::unmarshalProfile(profile, body);
    each(body);
  });
}

cdrEncapsulationStream streamOf(const _CORBA_Unbounded_Sequence_Octet& bytes) {
  return cdrEncapsulationStream(bytes.get_buffer(), bytes.length(), 1);
}

// The hosts that components name: an alternate IIOP address by its host, a local socket as an
// empty host.
void addComponentHosts(const IOP::MultipleComponentProfile& components,
                       std::vector<std::string>& hosts) {
  for (CORBA::ULong i = 0; i < components.length(); ++i) {
    const IOP::TaggedComponent& component = components[i];
    if (component.tag == IOP::TAG_ALTERNATE_IIOP_ADDRESS) {
      cdrEncapsulationStream stream = streamOf(component.component_data);
      CORBA::String_var host = stream.unmarshalRawString();
      hosts.emplace_back(host.in());
    } else if (component.tag == IOP::TAG_OMNIORB_UNIX_TRANS) {
      hosts.emplace_back();
    }
  }
}

// The port of the profile's TLS component, which an endpoint that is TLS only has instead of
// a port of its own (then 0), or tcpPort when it has none.
CORBA::UShort sslPortOf(const IIOP::ProfileBody& body, CORBA::UShort tcpPort) {
  for (CORBA::ULong i = 0; i < body.components.length(); ++i) {
    const IOP::TaggedComponent& component = body.components[i];
    if (component.tag != IOP::TAG_SSL_SEC_TRANS) continue;
    cdrEncapsulationStream stream = streamOf(component.component_data);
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
  std::string address;
  forEachIiopBody(object, [&](const IIOP::ProfileBody& body) {
    if (address.empty()) {
      address = std::string(body.address.host) + ":" +
                std::to_string(sslPortOf(body, body.address.port));
    }
  });
  return address;
}

std::vector<std::string> objectHosts(CORBA::Object_ptr object) {
  std::vector<std::string> hosts;
  forEachProfile(object, [&](const IOP::TaggedProfile& profile) {
    if (profile.tag == IOP::TAG_INTERNET_IOP) {
      IIOP::ProfileBody body;
      IIOP::unmarshalProfile(profile, body);
      hosts.emplace_back(body.address.host);
      addComponentHosts(body.components, hosts);
    } else if (profile.tag == IOP::TAG_MULTIPLE_COMPONENTS) {
      // Where omniORB keeps the further addresses of a corbaloc URL.
      cdrEncapsulationStream stream = streamOf(profile.profile_data);
      IOP::MultipleComponentProfile components;
      components <<= stream;
      addComponentHosts(components, hosts);
    } else {
      hosts.emplace_back();
    }
  });
  return hosts;
}

std::string objectKey(CORBA::Object_ptr object) {
  std::string key;
  bool found = false;
  forEachIiopBody(object, [&](const IIOP::ProfileBody& body) {
    if (found) return;
    found = true;
    key.assign(reinterpret_cast<const char*>(body.object_key.get_buffer()),
               body.object_key.length());
  });
  return key;
}

}  // namespace RTC
