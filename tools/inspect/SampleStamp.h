#ifndef RTC_INSPECT_SAMPLE_STAMP_H
#define RTC_INSPECT_SAMPLE_STAMP_H

#include <optional>

#include <rtc/idl/DataPort.hh>

namespace inspect {

// The time stamp of an encoded sample of any carried data type (each begins with its
// RTC::Time), in seconds; a sample stamped 0 (its writer sets no time) gets the wall-clock
// time of its arrival. Nothing for a stamp that cannot be, whose nanoseconds are 10^9 or more.
// Throws CORBA::MARSHAL when the bytes hold no time stamp.
std::optional<double> stampSeconds(const RTCRemote::EncodedSample& sample);

}  // namespace inspect

#endif
