// The child-process helper that the rtc-manager tests stand on: its pipes carry data both
// ways, its waits end when told, and it never leaves a process behind.

#include <signal.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>

#include "support/ChildProcess.h"

namespace {

using std::chrono::milliseconds;
using testsupport::ChildProcess;

constexpr milliseconds kBoundedWait(10000);

TEST(ChildProcess, PipesCarryInputToTheChildAndItsOutputBack) {
  // cat copies until end of input, so the shell reaches its echo and exit 3 after closeInput().
  // Text and status differ per channel, so a mix-up shows.
  ChildProcess child({"/bin/sh", "-c", "cat; echo to-stderr >&2; exit 3"});
  child.writeInput("line one\nline two\n");
  child.closeInput();

  const auto status = child.waitForExit(kBoundedWait);

  ASSERT_TRUE(status.has_value()) << "still running";
  EXPECT_TRUE(status->exitedWith(3)) << *status;
  EXPECT_EQ(child.output(), "line one\nline two\n");
  EXPECT_EQ(child.errors(), "to-stderr\n");
}

TEST(ChildProcess, WaitsEndAtTheirTimeoutWhileTheChildRuns) {
  // With its input left open and empty, cat neither prints nor exits, so both waits must run out.
  ChildProcess child({"/bin/cat"});
  EXPECT_FALSE(child.waitForOutput("never printed", milliseconds(50)));
  EXPECT_FALSE(child.waitForExit(milliseconds(50)).has_value());
}

TEST(ChildProcess, DestructorKillsAndReapsARunningChild) {
  pid_t pid = -1;
  {
    ChildProcess child({"/bin/cat"});
    pid = child.pid();
    // Signal 0 delivers nothing; it tests that the pid exists.
    ASSERT_EQ(kill(pid, 0), 0) << "the child should be running";
  }
  int status = 0;
  // For a child of this process, waitpid gives -1 with ECHILD once it is reaped; a running child
  // would give 0, a zombie its pid.
  EXPECT_EQ(waitpid(pid, &status, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD) << "the child was not reaped";
}

TEST(ChildProcess, StartsInTheGivenWorkingDirectory) {
  ChildProcess child({"/bin/pwd"}, "/");
  const auto status = child.waitForExit(kBoundedWait);
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(status->exitedWith(0)) << *status;
  EXPECT_EQ(child.output(), "/\n");
}

}  // namespace
