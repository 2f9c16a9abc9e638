// Faults of delivery to many readers, silent readers and readers that come and go: each case
// is named after what it once broke, and prints its figures on one line.

#include <gtest/gtest.h>
#include <signal.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <mutex>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <rtc/idl/DataPort.hh>
#include <corba/ConsumerServant.h>
#include <corba/CorbaNode.h>
#include <corba/SampleCodec.h>
#include <rtc/BasicDataType.h>

#include "faults/CpuTime.h"
#include "faults/FeedReport.h"
#include "faults/SteadyFeed.h"
#include "faults/StoppedReaders.h"
#include "faults/TextCount.h"
#include "support/ListeningSocket.h"
#include "support/Sanitized.h"
#include "support/TextLines.h"
#include "transport/Deployment.h"
#include "transport/PayloadReceiver.h"

namespace {

using namespace std::chrono_literals;
using testsupport::ChildProcess;
using testsupport::contains;
using testsupport::Deployment;
using testsupport::FeedReport;
using testsupport::PayloadReceiver;
using testsupport::SteadyFeed;
using testsupport::StoppedReaders;

constexpr auto kFeedPeriod = 5ms;  // 200 lines/s
constexpr auto kArrivalWait = 30s;
// What a loaded machine may add to one call timeout before "held up about one timeout" fails.
constexpr double kHoldUpSlackMs = 300;

// The recorder's payloads, made before the servant that is handed them.
struct RecordedPayloads {
  PayloadReceiver receiver;
};

// A reader inside the test process: the receiving end that readers use, keeping every payload
// it takes. It once kept each sample it was sent, numbers unread, so that a post overtaken by
// the put_batch that confirms it was kept out of order, and answered as had, never sent again.
class RecordingConsumer : private RecordedPayloads, public RTC::ConsumerServant {
 public:
  RecordingConsumer() : RTC::ConsumerServant(receiver) {}
  CORBA::ULongLong put_batch(CORBA::ULongLong first,
                             const RTCRemote::EncodedSamples& samples) override {
    const CORBA::ULongLong wanted = RTC::ConsumerServant::put_batch(first, samples);
    if (wanted < first) ++m_askedAgain;
    return wanted;
  }
  std::vector<std::string> payloads() { return receiver.payloads(); }
  // Batches answered with an earlier number: a post overtaken or lost, sent again.
  int askedAgain() const { return m_askedAgain; }

 private:
  std::atomic<int> m_askedAgain{0};
};

// The test process's own ORB, holding readers of the deployment's port.
class ReaderHost {
 public:
  explicit ReaderHost(Deployment& deployment) : m_deployment(deployment) {}

  // The deployment's port, once the manager serves it (it listens before it has exported it).
  RTCRemote::OutPort_ptr port() {
    CORBA::Object_var object = m_node.orb()->string_to_object(m_deployment.portUrl().c_str());
    RTCRemote::OutPort_var port = RTCRemote::OutPort::_unchecked_narrow(object);
    const bool served = m_deployment.waitUntil(
        [&] {
          try {
            CORBA::String_var name = port->name();
            return true;
          } catch (const CORBA::SystemException&) {
            return false;
          }
        },
        kArrivalWait);
    if (!served) throw std::runtime_error(m_deployment.portUrl() + " is never served");
    return port._retn();
  }

  // A consumer at an address that accepts connections and never answers.
  RTCRemote::SampleConsumer_ptr silentConsumer() {
    const std::string url = "corbaloc::127.0.0.1:" + std::to_string(m_silent.port()) + "/x";
    CORBA::Object_var object = m_node.orb()->string_to_object(url.c_str());
    return RTCRemote::SampleConsumer::_unchecked_narrow(object);
  }

  RecordingConsumer& addRecorder(RTCRemote::OutPort_ptr port, const char* subscription) {
    PortableServer::Servant_var<RecordingConsumer> servant(new RecordingConsumer);
    CORBA::Object_var object = m_node.activate(servant.in());
    RTCRemote::SampleConsumer_var consumer = RTCRemote::SampleConsumer::_narrow(object);
    m_connections.emplace_back(port->connect(consumer, subscription));
    m_recorders.push_back(servant);
    return *servant;
  }

  // Feeds numbered sync lines until every recorder has one; returns the last fed.
  std::string syncRecorders() {
    for (int attempt = 0; attempt < 300; ++attempt) {
      const std::string line = "rsync-" + std::to_string(attempt);
      m_deployment.manager().writeInput(line + "\n");
      m_deployment.waitUntil([] { return false; }, 100ms);
      const bool all = std::all_of(m_recorders.begin(), m_recorders.end(), [&](auto& recorder) {
        std::vector<std::string> got = recorder->payloads();
        return std::find(got.begin(), got.end(), line) != got.end();
      });
      if (all) return line;
    }
    throw std::runtime_error("the recorders never all received a sync line");
  }

  // Connects servant, which the caller keeps, to port by subscription.
  void connect(RTCRemote::OutPort_ptr port, PortableServer::Servant servant,
               const char* subscription) {
    CORBA::Object_var object = m_node.activate(servant);
    RTCRemote::SampleConsumer_var consumer = RTCRemote::SampleConsumer::_narrow(object);
    m_connections.emplace_back(port->connect(consumer, subscription));
  }

  std::vector<PortableServer::Servant_var<RecordingConsumer>>& recorders() { return m_recorders; }
  std::vector<RTCRemote::Connection_var>& connections() { return m_connections; }

 private:
  Deployment& m_deployment;
  RTC::CorbaNode m_node{RTC::Properties(), "127.0.0.1:"};
  testsupport::ListeningSocket m_silent;
  std::vector<PortableServer::Servant_var<RecordingConsumer>> m_recorders;
  std::vector<RTCRemote::Connection_var> m_connections;
};

std::vector<std::string> after(const std::vector<std::string>& lines, const std::string& mark) {
  auto at = std::find(lines.begin(), lines.end(), mark);
  return at == lines.end() ? std::vector<std::string>() : std::vector<std::string>(at + 1, lines.end());
}

// What a reader's payloads after the mark, got, are short of expected: "" when they are
// equal, else how many came and the first place they differ, named lost (never came),
// duplicated (came before), out of order (belongs further on), foreign or still arriving.
std::string howIncomplete(const std::vector<std::string>& got,
                          const std::vector<std::string>& expected) {
  if (got == expected) return "";
  const auto differ = std::mismatch(got.begin(), got.end(), expected.begin(), expected.end());
  const auto index = static_cast<std::size_t>(differ.first - got.begin());
  std::ostringstream text;
  text << got.size() << " payloads of " << expected.size() << " after the mark; at index "
       << index << " ";
  if (differ.first == got.end()) return text.str() + "none yet: still arriving";
  if (differ.second == expected.end()) return text.str() + "'" + *differ.first + "' beyond the last";
  const bool cameBefore = std::find(got.begin(), differ.first, *differ.first) != differ.first;
  const bool belongsLater =
      std::find(differ.second + 1, expected.end(), *differ.first) != expected.end();
  const bool wantedComesLater = std::find(differ.first + 1, got.end(), *differ.second) != got.end();
  text << "'" << *differ.first << "' where '" << *differ.second << "' belongs: ";
  if (cameBefore) return text.str() + "duplicated";
  if (belongsLater) return text.str() + (wantedComesLater ? "out of order" : "lost");
  return text.str() + "foreign";
}

std::vector<std::string> withoutNewlines(const std::vector<std::string>& pieces) {
  std::vector<std::string> lines;
  for (const std::string& piece : pieces) lines.push_back(piece.substr(0, piece.size() - 1));
  return lines;
}

TEST(FanOut, TwoHundredQueueReadersOfOnePortEachGetEveryLineOfABurstInOrder) {
  constexpr std::size_t kReaders = 200;
  constexpr std::size_t kLines = 1000;
  Deployment deployment({"exec_cxt.periodic.rate: 1000000"});
  deployment.startManager();
  ReaderHost host(deployment);
  RTCRemote::OutPort_var port = host.port();
  for (std::size_t i = 0; i < kReaders; ++i) host.addRecorder(port, "queue");
  const std::string mark = host.syncRecorders();

  const auto start = std::chrono::steady_clock::now();
  SteadyFeed burst(deployment.manager(), SteadyFeed::numberedLines("burst", kLines), 0us);
  const std::vector<std::string> expected = withoutNewlines(burst.pieces());
  auto complete = [&](RecordingConsumer& recorder) {
    return after(recorder.payloads(), mark) == expected;
  };
  const bool all = deployment.waitUntil(
      [&] {
        return std::all_of(host.recorders().begin(), host.recorders().end(),
                           [&](auto& recorder) { return complete(*recorder); });
      },
      2 * kArrivalWait);
  const auto took = std::chrono::steady_clock::now() - start;
  const auto whole = std::count_if(host.recorders().begin(), host.recorders().end(),
                                   [&](auto& recorder) { return complete(*recorder); });
  std::ostringstream incomplete;
  for (std::size_t i = 0; i < host.recorders().size(); ++i) {
    const std::string how = howIncomplete(after(host.recorders()[i]->payloads(), mark), expected);
    if (!how.empty()) incomplete << "; recorder " << i << ": " << how;
  }
  EXPECT_TRUE(all) << whole << " of " << kReaders << " got the burst whole and in order"
                   << incomplete.str();
  EXPECT_FALSE(contains(deployment.manager().errors(), "dropped")) << deployment.manager().errors();
  int askedAgain = 0;
  for (auto& recorder : host.recorders()) askedAgain += recorder->askedAgain();
  std::cout << "fault fan-out: " << whole << " of " << kReaders << " queue readers got all "
            << kLines << " lines of a burst, in order, in "
            << std::chrono::duration_cast<std::chrono::milliseconds>(took).count()
            << " ms; " << askedAgain << " batches answered with an earlier number" << std::endl;
}

// Waits, within wait, until the feed is done and each reader has printed its last line.
bool everyReaderGetsTheLastLine(Deployment& deployment, const SteadyFeed& feed,
                                const std::vector<ChildProcess*>& readers,
                                std::chrono::milliseconds wait) {
  const std::string last = feed.pieces().back().substr(0, feed.pieces().back().size() - 1);
  return deployment.waitUntil(
      [&] {
        return feed.done() && std::all_of(readers.begin(), readers.end(), [&](ChildProcess* r) {
                 return contains(r->output(), "\t" + last + "\n");
               });
      },
      wait);
}

class StalledFlushReader : public ::testing::TestWithParam<long> {};

// A stopped flush reader once held the port's lock through its call, so that healthy readers'
// liveness checks timed out and they reconnected, losing what was published meanwhile.
TEST_P(StalledFlushReader, CostsTheHealthyReadersNothingAtAnyCallTimeout) {
  const long callTimeoutMs = GetParam();
  Deployment deployment({"corba.call_timeout: " + std::to_string(callTimeoutMs)});
  deployment.startManager();
  std::vector<ChildProcess*> healthy = {&deployment.startReader({}),
                                        &deployment.startReader({"--subscription", "flush"}),
                                        &deployment.startReader({"--subscription", "queue"})};
  ChildProcess& stalled = deployment.startReader({"--subscription", "flush"});
  std::vector<ChildProcess*> all = healthy;
  all.push_back(&stalled);
  deployment.syncReaders(all);
  stalled.sendSignal(SIGSTOP);

  // Long enough for a reader that gave up after its own 3 s to have lost lines.
  const std::size_t lines = static_cast<std::size_t>((callTimeoutMs + 2000) / kFeedPeriod.count());
  SteadyFeed feed(deployment.manager(), SteadyFeed::numberedLines("feed", lines), kFeedPeriod);
  const bool arrived = everyReaderGetsTheLastLine(
      deployment, feed, healthy, std::chrono::milliseconds(callTimeoutMs) + kArrivalWait);
  stalled.sendSignal(SIGCONT);
  ASSERT_TRUE(arrived) << deployment.manager().errors();

  std::ostringstream figures;
  for (ChildProcess* reader : healthy) {
    const FeedReport report(feed, Deployment::linesAfterSync(*reader));
    EXPECT_EQ(report.lost(), 0u) << report.describe() << reader->errors();
    EXPECT_TRUE(report.inOrderOnce());
    EXPECT_FALSE(contains(reader->errors(), "lost the connection")) << reader->errors();
    EXPECT_LE(report.longestHoldUpMs(), callTimeoutMs + kHoldUpSlackMs) << report.describe();
    figures << " [" << report.describe() << "]";
  }
  EXPECT_EQ(testsupport::occurrences(deployment.manager().errors(), "dropped"), 1u)
      << deployment.manager().errors();
  std::cout << "fault stalled flush reader, call timeout " << callTimeoutMs
            << " ms: healthy readers" << figures.str() << std::endl;
}

INSTANTIATE_TEST_SUITE_P(CallTimeouts, StalledFlushReader, ::testing::Values(3000L, 6000L));

// Flush connections to silent peers were called one after another from the write: 20 of them
// held the console 20 call timeouts.
TEST(SilentPeers, HoldAWriteOneCallTimeoutInAllHoweverManyTheyAre) {
  constexpr long kCallTimeoutMs = 300;
  constexpr int kSilent = 20;
  Deployment deployment({"corba.call_timeout: " + std::to_string(kCallTimeoutMs)});
  deployment.startManager();
  ChildProcess& healthy = deployment.startReader({});
  deployment.syncReaders({&healthy});
  ReaderHost host(deployment);
  RTCRemote::OutPort_var port = host.port();
  for (int i = 0; i < kSilent; ++i) {
    RTCRemote::SampleConsumer_var silent = host.silentConsumer();
    host.connections().emplace_back(port->connect(silent, "flush"));
  }
  SteadyFeed feed(deployment.manager(), SteadyFeed::numberedLines("feed", 400), kFeedPeriod);
  ASSERT_TRUE(everyReaderGetsTheLastLine(deployment, feed, {&healthy}, kArrivalWait));

  const FeedReport report(feed, Deployment::linesAfterSync(healthy));
  EXPECT_EQ(report.lost(), 0u) << report.describe();
  EXPECT_LE(report.longestHoldUpMs(), kCallTimeoutMs + kHoldUpSlackMs) << report.describe();
  EXPECT_LE(report.holdUpsLongerThan(kCallTimeoutMs / 2.0), 1) << report.describe();
  EXPECT_EQ(testsupport::occurrences(deployment.manager().errors(), "dropped"),
            static_cast<std::size_t>(kSilent))
      << deployment.manager().errors();
  std::cout << "fault " << kSilent << " silent flush peers, call timeout " << kCallTimeoutMs
            << " ms: healthy reader " << report.describe() << ", all " << kSilent
            << " dropped" << std::endl;
}

// A healthy reader of each subscription type beside a crowd of silent ones.
const std::vector<std::string> kSubscriptionTypes = {"queue", "flush", "new", "pull"};

std::vector<ChildProcess*> startReaderOfEachType(Deployment& deployment) {
  std::vector<ChildProcess*> readers;
  for (const std::string& type : kSubscriptionTypes) {
    readers.push_back(&deployment.startReader({"--subscription", type}));
  }
  return readers;
}

// Ends a reader, which then says how many samples it lost in all: skipped by the port
// ("new") or missed from the pull buffer ("pull").
std::size_t lossSaidInAll(ChildProcess& reader) {
  reader.sendSignal(SIGTERM);
  EXPECT_TRUE(reader.waitForExit(kArrivalWait).has_value()) << "the reader does not end on SIGTERM";
  std::smatch total;
  const std::regex line("in all, ([0-9]+) samples? (skipped|missed)");
  return std::regex_search(reader.errors(), total, line) ? std::stoul(total[1].str()) : 0;
}

// Feeds lines for longer than the silent readers' call timeout, until they are dropped, and
// checks that each healthy reader lost nothing and held the console up no longer than
// mostHeldUpMs; returns the figures, one "[type: ...]" per reader.
std::string feedPastTheSilentOnes(Deployment& deployment, const std::vector<ChildProcess*>& healthy,
                                  long callTimeoutMs, double mostHeldUpMs) {
  const std::size_t lines = static_cast<std::size_t>((callTimeoutMs + 1500) / kFeedPeriod.count());
  SteadyFeed feed(deployment.manager(), SteadyFeed::numberedLines("feed", lines), kFeedPeriod);
  const bool arrived = everyReaderGetsTheLastLine(
      deployment, feed, healthy, std::chrono::milliseconds(callTimeoutMs) + kArrivalWait);
  EXPECT_TRUE(arrived) << deployment.manager().errors();
  std::ostringstream figures;
  for (std::size_t i = 0; i < healthy.size(); ++i) {
    SCOPED_TRACE(kSubscriptionTypes[i]);
    const FeedReport report(feed, Deployment::linesAfterSync(*healthy[i]));
    EXPECT_TRUE(report.inOrderOnce());
    EXPECT_FALSE(contains(healthy[i]->errors(), "lost the connection")) << healthy[i]->errors();
    EXPECT_LE(report.longestHoldUpMs(), mostHeldUpMs) << report.describe();
    // "queue" and "flush" get every sample. "new" gets the newest and "pull" the newest 8: a
    // sample they lose, as a busy machine makes them do now and then, is counted.
    const bool counts = kSubscriptionTypes[i] == "new" || kSubscriptionTypes[i] == "pull";
    const std::size_t counted = counts ? lossSaidInAll(*healthy[i]) : 0;
    EXPECT_EQ(report.lost(), counted) << report.describe() << healthy[i]->errors();
    figures << " [" << kSubscriptionTypes[i] << ": " << report.describe()
            << (counts ? ", each loss counted" : "") << "]";
  }
  return figures.str();
}

struct SilentCrowd {
  std::string name;
  enum class Kind { STOPPED_READERS, CONSUMERS_THAT_NEVER_ANSWER } kind;
  std::size_t count;
};

std::ostream& operator<<(std::ostream& out, const SilentCrowd& crowd) { return out << crowd.name; }

class SilentCrowds : public ::testing::TestWithParam<SilentCrowd> {};

// 200 stopped readers held the console 3 s and a healthy flush reader was dropped: the
// delivery threads called them one after another, each silent call taking 20 ms of the
// others' turn before the next one got a thread.
TEST_P(SilentCrowds, CostTheHealthyReaderOfEachTypeNothing) {
  constexpr long kCallTimeoutMs = 3000;  // the default
  // A stall time of the delivery threads (20 ms) for each doubling of their threads and a
  // thread start for each silent reader, with what a busy machine and a sanitizer add to them:
  // a third of the call timeout that the silent readers once held it up.
  constexpr double kMostHeldUpMs = kCallTimeoutMs / 3.0;
  const SilentCrowd& crowd = GetParam();
  Deployment deployment;
  deployment.startManager();
  const std::vector<ChildProcess*> healthy = startReaderOfEachType(deployment);
  std::unique_ptr<StoppedReaders> stopped;
  std::unique_ptr<ReaderHost> host;
  if (crowd.kind == SilentCrowd::Kind::STOPPED_READERS) {
    stopped = std::make_unique<StoppedReaders>(deployment.portUrl(), crowd.count,
                                               std::vector<std::string>());
    const bool connected = deployment.waitUntil(
        [&] { return stopped->allPrinted("\t" + deployment.syncReaders(healthy) + "\n"); },
        kArrivalWait);
    ASSERT_TRUE(connected) << "the " << crowd.count << " readers never all printed a sync line";
    stopped->stop();
  } else {
    deployment.syncReaders(healthy);
    host = std::make_unique<ReaderHost>(deployment);
    RTCRemote::OutPort_var port = host->port();
    for (std::size_t i = 0; i < crowd.count; ++i) {
      RTCRemote::SampleConsumer_var silent = host->silentConsumer();
      host->connections().emplace_back(port->connect(silent, "queue"));
    }
  }

  const auto start = std::chrono::steady_clock::now();
  const std::string figures =
      feedPastTheSilentOnes(deployment, healthy, kCallTimeoutMs, kMostHeldUpMs);
  auto drops = [&] { return testsupport::occurrences(deployment.manager().errors(), "dropped"); };
  deployment.waitUntil([&] { return drops() >= crowd.count; }, kArrivalWait);
  EXPECT_EQ(drops(), crowd.count) << deployment.manager().errors();
  std::cout << "fault silent crowd " << crowd.name << ", call timeout " << kCallTimeoutMs
            << " ms: healthy readers" << figures << "; all " << drops() << " dropped within "
            << std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now() - start).count()
            << " ms" << std::endl;
}

INSTANTIATE_TEST_SUITE_P(
    Crowds, SilentCrowds,
    ::testing::Values(
        SilentCrowd{"TwoHundredStoppedReaders", SilentCrowd::Kind::STOPPED_READERS, 200},
        // All at one address that accepts connections and never answers, as many as the port
        // takes (corba.max_connections, 256) beside the four healthy readers.
        SilentCrowd{"TwoHundredFiftyTwoConsumersThatNeverAnswer",
                    SilentCrowd::Kind::CONSUMERS_THAT_NEVER_ANSWER, 252}),
    [](const auto& info) { return info.param.name; });

// A lone sample sent by the writing thread itself, while its one queue reader was idle, held
// the console for a call timeout once that reader had stopped: the write waited for its reply.
TEST(StoppedLoneQueueReader, HoldsNoWriteWhileTheQueueHasRoom) {
  constexpr long kCallTimeoutMs = 2000;
  constexpr std::size_t kLines = 60;  // 300 ms of feed: the reader is back before its timeout
  Deployment deployment({"corba.call_timeout: " + std::to_string(kCallTimeoutMs)});
  deployment.startManager();
  ChildProcess& reader = deployment.startReader({"--format", "raw"});
  deployment.syncReaders({&reader});
  reader.sendSignal(SIGSTOP);
  SteadyFeed feed(deployment.manager(), SteadyFeed::numberedLines("feed", kLines), kFeedPeriod);
  const std::string last = feed.pieces().back().substr(0, feed.pieces().back().size() - 1);
  ASSERT_TRUE(deployment.waitUntil([&] { return feed.done(); }, kArrivalWait));
  const auto fed = std::chrono::steady_clock::now();
  ASSERT_TRUE(deployment.waitUntil(
      [&] { return contains(deployment.manager().output(), "): " + last + "\n"); }, kArrivalWait));
  const double echoLateMs =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - fed).count();
  reader.sendSignal(SIGCONT);
  EXPECT_LT(echoLateMs, kCallTimeoutMs / 2.0) << deployment.manager().errors();

  std::vector<std::string> lines;
  for (const std::string& piece : feed.pieces()) lines.push_back(piece.substr(0, piece.size() - 1));
  ASSERT_TRUE(deployment.waitUntil(
      [&] { return Deployment::linesAfterSync(reader).size() >= lines.size(); }, kArrivalWait))
      << deployment.manager().errors();
  EXPECT_EQ(Deployment::linesAfterSync(reader), lines);
  EXPECT_EQ(deployment.manager().errors(), "");
  std::cout << "fault stopped lone queue reader, call timeout " << kCallTimeoutMs
            << " ms: last echo " << echoLateMs << " ms after the last of " << kLines
            << " lines was typed; the reader, continued, got all of them" << std::endl;
}

// The receiving end that readers use, with every other post lost on its way, or each post
// taken late, after the call that confirms it has come.
class FaultyPostConsumer : public RTC::ConsumerServant {
 public:
  enum class Fault { LOST, LATE };
  FaultyPostConsumer(PayloadReceiver& receiver, Fault fault)
      : RTC::ConsumerServant(receiver), m_fault(fault) {}

  void post_batch(CORBA::ULongLong first, const RTCRemote::EncodedSamples& samples) override {
    const int post = ++m_posts;
    if (m_fault == Fault::LOST && post % 2 == 0) return;
    if (m_fault == Fault::LATE) std::this_thread::sleep_for(20ms);
    RTC::ConsumerServant::post_batch(first, samples);
  }
  CORBA::ULongLong put_batch(CORBA::ULongLong first,
                             const RTCRemote::EncodedSamples& samples) override {
    const CORBA::ULongLong wanted = RTC::ConsumerServant::put_batch(first, samples);
    if (wanted < first) ++m_sentAgain;
    return wanted;
  }
  int posts() const { return m_posts; }
  int sentAgain() const { return m_sentAgain; }  // batches answered with an earlier number

 private:
  const Fault m_fault;
  std::atomic<int> m_posts{0};
  std::atomic<int> m_sentAgain{0};
};

struct PostFault {
  std::string name;
  FaultyPostConsumer::Fault fault;
  int leastPosts;  // of the 100 lone lines fed
};

std::ostream& operator<<(std::ostream& out, const PostFault& fault) { return out << fault.name; }

class PostFaults : public ::testing::TestWithParam<PostFault> {};

// A lone sample to an idle queue reader goes by a one-way post, which can be lost (omniORB
// closed the connection just then) or overtaken by the call after it (the reader's ORB serves
// them on two threads): the call that confirms it must have it sent again, once and in order.
TEST_P(PostFaults, ReaderGetsEveryLineOnceInOrder) {
  constexpr std::size_t kLines = 100;
  Deployment deployment;
  deployment.startManager();
  ReaderHost host(deployment);
  RTCRemote::OutPort_var port = host.port();
  PayloadReceiver receiver;
  PortableServer::Servant_var<FaultyPostConsumer> consumer(
      new FaultyPostConsumer(receiver, GetParam().fault));
  host.connect(port, consumer.in(), "queue");
  deployment.manager().writeInput("first\n");
  ASSERT_TRUE(deployment.waitUntil([&] { return !receiver.payloads().empty(); }, kArrivalWait));

  SteadyFeed feed(deployment.manager(), SteadyFeed::numberedLines("feed", kLines), kFeedPeriod);
  std::vector<std::string> expected = {"first"};
  for (const std::string& line : withoutNewlines(feed.pieces())) expected.push_back(line);
  deployment.waitUntil([&] { return receiver.payloads().size() >= expected.size(); },
                       kArrivalWait);
  deployment.waitUntil([] { return false; }, 200ms);  // for any duplicate still on its way
  EXPECT_EQ(receiver.payloads(), expected);
  EXPECT_EQ(receiver.lost(), 0u);
  EXPECT_GE(consumer->posts(), GetParam().leastPosts) << "lone lines went by post";
  EXPECT_GT(consumer->sentAgain(), 0) << "the faulty posts were sent again";
  EXPECT_FALSE(contains(deployment.manager().errors(), "dropped")) << deployment.manager().errors();
  std::cout << "fault posts " << GetParam().name << ": " << consumer->posts() << " of "
            << kLines + 1 << " lines posted, " << consumer->sentAgain()
            << " batches sent again, every line once and in order" << std::endl;
}

INSTANTIATE_TEST_SUITE_P(Posts, PostFaults,
                         ::testing::Values(
                             PostFault{"EveryOtherLost", FaultyPostConsumer::Fault::LOST, 50},
                             // Each late post holds up what follows it: fewer lines are lone.
                             PostFault{"EachOvertaken", FaultyPostConsumer::Fault::LATE, 5}),
                         [](const auto& info) { return info.param.name; });

// With numbered batches, a sample too large to send must still leave its number to the
// reader: without it every later batch would begin beyond what the reader wants.
TEST(QueueBatch, ASampleOverTheMessageLimitIsCountedLostAndTheLinesAfterItArrive) {
  constexpr std::size_t kLimit = 1 << 20;
  Deployment deployment({"corba.max_message_size: " + std::to_string(kLimit)});
  deployment.startManager();
  ChildProcess& reader = deployment.startReader({"--format", "raw"});
  deployment.syncReaders({&reader});
  SteadyFeed feed(deployment.manager(),
                  {"before\n" + std::string(2 * kLimit, 'z') + "\nafter\n", "later\n"}, 100ms);
  ASSERT_TRUE(deployment.waitUntil([&] { return contains(reader.output(), "\nlater\n"); },
                                   kArrivalWait))
      << reader.errors() << deployment.manager().errors();
  const std::vector<std::string> expected = {"before", "after", "later"};
  EXPECT_EQ(Deployment::linesAfterSync(reader), expected);
  EXPECT_TRUE(contains(reader.errors(), "1 sample")) << reader.errors();
  EXPECT_TRUE(contains(deployment.manager().errors(), "not sent: over corba.max_message_size"))
      << deployment.manager().errors();
  EXPECT_FALSE(contains(deployment.manager().errors(), "dropped")) << deployment.manager().errors();
}

// A pull batch larger than the message limit was taken from the buffer and lost whole.
TEST(PullBatch, OverTheMessageLimitArrivesInPartsAndASampleTooLargeForAnyIsCountedMissed) {
  constexpr std::size_t kLimit = 1 << 20;
  Deployment deployment({"corba.max_message_size: " + std::to_string(kLimit)});
  deployment.startManager();
  ChildProcess& puller = deployment.startReader({"--subscription", "pull", "--format", "raw"});
  deployment.syncReaders({&puller});
  // Typed from a thread of its own, since the manager echoes each line as the test types.
  std::vector<std::string> expected;
  std::string big;
  for (char fill = 'a'; fill < 'a' + 8; ++fill) {  // 8 x 300 KB: 2.4 MB in the 8-sample buffer
    expected.push_back(std::string(300 * 1000, fill));
    big += expected.back() + "\n";
  }
  SteadyFeed first(deployment.manager(), {big}, 0us);
  ASSERT_TRUE(deployment.waitUntil([&] { return contains(puller.output(), expected.back()); },
                                   kArrivalWait))
      << puller.errors() << deployment.manager().errors();
  SteadyFeed second(deployment.manager(), {std::string(2 * kLimit, 'z') + "\nend\n"}, 0us);
  ASSERT_TRUE(deployment.waitUntil([&] { return contains(puller.output(), "\nend\n"); },
                                   kArrivalWait))
      << puller.errors();

  std::vector<std::string> printed = testsupport::completeLines(puller.output());
  printed.erase(std::remove_if(printed.begin(), printed.end(),
                               [](const std::string& line) { return line.rfind("sync", 0) == 0; }),
                printed.end());
  expected.push_back("end");
  EXPECT_EQ(printed, expected) << "the 8 lines whole and in order, then end";
  EXPECT_TRUE(contains(puller.errors(), "1 sample")) << puller.errors();
  deployment.waitUntil([&] { return contains(deployment.manager().errors(), "pulled"); }, 5s);
  EXPECT_EQ(testsupport::occurrences(deployment.manager().errors(), "can't be pulled"), 1u)
      << deployment.manager().errors();
  std::cout << "fault pull batch over corba.max_message_size (" << kLimit
            << " bytes): 8 lines of 300 KB arrived whole; a 2 MiB line was counted missed"
            << std::endl;
}

TEST(ConnectionLimit, RefusesAConnectionBeyondCorbaMaxConnectionsAndNamesTheSetting) {
  Deployment deployment({"corba.max_connections: 3"});
  deployment.startManager();
  ReaderHost host(deployment);
  RTCRemote::OutPort_var port = host.port();
  for (int i = 0; i < 3; ++i) {
    host.connections().emplace_back(port->connect(RTCRemote::SampleConsumer::_nil(), "pull"));
  }
  try {
    RTCRemote::Connection_var refused = port->connect(RTCRemote::SampleConsumer::_nil(), "pull");
    ADD_FAILURE() << "a fourth connection was taken";
  } catch (const RTCRemote::ConnectionRefused& refused) {
    EXPECT_TRUE(contains(refused.reason.in(), "corba.max_connections")) << refused.reason.in();
  }
  host.connections().back()->disconnect();
  RTCRemote::Connection_var again = port->connect(RTCRemote::SampleConsumer::_nil(), "pull");
  EXPECT_TRUE(again->alive()) << "a connection that ended makes room";
}

// A field of /proc/PID/status, such as "VmRSS:  8412 kB".
std::string statusField(const std::string& proc, const std::string& name) {
  std::ifstream status(proc + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind(name + ":", 0) == 0) {
      std::istringstream fields(line.substr(name.size() + 1));
      std::string value, unit;
      fields >> value >> unit;
      return value + " " + unit;
    }
  }
  return "?";
}

std::size_t entriesOf(const std::string& folder) {
  std::error_code error;
  auto entries = std::filesystem::directory_iterator(folder, error);
  return error ? 0 : static_cast<std::size_t>(std::distance(entries, {}));
}

// Each queue connection had a thread of its own, and each reader that left a socket half closed
// for two minutes; the descriptor limit stayed at its soft value.
TEST(ReaderChurn, LeavesNoThreadsNorSocketsBehindAndTheDescriptorLimitIsTheHardOne) {
  constexpr int kReaders = 40;
  Deployment deployment;
  ChildProcess& manager = deployment.startManager();
  const std::string proc = "/proc/" + std::to_string(manager.pid());
  ChildProcess& first = deployment.startReader({});
  deployment.syncReaders({&first});
  const std::size_t baseDescriptors = entriesOf(proc + "/fd");
  const std::string rssBefore = statusField(proc, "VmRSS");
  std::vector<ChildProcess*> comers;
  for (int i = 0; i < kReaders; ++i) comers.push_back(&deployment.startReader({"-n", "1"}));
  ASSERT_TRUE(deployment.waitUntil(
      [&] {
        deployment.manager().writeInput("churn\n");
        return std::all_of(comers.begin(), comers.end(),
                           [](ChildProcess* reader) { return reader->waitForExit(10ms).has_value(); });
      },
      kArrivalWait));
  const std::size_t threadsAfter = entriesOf(proc + "/task");
  const auto left = std::chrono::steady_clock::now();
  const bool released = deployment.waitUntil(
      [&] { return entriesOf(proc + "/fd") <= baseDescriptors; }, 15s);
  const auto took = std::chrono::steady_clock::now() - left;
  EXPECT_TRUE(released) << entriesOf(proc + "/fd") << " descriptors, " << baseDescriptors
                        << " before";

  std::ifstream limits(proc + "/limits");
  std::string line;
  while (std::getline(limits, line) && line.rfind("Max open files", 0) != 0) {
  }
  std::istringstream fields(line.substr(std::string("Max open files").size()));
  std::string soft, hard;
  fields >> soft >> hard;
  EXPECT_EQ(soft, hard) << line;
  std::cout << "fault reader churn: " << kReaders << " readers came and went; the manager had "
            << threadsAfter << " threads right after, and its descriptors were back to "
            << baseDescriptors << " after "
            << std::chrono::duration_cast<std::chrono::milliseconds>(took).count()
            << " ms; RSS " << rssBefore << " before, " << statusField(proc, "VmRSS")
            << " after; open files limit " << soft << "/" << hard << std::endl;
}

// Out of descriptors, omniORB's accept loop found the pending connection again and again.
TEST(OutOfDescriptors, IncomingConnectionsAreRefusedWithoutSpinning) {
  if (testsupport::kSanitized) GTEST_SKIP() << "the sanitizer's runtime takes accept() over";
  Deployment::Site site;
  site.launcher = {PRLIMIT_PATH, "--nofile=128:128", "--"};
  Deployment deployment({}, site);
  ChildProcess& manager = deployment.startManager();
  ChildProcess& reader = deployment.startReader({});
  deployment.syncReaders({&reader});
  const pid_t pid = manager.pid();  // prlimit runs the manager in its own place
  std::vector<int> sockets;
  for (int i = 0; i < 200; ++i) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(deployment.port()));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0) {
      sockets.push_back(fd);
    } else if (fd >= 0) {
      close(fd);
    }
  }
  ASSERT_TRUE(deployment.waitUntil(
      [&] { return contains(manager.errors(), "out of file descriptors"); }, kArrivalWait))
      << manager.errors();
  const auto cpuBefore = testsupport::cpuTimeOf(pid);
  deployment.waitUntil([] { return false; }, 2s);
  const auto used = testsupport::cpuTimeOf(pid) - cpuBefore;
  for (int fd : sockets) close(fd);
  EXPECT_LE(used, 300ms);
  deployment.syncReaders({&reader});  // and serves on once they are closed
  std::cout << "fault out of descriptors: 200 connections past a limit of 128; the manager used "
            << used.count() << " ms of CPU in 2000 ms and served on after" << std::endl;
}

}  // namespace
