#include "rtc/NumberText.h"

#include <charconv>
#include <cmath>
#include <stdexcept>
#include <system_error>

namespace RTC {

// std::from_chars reads decimal digits and nothing else: no blanks, sign or base prefix.
// A leading '-' is taken here, so that a negative number is told out of range rather than
// malformed.
std::uint64_t parseWholeNumber(const std::string& name, const std::string& text,
                               std::uint64_t minimum, std::uint64_t maximum) {
  const std::string range =
      "a whole number from " + std::to_string(minimum) + " to " + std::to_string(maximum);
  const bool negative = !text.empty() && text[0] == '-';
  const char* digits = text.data() + (negative ? 1 : 0);
  const char* end = text.data() + text.size();
  std::uint64_t value = 0;
  const std::from_chars_result read = std::from_chars(digits, end, value);
  const bool tooLarge = read.ec == std::errc::result_out_of_range;
  if (digits == end || read.ptr != end || (read.ec != std::errc() && !tooLarge)) {
    throw std::invalid_argument(name + " '" + text + "' is not a decimal number: " + range);
  }
  if (tooLarge || (negative && value != 0) || value < minimum || value > maximum) {
    throw std::invalid_argument(name + " '" + text + "' is out of range: " + range);
  }
  return value;
}

// std::from_chars in general format reads no hexadecimal, blanks or '+', but does read
// "inf" and "nan", which are refused with the rest of what is not finite.
std::optional<double> decimalNumber(const std::string& text) {
  const char* end = text.data() + text.size();
  double value = 0;
  const std::from_chars_result read =
      std::from_chars(text.data(), end, value, std::chars_format::general);
  if (text.empty() || read.ptr != end || read.ec != std::errc() || !std::isfinite(value)) {
    return std::nullopt;
  }
  return value;
}

std::string countOf(std::uint64_t count, const std::string& noun) {
  return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

}  // namespace RTC
