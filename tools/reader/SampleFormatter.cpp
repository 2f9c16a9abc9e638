#include "SampleFormatter.h"

#include <cstdio>
#include <cstring>

namespace reader {
namespace {

void appendEscaped(std::string& out, const char* payload) {
  static const char kHex[] = "0123456789abcdef";
  for (const char* at = payload; *at != '\0'; ++at) {
    const unsigned char byte = static_cast<unsigned char>(*at);
    switch (byte) {
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (byte < 0x20 || byte == 0x7f) {
          out += "\\x";
          out += kHex[byte >> 4];
          out += kHex[byte & 0xf];
        } else {
          out += static_cast<char>(byte);
        }
    }
  }
}

}  // namespace

std::string formatSample(const RTC::TimedString& sample, Format format) {
  const char* payload = sample.data;
  std::string line;
  if (format == Format::RAW) {
    line.assign(payload);
  } else {
    char stamp[32];
    std::snprintf(stamp, sizeof(stamp), "%lu.%09lu\t", static_cast<unsigned long>(sample.tm.sec),
                  static_cast<unsigned long>(sample.tm.nsec));
    line.reserve(std::strlen(payload) + sizeof(stamp));
    line += stamp;
    appendEscaped(line, payload);
  }
  line += '\n';
  return line;
}

}  // namespace reader
