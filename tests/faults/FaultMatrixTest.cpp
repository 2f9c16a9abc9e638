// Faults of the processes around a console fed at a steady rate: a reader killed or stopped,
// the manager killed and restarted, a naming service that comes late, a target that never
// appears. Each case prints its figures on one line.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <optional>
#include <ostream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "faults/CpuTime.h"
#include "faults/FeedReport.h"
#include "faults/NamingService.h"
#include "faults/SteadyFeed.h"
#include "faults/TextCount.h"
#include "support/FreePort.h"
#include "support/ListeningSocket.h"
#include "transport/Deployment.h"

namespace {

using namespace std::chrono_literals;
using testsupport::ChildProcess;
using testsupport::contains;
using testsupport::Deployment;
using testsupport::FeedReport;
using testsupport::SteadyFeed;

constexpr auto kFeedPeriod = 5ms;  // 200 lines/s
constexpr std::size_t kFeedLines = 800;
// The fault falls 150 x 5 ms = 750 ms into the feed, with 650 lines still to type, so both the
// hold-up and the recovery are measured under load.
constexpr std::size_t kFaultAtLine = 150;
// The stop must last longer than kCallTimeoutMs and less than kPullIdleLimit. 200 lines x 5 ms =
// 1000 ms lies between 300 ms and 3000 ms, so a call to a stopped pushing reader can time out
// while a stopped pull reader stays under its idle limit.
constexpr std::size_t kStoppedLines = 200;  // 1 s stopped: several call timeouts
constexpr long kCallTimeoutMs = 300;
// What a loaded machine may add to one call timeout before "held up about one timeout" fails.
constexpr double kHoldUpSlackMs = 200;
constexpr auto kFeedWait = 30s;
// A pull connection that has not pulled for this long is dropped: ten call timeouts.
constexpr std::chrono::milliseconds kPullIdleLimit(10 * kCallTimeoutMs);
constexpr auto kArrivalWait = 10s;

// Cuts the piece at its newline, so that callers can put their own delimiters around the text. The
// feed must hold at least one piece, as back() on an empty vector is undefined.
std::string lastLineOf(const SteadyFeed& feed) {
  const std::string& last = feed.pieces().back();
  return last.substr(0, last.find('\n'));
}

// Waits until the feed is typed whole, the manager has echoed it and each reader has printed
// its last line.
bool feedArrived(Deployment& deployment, const SteadyFeed& feed,
                 const std::vector<ChildProcess*>& readers) {
  // Only the last line is looked for, so a true result does not mean that nothing was lost on the
  // way. FeedReport finds the gaps afterwards.
  return deployment.waitUntil(
      [&] {
        if (!feed.done() || !contains(deployment.manager().output(), "): " + lastLineOf(feed))) {
          return false;
        }
        return std::all_of(readers.begin(), readers.end(), [&](ChildProcess* reader) {
          // The tab before and the newline after make this match a whole payload on a finished
          // line, not a part of a longer one or a line still being written.
          return contains(reader->output(), "\t" + lastLineOf(feed) + "\n");
        });
      },
      kFeedWait);
}

// The limits shared by the cases: nothing lost, repeated, reordered or torn, no line held up
// longer than 300 + 200 = 500 ms, and at most one stall over 150 ms. They are EXPECTs, so one
// broken limit does not hide the others.
void expectWholeAndOnTime(const FeedReport& report) {
  EXPECT_EQ(report.lost(), 0u) << report.describe();
  EXPECT_TRUE(report.inOrderOnce());
  EXPECT_EQ(report.foreign(), 0u);
  EXPECT_LE(report.longestHoldUpMs(), kCallTimeoutMs + kHoldUpSlackMs) << report.describe();
  EXPECT_LE(report.holdUpsLongerThan(kCallTimeoutMs / 2.0), 1) << report.describe();
}

// The samples a pull reader reported missed on its standard error.
std::size_t missedCount(const std::string& errors) {
  // Adds up every report found, as a reader may print several: "3 samples missed" and later "4
  // samples missed" give 7. Text without a match gives 0.
  std::size_t missed = 0;
  const std::regex line("([0-9]+) samples missed");
  for (auto it = std::sregex_iterator(errors.begin(), errors.end(), line);
       it != std::sregex_iterator(); ++it) {
    missed += std::stoul((*it)[1].str());
  }
  return missed;
}

// One case of the matrix. The label becomes part of the test's name, so it must be unique and hold
// only letters, digits and underscores. The test body takes a signal other than SIGSTOP as one
// that ends the reader.
struct ReaderFault {
  std::string label;
  int signal;
  std::string subscription;  // the faulty reader's
};

// GoogleTest prints a parameter through this operator; without it a failing case would show the
// raw bytes of the struct.
std::ostream& operator<<(std::ostream& out, const ReaderFault& fault) { return out << fault.label; }

class ReaderFaults : public ::testing::TestWithParam<ReaderFault> {};

// Runs a healthy and a faulty reader side by side, hits the faulty one in mid-feed, and judges the
// console by the healthy reader's time stamps. What the faulty reader itself must have received
// depends on the signal and on its subscription.
TEST_P(ReaderFaults, CostTheConsoleAtMostOneCallTimeoutAndTheHealthyReaderNothing) {
  const ReaderFault& fault = GetParam();
  Deployment deployment({"corba.call_timeout: " + std::to_string(kCallTimeoutMs)});
  deployment.startManager();
  ChildProcess& healthy = deployment.startReader({});
  ChildProcess& faulty = deployment.startReader({"--subscription", fault.subscription});
  // Both readers must be connected before the first fed line. The sync also marks where
  // linesAfterSync() starts, which keeps the sync lines out of the report's foreign count.
  deployment.syncReaders({&healthy, &faulty});

  SteadyFeed feed(deployment.manager(), SteadyFeed::numberedLines("feed", kFeedLines), kFeedPeriod);
  ASSERT_TRUE(deployment.waitUntil([&] { return feed.typedCount() >= kFaultAtLine; }, kFeedWait));
  faulty.sendSignal(fault.signal);
  const bool stopped = fault.signal == SIGSTOP;
  if (stopped) {
    // The length of the stop is counted in typed lines, not by a clock: the reader is continued
    // once 350 lines are typed, which leaves 450 for it to catch up on.
    ASSERT_TRUE(deployment.waitUntil(
        [&] { return feed.typedCount() >= kFaultAtLine + kStoppedLines; }, kFeedWait));
    faulty.sendSignal(SIGCONT);
  }
  // A killed reader can never print the last line, so waiting for it would run into kFeedWait and
  // fail the case.
  std::vector<ChildProcess*> waitedFor = {&healthy};
  if (stopped) waitedFor.push_back(&faulty);
  ASSERT_TRUE(feedArrived(deployment, feed, waitedFor))
      << deployment.manager().errors() << faulty.errors();

  const FeedReport report(feed, Deployment::linesAfterSync(healthy));
  expectWholeAndOnTime(report);
  const std::size_t echoed = FeedReport::echoed(feed, deployment.manager().output());
  EXPECT_EQ(echoed, kFeedLines);
  // The faulty connection is dropped once, with one line: a pushing one at its first call
  // that fails, a pull one once it has not pulled for its idle limit. A pull reader stopped
  // for less than that is kept.
  const bool kept = stopped && fault.subscription == "pull";
  // The result of this wait is ignored on purpose, since the count of drops below decides. A
  // killed pull reader needs the longest wait, its 3 s idle limit and then up to 10 s more. For a
  // kept reader there is no message to wait for.
  if (!kept) {
    deployment.waitUntil([&] { return contains(deployment.manager().errors(), "dropped"); },
                         kPullIdleLimit + kArrivalWait);
  }
  const std::size_t drops = testsupport::occurrences(deployment.manager().errors(), "dropped");
  EXPECT_EQ(drops, kept ? 0u : 1u) << deployment.manager().errors();

  std::string faultyFigures = "killed";
  if (stopped) {
    // Gaps are allowed for a stopped reader, but not repeats or reordering, so lost() is not
    // checked here for the pushing subscriptions. This report must be taken before the
    // syncReaders() call below, which moves the point where linesAfterSync() starts.
    const FeedReport faultyReport(feed, Deployment::linesAfterSync(faulty));
    EXPECT_TRUE(faultyReport.inOrderOnce());
    // A pull reader loses only what its buffer dropped, and counts it.
    if (fault.subscription == "pull") {
      EXPECT_EQ(faultyReport.lost(), missedCount(faulty.errors())) << faulty.errors();
    }
    deployment.syncReaders({&healthy, &faulty});  // the stopped one is served again
    faultyFigures = "stopped " + std::to_string(kStoppedLines * kFeedPeriod.count()) + " ms, got " +
                    std::to_string(faultyReport.received()) + " lines and is served again";
  }
  std::cout << "fault " << (stopped ? "sigstop" : "sigkill") << " reader (" << fault.subscription
            << "): healthy reader " << report.describe() << " ("
            << report.holdUpsLongerThan(kCallTimeoutMs / 2.0) << " stall(s) over "
            << kCallTimeoutMs / 2 << " ms, call timeout " << kCallTimeoutMs
            << " ms); faulty reader " << faultyFigures << ", dropped " << drops
            << " time(s); manager echoed " << echoed << " of " << kFeedLines << std::endl;
}

// Crosses both signals with the four subscriptions, eight cases in all. The lambda names each case
// by its label instead of its index.
INSTANTIATE_TEST_SUITE_P(Readers, ReaderFaults,
                         ::testing::Values(ReaderFault{"sigkill_queue", SIGKILL, "queue"},
                                           ReaderFault{"sigkill_flush", SIGKILL, "flush"},
                                           ReaderFault{"sigkill_new", SIGKILL, "new"},
                                           ReaderFault{"sigkill_pull", SIGKILL, "pull"},
                                           ReaderFault{"sigstop_queue", SIGSTOP, "queue"},
                                           ReaderFault{"sigstop_flush", SIGSTOP, "flush"},
                                           ReaderFault{"sigstop_new", SIGSTOP, "new"},
                                           ReaderFault{"sigstop_pull", SIGSTOP, "pull"}),
                         [](const auto& info) { return info.param.label; });

// Feeds one batch to the first manager and another to its successor, with the same reader process
// throughout. The reader has to reconnect by itself, as nothing here starts it again.
TEST(ManagerFault, KilledAndRestartedUnderAConnectedReaderWhichGetsTheLinesTypedAfter) {
  Deployment deployment;
  deployment.startManager();
  ChildProcess& reader = deployment.startReader({});
  deployment.syncReaders({&reader});
  constexpr std::size_t kLines = 200;
  auto before = std::make_unique<SteadyFeed>(
      deployment.manager(), SteadyFeed::numberedLines("before", kLines), kFeedPeriod);
  ASSERT_TRUE(feedArrived(deployment, *before, {&reader}));
  const FeedReport beforeReport(*before, Deployment::linesAfterSync(reader));
  EXPECT_EQ(beforeReport.lost(), 0u);
  // The feed was built on the manager that is about to be killed, so it is ended first.
  // beforeReport keeps its own figures and can still be printed at the end.
  before.reset();

  deployment.manager().sendSignal(SIGKILL);
  // The port is free again only once the killed manager is gone.
  ASSERT_TRUE(deployment.manager().waitForExit(kArrivalWait).has_value());
  // Taken before the manager starts, so the printed time covers its start, the reader's
  // reconnection and the sync line that proves it.
  const auto restarted = std::chrono::steady_clock::now();
  deployment.startManager();
  deployment.syncReaders({&reader});
  const auto reconnected = std::chrono::steady_clock::now();

  SteadyFeed after(deployment.manager(), SteadyFeed::numberedLines("after", kLines), kFeedPeriod);
  ASSERT_TRUE(feedArrived(deployment, after, {&reader})) << reader.errors();
  const FeedReport afterReport(after, Deployment::linesAfterSync(reader));
  expectWholeAndOnTime(afterReport);
  EXPECT_TRUE(contains(reader.errors(), "lost the connection")) << reader.errors();
  std::cout
      << "fault manager sigkill and restart: reader lost " << beforeReport.lost() << " of "
      << kLines << " before the kill; back "
      << std::chrono::duration_cast<std::chrono::milliseconds>(reconnected - restarted).count()
      << " ms after the restart; after it " << afterReport.describe() << std::endl;
}

TEST(ManagerFault, StoppedLongerThanTheReadersCallTimeoutThenGoesOnWithEachLineOnce) {
  // The reader gives its connection up while the manager cannot answer, and tries to connect
  // anew; the manager, continued, still holds the old connection and serves those tries.
  constexpr auto kReaderCallTimeout = 3s;  // the reader's own, its default
  Deployment deployment;
  deployment.startManager();
  ChildProcess& reader = deployment.startReader({});
  deployment.syncReaders({&reader});
  deployment.manager().sendSignal(SIGSTOP);
  // The outcome is kept and asserted only after SIGCONT. An ASSERT here would leave the test with
  // the manager still stopped, and a stopped process does not act on a SIGTERM until it is
  // continued.
  const bool gaveUp = deployment.waitUntil(
      [&] { return contains(reader.errors(), "lost the connection"); }, 3 * kReaderCallTimeout);
  // A condition that is never true makes waitUntil() last its whole timeout, here 3 s more in the
  // stopped state.
  deployment.waitUntil([] { return false; }, kReaderCallTimeout);  // and tries to connect again
  deployment.manager().sendSignal(SIGCONT);
  ASSERT_TRUE(gaveUp) << reader.errors();
  deployment.syncReaders({&reader});

  SteadyFeed feed(deployment.manager(), SteadyFeed::numberedLines("after", 200), kFeedPeriod);
  ASSERT_TRUE(feedArrived(deployment, feed, {&reader}));
  deployment.waitUntil([] { return false; }, 200ms);  // for a copy that would come late
  const FeedReport report(feed, Deployment::linesAfterSync(reader));
  expectWholeAndOnTime(report);
  std::cout << "fault manager sigstop for longer than the reader's call timeout: after it "
            << "continued, the reader " << report.describe() << ", each line printed "
            << (report.inOrderOnce() ? "once" : "more than once") << std::endl;
}

TEST(NamingFault, ServiceDownWhenTheManagerStartsIsUsedOnceItIsUp) {
  // The port is chosen before anything listens on it, because the manager and the reader need the
  // address at their start, while the service is started on it only in mid-feed.
  const int namingPort = testsupport::freeLoopbackPort();
  const std::string naming = "127.0.0.1:" + std::to_string(namingPort);
  Deployment deployment({"corba.nameservers: " + naming});
  deployment.startManager();
  ChildProcess& healthy = deployment.startReader({});
  ChildProcess& byName = deployment.startReader({"--naming", naming}, "Tolvane0.OutString");
  // Only the corbaloc reader can be synced here: the other one cannot find its port until the
  // naming service runs.
  deployment.syncReaders({&healthy});
  // Both sides must have reported the missing service before it is started. Otherwise the case
  // could pass without either of them having had to wait.
  ASSERT_TRUE(deployment.waitUntil(
      [&] {
        return contains(byName.errors(), "waiting for") &&
               contains(deployment.manager().errors(), "naming service at " + naming);
      },
      kArrivalWait))
      << byName.errors() << deployment.manager().errors();

  SteadyFeed feed(deployment.manager(), SteadyFeed::numberedLines("feed", kFeedLines), kFeedPeriod);
  ASSERT_TRUE(deployment.waitUntil([&] { return feed.typedCount() >= kFaultAtLine; }, kFeedWait));
  // The lower bound for the late reader's first line. With 150 lines typed, indexes 0 to 149 went
  // out before the service existed, so the first index received must be 150 or more.
  const std::size_t typedBeforeNaming = feed.typedCount();
  testsupport::NamingService names("127.0.0.1", namingPort);
  ASSERT_TRUE(feedArrived(deployment, feed, {&healthy, &byName})) << byName.errors();

  const FeedReport report(feed, Deployment::linesAfterSync(healthy));
  expectWholeAndOnTime(report);
  const FeedReport byNameReport(feed, Deployment::linesAfterSync(byName));
  // Connected late, it gets every line from its first on.
  EXPECT_TRUE(byNameReport.noGapAfterFirst()) << byNameReport.describe();
  EXPECT_TRUE(byNameReport.inOrderOnce());
  EXPECT_GE(byNameReport.firstReceived(), typedBeforeNaming);
  std::cout << "fault naming service late: corbaloc reader " << report.describe()
            << "; --naming reader waited, found the port about "
            << (byNameReport.firstReceived() - typedBeforeNaming) * kFeedPeriod.count()
            << " ms after omniNames started and got all " << byNameReport.received()
            << " lines from then on" << std::endl;
}

// Starts one reader for each way a target can be missing, lets them all wait over the same 3 s,
// and then checks CPU time, output and exit status of each. At most 300 ms of CPU, a tenth of the
// time watched, is allowed.
TEST(AbsentTarget, ReaderWaitsQuietlyWithoutSpinningAndExits0OnSigterm) {
  constexpr std::chrono::milliseconds kWatched = 3s;
  constexpr std::chrono::milliseconds kMostCpu = kWatched / 10;
  Deployment deployment;  // for a manager that serves no such instance
  deployment.startManager();
  testsupport::ListeningSocket silent;  // accepts connections and never answers
  const auto local = [](int port) { return "127.0.0.1:" + std::to_string(port); };
  // Each entry is a name for the messages and the reader's arguments. The target must come last,
  // as the loop below takes it off the end and passes the rest as options.
  const std::vector<std::pair<std::string, std::vector<std::string>>> targets = {
      {"closed port",
       {"corbaloc::" + local(testsupport::freeLoopbackPort()) + "/Tolvane0.OutString"}},
      {"silent listener", {"corbaloc::" + local(silent.port()) + "/Tolvane0.OutString"}},
      {"naming service never started",
       {"--naming", local(testsupport::freeLoopbackPort()), "Tolvane0.OutString"}},
      {"instance never created",
       {"corbaloc::" + local(deployment.port()) + "/Tolvane5.OutString"}}};
  std::vector<ChildProcess*> readers;
  for (const auto& target : targets) {
    std::vector<std::string> arguments = target.second;
    const std::string url = arguments.back();
    arguments.pop_back();
    readers.push_back(&deployment.startReader(arguments, url));
  }
  // The CPU figures are taken only after each reader has said that it waits, so the cost of
  // starting up is not charged to the waiting.
  ASSERT_TRUE(deployment.waitUntil(
      [&] {
        return std::all_of(readers.begin(), readers.end(), [](ChildProcess* reader) {
          return contains(reader->errors(), "waiting for");
        });
      },
      kArrivalWait));
  std::vector<std::chrono::milliseconds> cpuBefore;
  for (ChildProcess* reader : readers) cpuBefore.push_back(testsupport::cpuTimeOf(reader->pid()));
  deployment.waitUntil([] { return false; }, kWatched);

  for (std::size_t i = 0; i < readers.size(); ++i) {
    SCOPED_TRACE(targets[i].first);
    ChildProcess& reader = *readers[i];
    const auto used = testsupport::cpuTimeOf(reader.pid()) - cpuBefore[i];
    EXPECT_LE(used, kMostCpu);
    // Exactly one line after the whole watch: a reader that repeated its message at each new try
    // would fail here.
    EXPECT_EQ(std::count(reader.errors().begin(), reader.errors().end(), '\n'), 1)
        << reader.errors();
    EXPECT_EQ(reader.output(), "");
    reader.sendSignal(SIGTERM);
    const std::optional<testsupport::ExitStatus> status = reader.waitForExit(kArrivalWait);
    // This must be an ASSERT, because the lines below dereference the status, which is empty when
    // the reader did not exit in time.
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(status->exitedWith(0)) << *status;
    std::cout << "fault target never appears (" << targets[i].first
              << "): reader waited with one line on standard error, used " << used.count()
              << " ms of CPU in " << kWatched.count() << " ms, exited "
              << (status->exitedWith(0) ? "0" : status->describe()) << " on SIGTERM" << std::endl;
  }
}

}  // namespace
