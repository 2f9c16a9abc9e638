#ifndef RTC_SAMPLE_CODEC_H
#define RTC_SAMPLE_CODEC_H

#include <omniORB4/CORBA.h>

#include <cstddef>
#include <cstring>
#include <type_traits>

#include <rtc/idl/DataPort.hh>

namespace RTC {

// A sample as it travels: a CDR encapsulation of the value of its data type (DataPort.idl),
// written and read by the marshalling code that omniidl generates for each struct.
template <class T>
void encodeSample(const T& value, RTCRemote::EncodedSample& out) {
  cdrEncapsulationStream stream;
  value >>= stream;
  stream.setOctetSeq(out);
}

// Throws CORBA::MARSHAL unless the first octet, an encapsulation's byte order, is 0
// (big-endian) or 1 (little-endian): omniORB would take any other value as one of them.
inline void checkByteOrder(const RTCRemote::EncodedSample& in) {
  if (in.length() == 0 || in[0] > 1) throw CORBA::MARSHAL();
}

// The T that begins the bytes, which may go on. Throws CORBA::MARSHAL when they hold none.
template <class T>
void decodeSampleStart(const RTCRemote::EncodedSample& in, T& value) {
  checkByteOrder(in);
  cdrEncapsulationStream stream(in);
  value <<= stream;
}

// Throws CORBA::MARSHAL when the bytes are not a whole T and nothing more.
template <class T>
void decodeSample(const RTCRemote::EncodedSample& in, T& value) {
  checkByteOrder(in);
  cdrEncapsulationStream stream(in);
  value <<= stream;
  if (stream.checkInputOverrun(1, 1)) throw CORBA::MARSHAL();
}

// The bytes of a sample's value, what decides how many samples one message holds.
inline std::size_t valueBytes(const char* text) { return std::strlen(text); }
inline std::size_t valueBytes(const _CORBA_Unbounded_Sequence_Octet& octets) {
  return octets.length();
}
template <class Number, class = std::enable_if_t<std::is_arithmetic_v<Number>>>
std::size_t valueBytes(Number) {
  return sizeof(Number);
}

}  // namespace RTC

#endif
