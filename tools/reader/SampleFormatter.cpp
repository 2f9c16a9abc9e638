#include "SampleFormatter.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <string_view>

#include <rtc/EscapedText.h>

namespace reader {
namespace {

void appendStamp(std::string& out, const RTC::Time& tm) {
  char stamp[32];
  const int length = std::snprintf(stamp, sizeof(stamp), "%lu.%09lu\t",
                                   static_cast<unsigned long>(tm.sec),
                                   static_cast<unsigned long>(tm.nsec));
  out.append(stamp, static_cast<std::size_t>(length));
}

std::string lineOf(const RTC::Time& tm, std::string_view payload, Format format) {
  std::string line;
  if (format == Format::RAW) {
    line.assign(payload);
  } else {
    line.reserve(payload.size() + 32);
    appendStamp(line, tm);
    RTC::appendEscaped(line, payload);
  }
  line += '\n';
  return line;
}

// Decimal. For a double, to_chars without a precision writes the shortest text that reads back
// as the same value; the longest (a sign, 17 digits, a point and "e-308") fits the buffer.
template <class Number>
std::string numberText(Number value) {
  char text[32];
  return std::string(text, std::to_chars(text, text + sizeof(text), value).ptr);
}

std::string doubleText(double value) {
  // The sign and payload of a NaN say nothing to a reader of the text.
  if (std::isnan(value)) return "nan";
  return numberText(value);
}

}  // namespace

std::string formatSample(const RTC::TimedString& sample, Format format) {
  return lineOf(sample.tm, static_cast<const char*>(sample.data), format);
}

std::string formatSample(const RTC::TimedLong& sample, Format format) {
  return lineOf(sample.tm, numberText(sample.data), format);
}

std::string formatSample(const RTC::TimedDouble& sample, Format format) {
  return lineOf(sample.tm, doubleText(sample.data), format);
}

std::string formatSample(const RTC::TimedOctetSeq& sample, Format format) {
  const std::string_view bytes(reinterpret_cast<const char*>(sample.data.get_buffer()),
                               sample.data.length());
  return lineOf(sample.tm, bytes, format);
}

}  // namespace reader
