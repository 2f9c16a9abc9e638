#include "ControlPolicy.h"

#include <algorithm>

#include "CallerIdentity.h"
#include "CorbaSettings.h"
#include "StringList.h"
#include "rtc/BooleanText.h"

namespace RTC {

ControlPolicy::ControlPolicy(const Properties& config)
    : m_enabled(parseBoolean("corba.control", settingOf(config, corbaSettings(), "corba.control"))),
      m_hosts(splitList(settingOf(config, corbaSettings(), "corba.control_hosts"))),
      m_subjects(splitList(settingOf(config, corbaSettings(), "corba.control_subjects"))) {}

std::string ControlPolicy::refusal(const std::string& peerAddress,
                                   const std::string& subject) const {
  if (!m_enabled) {
    return "run-time control is off on this manager; start it with -o 'corba.control: YES' "
           "to allow it";
  }
  // A call from this process, or over a local transport (unix socket), has no host: local.
  const std::string host = CallerIdentity::hostOf(peerAddress);
  if (host.empty() || CallerIdentity::isLoopback(host) ||
      std::find(m_hosts.begin(), m_hosts.end(), host) != m_hosts.end()) {
    return "";
  }
  // omniORB gives a subject only for a certificate that the authority's check passed.
  const bool overTls = peerAddress.compare(0, 9, "giop:ssl:") == 0;
  if (overTls && !subject.empty() &&
      std::find(m_subjects.begin(), m_subjects.end(), subject) != m_subjects.end()) {
    return "";
  }
  return "run-time control is accepted from loopback, corba.control_hosts and "
         "corba.control_subjects only, not from " +
         host + (subject.empty() ? "" : " (certificate " + subject + ")");
}

std::string ControlPolicy::refusalOfCaller() const {
  return refusal(CallerIdentity::address(), CallerIdentity::subject());
}

}  // namespace RTC
