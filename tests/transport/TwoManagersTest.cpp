// A connection declared in one manager's configuration from an output port of another
// manager: Tolvane in one, the example Printer in the other, over CORBA.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include <corba/CorbaNode.h>
#include <rtc/Properties.h>
#include <rtc/idl/DataPort.hh>

#include "faults/NamingService.h"
#include "faults/TextCount.h"
#include "support/AwkwardLines.h"
#include "support/ChildProcess.h"
#include "support/FreePort.h"
#include "support/TextLines.h"
#include "transport/Deployment.h"

namespace {

using namespace std::chrono_literals;
using testsupport::ChildProcess;
using testsupport::Deployment;

constexpr auto kArrivalWait = 30s;
// A receiving manager looks for an output that is not there every 500 ms: this spans a few
// of its tries.
constexpr auto kSeveralRetries = 1600ms;

// The receiving manager: a Printer whose input port takes the samples of output, written to
// its standard output as "<sec>.<nsec>\t<payload>".
class Receiver {
 public:
  explicit Receiver(const std::string& output, const std::vector<std::string>& settings = {})
      : m_port(testsupport::freeLoopbackPort()),
        m_process(commandLine(output, settings)) {}

  ChildProcess& process() { return m_process; }
  std::string url(const std::string& key) const {
    return "corbaloc::127.0.0.1:" + std::to_string(m_port) + "/" + key;
  }

  // The payloads printed after the last line that starts with after.
  std::vector<std::string> payloadsAfter(const std::string& after) const {
    std::vector<std::string> payloads;
    for (const std::string& line : testsupport::completeLines(m_process.output())) {
      const std::string payload = line.substr(line.find('\t') + 1);
      if (payload.compare(0, after.size(), after) == 0) {
        payloads.clear();
      } else {
        payloads.push_back(payload);
      }
    }
    return payloads;
  }

 private:
  std::vector<std::string> commandLine(const std::string& output,
                                       const std::vector<std::string>& settings) const {
    std::vector<std::string> argv = {RTC_MANAGER_PATH};
    std::vector<std::string> all = {"manager.modules.load_path: " PRINTER_MODULE_DIR,
                                    "manager.modules.preload: Printer.so",
                                    "manager.components.precreate: Printer",
                                    "corba.endpoint: 127.0.0.1:" + std::to_string(m_port),
                                    "connections.p.output: " + output,
                                    "connections.p.input: Printer0.InString",
                                    "exec_cxt.periodic.rate: 1000"};
    all.insert(all.end(), settings.begin(), settings.end());
    for (const std::string& setting : all) {
      argv.push_back("-o");
      argv.push_back(setting);
    }
    return argv;
  }

  const int m_port;
  ChildProcess m_process;
};

// Waits, collecting the receiver's output too.
bool waitWith(Deployment& deployment, Receiver& receiver, const std::function<bool()>& condition) {
  return deployment.waitUntil(
      [&] {
        receiver.process().collect(5ms);
        return condition();
      },
      kArrivalWait);
}

// Feeds "<tag>-N" lines until the receiver has printed one: from then on it is connected.
void sync(Deployment& deployment, Receiver& receiver, const std::string& tag = "sync") {
  int count = 0;
  ASSERT_TRUE(waitWith(deployment, receiver, [&] {
    deployment.manager().writeInput(tag + "-" + std::to_string(count++) + "\n");
    return testsupport::contains(receiver.process().output(), "\t" + tag + "-");
  })) << deployment.manager().errors() << receiver.process().errors();
}

TEST(TwoManagers, PassTheAwkwardLinesByteExactAndInOrder) {
  Deployment sender({"manager.shutdown_on_idle: NO"});
  sender.startManager();
  Receiver receiver(sender.portUrl());
  sync(sender, receiver);
  const std::vector<std::string> lines = testsupport::awkwardLines();
  for (const std::string& line : lines) sender.manager().writeInput(line + "\n");
  ASSERT_TRUE(waitWith(sender, receiver, [&] {
    return testsupport::contains(receiver.process().output(),
                                 "\t" + testsupport::kLastAwkwardLine + "\n");
  })) << receiver.process().errors();
  EXPECT_EQ(receiver.payloadsAfter("sync-"), lines);

  // The input port is served, and its profile counts the connection into it.
  RTC::CorbaNode client(RTC::Properties(), "127.0.0.1:");
  RTCRemote::RTObject_var printer = RTCRemote::RTObject::_narrow(
      CORBA::Object_var(client.orb()->string_to_object(receiver.url("Printer0").c_str())));
  RTCRemote::PortProfileList_var profiles = printer->get_port_profiles();
  ASSERT_EQ(profiles->length(), 1u);
  EXPECT_STREQ(profiles[0].direction.in(), "in");
  EXPECT_TRUE(profiles[0].served);
  EXPECT_EQ(profiles[0].connections, 1u);
  EXPECT_EQ(profiles[0].dropped, 0u);
  RTCRemote::InPort_var input = RTCRemote::InPort::_narrow(
      CORBA::Object_var(client.orb()->string_to_object(receiver.url("Printer0.InString").c_str())));
  EXPECT_STREQ(CORBA::String_var(input->data_type()).in(), "TimedString");
}

// The output named as the naming service shows it: "HOST.host_cxt/Tolvane0.rtc:OutString".
TEST(TwoManagers, ConnectByTheNameTheNamingServiceShows) {
  testsupport::NamingService naming("127.0.0.1", testsupport::freeLoopbackPort());
  Deployment sender({"manager.shutdown_on_idle: NO", "corba.nameservers: " + naming.address()});
  sender.startManager();
  char host[256] = {};
  ASSERT_EQ(gethostname(host, sizeof(host) - 1), 0);
  Receiver receiver(std::string(host) + ".host_cxt/Tolvane0.rtc:OutString",
                    {"corba.nameservers: " + naming.address()});
  sync(sender, receiver);
  sender.manager().writeInput("found by name\n");
  ASSERT_TRUE(waitWith(sender, receiver, [&] {
    return testsupport::contains(receiver.process().output(), "\tfound by name\n");
  })) << receiver.process().errors();
}

// A queue connection hands over up to PortPublisher::kQueueCapacity samples in one call: a
// Printer whose ring held fewer dropped the oldest of each large batch of a piped console.
TEST(TwoManagers, APipedConsoleLosesNoLineAtThePrinter) {
  Deployment sender({"manager.shutdown_on_idle: NO", "exec_cxt.periodic.rate: 1000000000"});
  sender.startManager();
  Receiver receiver(sender.portUrl());
  sync(sender, receiver);
  // Chunks of input that fit in an empty pipe, each written once the last one's echo is out,
  // so that a write never waits on the manager while it waits on its echo being read.
  constexpr int kChunks = 4;
  constexpr int kLinesPerChunk = 9000;
  std::vector<std::string> lines;
  for (int chunk = 0; chunk < kChunks; ++chunk) {
    std::string input;
    for (int i = 0; i < kLinesPerChunk; ++i) {
      lines.push_back(std::to_string(lines.size()));
      input += lines.back() + "\n";
    }
    sender.manager().writeInput(input);
    const std::string echo = "): " + lines.back() + "\n";
    ASSERT_TRUE(waitWith(sender, receiver, [&] {
      return testsupport::contains(sender.manager().output(), echo);
    })) << sender.manager().errors();
  }
  const std::string last = "\t" + lines.back() + "\n";
  ASSERT_TRUE(waitWith(sender, receiver, [&] {
    return testsupport::contains(receiver.process().output(), last);
  })) << receiver.process().errors();
  const std::vector<std::string> printed = receiver.payloadsAfter("sync-");
  EXPECT_EQ(printed.size(), lines.size()) << receiver.process().errors();
  EXPECT_TRUE(printed == lines) << "the lines printed are not those written, in order";
}

TEST(TwoManagers, ARestartOfTheSenderIsSaidOnceEachWayAndWhatFollowsArrives) {
  Deployment sender({"manager.shutdown_on_idle: NO"});
  sender.startManager();
  Receiver receiver(sender.portUrl());
  sync(sender, receiver);
  sender.stopManager();
  sender.startManager();
  sync(sender, receiver, "restarted");
  sender.manager().writeInput("after the restart\n");
  ASSERT_TRUE(waitWith(sender, receiver, [&] {
    return testsupport::contains(receiver.process().output(), "\tafter the restart\n");
  })) << receiver.process().errors();
  const std::string& errors = receiver.process().errors();
  EXPECT_EQ(testsupport::occurrences(errors, "lost the connection to " + sender.portUrl()), 1u)
      << errors;
  EXPECT_EQ(testsupport::occurrences(errors, "connected to " + sender.portUrl() + " again"), 1u)
      << errors;
}

// What a receiving manager's lines about connection "p" start with.
const std::string kIntoPrinter =
    "rtc-manager: connection 'p' into Printer0.InString (TimedString): ";

TEST(TwoManagers, OutputOfAnotherDataTypeIsOneLineNamingBothEndsAndTypes) {
  Deployment sender({"manager.modules.load_path: " TEST_MODULE_DIR,
                     "manager.modules.preload: EveryTypeSource.so",
                     "manager.components.precreate: EveryTypeSource"});
  sender.startManager();
  const std::string output = sender.portUrl().substr(0, sender.portUrl().find('/') + 1) +
                             "EveryTypeSource0.Long";
  Receiver receiver(output);
  const std::string refusal =
      kIntoPrinter + output + " carries TimedLong, not TimedString; the connection is not made\n";
  ASSERT_TRUE(waitWith(sender, receiver, [&] {
    return testsupport::contains(receiver.process().errors(), "carries");
  }));
  const std::string& errors = receiver.process().errors();
  EXPECT_EQ(errors.substr(errors.find(kIntoPrinter)), refusal);
}

// A declared output that the running manager at the other end does not serve is one line
// naming both ends, said once however often the connection is tried again, while the
// receiving manager runs on: another connection into the same input port delivers.
TEST(TwoManagers, AMissingOutputIsOneLineNamingBothEndsSaidOnce) {
  Deployment sender({"manager.shutdown_on_idle: NO"});
  sender.startManager();
  const std::string manager = sender.portUrl().substr(0, sender.portUrl().find('/') + 1);
  struct Case {
    std::string label;
    std::string output;
    std::string line;  // the whole of the receiving manager's standard error
  };
  const std::vector<Case> cases = {
      {"no such port", manager + "Tolvane0.NoSuchPort",
       kIntoPrinter + manager +
           "Tolvane0.NoSuchPort: Tolvane0 has no output port 'NoSuchPort'; its ports: "
           "OutString (out); the connection is not made\n"},
      // It is waited for, as its manager may create it later.
      {"no such component", manager + "NoSuch0.OutString",
       kIntoPrinter + "waiting for " + manager + "NoSuch0.OutString: the manager serves no " +
           manager + "NoSuch0\n"}};
  std::vector<std::unique_ptr<Receiver>> receivers;
  for (const Case& missing : cases) {
    receivers.push_back(std::make_unique<Receiver>(
        missing.output, std::vector<std::string>{"connections.ok.output: " + sender.portUrl(),
                                                 "connections.ok.input: Printer0.InString"}));
  }
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].label);
    Receiver& receiver = *receivers[i];
    ASSERT_TRUE(waitWith(sender, receiver, [&] {
      return testsupport::contains(receiver.process().errors(), "\n");
    }));
    sync(sender, receiver, "delivered-" + std::to_string(i));
  }
  std::this_thread::sleep_for(kSeveralRetries);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].label);
    receivers[i]->process().collect(50ms);
    EXPECT_EQ(receivers[i]->process().errors(), cases[i].line);
  }
}

// An input port's connections made now and waiting, as its profile has them, and
// rtc-inspect's line of the port.
struct InPortCounts {
  CORBA::ULong made;
  CORBA::ULong waiting;
};

bool operator==(const InPortCounts& a, const InPortCounts& b) {
  return a.made == b.made && a.waiting == b.waiting;
}

std::ostream& operator<<(std::ostream& out, const InPortCounts& counts) {
  return out << counts.made << " made, " << counts.waiting << " waiting";
}

InPortCounts countsOf(RTCRemote::RTObject_ptr component) {
  RTCRemote::PortProfileList_var profiles = component->get_port_profiles();
  return InPortCounts{profiles[0].connections, profiles[0].waiting};
}

// The fault: a port counted the connections declared into it, whether they were refused
// (wrong port, the output's corba.max_connections reached) or their output's manager was gone.
TEST(TwoManagers, InputPortCountsTheConnectionsMadeNowAndSaysThoseWaitedFor) {
  Deployment sender({"manager.shutdown_on_idle: NO", "corba.max_connections: 2"});
  sender.startManager();
  const std::string manager = sender.portUrl().substr(0, sender.portUrl().find('/') + 1);
  Receiver receiver(sender.portUrl(),
                    {"connections.q.output: " + sender.portUrl(),
                     "connections.q.input: Printer0.InString",
                     "connections.r.output: " + sender.portUrl(),
                     "connections.r.input: Printer0.InString",
                     "connections.s.output: " + manager + "Tolvane0.NoSuchPort",
                     "connections.s.input: Printer0.InString"});
  RTC::CorbaNode client(RTC::Properties(), "127.0.0.1:");
  RTCRemote::RTObject_var printer = RTCRemote::RTObject::_unchecked_narrow(
      CORBA::Object_var(client.orb()->string_to_object(receiver.url("Printer0").c_str())));
  // Of four declarations, one names no port and one is over the output's limit of two.
  ASSERT_TRUE(waitWith(sender, receiver, [&] {
    const std::string& errors = receiver.process().errors();
    return testsupport::contains(errors, "has no output port 'NoSuchPort'") &&
           testsupport::contains(errors, "corba.max_connections");
  })) << receiver.process().errors();
  sync(sender, receiver);
  EXPECT_EQ(countsOf(printer), (InPortCounts{2, 0}));

  // Its output's manager killed: both connections wait for it, once the receiver has seen so.
  sender.manager().sendSignal(SIGKILL);
  ASSERT_TRUE(waitWith(sender, receiver, [&] {
    return testsupport::occurrences(receiver.process().errors(), "lost the connection") == 2;
  })) << receiver.process().errors();
  EXPECT_EQ(countsOf(printer), (InPortCounts{0, 2}));
  ChildProcess shown({RTC_INSPECT_PATH, "show", receiver.url("Printer0") + ":InString"});
  ASSERT_TRUE(shown.waitForExit(10s).has_value());
  EXPECT_TRUE(testsupport::contains(
      shown.output(), "\nports:\n  InString  in  TimedString  connections 0  waiting 2  dropped 0\n"))
      << shown.output() << shown.errors();
}

}  // namespace
