#ifndef RTC_INSPECT_JSON_H
#define RTC_INSPECT_JSON_H

#include <string>

namespace inspect {

// text as a JSON string, quotes included: '"' and '\' escaped, control bytes and DEL as
// \uXXXX, bytes from 0x80 up as \u00XX (the ISO-8859-1 characters they stand for), so that any
// bytes give valid JSON of printable ASCII.
std::string jsonString(const std::string& text);

// A finite number in the shortest decimal that reads back as the same double.
std::string jsonNumber(double value);

}  // namespace inspect

#endif
