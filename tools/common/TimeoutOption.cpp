/*
 * Turns the text of a timeout option into whole milliseconds, refusing values outside its range.
 */
#include "common/TimeoutOption.h"

#include <optional>
#include <stdexcept>

#include <rtc/NumberText.h>

namespace tools {
namespace {

// A week: longer than any wait a script means.
constexpr double kMaximumSeconds = 7 * 24 * 3600;

}  // namespace

std::chrono::milliseconds parseTimeoutSeconds(const std::string& option, const std::string& text) {
  const std::optional<double> seconds = RTC::decimalNumber(text);
  if (!seconds || *seconds <= 0 || *seconds > kMaximumSeconds) {
    // The cast to long prints the limit as 604800, not 604800.000000.
    throw std::invalid_argument(option + " takes a number of seconds above 0 and at most " +
                                std::to_string(static_cast<long>(kMaximumSeconds)) + ", got '" +
                                text + "'");
  }
  // Adding 0.5 before the cast rounds to the nearest: 0.0126 s gives 13.1, so 13 ms.
  const auto milliseconds = static_cast<long long>(*seconds * 1000.0 + 0.5);
  // 0.0004 s rounds to 0, which would be no wait at all.
  return std::chrono::milliseconds(milliseconds < 1 ? 1 : milliseconds);
}

}  // namespace tools
