#ifndef RTC_BASIC_DATA_TYPE_H
#define RTC_BASIC_DATA_TYPE_H

// The data types that travel on ports: omniidl's structs of BasicDataType.idl, each a time
// stamp "tm" and a value "data". A string member such as TimedString::data is a CORBA string:
// assigning a char* to it adopts the pointer (the sample frees it), while a const char* or
// std::string::c_str() is copied.
#include <rtc/idl/BasicDataType.hh>

#include "rtc/DataTypeName.h"

namespace RTC {

// Every data type of BasicDataType.idl, one line each: each gets its DataTypeName here, and
// the transport carries and rtc-reader prints each. Adding a data type is its struct in the
// IDL file and its line here.
#define RTC_BASIC_DATA_TYPES(X) \
  X(TimedString)                \
  X(TimedLong)                  \
  X(TimedDouble)                \
  X(TimedOctetSeq)

#define RTC_DATA_TYPE_NAME(Type)                \
  template <>                                   \
  struct DataTypeName<Type> {                   \
    static constexpr const char* value = #Type; \
  };
RTC_BASIC_DATA_TYPES(RTC_DATA_TYPE_NAME)
#undef RTC_DATA_TYPE_NAME

}  // namespace RTC

#endif
