#include "rtc/EscapedText.h"

namespace RTC {
namespace {

bool needsEscape(unsigned char byte) { return byte < 0x20 || byte == 0x7f || byte == '\\'; }

void appendEscape(std::string& out, unsigned char byte) {
  static const char kHex[] = "0123456789abcdef";
  switch (byte) {
    case '\\': out += "\\\\"; break;
    case '\n': out += "\\n"; break;
    case '\r': out += "\\r"; break;
    case '\t': out += "\\t"; break;
    default:
      out += "\\x";
      out += kHex[byte >> 4];
      out += kHex[byte & 0xf];
  }
}

}  // namespace

// Runs of bytes that need no escape are appended whole: a line of text is mostly such a run.
void appendEscaped(std::string& out, std::string_view text) {
  std::size_t runStart = 0;
  for (std::size_t at = 0; at < text.size(); ++at) {
    const auto byte = static_cast<unsigned char>(text[at]);
    if (!needsEscape(byte)) continue;
    out.append(text, runStart, at - runStart);
    appendEscape(out, byte);
    runStart = at + 1;
  }
  out.append(text, runStart, text.size() - runStart);
}

std::string escapedText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  appendEscaped(out, text);
  return out;
}

}  // namespace RTC
