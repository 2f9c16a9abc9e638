#ifndef RTC_PORT_FINDER_H
#define RTC_PORT_FINDER_H

#include <string>

#include <rtc/idl/DataPort.hh>

#include "TargetError.h"

namespace RTC {

// Finds the output port that a session connects to, each time it connects.
class PortFinder {
 public:
  virtual ~PortFinder() = default;
  // The port and its data type, or nil with reason set when it isn't reachable (yet). Throws
  // TargetError when it never will be.
  virtual RTCRemote::OutPort_ptr locate(std::string& reason, std::string& dataType) = 0;
};

}  // namespace RTC

#endif
