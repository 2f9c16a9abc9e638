/*
 * Makes a key of 32 hex digits from 16 bytes that getrandom supplies.
 */
#include "RandomKey.h"

#include <sys/random.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace RTC {

std::string RandomKey::make() {
  unsigned char bytes[kBytes];
  std::size_t had = 0;
  while (had < kBytes) {
    // getrandom may return fewer bytes than asked for, so each call continues after those already
    // had.
    const ssize_t got = getrandom(bytes + had, kBytes - had, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      throw std::runtime_error(std::string("cannot make an object key: getrandom failed (") +
                               std::strerror(errno) + ")");
    }
    had += static_cast<std::size_t>(got);
  }
  static const char kDigits[] = "0123456789abcdef";
  std::string key;
  for (unsigned char byte : bytes) {
    // High half first: 0xa7 becomes "a7".
    key += kDigits[byte >> 4];
    key += kDigits[byte & 0xf];
  }
  return key;
}

}  // namespace RTC
