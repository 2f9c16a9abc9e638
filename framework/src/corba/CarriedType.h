#ifndef RTC_CARRIED_TYPE_H
#define RTC_CARRIED_TYPE_H

#include <cstddef>
#include <memory>
#include <string>

#include <rtc/idl/DataPort.hh>

#include "rtc/InPortBase.h"
#include "rtc/OutPortBase.h"

namespace RTC {

class PortPublisher;

// What the transport knows of one data type it carries (the types of RTC_BASIC_DATA_TYPES in
// rtc/BasicDataType.h). Samples are handed over as pointers to values of that type.
struct CarriedType {
  const char* name;
  // The bytes of the sample's value (see valueBytes in SampleCodec.h).
  std::size_t (*valueBytes)(const void* sample);
  void (*encode)(const void* sample, RTCRemote::EncodedSample& out);
  // Makes publisher receive every later write of port; false when port is not an output port
  // of this type.
  bool (*attach)(OutPortBase& port, const std::shared_ptr<PortPublisher>& publisher,
                 ConnectionId& id);
  // Decodes sample into port's buffer; false when port is not an input port of this type.
  // Throws CORBA::MARSHAL when the bytes are not a sample of the type.
  bool (*receive)(InPortBase& port, const RTCRemote::EncodedSample& sample);
};

// The carried type of that name, or nullptr.
const CarriedType* findCarriedType(const std::string& name);
// "TimedString, TimedLong, ...", for messages.
std::string carriedTypeNames();

}  // namespace RTC

#endif
