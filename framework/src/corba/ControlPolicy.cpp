/*
 * Decides from two settings, read once at construction, whether a caller may control components.
 * An empty text means allowed; otherwise the text is the reason, which ComponentServant sends back
 * to the caller.
 */
#include "ControlPolicy.h"

#include <algorithm>

#include "CallerIdentity.h"
#include "CorbaSettings.h"
#include "StringList.h"
#include "rtc/BooleanText.h"

namespace RTC {

ControlPolicy::ControlPolicy(const Properties& config)
    : m_enabled(parseBoolean("corba.control", settingOf(config, corbaSettings(), "corba.control"))),
      m_hosts(splitList(settingOf(config, corbaSettings(), "corba.control_hosts"))) {}

std::string ControlPolicy::refusal(const std::string& peerAddress) const {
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
  return "run-time control is accepted from loopback and corba.control_hosts only, not from " +
         host;
}

std::string ControlPolicy::refusalOfCaller() const { return refusal(CallerIdentity::address()); }

}  // namespace RTC
