#ifndef RTC_FACTORY_H
#define RTC_FACTORY_H

// Complete here, not merely declared: Delete's delete-expression does not depend on T, so it
// is bound where the template is defined, and deleting a class that is incomplete at that
// point is undefined behaviour, its destructor being virtual (clang: -Wdelete-incomplete).
#include "rtc/RTObject.h"

namespace RTC {

class Manager;

using RtcNewFunc = RTObject_impl* (*)(Manager* manager);
using RtcDeleteFunc = void (*)(RTObject_impl* rtc);

// Creation function for component class T. A constructor that throws frees the storage
// (a new-expression does) and the exception reaches the caller.
template <class T>
RTObject_impl* Create(Manager* manager) {
  return new T(manager);
}

// Deletion function for component class T, through its virtual destructor; null does nothing.
template <class T>
void Delete(RTObject_impl* rtc) {
  delete rtc;
}

}  // namespace RTC

#endif
