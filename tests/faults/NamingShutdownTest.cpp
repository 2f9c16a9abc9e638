// A manager bound in a naming service that freezes (SIGSTOP): SIGTERM still ends the manager
// promptly, whether its binder has yet to find the service unreachable or is in the middle of
// trying it again.

#include <signal.h>

#include <gtest/gtest.h>

#include <chrono>
#include <iostream>
#include <string>

#include "faults/NamingService.h"
#include "support/FreePort.h"
#include "transport/Deployment.h"

namespace {

using namespace std::chrono_literals;
using testsupport::ChildProcess;
using testsupport::Deployment;

// What shutdown may take with a frozen naming service: an unbind's own short timeout or the
// end of a call the binder's thread has under way, with room for a loaded machine. Without
// timeouts of their own, naming calls held shutdown for two ORB-wide call timeouts (6 s).
constexpr auto kShutdownBound = 2500ms;
constexpr auto kNoticeWait = 10s;
// The binder tries an unreachable service again every 2 s; a little later it is waiting on
// the frozen one.
constexpr auto kIntoTheRetry = 2200ms;
constexpr auto kExitWait = 20s;

// Resumes the naming service when the test ends, however it ends, so that it can be killed.
class Frozen {
 public:
  explicit Frozen(ChildProcess& process) : m_process(process) { m_process.sendSignal(SIGSTOP); }
  Frozen(const Frozen&) = delete;
  Frozen& operator=(const Frozen&) = delete;
  ~Frozen() { m_process.sendSignal(SIGCONT); }

 private:
  ChildProcess& m_process;
};

struct FreezeCase {
  const char* name;
  bool duringARetry;  // false: SIGTERM follows the freeze at once
};

std::ostream& operator<<(std::ostream& out, const FreezeCase& c) { return out << c.name; }

class FrozenNamingService : public ::testing::TestWithParam<FreezeCase> {};

TEST_P(FrozenNamingService, HoldsUpShutdownOnlyBrieflyAndTheManagerExits0) {
  testsupport::NamingService names("127.0.0.1", testsupport::freeLoopbackPort());
  Deployment deployment({"corba.nameservers: " + names.address()});
  deployment.startManager();
  ChildProcess& byName =
      deployment.startReader({"--naming", names.address()}, "Tolvane0.OutString");
  deployment.syncReaders({&byName});  // the manager is bound

  const Frozen frozen(names.process());
  if (GetParam().duringARetry) {
    ASSERT_TRUE(deployment.waitUntil(
        [&] { return deployment.manager().errors().find("unreachable") != std::string::npos; },
        kNoticeWait))
        << "the binder did not notice the frozen naming service: " << deployment.manager().errors();
    deployment.waitUntil([] { return false; }, kIntoTheRetry);  // collecting output meanwhile
  }
  const auto signalled = std::chrono::steady_clock::now();
  deployment.manager().sendSignal(SIGTERM);
  const auto status = deployment.manager().waitForExit(kExitWait);
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - signalled);

  ASSERT_TRUE(status.has_value()) << "still running " << kExitWait.count() << " s after SIGTERM";
  EXPECT_TRUE(status->exitedWith(0)) << *status << "; " << deployment.manager().errors();
  EXPECT_LT(took.count(), kShutdownBound.count()) << deployment.manager().errors();
  std::cout << "fault naming service frozen (" << GetParam().name << "): the manager exited "
            << took.count() << " ms after SIGTERM" << std::endl;
}

INSTANTIATE_TEST_SUITE_P(Moments, FrozenNamingService,
                         ::testing::Values(FreezeCase{"JustBeforeSigterm", false},
                                           FreezeCase{"WhileTheBinderRetries", true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
