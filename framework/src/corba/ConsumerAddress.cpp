#include "ConsumerAddress.h"

#include <vector>

#include "CallerIdentity.h"
#include "ObjectAddress.h"

namespace RTC {
namespace {

// The host of a reference as the caller's is written ("::ffff:v4" forms unwrapped).
std::string plainHost(const std::string& host) {
  const std::string mapped = "::ffff:";
  return host.compare(0, mapped.size(), mapped) == 0 ? host.substr(mapped.size()) : host;
}

// A caller over a local socket has no host: its consumer must be on this host too.
bool isCallers(const std::string& host, const std::string& callerHost) {
  if (callerHost.empty()) return host.empty() || CallerIdentity::isLoopback(plainHost(host));
  return plainHost(host) == callerHost;
}

}  // namespace

std::string ConsumerAddress::refusal(CORBA::Object_ptr consumer,
                                     const std::string& callerAddress) {
  // A call from this process (a connection between two of its own ports) is to be trusted.
  if (CORBA::is_nil(consumer) || callerAddress.empty()) return "";
  const std::string callerHost = CallerIdentity::hostOf(callerAddress);
  const std::vector<std::string> hosts = objectHosts(consumer);
  const std::string caller = callerHost.empty() ? "loopback" : callerHost;
  if (hosts.empty()) return "the consumer's reference has no address; it must be at " + caller;
  for (const std::string& host : hosts) {
    if (isCallers(host, callerHost)) continue;
    return "the consumer's reference points at " + (host.empty() ? "another transport" : host) +
           ", not at the reader's own address " + caller +
           ": a port pushes only to the host that connects (the reader's corba.endpoint must "
           "be the address it reaches the port from)";
  }
  return "";
}

}  // namespace RTC
