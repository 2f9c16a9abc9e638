/*
 * Formats strings and numbers as JSON values.
 */
#include "inspect/Json.h"

#include <charconv>
#include <cstdio>

namespace inspect {

std::string jsonString(const std::string& text) {
  std::string json = "\"";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      json += '\\';
      json += c;
    } else if (byte < 0x20 || byte >= 0x7f) {
      char escaped[8];
      std::snprintf(escaped, sizeof(escaped), "\\u%04x", byte);
      json += escaped;
    } else {
      json += c;
    }
  }
  return json + "\"";
}

std::string jsonNumber(double value) {
  char text[32];
  // to_chars writes no terminating null, so the end comes from written.ptr.
  const std::to_chars_result written = std::to_chars(text, text + sizeof(text), value);
  return std::string(text, written.ptr);
}

}  // namespace inspect
