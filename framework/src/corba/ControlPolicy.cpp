#include "ControlPolicy.h"

#include <algorithm>

#include "CallerIdentity.h"
#include "CorbaSettings.h"
#include "StringList.h"
#include "rtc/BooleanText.h"

namespace RTC {
namespace {

thread_local std::string t_caller;

}  // namespace

ControlPolicy::ControlPolicy(const Properties& config)
    : m_enabled(parseBoolean("corba.control", settingOf(config, corbaSettings(), "corba.control"))),
      m_hosts(splitList(settingOf(config, corbaSettings(), "corba.control_hosts"))),
      m_subjects(splitList(settingOf(config, corbaSettings(), "corba.control_subjects"))) {}

bool ControlPolicy::isNetworked(const std::string& peerAddress) {
  return peerAddress.compare(0, 9, "giop:tcp:") == 0 || peerAddress.compare(0, 9, "giop:ssl:") == 0;
}

std::string ControlPolicy::hostOf(const std::string& peerAddress) {
  if (!isNetworked(peerAddress)) return "";
  const std::size_t prefix = 9;  // "giop:tcp:" or "giop:ssl:"
  std::string host = peerAddress.substr(prefix, peerAddress.rfind(':') - prefix);
  if (host.size() > 1 && host.front() == '[' && host.back() == ']') {
    host = host.substr(1, host.size() - 2);
  }
  const std::string mapped = "::ffff:";
  if (host.compare(0, mapped.size(), mapped) == 0) host = host.substr(mapped.size());
  return host;
}

bool ControlPolicy::isLoopback(const std::string& host) {
  return host == "::1" || host.compare(0, 4, "127.") == 0;
}

std::string ControlPolicy::refusal(const std::string& peerAddress,
                                   const std::string& subject) const {
  if (!m_enabled) {
    return "run-time control is off on this manager; start it with -o 'corba.control: YES' "
           "to allow it";
  }
  // A call from this process, or over a local transport (unix socket), is local.
  if (!isNetworked(peerAddress)) return "";
  const std::string host = hostOf(peerAddress);
  if (isLoopback(host) || std::find(m_hosts.begin(), m_hosts.end(), host) != m_hosts.end()) {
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

void ControlPolicy::noteCaller(const char* peerAddress) {
  t_caller = peerAddress != nullptr ? peerAddress : "";
}

std::string ControlPolicy::refusalOfCaller() const {
  return refusal(t_caller, CallerIdentity::subject());
}

}  // namespace RTC
