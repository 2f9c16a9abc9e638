#ifndef RTC_CONTROL_POLICY_H
#define RTC_CONTROL_POLICY_H

#include <string>
#include <vector>

#include "rtc/Properties.h"

namespace RTC {

// Who may change what runs over CORBA (activate, deactivate, reset, connect, disconnect):
// nobody unless corba.control is YES, and then callers from loopback, from the addresses of
// corba.control_hosts and, over TLS, callers whose certificate's name corba.control_subjects
// lists, from any address.
class ControlPolicy {
 public:
  // Throws std::invalid_argument for a corba.control that is not a yes or no.
  explicit ControlPolicy(const Properties& config);

  // Why a caller at peerAddress (omniORB's form, "giop:tcp:HOST:PORT" or "giop:ssl:HOST:PORT";
  // empty for a call from this process) may not control, or empty when it may. subject is the
  // name of the certificate the caller presented over TLS, or empty.
  std::string refusal(const std::string& peerAddress, const std::string& subject = "") const;

  // refusal() of the call this thread carries out (CallerIdentity).
  std::string refusalOfCaller() const;

 private:
  bool m_enabled;
  std::vector<std::string> m_hosts;
  std::vector<std::string> m_subjects;
};

}  // namespace RTC

#endif
