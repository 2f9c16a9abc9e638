// rtc-manager run as a child process when its component fails: at end of input, at an
// unbounded rate.

#include <gtest/gtest.h>

#include <chrono>
#include <iostream>
#include <string>
#include <vector>

#include "support/ChildProcess.h"

namespace {

using std::chrono::milliseconds;
using testsupport::ChildProcess;
using Arguments = std::vector<std::string>;

constexpr milliseconds kBoundedWait(20000);
const std::string kPrompt = "Please input data: ";

// One Tolvane from this build tree at the given rate, served on a free port.
Arguments managerCommand(const std::string& rate) {
  return {RTC_MANAGER_PATH,
          "-o", "corba.endpoint: 127.0.0.1:",
          "-o", "manager.modules.load_path: " TOLVANE_MODULE_DIR,
          "-o", "manager.modules.preload: Tolvane.so",
          "-o", "manager.components.precreate: Tolvane",
          "-o", "exec_cxt.periodic.rate: " + rate};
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

}  // namespace
