// line-stamper: copies standard input to standard output line by line, each line prefixed with
// "<ns> ", the CLOCK_MONOTONIC time at which the read that completed it returned; a read that
// completes no line is written as "<ns>" alone. The harness reads every system's output
// through it, so that arrivals are stamped at once by a process that does nothing else.
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace {

std::string monotonicNs() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return std::to_string(static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
}

bool writeAll(const std::string& data) {
  for (std::size_t done = 0; done < data.size();) {
    const ssize_t count = write(STDOUT_FILENO, data.data() + done, data.size() - done);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) return false;
    done += static_cast<std::size_t>(count);
  }
  return true;
}

}  // namespace

int main() {
  static char buffer[1 << 16];
  std::string pending;
  std::string stamped;
  for (;;) {
    const ssize_t count = read(STDIN_FILENO, buffer, sizeof buffer);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) return 0;
    const std::string stamp = monotonicNs();
    pending.append(buffer, static_cast<std::size_t>(count));
    stamped.clear();
    std::size_t lineStart = 0;
    for (std::size_t end; (end = pending.find('\n', lineStart)) != std::string::npos;
         lineStart = end + 1) {
      stamped += stamp;
      stamped += ' ';
      stamped.append(pending, lineStart, end + 1 - lineStart);
    }
    if (stamped.empty()) stamped = stamp + '\n';
    pending.erase(0, lineStart);
    if (!writeAll(stamped)) return 1;
  }
}
