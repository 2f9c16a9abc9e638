/*
 * Takes the time stamp at the front of an encoded sample as seconds in a double, with the system
 * clock standing in for a zero stamp.
 */
#include "inspect/SampleStamp.h"

#include <chrono>

#include <corba/SampleCodec.h>
#include <rtc/BasicDataType.h>

namespace inspect {

namespace {

constexpr CORBA::ULong kNanosecondsPerSecond = 1000000000;

}  // namespace

std::optional<double> stampSeconds(const RTCRemote::EncodedSample& sample) {
  RTC::Time stamp;
  RTC::decodeSampleStart(sample, stamp);
  if (stamp.nsec >= kNanosecondsPerSecond) return std::nullopt;
  if (stamp.sec == 0 && stamp.nsec == 0) {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch())
        .count();
  }
  // 2 s and 500000000 ns give 2.5.
  return static_cast<double>(stamp.sec) + static_cast<double>(stamp.nsec) * 1e-9;
}

}  // namespace inspect
