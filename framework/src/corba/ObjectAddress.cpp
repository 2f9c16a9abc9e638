#include "ObjectAddress.h"

#include <omniORB4/IIOP.h>
#include <omniORB4/omniIOR.h>

namespace RTC {

std::string objectAddress(CORBA::Object_ptr object) {
  if (CORBA::is_nil(object)) return "";
  omniIOR* ior = object->_PR_getobj()->_getIOR();
  std::string address;
  const IOP::TaggedProfileList& profiles = ior->iopProfiles();
  for (CORBA::ULong i = 0; i < profiles.length() && address.empty(); ++i) {
    if (profiles[i].tag != IOP::TAG_INTERNET_IOP) continue;
    IIOP::ProfileBody body;
    IIOP::unmarshalProfile(profiles[i], body);
    address = std::string(body.address.host) + ":" + std::to_string(body.address.port);
  }
  ior->release();
  return address;
}

}  // namespace RTC
