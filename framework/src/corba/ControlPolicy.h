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

  // Why a caller at peerAddress (omniORB's form, "giop:tcp:HOST:PORT"; empty for a call from
  // this process) may not control, or empty when it may.
  // subject is the name of the certificate the caller presented over TLS, or empty.
  std::string refusal(const std::string& peerAddress, const std::string& subject = "") const;

  // Notes the address of the call this thread dispatches (from a servant's _dispatch, as
  // omniCallHandle::peeraddress() gives it; nullptr for a call from this process).
  static void noteCaller(const char* peerAddress);
  // refusal() of the call this thread carries out.
  std::string refusalOfCaller() const;

  // Whether peerAddress is omniORB's "giop:tcp:HOST:PORT" or "giop:ssl:HOST:PORT".
  static bool isNetworked(const std::string& peerAddress);
  // The host of omniORB's "giop:tcp:HOST:PORT" or "giop:ssl:HOST:PORT" ("[v6]" and "::ffff:v4"
  // forms unwrapped), or empty for another transport.
  static std::string hostOf(const std::string& peerAddress);
  static bool isLoopback(const std::string& host);

 private:
  bool m_enabled;
  std::vector<std::string> m_hosts;
  std::vector<std::string> m_subjects;
};

}  // namespace RTC

#endif
