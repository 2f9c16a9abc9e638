// Output ports written against DataPort.idl alone (HostilePort), which a manager's declared
// connection or a reader connects to, and which push, pull and wait as no port of this
// framework does: the receiving side survives them and stays in its bounds. And peers that
// call what was not given to them, or hand a manager references to other services: keys of
// connections and consumers cannot be guessed, and a manager sends nothing of theirs
// elsewhere.

#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <set>
#include <cstdint>
#include <iostream>
#include <memory>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <omniORB4/Naming.hh>

#include <corba/CallerIdentity.h>
#include <corba/ConsumerSlot.h>
#include <corba/CorbaNode.h>
#include <corba/ObjectAddress.h>
#include <corba/SampleCodec.h>
#include <rtc/BasicDataType.h>
#include <rtc/Properties.h>
#include <rtc/idl/DataPort.hh>

#include "faults/NamingService.h"
#include "support/ChildProcess.h"
#include "support/FreePort.h"
#include "support/ListeningSocket.h"
#include "transport/Deployment.h"
#include "transport/HostilePort.h"
#include "transport/PayloadReceiver.h"

namespace {

using namespace std::chrono_literals;
using std::chrono::milliseconds;
using testsupport::ChildProcess;
using testsupport::HostilePort;
using testsupport::Deployment;
using Clock = std::chrono::steady_clock;

constexpr auto kBoundedWait = 20s;
// What a loaded machine may add to a bound before the test fails.
constexpr milliseconds kSlack(700);
// rtc-manager's wait for a stop after the first signal, and what it says when it runs out.
constexpr milliseconds kGracePeriod(1000);
const char* const kStopCut = "did not stop within";

RTCRemote::EncodedSample encodedText(const char* payload) {
  RTC::TimedString sample;
  sample.data = payload;
  RTCRemote::EncodedSample encoded;
  RTC::encodeSample(sample, encoded);
  return encoded;
}

// A little-endian encapsulation that ends before the sample's stamp does.
RTCRemote::EncodedSample undecodable() {
  // Sized by its constructor: at -O3, GCC 12 warns falsely (-Wstringop-overflow) on the copy
  // loop inside omniORB's length().
  RTCRemote::EncodedSample bytes(2, 2, RTCRemote::EncodedSample::allocbuf(2), true);
  bytes[0] = 1;
  bytes[1] = 0xff;
  return bytes;
}

// The test's ORB and one hostile port on it, released before the ORB is destroyed.
class HostilePeer {
 public:
  // pulled: the payloads that pulls are answered with, nullptr for an undecodable sample;
  // none: pulls are held.
  explicit HostilePeer(CORBA::ULong callTimeout, const std::vector<const char*>& pulled = {})
      : m_node(clientSettings(), "127.0.0.1:"),  // strings are encoded by its code set
        m_port(new HostilePort(m_node, callTimeout, encoded(pulled))),
        m_ior(m_port->activate()) {}
  HostilePeer(const HostilePeer&) = delete;
  HostilePeer& operator=(const HostilePeer&) = delete;
  ~HostilePeer() { m_port->release(); }

  CORBA::ORB_ptr orb() { return m_node.orb(); }
  HostilePort& port() { return *m_port; }
  const std::string& ior() const { return m_ior; }

 private:
  // Patient enough with the manager for every wait a test bounds itself.
  static RTC::Properties clientSettings() {
    RTC::Properties settings;
    settings.setProperty("corba.call_timeout", "20000");
    return settings;
  }

  static RTCRemote::EncodedSamples encoded(const std::vector<const char*>& payloads) {
    RTCRemote::EncodedSamples samples;
    samples.length(static_cast<CORBA::ULong>(payloads.size()));
    for (CORBA::ULong i = 0; i < samples.length(); ++i) {
      samples[i] = payloads[i] != nullptr ? encodedText(payloads[i]) : undecodable();
    }
    return samples;
  }

  RTC::CorbaNode m_node;
  PortableServer::Servant_var<HostilePort> m_port;
  const std::string m_ior;
};

// The command line of a manager running EveryTypeSink (which prints "String\t<payload>" for
// each sample its port "String" takes) at port, with settings added.
std::vector<std::string> sinkManagerArgv(int port, const std::vector<std::string>& settings) {
  std::vector<std::string> argv = {
      RTC_MANAGER_PATH, "-o", "manager.modules.load_path: " TEST_MODULE_DIR,
      "-o", "manager.modules.preload: EveryTypeSink.so",
      "-o", "manager.components.precreate: EveryTypeSink",
      "-o", "exec_cxt.periodic.rate: 100",
      "-o", "manager.shutdown_on_idle: NO",
      "-o", "corba.endpoint: 127.0.0.1:" + std::to_string(port)};
  for (const std::string& setting : settings) {
    argv.push_back("-o");
    argv.push_back(setting);
  }
  return argv;
}

// That manager on a free port, and its Manager object.
class SinkManager {
 public:
  explicit SinkManager(const std::vector<std::string>& settings)
      : m_port(testsupport::freeLoopbackPort()), m_process(sinkManagerArgv(m_port, settings)) {}

  ChildProcess& process() { return m_process; }

  // Its Manager object, once it answers; throws when it does not within a bounded wait.
  RTCRemote::Manager_ptr served(CORBA::ORB_ptr orb) {
    const std::string url = "corbaloc::127.0.0.1:" + std::to_string(m_port) + "/manager";
    RTCRemote::Manager_var manager = RTCRemote::Manager::_unchecked_narrow(
        CORBA::Object_var(orb->string_to_object(url.c_str())));
    const auto deadline = Clock::now() + kBoundedWait;
    for (;;) {
      try {
        RTCRemote::StringList_var names = manager->get_component_names();
        if (names->length() > 0) return manager._retn();
      } catch (const CORBA::SystemException&) {
        // Not listening yet.
      }
      if (Clock::now() > deadline) throw std::runtime_error(url + " is never served");
      std::this_thread::sleep_for(10ms);
    }
  }

 private:
  const int m_port;
  ChildProcess m_process;
};

// The settings that declare connection name from output into EveryTypeSink0.String.
std::vector<std::string> declared(const std::string& name, const std::string& output,
                                  const std::string& subscription) {
  const std::string key = "connections." + name;
  return {key + ".output: " + output, key + ".input: EveryTypeSink0.String",
          key + ".subscription: " + subscription};
}

// SIGTERM, then how the manager ended and how long it took.
std::pair<std::optional<testsupport::ExitStatus>, milliseconds> stop(ChildProcess& manager) {
  const auto signalled = Clock::now();
  manager.sendSignal(SIGTERM);
  const auto status = manager.waitForExit(kBoundedWait);
  return {status, std::chrono::duration_cast<milliseconds>(Clock::now() - signalled)};
}

// Pushes to whichever consumer the port has, from a thread of its own, until stopped: each
// batch is of samples the port did not send, so that every element is a call into the
// connection's receiver and none is printed.
class BatchPusher {
 public:
  explicit BatchPusher(HostilePort& port) : m_port(port), m_thread([this] { run(); }) {}
  BatchPusher(const BatchPusher&) = delete;
  BatchPusher& operator=(const BatchPusher&) = delete;
  ~BatchPusher() {
    m_stopped = true;
    m_thread.join();
  }

  std::uint64_t batchesTaken() const { return m_taken; }

 private:
  static constexpr CORBA::ULong kBatchLength = 256;

  void run() {
    RTCRemote::EncodedSamples batch;
    batch.length(kBatchLength);
    std::size_t had = 0;
    CORBA::ULongLong next = 0;
    while (!m_stopped) {
      const std::size_t now = m_port.consumersHad();
      RTCRemote::SampleConsumer_var consumer = m_port.consumer();
      if (now != had) next = 0;  // a new connection numbers its samples from 0
      had = now;
      if (CORBA::is_nil(consumer)) {
        std::this_thread::sleep_for(1ms);
        continue;
      }
      try {
        next = consumer->put_batch(next, batch);
        ++m_taken;
      } catch (const CORBA::SystemException&) {
        std::this_thread::sleep_for(1ms);  // withdrawn: the next connection is on its way
      }
    }
  }

  HostilePort& m_port;
  std::atomic<bool> m_stopped{false};
  std::atomic<std::uint64_t> m_taken{0};
  std::thread m_thread;
};

// Control connects and disconnects while four threads push batches into each connection made:
// every disconnect ends a session that an ORB thread may be calling into at that moment.
TEST(HostilePeer, EndingAConnectionWhileSamplesArriveFreesNothingInUse) {
  constexpr int kRounds = 10;
  constexpr int kOperationsPerRound = 200;  // a connect and a disconnect each
  HostilePeer peer(3000);
  SinkManager sink({"corba.control: YES"});
  RTCRemote::Manager_var manager = sink.served(peer.orb());
  std::vector<std::unique_ptr<BatchPusher>> pushers;
  for (int i = 0; i < 4; ++i) pushers.push_back(std::make_unique<BatchPusher>(peer.port()));
  auto taken = [&] {
    std::uint64_t all = 0;
    for (const auto& pusher : pushers) all += pusher->batchesTaken();
    return all;
  };
  try {
    for (int round = 0; round < kRounds; ++round) {
      for (int operation = 0; operation < kOperationsPerRound; operation += 2) {
        const std::size_t had = peer.port().consumersHad();
        const std::uint64_t takenBefore = taken();
        CORBA::String_var said =
            manager->connect("race", peer.ior().c_str(), "EveryTypeSink0.String", "queue");
        ASSERT_TRUE(peer.port().waitForConsumerAfter(had, kBoundedWait))
            << "round " << round << ": the manager never connected; stderr: "
            << sink.process().errors();
        // Batches flow into the connection as it ends.
        const auto deadline = Clock::now() + kBoundedWait;
        while (taken() == takenBefore && Clock::now() < deadline) sink.process().collect(0ms);
        manager->disconnect("race");
        sink.process().collect(0ms);  // what it says of each connection ended
      }
    }
  } catch (const CORBA::SystemException& error) {
    sink.process().waitForExit(kBoundedWait);  // what a sanitizer says of it, whole
    FAIL() << "the manager stopped answering (" << error._name()
           << "); stderr: " << sink.process().errors();
  }
  const std::uint64_t batches = taken();
  pushers.clear();
  EXPECT_GE(batches, static_cast<std::uint64_t>(kRounds * kOperationsPerRound / 2));
  const auto [status, took] = stop(sink.process());
  ASSERT_TRUE(status.has_value()) << "still running after SIGTERM";
  EXPECT_TRUE(status->exitedWith(0)) << *status << "; stderr: " << sink.process().errors();
  std::cout << "fault disconnect racing batches: " << batches << " batches taken over "
            << kRounds * kOperationsPerRound << " connects and disconnects" << std::endl;
}

struct HeldPullCase {
  const char* name;
  bool disconnects;  // by control before the stop; otherwise the stop ends the connection
};

std::ostream& operator<<(std::ostream& out, const HeldPullCase& c) { return out << c.name; }

class AbsurdCallTimeout : public ::testing::TestWithParam<HeldPullCase> {};

// The port tells its readers to wait 4294967295 ms for it, and never answers a pull.
TEST_P(AbsurdCallTimeout, OfAPeerDoesNotHoldTheConnectionsEndBeyondTheManagersOwn) {
  constexpr milliseconds kOwnCallTimeout(500);
  HostilePeer peer(4294967295U);
  SinkManager sink(
      {"corba.control: YES", "corba.call_timeout: " + std::to_string(kOwnCallTimeout.count())});
  RTCRemote::Manager_var manager = sink.served(peer.orb());
  milliseconds disconnecting(0);
  try {
    CORBA::String_var said =
        manager->connect("held", peer.ior().c_str(), "EveryTypeSink0.String", "pull");
    ASSERT_TRUE(peer.port().waitForHeldPull(kBoundedWait))
        << "the manager never pulled; stderr: " << sink.process().errors();
    if (GetParam().disconnects) {
      const auto asked = Clock::now();
      manager->disconnect("held");
      disconnecting = std::chrono::duration_cast<milliseconds>(Clock::now() - asked);
      // Answered without waiting for the pull under way.
      EXPECT_LT(disconnecting, kOwnCallTimeout);
    }
  } catch (const RTCRemote::ControlRefused& refused) {
    FAIL() << "refused: " << refused.reason.in();
  }
  const auto [status, took] = stop(sink.process());
  ASSERT_TRUE(status.has_value()) << "still running after SIGTERM";
  EXPECT_TRUE(status->exitedWith(0)) << *status << "; stderr: " << sink.process().errors();
  EXPECT_LT(took, kGracePeriod + kSlack) << sink.process().errors();
  EXPECT_EQ(sink.process().errors().find(kStopCut), std::string::npos)
      << sink.process().errors();
  std::cout << "fault absurd call timeout, " << GetParam().name << ": disconnect answered in "
            << disconnecting.count() << " ms, the stop took " << took.count() << " ms"
            << std::endl;
}

INSTANTIATE_TEST_SUITE_P(Ends, AbsurdCallTimeout,
                         ::testing::Values(HeldPullCase{"ByDisconnect", true},
                                           HeldPullCase{"ByTheStop", false}),
                         [](const auto& info) { return std::string(info.param.name); });

struct PullReaderCase {
  const char* name;
  // The process that pulls from output, and prints each payload after a tab.
  std::unique_ptr<ChildProcess> (*start)(const std::string& output);
};

std::ostream& operator<<(std::ostream& out, const PullReaderCase& c) { return out << c.name; }

class UndecodablePulledSample : public ::testing::TestWithParam<PullReaderCase> {};

// A pull answered with good, undecodable, good.
TEST_P(UndecodablePulledSample, IsCountedLostAndTheConnectionReadsOn) {
  HostilePeer peer(3000, {"before", nullptr, "after"});
  std::unique_ptr<ChildProcess> reader = GetParam().start(peer.ior());
  const auto deadline = Clock::now() + kBoundedWait;
  auto done = [&] {
    return reader->output().find("\tafter\n") != std::string::npos &&
           reader->errors().find("1 sample undecodable") != std::string::npos;
  };
  while (!done() && Clock::now() < deadline && !reader->waitForExit(0ms)) reader->collect(10ms);
  ASSERT_TRUE(done()) << "stdout: " << reader->output() << "\nstderr: " << reader->errors();
  EXPECT_NE(reader->output().find("\tbefore\n"), std::string::npos) << reader->output();
  EXPECT_FALSE(reader->waitForExit(100ms).has_value()) << "it ended: " << reader->errors();
  const auto [status, took] = stop(*reader);
  ASSERT_TRUE(status.has_value()) << "still running after SIGTERM";
  EXPECT_TRUE(status->exitedWith(0)) << *status << "; stderr: " << reader->errors();
}

std::unique_ptr<ChildProcess> startReader(const std::string& output) {
  return std::make_unique<ChildProcess>(
      std::vector<std::string>{RTC_READER_PATH, "--subscription", "pull", output});
}

std::unique_ptr<ChildProcess> startDeclaredConnection(const std::string& output) {
  return std::make_unique<ChildProcess>(
      sinkManagerArgv(testsupport::freeLoopbackPort(), declared("pulled", output, "pull")));
}

INSTANTIATE_TEST_SUITE_P(Readers, UndecodablePulledSample,
                         ::testing::Values(PullReaderCase{"RtcReader", startReader},
                                           PullReaderCase{"DeclaredConnection",
                                                          startDeclaredConnection}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- keys of unnamed objects, and who may call them ---------------------------------------

// The corbaloc URL of the object under key at 127.0.0.1:port, every byte of the key escaped.
std::string keyUrl(int port, const std::string& key) {
  static const char kDigits[] = "0123456789abcdef";
  std::string url = "corbaloc::127.0.0.1:" + std::to_string(port) + "/";
  for (unsigned char byte : key) {
    url += '%';
    url += kDigits[byte >> 4];
    url += kDigits[byte & 0xf];
  }
  return url;
}

// The port of the first IIOP profile of object's reference.
int portOf(CORBA::Object_ptr object) {
  const std::string address = RTC::objectAddress(object);
  return std::stoi(address.substr(address.rfind(':') + 1));
}

TEST(CallerIdentity, OfARemoteCallIsThePeersAddressAndOfThisThreadNone) {
  HostilePeer peer(3000);
  ChildProcess reader({RTC_READER_PATH, "--subscription", "queue", peer.ior()});
  ASSERT_TRUE(peer.port().waitForConsumerAfter(0, kBoundedWait)) << reader.errors();
  const std::string caller = peer.port().latestCaller();
  const std::string loopback = "giop:tcp:127.0.0.1:";
  ASSERT_EQ(caller.compare(0, loopback.size(), loopback), 0) << caller;
  // The reader's own port, not the one it called.
  CORBA::Object_var called = peer.orb()->string_to_object(peer.ior().c_str());
  EXPECT_NE(caller.substr(loopback.size()), std::to_string(portOf(called)));
  EXPECT_EQ(RTC::CallerIdentity::host(), "");
  EXPECT_EQ(RTC::CallerIdentity::address(), "");
}

// Tolvane0's output port at deployment, once its manager serves it (a manager listens before
// it serves its components); throws when it does not within a bounded wait.
RTCRemote::OutPort_ptr servedPort(CORBA::ORB_ptr orb, const Deployment& deployment) {
  CORBA::Object_var object = orb->string_to_object(deployment.portUrl().c_str());
  const auto deadline = Clock::now() + kBoundedWait;
  for (;;) {
    try {
      RTCRemote::OutPort_var port = RTCRemote::OutPort::_narrow(object);
      if (!CORBA::is_nil(port)) return port._retn();
    } catch (const CORBA::SystemException&) {
      // Not served yet.
    }
    if (Clock::now() > deadline) {
      throw std::runtime_error(deployment.portUrl() + " is never served");
    }
    std::this_thread::sleep_for(10ms);
  }
}

// Keys that a peer holding key would try to reach its neighbours by, were keys counted: key
// itself, and key with one of its last four bytes moved up or down by up to four.
std::vector<std::string> neighbourKeys(const std::string& key) {
  std::vector<std::string> keys = {key};
  for (std::size_t back = 1; back <= 4 && back <= key.size(); ++back) {
    for (int step : {-4, -3, -2, -1, 1, 2, 3, 4}) {
      std::string near = key;
      near[key.size() - back] = static_cast<char>(near[key.size() - back] + step);
      keys.push_back(near);
    }
  }
  return keys;
}

// The last kKeyCharacters characters of keys each take at least kLeastValues values across
// them: each is drawn anew for each key (a counter changes only its last one or two), and, a
// key's random part being hex digits, 32 of them hold 128 bits.
constexpr std::size_t kKeyCount = 64;
constexpr std::size_t kKeyCharacters = 32;
// Of 16: 64 random draws give fewer at any of the 32 characters in under one run in 10^17.
constexpr std::size_t kLeastValues = 8;

void expectRandomTails(const std::vector<std::string>& keys) {
  ASSERT_EQ(keys.size(), kKeyCount);
  EXPECT_EQ(std::set<std::string>(keys.begin(), keys.end()).size(), keys.size());
  for (std::size_t back = 1; back <= kKeyCharacters; ++back) {
    std::set<char> values;
    for (const std::string& key : keys) {
      ASSERT_GE(key.size(), kKeyCharacters) << "a key of " << key.size() << " bytes";
      values.insert(key[key.size() - back]);
    }
    EXPECT_GE(values.size(), kLeastValues) << "character " << back << " from the end";
  }
}

TEST(ObjectKeys, OfAManagersConnectionsHoldAtLeast128RandomBits) {
  Deployment deployment;
  deployment.startManager();
  RTC::CorbaNode node(RTC::Properties(), "127.0.0.1:");
  RTCRemote::OutPort_var port = servedPort(node.orb(), deployment);
  std::vector<std::string> keys;
  for (std::size_t i = 0; i < kKeyCount; ++i) {
    RTCRemote::Connection_var connection = port->connect(RTCRemote::SampleConsumer::_nil(), "pull");
    keys.push_back(RTC::objectKey(connection));
    connection->disconnect();
  }
  expectRandomTails(keys);
}

TEST(ObjectKeys, OfAReadersConsumersHoldAtLeast128RandomBits) {
  RTC::CorbaNode node(RTC::Properties(), "127.0.0.1:");
  testsupport::PayloadReceiver sink;
  std::vector<std::string> keys;
  {
    RTC::ConsumerSlot consumers(node, sink);
    for (std::size_t i = 0; i < kKeyCount; ++i) {
      RTCRemote::SampleConsumer_var consumer = consumers.renew();
      keys.push_back(RTC::objectKey(consumer));
    }
  }
  expectRandomTails(keys);
}

TEST(ConnectionOfAnotherReader, CannotBeEndedOrPulledByAPeerWithAKeyNearItsOwn) {
  Deployment deployment;
  deployment.startManager();
  ChildProcess& victim = deployment.startReader({"--subscription", "pull"});
  deployment.syncReaders({&victim});
  RTC::CorbaNode node(RTC::Properties(), "127.0.0.1:");
  RTCRemote::OutPort_var port = servedPort(node.orb(), deployment);
  RTCRemote::Connection_var own = port->connect(RTCRemote::SampleConsumer::_nil(), "pull");
  const std::vector<std::string> guesses = neighbourKeys(RTC::objectKey(own));
  int reached = 0;
  for (std::size_t i = 1; i < guesses.size(); ++i) {
    RTCRemote::PullConnection_var guessed = RTCRemote::PullConnection::_unchecked_narrow(
        CORBA::Object_var(node.orb()->string_to_object(keyUrl(portOf(own), guesses[i]).c_str())));
    try {
      CORBA::ULongLong missed = 0;
      RTCRemote::EncodedSamples_var samples = guessed->pull(0, missed);
      ++reached;
      guessed->disconnect();
    } catch (const CORBA::OBJECT_NOT_EXIST&) {
      // No such connection: the guess reached nothing.
    }
  }
  EXPECT_EQ(reached, 0);
  deployment.manager().writeInput("after the guesses\n");
  EXPECT_TRUE(deployment.waitUntil(
      [&] { return victim.output().find("\tafter the guesses\n") != std::string::npos; },
      kBoundedWait))
      << victim.errors();
  EXPECT_EQ(victim.errors().find("lost the connection"), std::string::npos) << victim.errors();
  std::cout << "fault guessed connection keys: " << reached << " of " << guesses.size() - 1
              << " keys near a connection's own reached a connection; the other reader read on"
            << std::endl;
}

TEST(ForgedSample, PostedNearAReadersConsumerIsRefusedAndTheGenuineOneKept) {
  HostilePeer peer(3000);
  ChildProcess reader({RTC_READER_PATH, "--subscription", "queue", peer.ior()});
  ASSERT_TRUE(peer.port().waitForConsumerAfter(0, kBoundedWait)) << reader.errors();
  RTCRemote::SampleConsumer_var first = peer.port().consumer();
  // The reader connects again, with a consumer of its own for the new connection.
  peer.port().dropReaders();
  ASSERT_TRUE(peer.port().waitForConsumerAfter(1, kBoundedWait)) << reader.errors();
  RTCRemote::SampleConsumer_var genuine = peer.port().consumer();
  RTCRemote::EncodedSamples forged;
  forged.length(1);
  forged[0] = encodedText("forged");
  const std::vector<std::string> guesses = neighbourKeys(RTC::objectKey(first));
  int taken = 0;
  for (const std::string& guess : guesses) {
    RTCRemote::SampleConsumer_var guessed = RTCRemote::SampleConsumer::_unchecked_narrow(
        CORBA::Object_var(peer.orb()->string_to_object(keyUrl(portOf(first), guess).c_str())));
    try {
      guessed->put_batch(0, forged);
      ++taken;
    } catch (const CORBA::OBJECT_NOT_EXIST&) {
      // No such consumer, or the one of a connection that has ended.
    }
  }
  EXPECT_EQ(taken, 0);
  RTCRemote::EncodedSamples sample;
  sample.length(1);
  sample[0] = encodedText("genuine");
  EXPECT_EQ(genuine->put_batch(0, sample), 1U);
  EXPECT_TRUE(reader.waitForOutput("\tgenuine\n", kBoundedWait)) << reader.errors();
  EXPECT_EQ(reader.output().find("forged"), std::string::npos) << reader.output();
  std::cout << "fault forged post: " << taken << " of " << guesses.size()
            << " keys near (and of) a consumer of an ended connection took a sample; the "
               "genuine sample was printed"
            << std::endl;
}

// A consumer reference pointing at another address of this host (127.0.0.2) than the one
// the caller comes from (127.0.0.1), with bytes for the service there as its key.
TEST(ConsumerElsewhere, ThanTheCallerIsRefusedAndTheServiceThereGetsNothing) {
  Deployment deployment;
  deployment.startManager();
  testsupport::ListeningSocket service("127.0.0.2");
  RTC::CorbaNode node(RTC::Properties(), "127.0.0.1:");
  RTCRemote::OutPort_var port = servedPort(node.orb(), deployment);
  const std::string elsewhere =
      "corbaloc::127.0.0.2:" + std::to_string(service.port()) + "/%0d%0aFLUSHALL%0d%0a";
  RTCRemote::SampleConsumer_var consumer = RTCRemote::SampleConsumer::_unchecked_narrow(
      CORBA::Object_var(node.orb()->string_to_object(elsewhere.c_str())));
  std::string refusal;
  try {
    RTCRemote::Connection_var connection = port->connect(consumer, "queue");
  } catch (const RTCRemote::ConnectionRefused& refused) {
    refusal = refused.reason.in();
  }
  EXPECT_NE(refusal.find("points at 127.0.0.2, not at the reader's own address 127.0.0.1"),
            std::string::npos)
      << refusal;
  deployment.manager().writeInput("published\n");
  const std::vector<std::string> received = service.acceptFor(2s);
  EXPECT_TRUE(received.empty()) << received.size() << " connections came";
  std::cout << "fault consumer elsewhere: refused (" << refusal << "); the service got "
            << received.size() << " connections" << std::endl;
}

// Control asks for a connection from an "output" at a listener that is no ORB, with bytes
// for it as the object key.
TEST(ControlledConnection, ToAListenerThatIsNoOrbSendsItOnlyTheProbeAndBacksOff) {
  constexpr auto kWatched = 8s;
  // Tries at 0, 0.5, 1.5, 3.5 and 7.5 s, each at most one connection; a try every half second
  // would have made 16.
  constexpr std::size_t kMostConnections = 7;
  testsupport::ListeningSocket service;
  SinkManager sink({"corba.control: YES"});
  RTC::CorbaNode node(RTC::Properties(), "127.0.0.1:");
  RTCRemote::Manager_var manager = sink.served(node.orb());
  const std::string output =
      "corbaloc::127.0.0.1:" + std::to_string(service.port()) + "/%0d%0aFLUSHALL%0d%0a";
  auto answer = std::async(std::launch::async, [&] {
    CORBA::String_var said =
        manager->connect("elsewhere", output.c_str(), "EveryTypeSink0.String", "pull");
    return std::string(said.in());
  });
  const std::vector<std::string> received = service.acceptFor(kWatched);
  EXPECT_NE(answer.get().find("waiting"), std::string::npos);
  ASSERT_FALSE(received.empty());
  EXPECT_LE(received.size(), kMostConnections);
  for (const std::string& bytes : received) {
    EXPECT_EQ(bytes.compare(0, 4, "GIOP"), 0);
    EXPECT_NE(bytes.find("_is_a"), std::string::npos);
    EXPECT_NE(bytes.find("manager"), std::string::npos);
    EXPECT_EQ(bytes.find("FLUSHALL"), std::string::npos);
  }
  manager->disconnect("elsewhere");
  std::cout << "fault controlled connection to a listener that is no ORB: "
            << received.size() << " connections in " << kWatched.count()
            << " s, each one _is_a on the key \"manager\"" << std::endl;
}

// A port that answers connect with a "connection" at another service, with bytes for it as the
// key: the reader calls nothing there and says why.
TEST(ConnectionElsewhere, ThanItsPortIsNotCalledAndTheReaderSaysWhy) {
  testsupport::ListeningSocket service;
  HostilePeer peer(3000);
  peer.port().answerConnectWith("corbaloc::127.0.0.1:" + std::to_string(service.port()) +
                                "/%0d%0aFLUSHALL%0d%0a");
  ChildProcess reader({RTC_READER_PATH, "--subscription", "pull", peer.ior()});
  const std::vector<std::string> received = service.acceptFor(2s);
  EXPECT_TRUE(received.empty()) << received.size() << " connections came";
  const auto status = reader.waitForExit(kBoundedWait);
  ASSERT_TRUE(status.has_value()) << "still running; stderr: " << reader.errors();
  EXPECT_FALSE(status->exitedWith(0)) << *status;
  EXPECT_NE(reader.errors().find("asked to connect, it answered with an object at 127.0.0.1:" +
                                 std::to_string(service.port()) + ", not at its own"),
            std::string::npos)
      << reader.errors();
}

// The root context of the naming service at address, once it answers; throws when it does
// not within a bounded wait.
CosNaming::NamingContext_ptr namingRoot(CORBA::ORB_ptr orb, const std::string& address) {
  CORBA::Object_var object =
      orb->string_to_object(("corbaloc::" + address + "/NameService").c_str());
  const auto deadline = Clock::now() + kBoundedWait;
  for (;;) {
    try {
      CosNaming::NamingContext_var root = CosNaming::NamingContext::_narrow(object);
      if (!CORBA::is_nil(root)) return root._retn();
    } catch (const CORBA::SystemException&) {
      // Not up yet.
    }
    if (Clock::now() > deadline) throw std::runtime_error(address + " never answers");
    std::this_thread::sleep_for(10ms);
  }
}

CosNaming::Name nameOf(const std::string& id, const std::string& kind) {
  CosNaming::Name name;
  name.length(1);
  name[0].id = id.c_str();
  name[0].kind = kind.c_str();
  return name;
}

// A naming service in which the name Tolvane0 of this host is bound, as anyone may bind it, to
// a "component" at a listener that is no ORB, with bytes for it as the key.
class NameBoundElsewhere : public ::testing::Test {
 protected:
  NameBoundElsewhere() : m_root(namingRoot(m_node.orb(), m_names.address())) {
    char host[256] = {};
    gethostname(host, sizeof host - 1);
    m_context = m_root->bind_new_context(nameOf(host, "host_cxt"));
    CORBA::Object_var elsewhere = m_node.orb()->string_to_object(
        ("corbaloc::127.0.0.1:" + std::to_string(m_service.port()) + "/%0d%0aFLUSHALL%0d%0a")
            .c_str());
    m_context->bind(nameOf("Tolvane0", "rtc"), elsewhere);
  }

  // What came to the listener within period: only the probe, its key "manager".
  void expectOnlyTheProbe(std::chrono::milliseconds period) {
    const std::vector<std::string> received = m_service.acceptFor(period);
    EXPECT_FALSE(received.empty()) << "nobody looked at the binding";
    for (const std::string& bytes : received) {
      EXPECT_NE(bytes.find("manager"), std::string::npos);
      EXPECT_EQ(bytes.find("FLUSHALL"), std::string::npos);
    }
  }

  testsupport::NamingService m_names{"127.0.0.1", testsupport::freeLoopbackPort()};
  testsupport::ListeningSocket m_service;
  RTC::CorbaNode m_node{RTC::Properties(), "127.0.0.1:"};
  CosNaming::NamingContext_var m_root;
  CosNaming::NamingContext_var m_context;
};

TEST_F(NameBoundElsewhere, GetsOnlyTheProbeFromAManagerThatThenTakesTheName) {
  Deployment deployment({"corba.nameservers: " + m_names.address()});
  deployment.startManager();
  expectOnlyTheProbe(3s);
  const auto bound = [&] {
    try {
      CORBA::Object_var holder = m_context->resolve(nameOf("Tolvane0", "rtc"));
      return RTC::objectAddress(holder) == "127.0.0.1:" + std::to_string(deployment.port());
    } catch (const CosNaming::NamingContext::NotFound&) {
      return false;
    }
  };
  EXPECT_TRUE(deployment.waitUntil(bound, kBoundedWait)) << deployment.manager().errors();
  EXPECT_EQ(deployment.manager().errors().find("not taking it over"), std::string::npos)
      << deployment.manager().errors();
}

TEST_F(NameBoundElsewhere, GetsOnlyTheProbeFromAListingThatSaysItIsUnreachable) {
  ChildProcess inspect({RTC_INSPECT_PATH, "--naming", m_names.address(), "--timeout", "5", "list"});
  expectOnlyTheProbe(2s);
  const auto status = inspect.waitForExit(kBoundedWait);
  ASSERT_TRUE(status.has_value()) << "still running; stderr: " << inspect.errors();
  EXPECT_NE(inspect.output().find("does not answer as a CORBA server does"), std::string::npos)
      << inspect.output() << inspect.errors();
}

}  // namespace
