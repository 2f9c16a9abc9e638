#include "rtc/Log.h"

#include <errno.h>
#include <unistd.h>

namespace RTC {

void logError(const std::string& message) {
  std::string line = std::string(program_invocation_short_name) + ": " + message + "\n";
  const char* data = line.data();
  std::size_t left = line.size();
  while (left > 0) {
    ssize_t written = write(STDERR_FILENO, data, left);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    data += written;
    left -= static_cast<std::size_t>(written);
  }
}

}  // namespace RTC
