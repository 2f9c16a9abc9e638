#ifndef RTC_RANDOM_KEY_H
#define RTC_RANDOM_KEY_H

#include <cstddef>
#include <string>

namespace RTC {

// Object keys that nobody can find without being given them: kBytes bytes from the system's
// random source (getrandom), written as hex digits so that a key also reads in a corbaloc URL.
// The reference of such an object is the right to call it: a reader's connection, the consumer
// a port pushes into.
class RandomKey {
 public:
  static constexpr std::size_t kBytes = 16;

  // Throws std::runtime_error when the system gives no random bytes.
  static std::string make();
};

}  // namespace RTC

#endif
