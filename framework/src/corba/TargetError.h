#ifndef RTC_TARGET_ERROR_H
#define RTC_TARGET_ERROR_H

#include <stdexcept>

namespace RTC {

// What a target names is not there, or can never be what was asked for (a tool's exit
// status 1); thrown by a receiving session too.
struct TargetError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A target written in no form that Target knows: a usage error (a tool's exit status 2).
struct TargetSyntaxError : std::invalid_argument {
  using std::invalid_argument::invalid_argument;
};

}  // namespace RTC

#endif
