#ifndef RTC_READER_LOCAL_ADDRESS_H
#define RTC_READER_LOCAL_ADDRESS_H

#include <string>

namespace reader {

// The IPv4 address of this host's interface that traffic to host leaves from, so that the
// reader listens only where its peer can reach it; "127.0.0.1" when host can't be resolved.
std::string localAddressFacing(const std::string& host);

}  // namespace reader

#endif
