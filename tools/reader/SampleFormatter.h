#ifndef RTC_READER_SAMPLE_FORMATTER_H
#define RTC_READER_SAMPLE_FORMATTER_H

#include <string>

#include <rtc/BasicDataType.h>

namespace reader {

enum class Format { TEXT, RAW };

// One output line for a sample, newline included.
//   TEXT: "<sec>.<nsec, 9 digits>\t<payload>", the payload escaped so that the line is one
//         line: \ as \\, LF as \n, CR as \r, TAB as \t, other bytes below 0x20 and 0x7F as
//         \xHH; bytes from 0x80 up unchanged.
//   RAW:  the payload bytes as they are.
std::string formatSample(const RTC::TimedString& sample, Format format);

}  // namespace reader

#endif
