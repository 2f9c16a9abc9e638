#ifndef RTC_TOOLS_TARGET_ERROR_H
#define RTC_TOOLS_TARGET_ERROR_H

#include <stdexcept>

namespace tools {

// What a target names is not there, or can never be what was asked for: exit status 1.
struct TargetError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A target written in no form a tool knows: a usage error, exit status 2.
struct TargetSyntaxError : std::invalid_argument {
  using std::invalid_argument::invalid_argument;
};

}  // namespace tools

#endif
