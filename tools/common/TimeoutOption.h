#ifndef RTC_TOOLS_TIMEOUT_OPTION_H
#define RTC_TOOLS_TIMEOUT_OPTION_H

#include <chrono>
#include <string>

namespace tools {

// The value of --timeout SECONDS: a decimal number above 0 ("2", "0.5"), to the millisecond
// (at least 1 ms). Throws std::invalid_argument naming the option and the value.
std::chrono::milliseconds parseTimeoutSeconds(const std::string& option, const std::string& text);

}  // namespace tools

#endif
