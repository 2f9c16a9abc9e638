#ifndef RTC_SERVED_LOG_H
#define RTC_SERVED_LOG_H

#include <omniORB4/CORBA.h>

#include <cstdint>
#include <string>
#include <vector>

namespace RTC {

// The lines that --verbose adds on standard error, one for each thing served or connected.

// "serving Tolvane0 at corbaloc::127.0.0.1:2810/Tolvane0 (ports: OutString)"; portKeys are
// the served ports' keys, "<instance>.<port>".
std::string servingLine(const std::string& instance, CORBA::Object_ptr object,
                        const std::vector<std::string>& portKeys);

// The first of each pair, for servingLine.
template <class Pairs>
std::vector<std::string> keysOf(const Pairs& pairs) {
  std::vector<std::string> keys;
  for (const auto& pair : pairs) keys.push_back(pair.first);
  return keys;
}

// "Tolvane0.OutString: connection 3 (queue) from 127.0.0.1:40512 made"; "from …" when peer,
// the reader's HOST:PORT, is known; what is "made" or "ended".
std::string connectionLine(const std::string& portName, std::uint64_t id, const char* type,
                           const std::string& peer, const char* what);

}  // namespace RTC

#endif
