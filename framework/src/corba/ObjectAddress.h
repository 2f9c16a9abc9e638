#ifndef RTC_OBJECT_ADDRESS_H
#define RTC_OBJECT_ADDRESS_H

#include <omniORB4/CORBA.h>

#include <string>
#include <vector>

namespace RTC {

// "HOST:PORT" of the first IIOP profile of object's reference, where calls to it go; empty
// for a nil reference or one with no such profile.
std::string objectAddress(CORBA::Object_ptr object);

// Every host that a call to object may go to: of each IIOP profile and each alternate address
// in its profiles. A profile of another kind, or a local socket named in one, is an empty
// host, which names no host.
std::vector<std::string> objectHosts(CORBA::Object_ptr object);

// The object key of the first IIOP profile of object's reference, as its bytes; empty when
// there is none.
std::string objectKey(CORBA::Object_ptr object);

}  // namespace RTC

#endif
