#include "ObjectAddress.h"

#include <omniORB4/IIOP.h>
#include <omniORB4/omniIOR.h>

namespace RTC {
namespace {

// Calls each(body) for every profile of object's reference: its IIOP body, or nullptr for a
// profile of another kind.
template <class Each>
void forEachProfile(CORBA::Object_ptr object, Each each) {
  if (CORBA::is_nil(object)) return;
  omniIOR* ior = object->_PR_getobj()->_getIOR();
  const IOP::TaggedProfileList& profiles = ior->iopProfiles();
  for (CORBA::ULong i = 0; i < profiles.length(); ++i) {
    if (profiles[i].tag != IOP::TAG_INTERNET_IOP) {
      each(nullptr);
      continue;
    }
    IIOP::ProfileBody body;
    IIOP::unmarshalProfile(profiles[i], body);
    each(&body);
  }
  ior->release();
}

std::string alternateHost(const IOP::TaggedComponent& component) {
  cdrEncapsulationStream stream(component.component_data.get_buffer(),
                                component.component_data.length(), 1);
  CORBA::String_var host = stream.unmarshalRawString();
  return host.in();
}

}  // namespace

std::string objectAddress(CORBA::Object_ptr object) {
  std::string address;
  forEachProfile(object, [&](const IIOP::ProfileBody* body) {
    if (body == nullptr || !address.empty()) return;
    address = std::string(body->address.host) + ":" + std::to_string(body->address.port);
  });
  return address;
}

std::vector<std::string> objectHosts(CORBA::Object_ptr object) {
  std::vector<std::string> hosts;
  forEachProfile(object, [&](const IIOP::ProfileBody* body) {
    if (body == nullptr) {
      hosts.emplace_back();
      return;
    }
    hosts.emplace_back(body->address.host);
    for (CORBA::ULong i = 0; i < body->components.length(); ++i) {
      const IOP::TaggedComponent& component = body->components[i];
      if (component.tag == IOP::TAG_ALTERNATE_IIOP_ADDRESS) {
        hosts.push_back(alternateHost(component));
      } else if (component.tag == IOP::TAG_OMNIORB_UNIX_TRANS) {
        hosts.emplace_back();
      }
    }
  });
  return hosts;
}

std::string objectKey(CORBA::Object_ptr object) {
  std::string key;
  bool found = false;
  forEachProfile(object, [&](const IIOP::ProfileBody* body) {
    if (body == nullptr || found) return;
    found = true;
    key.assign(reinterpret_cast<const char*>(body->object_key.get_buffer()),
               body->object_key.length());
  });
  return key;
}

}  // namespace RTC
