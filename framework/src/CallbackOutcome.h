#ifndef RTC_CALLBACK_OUTCOME_H
#define RTC_CALLBACK_OUTCOME_H

#include "rtc/ModelTypes.h"

#include <string>

namespace RTC {

class RTObject_impl;

// What one callback of a component gave back: its return code or, when it threw, RTC_ERROR
// and what it threw. The framework calls every callback through callGuarded, so that an
// exception from a component's code is a failure of that callback and never leaves the
// framework's thread.
struct CallbackOutcome {
  ReturnCode_t code = RTC_OK;
  std::string thrown;  // "std::bad_alloc: std::bad_alloc"; empty unless the callback threw

  bool threw() const { return !thrown.empty(); }
};

// "<kind>: <what()>" of the exception being handled; for one that is no std::exception, what
// the first describer added that knows it says, else "an unknown exception". Only to be
// called inside a catch block.
std::string describeCurrentException();

// Describes the exception being handled when it is of a kind that a part of the program
// outside the core knows (the transport's CORBA exceptions), so that the core names it without
// depending on that part; an empty string when it is not. Only called inside a catch block.
using ExceptionDescriber = std::string (*)();
// Adds a describer for describeCurrentException; adding one already added does nothing. Safe
// from any thread.
void addExceptionDescriber(ExceptionDescriber describer);

template <typename Callback>
CallbackOutcome callGuarded(Callback&& callback) {
  try {
    return CallbackOutcome{callback(), std::string()};
  } catch (...) {
    return CallbackOutcome{RTC_ERROR, describeCurrentException()};
  }
}

// Returns the outcome's code; when the callback threw, first writes one line on standard
// error: "<instance>: <callback> threw <what it threw>; <consequence>".
ReturnCode_t reported(const RTObject_impl& component, const char* callback,
                      const CallbackOutcome& outcome, const char* consequence);

}  // namespace RTC

#endif
