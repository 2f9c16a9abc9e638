/*
 * Lets templates get the name of a timed data type at compile time, through DataTypeName.
 */
#ifndef RTC_BASIC_DATA_TYPE_H
#define RTC_BASIC_DATA_TYPE_H

#include <rtc/idl/BasicDataType.hh>

#include "rtc/DataTypeName.h"

namespace RTC {

// Must be declared before any code instantiates DataTypeName for this type.
template <>
struct DataTypeName<TimedString> {
  static constexpr const char* value = "TimedString";
};

template <> struct DataTypeName<TimedLong> { static constexpr const char* value = "TimedLong"; };

}  // namespace RTC

#endif
