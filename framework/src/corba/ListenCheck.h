#ifndef RTC_LISTEN_CHECK_H
#define RTC_LISTEN_CHECK_H

#include <string>

namespace RTC {

// Checks that endpoint, HOST:PORT ([HOST]:PORT for IPv6; an empty PORT: any free one, an
// empty HOST: every address), can be listened on, before omniORB is given it, whose own
// failure names no reason. Throws std::runtime_error "cannot listen on ENDPOINT: why": the
// port is out of range, the host is not found, the address is in use or is not on this host,
// or what else bind() said.
void checkListenable(const std::string& endpoint);

}  // namespace RTC

#endif
