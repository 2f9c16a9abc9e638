#ifndef RTC_READER_ENCODED_FORMATTER_H
#define RTC_READER_ENCODED_FORMATTER_H

#include <string>

#include <rtc/idl/DataPort.hh>

#include "SampleFormatter.h"

namespace reader {

// Decodes one sample as it arrived and formats it (formatSample); throws CORBA::MARSHAL when
// the bytes are not a sample of the type.
using EncodedFormatter = std::string (*)(const RTCRemote::EncodedSample& sample, Format format);

// The formatter for samples of dataType, or nullptr when this reader does not know the type.
EncodedFormatter encodedFormatterFor(const std::string& dataType);
// "TimedString, TimedLong, ...", for messages.
std::string printableTypeNames();

}  // namespace reader

#endif
