// Faults of a connection between two managers: Tolvane's manager fed at a steady rate, and a
// receiving manager whose Printer takes Tolvane's output by a connection its configuration
// declares. The receiver stopped, killed and started again, the sender killed and started
// again, and, across two hosts, the link between them cut and restored, and the awkward lines
// passed between them. Each fault case prints its figures on one line.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <iostream>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "faults/FeedReport.h"
#include "faults/NamingService.h"
#include "faults/NetworkNamespacePair.h"
#include "faults/ReceivingManager.h"
#include "faults/SteadyFeed.h"
#include "faults/TextCount.h"
#include "support/AwkwardLines.h"
#include "support/FreePort.h"
#include "support/TextLines.h"
#include "transport/Deployment.h"

namespace {

using namespace std::chrono_literals;
using testsupport::ChildProcess;
using testsupport::contains;
using testsupport::Deployment;
using testsupport::FeedReport;
using testsupport::NetworkNamespacePair;
using testsupport::occurrences;
using testsupport::ReceivingManager;
using testsupport::SteadyFeed;

constexpr auto kFeedPeriod = 5ms;  // 200 lines/s
constexpr std::size_t kFaultLines = 600;
constexpr std::size_t kFaultAtLine = 150;
constexpr std::size_t kStoppedLines = 200;  // 1 s stopped: several call timeouts
constexpr std::size_t kAfterLines = 200;
constexpr long kCallTimeoutMs = 300;
// What a loaded machine may add to one call timeout before "held up about one timeout" fails.
constexpr double kHoldUpSlackMs = 200;
constexpr auto kFeedWait = 30s;
constexpr auto kArrivalWait = 15s;
constexpr auto kSyncAnswerWait = 300ms;
constexpr int kSyncAttempts = 60;

// Collects the receiver's output too while the deployment waits.
bool waitWith(Deployment& deployment, ReceivingManager& receiver,
              const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
  return deployment.waitUntil(
      [&] {
        receiver.process().collect(5ms);
        return condition();
      },
      timeout);
}

bool allPrinted(const std::vector<ChildProcess*>& printers, const std::string& line) {
  return std::all_of(printers.begin(), printers.end(), [&](ChildProcess* printer) {
    return contains(printer->output(), "\t" + line + "\n");
  });
}

// Feeds numbered sync lines until the receiver and each reader have printed one: from then on
// they are connected. Deployment::linesAfterSync() takes what they printed after it.
bool syncAll(Deployment& deployment, ReceivingManager& receiver,
             std::vector<ChildProcess*> readers) {
  static int syncCount = 0;
  readers.push_back(&receiver.process());
  for (int attempt = 0; attempt < kSyncAttempts; ++attempt) {
    const std::string line = "sync-between-managers-" + std::to_string(++syncCount);
    deployment.manager().writeInput(line + "\n");
    if (waitWith(deployment, receiver, [&] { return allPrinted(readers, line); }, kSyncAnswerWait)) {
      return true;
    }
  }
  return false;
}

std::string lastLineOf(const SteadyFeed& feed) {
  const std::string& last = feed.pieces().back();
  return last.substr(0, last.find('\n'));
}

// Waits until the feed is typed whole, the manager has echoed it and each of printers has
// printed its last line.
bool feedArrived(Deployment& deployment, ReceivingManager& receiver, const SteadyFeed& feed,
                 const std::vector<ChildProcess*>& printers) {
  return waitWith(
      deployment, receiver,
      [&] {
        return feed.done() && contains(deployment.manager().output(), "): " + lastLineOf(feed)) &&
               allPrinted(printers, lastLineOf(feed));
      },
      kFeedWait);
}

void expectWholeAndOnTime(const FeedReport& report) {
  EXPECT_EQ(report.lost(), 0u) << report.describe();
  EXPECT_TRUE(report.inOrderOnce());
  EXPECT_EQ(report.foreign(), 0u);
  EXPECT_LE(report.longestHoldUpMs(), kCallTimeoutMs + kHoldUpSlackMs) << report.describe();
  EXPECT_LE(report.holdUpsLongerThan(kCallTimeoutMs / 2.0), 1) << report.describe();
}

// Feeds lines after the receiver is connected again, and expects it to print each of them,
// in order, once.
std::string expectEveryLineAfterItIsBack(Deployment& deployment, ReceivingManager& receiver,
                                         const std::vector<ChildProcess*>& readers) {
  if (!syncAll(deployment, receiver, readers)) {
    ADD_FAILURE() << "the receiver did not connect again: " << receiver.process().errors();
    return "not back";
  }
  SteadyFeed after(deployment.manager(), SteadyFeed::numberedLines("after", kAfterLines),
                   kFeedPeriod);
  if (!feedArrived(deployment, receiver, after, {&receiver.process()})) {
    ADD_FAILURE() << "the lines fed after it was back did not arrive: "
                  << receiver.process().errors();
    return "did not get the lines after";
  }
  const FeedReport report(after, Deployment::linesAfterSync(receiver.process()));
  expectWholeAndOnTime(report);
  return report.describe();
}

struct ReceiverFault {
  std::string label;
  int signal;  // SIGSTOP: continued after kStoppedLines; SIGKILL: started again
  std::string subscription;
};

std::ostream& operator<<(std::ostream& out, const ReceiverFault& fault) {
  return out << fault.label;
}

class ReceiverFaults : public ::testing::TestWithParam<ReceiverFault> {};

TEST_P(ReceiverFaults, CostTheConsoleAtMostOneCallTimeoutAndTheReceiverGetsWhatFollowsItsReturn) {
  const ReceiverFault& fault = GetParam();
  const bool stopped = fault.signal == SIGSTOP;
  Deployment deployment({"corba.call_timeout: " + std::to_string(kCallTimeoutMs)});
  deployment.startManager();
  ChildProcess& healthy = deployment.startReader({});
  ReceivingManager receiver(deployment.portUrl(),
                            {"connections.p.subscription: " + fault.subscription});
  ASSERT_TRUE(syncAll(deployment, receiver, {&healthy}))
      << deployment.manager().errors() << receiver.process().errors();

  SteadyFeed feed(deployment.manager(), SteadyFeed::numberedLines("feed", kFaultLines),
                  kFeedPeriod);
  ASSERT_TRUE(deployment.waitUntil([&] { return feed.typedCount() >= kFaultAtLine; }, kFeedWait));
  receiver.process().sendSignal(fault.signal);
  const auto droppedOnce = [&] { return contains(deployment.manager().errors(), "dropped"); };
  if (stopped) {
    ASSERT_TRUE(waitWith(deployment, receiver,
                         [&] { return feed.typedCount() >= kFaultAtLine + kStoppedLines; },
                         kFeedWait));
    receiver.process().sendSignal(SIGCONT);
  } else {
    ASSERT_TRUE(receiver.process().waitForExit(kArrivalWait).has_value());
    // Noticed at the next delivery; the receiver comes back while the feed goes on.
    ASSERT_TRUE(deployment.waitUntil(droppedOnce, kArrivalWait)) << deployment.manager().errors();
    receiver.start();
  }
  ASSERT_TRUE(feedArrived(deployment, receiver, feed, {&healthy})) << deployment.manager().errors();

  const FeedReport healthyReport(feed, Deployment::linesAfterSync(healthy));
  expectWholeAndOnTime(healthyReport);
  const std::size_t echoed = FeedReport::echoed(feed, deployment.manager().output());
  EXPECT_EQ(echoed, kFaultLines);
  const std::vector<std::string> receiverLines =
      stopped ? Deployment::linesAfterSync(receiver.process())
              : testsupport::completeLines(receiver.process().output());
  const FeedReport receiverReport(feed, receiverLines);
  EXPECT_TRUE(receiverReport.inOrderOnce()) << receiverReport.describe();
  EXPECT_EQ(receiverReport.foreign(), 0u);
  // Started again, it gets every line from its first one on.
  if (!stopped) {
    EXPECT_TRUE(receiverReport.noGapAfterFirst()) << receiverReport.describe();
  }
  waitWith(deployment, receiver, droppedOnce, kArrivalWait);
  const std::size_t drops = occurrences(deployment.manager().errors(), "dropped");
  EXPECT_EQ(drops, 1u) << deployment.manager().errors();

  if (stopped) {
    waitWith(deployment, receiver, [&] { return receiver.timesBack() > 0; }, kArrivalWait);
  }
  const std::string after = expectEveryLineAfterItIsBack(deployment, receiver, {&healthy});
  if (stopped) {
    EXPECT_EQ(receiver.timesLost(), 1u) << receiver.process().errors();
    EXPECT_EQ(receiver.timesBack(), 1u) << receiver.process().errors();
  }
  std::cout << "fault " << (stopped ? "sigstop" : "sigkill and restart") << " receiving manager ("
            << fault.subscription << "): healthy reader " << healthyReport.describe() << " ("
            << healthyReport.holdUpsLongerThan(kCallTimeoutMs / 2.0) << " stall(s) over "
            << kCallTimeoutMs / 2 << " ms, call timeout " << kCallTimeoutMs
            << " ms); receiver dropped " << drops << " time(s), got "
            << receiverReport.received() << " of " << kFaultLines << " meanwhile"
            << (stopped ? ", said lost " + std::to_string(receiver.timesLost()) + " and back " +
                              std::to_string(receiver.timesBack()) + " time(s)"
                        : std::string(" (started again)"))
            << "; after it was back " << after << "; manager echoed " << echoed
            << " of " << kFaultLines << std::endl;
}

INSTANTIATE_TEST_SUITE_P(
    Receivers, ReceiverFaults,
    ::testing::Values(ReceiverFault{"sigstop_queue", SIGSTOP, "queue"},
                      ReceiverFault{"sigstop_flush", SIGSTOP, "flush"},
                      ReceiverFault{"sigkill_queue", SIGKILL, "queue"},
                      ReceiverFault{"sigkill_flush", SIGKILL, "flush"}),
    [](const auto& info) { return info.param.label; });

TEST(SendingManagerFault, KilledAndRestartedIsSaidOnceEachWayAndWhatFollowsArrives) {
  Deployment deployment;
  deployment.startManager();
  ReceivingManager receiver(deployment.portUrl(), {});
  ASSERT_TRUE(syncAll(deployment, receiver, {})) << receiver.process().errors();

  deployment.manager().sendSignal(SIGKILL);
  // The port is free again only once the killed manager is gone.
  ASSERT_TRUE(deployment.manager().waitForExit(kArrivalWait).has_value());
  const auto restarted = std::chrono::steady_clock::now();
  deployment.startManager();
  ASSERT_TRUE(waitWith(deployment, receiver, [&] { return receiver.timesBack() > 0; },
                       kArrivalWait))
      << receiver.process().errors();
  const auto back = std::chrono::steady_clock::now();
  const std::string after = expectEveryLineAfterItIsBack(deployment, receiver, {});
  EXPECT_EQ(receiver.timesLost(), 1u) << receiver.process().errors();
  EXPECT_EQ(receiver.timesBack(), 1u) << receiver.process().errors();
  std::cout << "fault sending manager sigkill and restart: receiver said lost "
            << receiver.timesLost() << " and back " << receiver.timesBack() << " time(s), back "
            << std::chrono::duration_cast<std::chrono::milliseconds>(back - restarted).count()
            << " ms after the restart; after it " << after << std::endl;
}

// Feeds one phase of numbered lines and waits until the manager has echoed them all and each
// of printers has printed the last; nothing when that does not happen within kFeedWait.
std::unique_ptr<SteadyFeed> feedPhase(Deployment& deployment, ReceivingManager& receiver,
                                      const std::string& prefix, std::size_t lines,
                                      const std::vector<ChildProcess*>& printers) {
  auto feed = std::make_unique<SteadyFeed>(
      deployment.manager(), SteadyFeed::numberedLines(prefix, lines), kFeedPeriod);
  if (!feedArrived(deployment, receiver, *feed, printers)) return nullptr;
  return feed;
}

TEST(TwoHostManagers, ReceiverAcrossACutLinkComesBackAndTheConsoleGoesOnMeanwhile) {
  const std::string unavailable = NetworkNamespacePair::unavailableReason();
  if (!unavailable.empty()) GTEST_SKIP() << "two hosts need network namespaces: " << unavailable;
  constexpr std::size_t kLinesPerPhase = 400;  // 2 s each
  NetworkNamespacePair hosts;  // declared first, so that every process ends before it goes
  testsupport::NamingService names(NetworkNamespacePair::kFirstAddress,
                                   testsupport::freeLoopbackPort(), hosts.inFirst());
  Deployment::Site site;
  site.host = NetworkNamespacePair::kFirstAddress;
  site.launcher = hosts.inFirst();
  Deployment deployment({"corba.nameservers: " + names.address(),
                         "corba.call_timeout: " + std::to_string(kCallTimeoutMs)},
                        site);
  deployment.startManager();
  ChildProcess& local = deployment.startReader({}, "", hosts.inFirst());
  // The sender binds its host name, which a network namespace shares with the machine.
  char host[256] = {};
  ASSERT_EQ(gethostname(host, sizeof(host) - 1), 0);
  ReceivingManager receiver(std::string(host) + ".host_cxt/Tolvane0.rtc:OutString",
                            {"corba.nameservers: " + names.address()},
                            NetworkNamespacePair::kSecondAddress, hosts.inSecond());
  ASSERT_TRUE(syncAll(deployment, receiver, {&local}))
      << deployment.manager().errors() << receiver.process().errors();

  const auto linked =
      feedPhase(deployment, receiver, "linked", kLinesPerPhase, {&local, &receiver.process()});
  ASSERT_TRUE(linked) << receiver.process().errors();
  const FeedReport receiverLinked(*linked, Deployment::linesAfterSync(receiver.process()));
  EXPECT_EQ(receiverLinked.lost(), 0u) << receiverLinked.describe();
  EXPECT_TRUE(receiverLinked.inOrderOnce());

  deployment.syncReaders({&local});  // so that the local reader's lines after it are the cut's
  hosts.cutLink();
  const auto cut = feedPhase(deployment, receiver, "cut", kLinesPerPhase, {&local});
  ASSERT_TRUE(cut) << deployment.manager().errors();
  const FeedReport localCut(*cut, Deployment::linesAfterSync(local));
  expectWholeAndOnTime(localCut);
  const std::size_t echoed = FeedReport::echoed(*cut, deployment.manager().output());
  EXPECT_EQ(echoed, kLinesPerPhase);
  waitWith(deployment, receiver, [&] { return contains(deployment.manager().errors(), "dropped"); },
           kArrivalWait);
  const std::size_t drops = occurrences(deployment.manager().errors(), "dropped");
  EXPECT_EQ(drops, 1u) << deployment.manager().errors();

  hosts.restoreLink();
  const auto restored = std::chrono::steady_clock::now();
  ASSERT_TRUE(waitWith(deployment, receiver, [&] { return receiver.timesBack() > 0; },
                       kArrivalWait))
      << receiver.process().errors();
  const auto back = std::chrono::steady_clock::now();
  const FeedReport receiverCut(*cut, Deployment::linesAfterSync(receiver.process()));
  EXPECT_TRUE(receiverCut.inOrderOnce());
  // What was published while it was cut off is lost with its connection and, as with a queue
  // reader, not counted: a connection counts only what its port skipped while it was there.
  EXPECT_FALSE(contains(receiver.process().errors(), "skipped")) << receiver.process().errors();
  const std::string after = expectEveryLineAfterItIsBack(deployment, receiver, {&local});
  EXPECT_EQ(receiver.timesLost(), 1u) << receiver.process().errors();

  std::cout << "two hosts, receiving manager by name (" << NetworkNamespacePair::kFirstAddress
            << " to " << NetworkNamespacePair::kSecondAddress << "): linked "
            << receiverLinked.describe() << "; link cut for " << kLinesPerPhase
            << " lines: local reader " << localCut.describe() << ", manager echoed " << echoed
            << ", dropped the receiver " << drops << " time(s), the receiver got "
            << receiverCut.received() << " of them; link restored: receiver back after "
            << std::chrono::duration_cast<std::chrono::milliseconds>(back - restored).count()
            << " ms, then " << after << std::endl;
}

// Types each line once the manager asks for it, with the echo of the one before written whole:
// a line longer than a pipe holds is written only while the manager reads it.
bool typeWhenAsked(Deployment& deployment, ReceivingManager& receiver,
                   const std::vector<std::string>& lines) {
  const std::string prompt = "Please input data: ";
  const std::string& output = deployment.manager().output();
  const auto asks = [&] {
    return output.size() >= prompt.size() &&
           output.compare(output.size() - prompt.size(), prompt.size(), prompt) == 0;
  };
  if (!waitWith(deployment, receiver, asks, kArrivalWait)) return false;
  for (const std::string& line : lines) {
    const std::size_t asked = occurrences(output, prompt);
    deployment.manager().writeInput(line + "\n");
    if (!waitWith(deployment, receiver, [&] { return occurrences(output, prompt) > asked; },
                  kArrivalWait)) {
      return false;
    }
  }
  return true;
}

// The payloads of a Printer's lines "<sec>.<nsec>\t<payload>".
std::vector<std::string> payloadsOf(const std::vector<std::string>& printed) {
  std::vector<std::string> payloads;
  for (const std::string& line : printed) payloads.push_back(line.substr(line.find('\t') + 1));
  return payloads;
}

TEST(TwoHostManagers, PassTheAwkwardLinesByteExactAndInOrder) {
  const std::string unavailable = NetworkNamespacePair::unavailableReason();
  if (!unavailable.empty()) GTEST_SKIP() << "two hosts need network namespaces: " << unavailable;
  // A line of 6 MiB fits in a message of 8 MiB with its stamp and the call around it.
  constexpr std::size_t kMaxMessageBytes = std::size_t{8} << 20;
  constexpr std::size_t kLongLineBytes = std::size_t{6} << 20;
  const std::string maxMessage = "corba.max_message_size: " + std::to_string(kMaxMessageBytes);
  NetworkNamespacePair hosts;  // declared first, so that every process ends before it goes
  testsupport::NamingService names(NetworkNamespacePair::kFirstAddress,
                                   testsupport::freeLoopbackPort(), hosts.inFirst());
  Deployment::Site site;
  site.host = NetworkNamespacePair::kFirstAddress;
  site.launcher = hosts.inFirst();
  Deployment deployment({"corba.nameservers: " + names.address(), maxMessage}, site);
  deployment.startManager();
  char host[256] = {};
  ASSERT_EQ(gethostname(host, sizeof(host) - 1), 0);
  ReceivingManager receiver(std::string(host) + ".host_cxt/Tolvane0.rtc:OutString",
                            {"corba.nameservers: " + names.address(), maxMessage},
                            NetworkNamespacePair::kSecondAddress, hosts.inSecond());
  ASSERT_TRUE(syncAll(deployment, receiver, {}))
      << deployment.manager().errors() << receiver.process().errors();

  const std::vector<std::string> lines = testsupport::awkwardLines(kLongLineBytes);
  ASSERT_TRUE(typeWhenAsked(deployment, receiver, lines)) << deployment.manager().errors();
  ASSERT_TRUE(waitWith(
      deployment, receiver,
      [&] {
        return contains(receiver.process().output(),
                        "\t" + testsupport::kLastAwkwardLine + "\n");
      },
      kArrivalWait))
      << receiver.process().errors();
  const std::vector<std::string> printed =
      payloadsOf(Deployment::linesAfterSync(receiver.process()));
  EXPECT_EQ(printed.size(), lines.size());
  EXPECT_TRUE(printed == lines)
      << "the lines printed are not those typed, byte for byte, in order: "
      << deployment.manager().errors() << receiver.process().errors();
}

}  // namespace
