// Two hosts: a naming service, the manager and a local reader on one, a reader on the other
// that finds the port by name, on the hosts' own addresses. The link between them is cut and
// restored while the console is fed at a steady rate.

#include <gtest/gtest.h>

#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "faults/FeedReport.h"
#include "faults/NamingService.h"
#include "faults/NetworkNamespacePair.h"
#include "faults/SteadyFeed.h"
#include "faults/TextCount.h"
#include "support/FreePort.h"
#include "transport/Deployment.h"

namespace {

using namespace std::chrono_literals;
using testsupport::ChildProcess;
using testsupport::Deployment;
using testsupport::FeedReport;
using testsupport::NetworkNamespacePair;
using testsupport::SteadyFeed;

constexpr auto kFeedPeriod = 5ms;
constexpr std::size_t kLinesPerPhase = 400;  // 2 s each
// Used twice: as the manager's corba.call_timeout and as the base of the bound on the local
// reader's longest gap, so changing it moves both.
constexpr long kCallTimeoutMs = 300;
constexpr double kHoldUpSlackMs = 200;
constexpr auto kFeedWait = 30s;

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// Feeds one phase of numbered lines and waits until the manager has echoed them all and each
// of readers has printed the last; false when that does not happen within kFeedWait.
std::unique_ptr<SteadyFeed> feedPhase(Deployment& deployment, const std::string& prefix,
                                      const std::vector<ChildProcess*>& readers, bool& arrived) {
  auto feed = std::make_unique<SteadyFeed>(
      deployment.manager(), SteadyFeed::numberedLines(prefix, kLinesPerPhase), kFeedPeriod);
  const std::string last = feed->pieces().back();
  // Both searches go over a process's whole output, so the prefix has to differ from phase to
  // phase, or the last line of an earlier phase would end the wait too soon. The manager's echo is
  // told by the "): " before the line, a reader's print by the tab before it.
  arrived = deployment.waitUntil(
      [&] {
        if (!feed->done() || !contains(deployment.manager().output(), "): " + last)) return false;
        for (ChildProcess* reader : readers) {
          if (!contains(reader->output(), "\t" + last)) return false;
        }
        return true;
      },
      kFeedWait);
  // The feed is handed back even when arrived is false, so callers assert arrived before they
  // build a report from it.
  return feed;
}

// Three phases of 400 lines run on the same processes: link up, link cut, link restored. The first
// expects the remote reader to get each line once and in order, the second that its absence holds
// up the local reader only briefly, the third that it receives again without being started anew.
TEST(TwoHosts, ReaderAcrossACutLinkComesBackAndTheConsoleGoesOnMeanwhile) {
  const std::string unavailable = NetworkNamespacePair::unavailableReason();
  if (!unavailable.empty()) GTEST_SKIP() << "two hosts need network namespaces: " << unavailable;
  NetworkNamespacePair hosts;  // declared first, so that every process ends before it goes
  const std::string managerHost = NetworkNamespacePair::kFirstAddress;
  const int namingPort = testsupport::freeLoopbackPort();
  testsupport::NamingService names(managerHost, namingPort, hosts.inFirst());
  Deployment::Site site;
  site.host = managerHost;
  site.launcher = hosts.inFirst();
  Deployment deployment({"corba.nameservers: " + names.address(),
                         "corba.call_timeout: " + std::to_string(kCallTimeoutMs)},
                        site);
  deployment.startManager();
  ChildProcess& local = deployment.startReader({}, "", hosts.inFirst());
  ChildProcess& remote =
      deployment.startReader({"--naming", names.address()}, "Tolvane0.OutString", hosts.inSecond());
  // Both readers have to be receiving before the first numbered line is fed, since a line that
  // went out earlier would count as lost.
  deployment.syncReaders({&local, &remote});

  bool arrived = false;
  const auto connected = feedPhase(deployment, "linked", {&local, &remote}, arrived);
  ASSERT_TRUE(arrived) << remote.errors() << deployment.manager().errors();
  const FeedReport remoteLinked(*connected, Deployment::linesAfterSync(remote));
  EXPECT_EQ(remoteLinked.lost(), 0u) << remoteLinked.describe();
  EXPECT_TRUE(remoteLinked.inOrderOnce());

  hosts.cutLink();
  // Only the local reader is waited for: across the cut link the remote one cannot print the last
  // line, and listing it here would use up kFeedWait and fail.
  const auto cut = feedPhase(deployment, "cut", {&local}, arrived);
  ASSERT_TRUE(arrived) << deployment.manager().errors();
  const FeedReport localCut(*cut, Deployment::linesAfterSync(local));
  EXPECT_EQ(localCut.lost(), 0u);
  EXPECT_TRUE(localCut.inOrderOnce());
  // A gap of up to 300 + 200 = 500 ms passes, which leaves room for one call that runs into its
  // timeout but not for two in a row.
  EXPECT_LE(localCut.longestHoldUpMs(), kCallTimeoutMs + kHoldUpSlackMs) << localCut.describe();
  EXPECT_EQ(FeedReport::echoed(*cut, deployment.manager().output()), kLinesPerPhase);
  // Counted over all the manager's error output so far, so a drop during the linked phase would
  // show here too, as would a manager that reported the lost reader again for later lines.
  const std::size_t drops = testsupport::occurrences(deployment.manager().errors(), "dropped");
  EXPECT_EQ(drops, 1u) << deployment.manager().errors();

  hosts.restoreLink();
  const auto restored = std::chrono::steady_clock::now();
  // Has to finish before the next phase is fed, so that lines sent while the remote reader is
  // still away are not counted as lost. The time it takes is the "remote back after" figure
  // printed at the end.
  deployment.syncReaders({&local, &remote});
  const auto back = std::chrono::steady_clock::now();
  const auto after = feedPhase(deployment, "restored", {&local, &remote}, arrived);
  ASSERT_TRUE(arrived) << remote.errors();
  const FeedReport remoteRestored(*after, Deployment::linesAfterSync(remote));
  EXPECT_EQ(remoteRestored.lost(), 0u) << remoteRestored.describe();
  EXPECT_TRUE(remoteRestored.inOrderOnce());
  EXPECT_TRUE(contains(remote.errors(), "lost the connection")) << remote.errors();

  std::cout << "two hosts (" << managerHost << " and " << NetworkNamespacePair::kSecondAddress
            << "): remote reader by name " << remoteLinked.describe() << "; link cut for "
            << kLinesPerPhase << " lines: local reader " << localCut.describe()
            << ", manager echoed " << FeedReport::echoed(*cut, deployment.manager().output())
            << ", dropped the remote " << drops << " time(s); link restored: remote back after "
            << std::chrono::duration_cast<std::chrono::milliseconds>(back - restored).count()
            << " ms, then " << remoteRestored.describe() << std::endl;
}

}  // namespace
