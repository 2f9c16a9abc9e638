#ifndef RTC_NUMBER_TEXT_H
#define RTC_NUMBER_TEXT_H

#include <cstdint>
#include <optional>
#include <string>

namespace RTC {

// Numbers in settings and options, read one way everywhere: decimal only, with nothing
// before or after the number (no blanks, no '+', no "0x", no unit). A whole number is
// range-checked before it is used, never wrapped or clamped.

// The whole number text holds, from minimum to maximum. Throws std::invalid_argument naming
// name (a key or an option), text and the range, e.g. "corba.max_message_size '4294976296'
// is out of range: a whole number from 8192 to 4294967295".
std::uint64_t parseWholeNumber(const std::string& name, const std::string& text,
                               std::uint64_t minimum, std::uint64_t maximum);

// The finite number text holds in decimal, with an optional '-', fraction and exponent
// ("2.5e3", ".5", "-1"); nothing for any other text, or one beyond a double's range.
std::optional<double> decimalNumber(const std::string& text);

// count and noun, the noun with an 's' for any count but 1: "1 sample", "12 samples".
std::string countOf(std::uint64_t count, const std::string& noun);

}  // namespace RTC

#endif
