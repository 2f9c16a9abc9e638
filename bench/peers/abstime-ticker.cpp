// abstime-ticker: the least a periodic loop on an absolute schedule needs, for the execution
// rate figure. Usage: abstime-ticker [--slack NS] [--restart-after-overrun] RATE COUNT.
// Cycle k is due at start + k / RATE seconds on CLOCK_MONOTONIC; the loop sleeps until then
// with clock_nanosleep(TIMER_ABSTIME) and writes "<k> <ns between the due time and the
// wake-up>" as one line, one write per cycle, as Tolvane's echo is. --slack sets the thread's
// timer slack first (Tolvane's execution context asks for 1 ns; without it the kernel's
// default stays). Without --restart-after-overrun a late cycle is followed by the ones it
// delayed, at once, so that the loop shows the machine's wake-up lateness and nothing else;
// with it, a cycle that ends after the next was due starts the schedule again from its end,
// the rule of Tolvane's execution context.
#include <sys/prctl.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr std::int64_t kNsPerSecond = 1000000000;

struct Options {
  double rate = 0;
  long long count = 0;
  long long slackNs = 0;  // 0: the kernel's default
  bool restartAfterOverrun = false;
};

bool parse(int argc, char** argv, Options& options) {
  int at = 1;
  for (; at < argc && std::strncmp(argv[at], "--", 2) == 0; ++at) {
    if (std::strcmp(argv[at], "--restart-after-overrun") == 0) {
      options.restartAfterOverrun = true;
    } else if (std::strcmp(argv[at], "--slack") == 0 && at + 1 < argc) {
      options.slackNs = std::strtoll(argv[++at], nullptr, 10);
      if (options.slackNs <= 0) return false;
    } else {
      return false;
    }
  }
  if (argc - at != 2) return false;
  options.rate = std::strtod(argv[at], nullptr);
  options.count = std::strtoll(argv[at + 1], nullptr, 10);
  return options.rate > 0 && options.count > 0;
}

std::int64_t monotonicNs() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * kNsPerSecond + now.tv_nsec;
}

void sleepUntil(std::int64_t dueNs) {
  const timespec due{static_cast<time_t>(dueNs / kNsPerSecond),
                     static_cast<long>(dueNs % kNsPerSecond)};
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &due, nullptr) == EINTR) {
  }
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

int main(int argc, char** argv) {
  Options options;
  if (!parse(argc, argv, options)) {
    std::fprintf(stderr,
                 "usage: abstime-ticker [--slack NS] [--restart-after-overrun] RATE COUNT "
                 "(RATE in Hz, each number above 0)\n");
    return 2;
  }
  if (options.slackNs > 0 &&
      prctl(PR_SET_TIMERSLACK, static_cast<unsigned long>(options.slackNs)) != 0) {
    std::perror("abstime-ticker: cannot set the timer slack");
    return 1;
  }
  const double periodNs = kNsPerSecond / options.rate;
  std::int64_t startNs = monotonicNs();
  long long sinceStart = 0;
  for (long long cycle = 0; cycle < options.count; ++cycle, ++sinceStart) {
    const std::int64_t dueNs = startNs + static_cast<std::int64_t>(sinceStart * periodNs);
    sleepUntil(dueNs);
    const std::int64_t lateNs = monotonicNs() - dueNs;
    if (!writeAll(std::to_string(cycle) + " " + std::to_string(lateNs) + "\n")) return 1;
    const std::int64_t endNs = monotonicNs();
    if (options.restartAfterOverrun &&
        endNs >= startNs + static_cast<std::int64_t>((sinceStart + 1) * periodNs)) {
      startNs = endNs;
      sinceStart = -1;
    }
  }
  return 0;
}
