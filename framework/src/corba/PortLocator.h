#ifndef RTC_PORT_LOCATOR_H
#define RTC_PORT_LOCATOR_H

#include <omniORB4/CORBA.h>

#include <chrono>
#include <optional>
#include <string>

#include <rtc/idl/DataPort.hh>

#include "PortFinder.h"
#include "TargetLocator.h"

namespace RTC {


// Finds the output port that a target names, in any form of Target (rtc-reader's and
// rtc-inspect's TARGET, a declared connection's output); a wait for it lasts at most timeout,
// when one is given.
class PortLocator : public PortFinder {
 public:
  PortLocator(CORBA::ORB_ptr orb, std::string naming, std::string target,
              std::optional<std::chrono::milliseconds> timeout = std::nullopt);

  // The port, and its data type, or nil with reason set when it isn't reachable (yet). Throws
  // TargetError.
  RTCRemote::OutPort_ptr locate(std::string& reason, std::string& dataType) override;

  // The host that a reader of target connects to: where the port, or the naming service, is.
  static std::string peerHost(const std::string& naming, const std::string& target);

 private:
  TargetLocator m_locator;
};

}  // namespace RTC

#endif
