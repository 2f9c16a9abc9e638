// rtc-manager run as a child process when its component fails: at end of input, at an
// unbounded rate, when a cycle runs out of memory, and each way a cycle of the test modules
// fails.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <iostream>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/ChildProcess.h"

namespace {

using std::chrono::milliseconds;
using testsupport::ChildProcess;
using Arguments = std::vector<std::string>;

constexpr milliseconds kBoundedWait(20000);
const std::string kPrompt = "Please input data: ";
// The status of a manager whose run ended by its components' failure (README).
constexpr int kComponentFailed = 3;

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
constexpr bool kSanitized = __has_feature(address_sanitizer) || __has_feature(thread_sanitizer);
#else
constexpr bool kSanitized = false;
#endif

// One Tolvane from this build tree at the given rate, served on a free port.
Arguments managerCommand(const std::string& rate) {
  return {RTC_MANAGER_PATH,
          "-o", "corba.endpoint: 127.0.0.1:",
          "-o", "manager.modules.load_path: " TOLVANE_MODULE_DIR,
          "-o", "manager.modules.preload: Tolvane.so",
          "-o", "manager.components.precreate: Tolvane",
          "-o", "exec_cxt.periodic.rate: " + rate};
}

// The command, run by a shell that first limits its address space to kib KiB.
Arguments withAddressSpaceLimit(long kib, const Arguments& command) {
  Arguments limited = {"/bin/sh", "-c", "ulimit -v " + std::to_string(kib) + " && exec \"$@\"",
                       "sh"};
  limited.insert(limited.end(), command.begin(), command.end());
  return limited;
}

bool endsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The error state's cycles run back to back at this rate; they used to hold a core until the
// manager's threads were scheduled, and its shutdown with them (0.16 to 1.6 s under valgrind
// here, where threads take turns).
TEST(RtcManagerComponentFailure, EndOfInputAtAnUnboundedRateEndsTheManagerAtOnce) {
  ChildProcess manager(managerCommand("1e9"));
  manager.writeInput("a line\n");
  ASSERT_TRUE(manager.waitForOutput("(6): a line\n" + kPrompt, kBoundedWait))
      << "no echo: " << manager.errors();

  const auto inputEnds = std::chrono::steady_clock::now();
  manager.closeInput();
  const auto status = manager.waitForExit(kBoundedWait);
  const auto took = std::chrono::duration_cast<milliseconds>(std::chrono::steady_clock::now() -
                                                              inputEnds);

  ASSERT_TRUE(status.has_value()) << "still running after end of input";
  EXPECT_TRUE(status->exitedWith(0)) << *status << ", stderr: " << manager.errors();
  std::cerr << "end of input to the manager's exit at 1e9 Hz: " << took.count() << " ms\n";
  EXPECT_LT(took, milliseconds(2000));
  EXPECT_EQ(manager.errors(), "");
}

// A 500 MiB line under a 1000 MiB address space: reading it fits (768 MiB at most, as its
// string grows to 512 MiB), the copy the cycle publishes does not (1012 MiB), for any start-up
// footprint below 232 MiB (about 100 here). That used to end the manager by std::terminate
// (status 134).
TEST(RtcManagerComponentFailure, OutOfMemoryInACycleIsOneLineAndTheErrorStateNotAnAbort) {
  if (kSanitized) GTEST_SKIP() << "sanitizers reserve more address space than the limit leaves";
  ChildProcess manager(withAddressSpaceLimit(1000 << 10, managerCommand("1000")));
  ASSERT_TRUE(manager.waitForOutput(kPrompt, kBoundedWait)) << "no prompt: " << manager.errors();

  try {
    manager.writeInput(std::string(500 << 20, 'x') + "\n");
  } catch (const std::runtime_error&) {
    // The manager may stop reading, and exit, as soon as its cycle has failed.
  }
  manager.closeInput();
  const auto status = manager.waitForExit(kBoundedWait);

  ASSERT_TRUE(status.has_value()) << "still running after its cycle failed";
  EXPECT_TRUE(status->exitedWith(kComponentFailed)) << *status << ", stderr: " << manager.errors();
  const std::string& errors = manager.errors();
  EXPECT_EQ(errors.find("rtc-manager: Tolvane0: onExecute threw "), 0u) << errors;
  EXPECT_TRUE(endsWith(errors, "; the component enters its error state\n")) << errors;
  EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
  EXPECT_EQ(manager.output(), kPrompt) << "nothing is echoed of a line that was not read whole";
}

struct FailingCycleCase {
  const char* name;
  const char* type;  // of tests/modules/FailingCycle.cpp
  std::string errors;  // the whole of standard error
};

std::ostream& operator<<(std::ostream& out, const FailingCycleCase& c) { return out << c.name; }

class RtcManagerFailingCycle : public ::testing::TestWithParam<FailingCycleCase> {};

// The fault: a manager whose component failed exited 0, as at the end of input, so that
// scripts and service managers (Restart=on-failure) could not see it.
TEST_P(RtcManagerFailingCycle, ComponentThatFailedEndsTheManagerNonZero) {
  ChildProcess manager({RTC_MANAGER_PATH, "-o", "corba.endpoint: 127.0.0.1:",
                        "-o", "manager.modules.load_path: " TEST_MODULE_DIR,
                        "-o", "manager.modules.preload: FailingCycle.so",
                        "-o", std::string("manager.components.precreate: ") + GetParam().type});

  const auto status = manager.waitForExit(kBoundedWait);

  ASSERT_TRUE(status.has_value()) << "still running after its cycle failed";
  EXPECT_TRUE(status->exitedWith(kComponentFailed)) << *status << ", stderr: "
                                                    << manager.errors();
  EXPECT_EQ(manager.errors(), GetParam().errors);
}

INSTANTIATE_TEST_SUITE_P(
    Cycles, RtcManagerFailingCycle,
    ::testing::Values(
        FailingCycleCase{"ErrorReturnedWithoutTheEndOfInput", "CycleReturningError", ""},
        FailingCycleCase{"StandardExceptionThrown", "CycleThrowingStd",
                         "rtc-manager: CycleThrowingStd0: onExecute threw std::runtime_error: "
                         "the device it drives is gone; the component enters its error state\n"},
        // The fault: a CORBA exception was named "an unknown exception".
        FailingCycleCase{"CorbaExceptionThrownIsNamedByItsRepositoryId", "CycleThrowingCorba",
                         "rtc-manager: CycleThrowingCorba0: onExecute threw CORBA exception "
                         "IDL:omg.org/CORBA/BAD_PARAM:1.0; the component enters its error "
                         "state\n"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
