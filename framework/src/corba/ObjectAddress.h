#ifndef RTC_OBJECT_ADDRESS_H
#define RTC_OBJECT_ADDRESS_H

#include <omniORB4/CORBA.h>

#include <string>

namespace RTC {

// "HOST:PORT" of the first IIOP profile of object's reference, where calls to it go; empty
// for a nil reference or one with no such profile.
std::string objectAddress(CORBA::Object_ptr object);

}  // namespace RTC

#endif
