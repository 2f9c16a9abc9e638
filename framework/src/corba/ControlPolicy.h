#ifndef RTC_CONTROL_POLICY_H
#define RTC_CONTROL_POLICY_H

#include <string>
#include <vector>

#include "rtc/Properties.h"

namespace RTC {

// Who may change what runs over CORBA (activate, deactivate, reset, connect, disconnect):
// nobody unless corba.control is YES, and then callers from loopback and from the addresses of
// corba.control_hosts. A caller is known by the address its connection comes from; there is
// no other authentication.
class ControlPolicy {
 public:
  // Throws std::invalid_argument for a corba.control that is not a yes or no.
  explicit ControlPolicy(const Properties& config);

  // Why a caller at peerAddress (omniORB's form, "giop:tcp:HOST:PORT"; empty for a call from
  // this process) may not control, or empty when it may.
  std::string refusal(const std::string& peerAddress) const;

  // refusal() of the call this thread carries out (CallerIdentity).
  std::string refusalOfCaller() const;

 private:
  bool m_enabled;
  std::vector<std::string> m_hosts;
};

}  // namespace RTC

#endif
