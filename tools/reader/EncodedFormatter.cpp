/*
 * Maps a data type's name to the function that decodes and formats its samples. One table,
 * expanded from the list of basic data types, serves both the lookup and the names shown in
 * messages, so the two can't disagree.
 */
#include "EncodedFormatter.h"

#include <corba/SampleCodec.h>
#include <rtc/BasicDataType.h>

namespace reader {
namespace {

// Instantiated for each listed type, so each needs a formatSample overload.
template <class T>
std::string formatEncoded(const RTCRemote::EncodedSample& sample, Format format) {
  T value;
  RTC::decodeSample(sample, value);
  return formatSample(value, format);
}

struct Printable {
  const char* name;
  EncodedFormatter format;
};

#define RTC_PRINTABLE_TYPE(Type) Printable{RTC::DataTypeName<RTC::Type>::value, formatEncoded<RTC::Type>},
const Printable kPrintable[] = {RTC_BASIC_DATA_TYPES(RTC_PRINTABLE_TYPE)};
#undef RTC_PRINTABLE_TYPE

}  // namespace

EncodedFormatter encodedFormatterFor(const std::string& dataType) {
  for (const Printable& type : kPrintable) {
    if (dataType == type.name) return type.format;
  }
  return nullptr;
}

std::string printableTypeNames() {
  std::string names;
  for (const Printable& type : kPrintable) {
    names += (names.empty() ? "" : ", ") + std::string(type.name);
  }
  return names;
}

}  // namespace reader
