// A stop that a component's cycle holds up: the cycle waits in a flush call to a reader that
// is stopped (SIGSTOP), longer than any stop may take. After SIGTERM the manager waits about a
// second for it, then exits 0 without it; a second signal meanwhile ends it at once.

#include <signal.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <ostream>
#include <string>
#include <thread>

#include "transport/Deployment.h"

namespace {

using namespace std::chrono_literals;
using std::chrono::milliseconds;
using testsupport::ChildProcess;
using testsupport::Deployment;
using Clock = std::chrono::steady_clock;

// Far longer than a stop may take: the call holds the cycle for the whole test.
const char* const kLongCallTimeout = "corba.call_timeout: 60000";
constexpr milliseconds kGracePeriod(1000);  // rtc-manager's, after the first signal
// What a loaded machine may add to a bound before the test fails.
constexpr milliseconds kSlack(700);
constexpr auto kExitWait = 10s;

// True once every thread of the process is stopped: kill() returns before they are, and a
// thread that still runs could take the sample.
bool allThreadsStopped(pid_t pid) {
  const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
  for (const auto& task : std::filesystem::directory_iterator(tasks)) {
    std::ifstream stat(task.path() / "stat");
    std::string line;
    std::getline(stat, line);
    // "TID (NAME) STATE ...", NAME may hold anything but ends at the last ')'.
    const std::string::size_type close = line.rfind(')');
    if (close == std::string::npos || line.compare(close, 3, ") T") != 0) return false;
  }
  return true;
}

struct StuckStopCase {
  const char* name;
  std::optional<milliseconds> secondSignalAfter;  // after the first; none: one signal only
};

std::ostream& operator<<(std::ostream& out, const StuckStopCase& c) { return out << c.name; }

class StuckStop : public ::testing::TestWithParam<StuckStopCase> {};

TEST_P(StuckStop, EndsTheManagerWithinItsBound) {
  Deployment deployment({kLongCallTimeout});
  ChildProcess& manager = deployment.startManager();
  ChildProcess& reader = deployment.startReader({"--subscription", "flush"});
  const std::string sync = deployment.syncReaders({&reader});
  // The next prompt comes once the call that brought the reader its sync line has returned:
  // stopped before that, the reader would hold up that call instead.
  ASSERT_TRUE(deployment.waitUntil(
      [&] { return manager.output().find(sync + "\nPlease input data: ") != std::string::npos; },
      kExitWait));
  reader.sendSignal(SIGSTOP);
  ASSERT_TRUE(deployment.waitUntil([&] { return allThreadsStopped(reader.pid()); }, kExitWait))
      << "the reader did not stop";
  manager.writeInput("stuck\n");
  // The echo comes before the sample is written: from then on the cycle waits in the call.
  ASSERT_TRUE(deployment.waitUntil(
      [&] { return manager.output().find("(5): stuck\n") != std::string::npos; }, kExitWait))
      << "no echo of the line; stderr: " << manager.errors();
  std::this_thread::sleep_for(100ms);

  const auto signalled = Clock::now();
  manager.sendSignal(SIGTERM);
  const std::optional<milliseconds> second = GetParam().secondSignalAfter;
  if (second) {
    std::this_thread::sleep_for(*second);
    manager.sendSignal(SIGTERM);
  }
  const auto status = manager.waitForExit(kExitWait);
  const auto took = std::chrono::duration_cast<milliseconds>(Clock::now() - signalled);

  ASSERT_TRUE(status.has_value()) << "still running after SIGTERM; stderr: " << manager.errors();
  const std::string& errors = manager.errors();
  if (second) {
    // Only the second signal ends it so: the end of the grace period exits 0.
    EXPECT_TRUE(status->killedBy(SIGTERM)) << *status << ", stderr: " << errors;
    EXPECT_LT(took, *second + kSlack);
    EXPECT_EQ(errors, "");
  } else {
    EXPECT_TRUE(status->exitedWith(0)) << *status << ", stderr: " << errors;
    EXPECT_GE(took, kGracePeriod) << "the manager did not wait for the cycle";
    EXPECT_LT(took, kGracePeriod + kSlack);
    EXPECT_EQ(errors,
              "rtc-manager: did not stop within 1000 ms of the signal (a cycle or a call does "
              "not end): exiting without it\n");
  }
  std::cout << "fault stuck stop, " << GetParam().name << ": manager ended "
            << status->describe() << " " << took.count() << " ms after the first SIGTERM"
            << std::endl;
}

INSTANTIATE_TEST_SUITE_P(Signals, StuckStop,
                         ::testing::Values(StuckStopCase{"one_sigterm", std::nullopt},
                                           StuckStopCase{"second_sigterm", 200ms}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
