// A connection declared in one manager's configuration from an output port of another
// manager: Tolvane in one, the example Printer in the other, over CORBA.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <corba/CorbaNode.h>
#include <rtc/Properties.h>
#include <rtc/idl/DataPort.hh>

#include "faults/NamingService.h"
#include "faults/TextCount.h"
#include "support/ChildProcess.h"
#include "support/FreePort.h"
#include "support/TextLines.h"
#include "transport/Deployment.h"

namespace {

using namespace std::chrono_literals;
using testsupport::ChildProcess;
using testsupport::Deployment;

constexpr auto kArrivalWait = 30s;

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
  const std::vector<std::string> lines = {"plain",         "tab\there",       "cr\rinside",
                                          "\x80\xfe\xff high", "",             std::string(1 << 20, 'm'),
                                          "last"};
  for (const std::string& line : lines) sender.manager().writeInput(line + "\n");
  ASSERT_TRUE(waitWith(sender, receiver, [&] {
    return testsupport::contains(receiver.process().output(), "\tlast\n");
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

TEST(TwoManagers, OutputOfAnotherDataTypeIsOneLineNamingBothEndsAndTypes) {
  Deployment sender({"manager.modules.load_path: " TEST_MODULE_DIR,
                     "manager.modules.preload: EveryTypeSource.so",
                     "manager.components.precreate: EveryTypeSource"});
  sender.startManager();
  const std::string output = sender.portUrl().substr(0, sender.portUrl().find('/') + 1) +
                             "EveryTypeSource0.Long";
  Receiver receiver(output);
  const std::string refusal = "rtc-manager: " + output +
                              " carries TimedLong, but connection 'p' into Printer0.InString "
                              "takes TimedString; the connection is not made\n";
  ASSERT_TRUE(waitWith(sender, receiver, [&] {
    return testsupport::contains(receiver.process().errors(), "carries");
  }));
  const std::string& errors = receiver.process().errors();
  EXPECT_EQ(errors.substr(errors.find("rtc-manager: " + output)), refusal);
}

}  // namespace
