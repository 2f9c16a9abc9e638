#ifndef RTC_DATA_TYPE_NAME_H
#define RTC_DATA_TYPE_NAME_H

namespace RTC {

// The name under which a data type travels on ports. Each data type specialises it beside
// its definition; ports of a type without one do not compile.
template <class T>
struct DataTypeName;

}  // namespace RTC

#endif
