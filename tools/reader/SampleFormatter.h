#ifndef RTC_READER_SAMPLE_FORMATTER_H
#define RTC_READER_SAMPLE_FORMATTER_H

#include <string>

#include <rtc/BasicDataType.h>

namespace reader {

enum class Format { TEXT, RAW };

// One output line for a sample, newline included.
//   TEXT: "<sec>.<nsec, 9 digits>\t<value>". Strings and octets are escaped as
//         RTC::appendEscaped does, so that the line is one line: \ as \\, LF as \n, CR as \r,
//         TAB as \t, other bytes below 0x20 (NUL included) and 0x7F as \xHH; bytes from 0x80
//         up unchanged. Longs are in decimal; doubles in the shortest decimal that reads back as
//         the same double ("0.1", "-0", "1e-310", "1.7976931348623157e+308"), infinities as
//         "inf" and "-inf", any NaN as "nan".
//   RAW:  the payload bytes as they are; a number as its TEXT value.
std::string formatSample(const RTC::TimedString& sample, Format format);
std::string formatSample(const RTC::TimedLong& sample, Format format);
std::string formatSample(const RTC::TimedDouble& sample, Format format);
std::string formatSample(const RTC::TimedOctetSeq& sample, Format format);

}  // namespace reader

#endif
