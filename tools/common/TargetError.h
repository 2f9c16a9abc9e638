#ifndef RTC_TOOLS_TARGET_ERROR_H
#define RTC_TOOLS_TARGET_ERROR_H

#include <stdexcept>

#include "corba/PortFinder.h"

namespace tools {

// What a target names is not there, or can never be what was asked for: exit status 1. The
// transport's own, which a receiving session throws too.
using TargetError = RTC::TargetError;

// A target written in no form a tool knows: a usage error, exit status 2.
struct TargetSyntaxError : std::invalid_argument {
  using std::invalid_argument::invalid_argument;
};

}  // namespace tools

#endif
