// line-checker: reads a reader's output for the fan-out figures, "<seq> <ns>" lines numbered
// from 0, and says on standard output, each with the CLOCK_MONOTONIC ns of the read that
// completed the line:
//   "<ns> probe"                          at the first line that starts with "probe"
//   "<ns> done <received> <out of order>" at line COUNT-1, the last one fed
// where received counts the numbered lines it got and out of order those whose number was not
// the one after the previous. Lines that are neither (the harness's other lines, or a line of
// hundreds of MiB) are skipped, with only their first bytes kept. With --echo, a line's payload
// is what follows the first "): ", as in the console's echo. It reads on to the end of its
// input, so that the writer never meets a closed pipe.
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr std::size_t kKeptBytes = 256;  // of each line: enough for any prefix and "<seq> <ns>"

long long monotonicNs() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

void say(long long ns, const std::string& what) {
  std::printf("%lld %s\n", ns, what.c_str());
  std::fflush(stdout);
}

class Checker {
 public:
  Checker(long long count, bool echo) : m_count(count), m_echo(echo) {}

  // One whole line, of which at most kKeptBytes are given. False once the last has come.
  bool line(const std::string& kept, long long arrivalNs) {
    const std::string payload = m_echo ? afterEcho(kept) : kept;
    if (payload.compare(0, 5, "probe") == 0) {
      if (!m_probed) say(arrivalNs, "probe");
      m_probed = true;
      return true;
    }
    long long seq = 0;
    if (!numbered(payload, seq)) return true;
    if (seq != m_next) ++m_outOfOrder;
    m_next = seq + 1;
    ++m_received;
    if (seq != m_count - 1) return true;
    say(arrivalNs, "done " + std::to_string(m_received) + " " + std::to_string(m_outOfOrder));
    return false;
  }

 private:
  static std::string afterEcho(const std::string& line) {
    const std::size_t at = line.find("): ");
    return at == std::string::npos ? std::string() : line.substr(at + 3);
  }

  static bool numbered(const std::string& payload, long long& seq) {
    char* end = nullptr;
    seq = std::strtoll(payload.c_str(), &end, 10);
    return end != payload.c_str() && *end == ' ';
  }

  const long long m_count;
  const bool m_echo;
  bool m_probed = false;
  long long m_next = 0;
  long long m_received = 0;
  long long m_outOfOrder = 0;
};

}  // namespace

int main(int argc, char** argv) {
  const bool echo = argc == 3 && std::strcmp(argv[2], "--echo") == 0;
  if ((argc != 2 && !echo) || std::atoll(argv[1]) < 1) {
    std::fprintf(stderr, "usage: line-checker COUNT [--echo]\n");
    return 2;
  }
  Checker checker(std::atoll(argv[1]), echo);
  static char buffer[1 << 16];
  std::string kept;
  bool checking = true;
  for (;;) {
    const ssize_t count = read(STDIN_FILENO, buffer, sizeof buffer);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) return 0;
    if (!checking) continue;
    const long long arrivalNs = monotonicNs();
    for (const char* at = buffer; at < buffer + count && checking;) {
      const char* end = static_cast<const char*>(std::memchr(at, '\n', buffer + count - at));
      const char* stop = end ? end : buffer + count;
      const std::size_t room = kKeptBytes - std::min(kept.size(), kKeptBytes);
      kept.append(at, std::min(static_cast<std::size_t>(stop - at), room));
      if (!end) break;
      checking = checker.line(kept, arrivalNs);
      kept.clear();
      at = end + 1;
    }
  }
}
