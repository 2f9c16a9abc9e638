// rtc-inspect against running managers, and the target forms, missing ports, --timeout and
// names taken in a naming service, for rtc-inspect and rtc-reader alike.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "faults/NamingService.h"
#include "faults/TextCount.h"
#include "support/ChildProcess.h"
#include "support/RunToEnd.h"
#include "support/FreePort.h"
#include "support/TextLines.h"
#include "transport/Deployment.h"

namespace {

using namespace std::chrono_literals;
using testsupport::ChildProcess;
using testsupport::Deployment;
using testsupport::ExitStatus;

// Must stay well above the largest --timeout the tests pass, 5 s, so that a program that gives up
// does so by itself, with its own status and message, before the test stops waiting for it.
constexpr auto kExitWait = 10s;

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// Counts newline characters, so a last line without one is not counted. A check for 1 therefore
// also demands that the line is terminated: "a\n" gives 1, "a" gives 0.
std::size_t lineCount(const std::string& text) {
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

std::string hostName() {
  // The zeroed buffer and the size less one keep the name terminated even when it is cut short. If
  // the call fails the name is empty, and the naming paths built from it start with ".host_cxt".
  char name[256] = {};
  gethostname(name, sizeof(name) - 1);
  return name;
}

using testsupport::Finished;

Finished runToEnd(const std::string& program, const std::vector<std::string>& arguments) {
  return testsupport::runToEnd(program, arguments, kExitWait);
}

Finished inspect(const std::vector<std::string>& arguments) {
  return runToEnd(RTC_INSPECT_PATH, arguments);
}

// The bare HOST:PORT form that list takes. Callers put "corbaloc::" before it and "/Tolvane0" or
// the like after it to name a component.
std::string address(const Deployment& deployment) {
  return "127.0.0.1:" + std::to_string(deployment.port());
}

// Two instances, Tolvane0 with one reader connected.
class InspectManager : public ::testing::Test {
 protected:
  // The manager has to run before a reader can connect to it. The exact counts that the tests
  // expect, 1 connection on Tolvane0 and 0 on Tolvane1, rest on this one reader being there before
  // the test body starts.
  void SetUp() override {
    m_deployment.startManager();
    m_deployment.syncReadersOfInstances({&m_deployment.startReader({})});
  }

  std::string component(const std::string& instance) const {
    return "corbaloc::" + address(m_deployment) + "/" + instance;
  }

  // Naming the component twice is what makes two instances, numbered from 0. GoogleTest builds a
  // new fixture for each test, so no test sees connections left over from another.
  Deployment m_deployment{{"manager.components.precreate: Tolvane, Tolvane"}};
};

TEST_F(InspectManager, ListsEachComponentWithStateAndPorts) {
  const Finished text = inspect({"list", address(m_deployment)});
  EXPECT_TRUE(text.status.exitedWith(0)) << text.status << text.errors;
  // Stops just before the connection count, the first thing that differs between the two
  // instances' port lines: "1  dropped 0" completes it for Tolvane0 and "0  dropped 0" for
  // Tolvane1.
  const std::string port =
      "  OutString  out  TimedString  subscriptions queue,flush,new,pull  connections ";
  // The whole output is compared, not parts of it, so a change of spacing, order or wording in
  // list fails here and has to be made in both places.
  EXPECT_EQ(text.output, "Tolvane0  ACTIVE  " + component("Tolvane0") + "\n" + port +
                             "1  dropped 0\n" + "Tolvane1  ACTIVE  " + component("Tolvane1") +
                             "\n" + port + "0  dropped 0\n");
  EXPECT_EQ(text.errors, "");

  // Here --json follows the command, while the show test puts it in front, so between them the
  // tests hold the option to both positions.
  const Finished json = inspect({"list", "--json", address(m_deployment)});
  EXPECT_TRUE(json.status.exitedWith(0)) << json.status << json.errors;
  // Breaks off after the "connections" key for the same reason as the text form. The expectation
  // below adds the number, the dropped count and the closing brackets for each instance.
  const std::string portJson =
      "\"ports\":[{\"name\":\"OutString\",\"direction\":\"out\",\"data_type\":\"TimedString\","
      "\"served\":true,\"subscription_types\":[\"queue\",\"flush\",\"new\",\"pull\"],"
      "\"connections\":";
  EXPECT_EQ(json.output,
            "{\"components\":[{\"name\":\"Tolvane0\",\"location\":\"" + component("Tolvane0") +
                "\",\"state\":\"ACTIVE\"," + portJson + "1,\"dropped\":0}]},{\"name\":\"Tolvane1\","
                "\"location\":\"" + component("Tolvane1") + "\",\"state\":\"ACTIVE\"," + portJson +
                "0,\"dropped\":0}]}]}\n");
}

TEST_F(InspectManager, ShowsOneComponentsProfilePortsAndIor) {
  const Finished text = inspect({"show", component("Tolvane1")});
  EXPECT_TRUE(text.status.exitedWith(0)) << text.status << text.errors;
  EXPECT_TRUE(contains(text.output, "Tolvane1  ACTIVE  " + component("Tolvane1") +
                                        "\nprofile:\n  implementation_id: Tolvane\n"))
      << text.output;
  EXPECT_TRUE(contains(text.output, "\n  max_instance: 10\n")) << text.output;
  EXPECT_TRUE(contains(text.output, "\nports:\n  OutString  out  TimedString")) << text.output;
  // An IOR encodes the address of the object, which changes with the manager's port, so only its
  // form is checked: hex digits after "IOR:", then a newline at the end.
  EXPECT_TRUE(std::regex_search(text.output, std::regex("\nior: IOR:[0-9a-f]+\n$")))
      << text.output;

  // The target names a port, yet the answer must still carry the profile of the component that
  // owns it. In JSON the profile's values are strings, "10" for max_instance, while the connection
  // count is a plain number.
  const Finished json = inspect({"--json", "show", component("Tolvane0") + ":OutString"});
  EXPECT_TRUE(json.status.exitedWith(0)) << json.status << json.errors;
  EXPECT_TRUE(contains(json.output, "\"profile\":{\"implementation_id\":\"Tolvane\","))
      << json.output;
  EXPECT_TRUE(contains(json.output, "\"max_instance\":\"10\"")) << json.output;
  EXPECT_TRUE(contains(json.output, "\"name\":\"OutString\"")) << json.output;
  EXPECT_TRUE(contains(json.output, "\"connections\":1")) << json.output;
  EXPECT_EQ(lineCount(json.output), 1u);
}

// Each case: rtc-inspect's arguments, its exit status and a part of its one line of error.
TEST_F(InspectManager, ExitsWithStatusSayingWhatWasWrong) {
  // Status 2 is for command lines that are wrong in themselves: a malformed or incomplete target,
  // an unknown option or command, a missing value. Status 1 is for well-formed ones whose target
  // does not exist or is not of the kind the command needs. A new case belongs to one of the two
  // by that rule.
  const struct {
    std::vector<std::string> arguments;
    int status;
    std::string said;
  } cases[] = {
      {{"show", component("Tolvane0") + ":Nope"}, 1,
       "Tolvane0 has no port 'Nope'; its ports: OutString (out)"},
      {{"show", component("Tolvane7")}, 1, "Tolvane7"},
      {{"hz", component("Tolvane0")}, 1, "is not an output port: it is a component; its ports: OutString (out)"},
      {{"list", "127.0.0.1"}, 2, "HOST:PORT"},
      {{"show", "Tolvane0.OutString"}, 2, "--naming"},
      {{"--frob", "list", address(m_deployment)}, 2, "unknown option '--frob' (try --help)"},
      {{"list", "--window"}, 2, "option --window needs a value"},
      {{"peek", address(m_deployment)}, 2, "unknown command 'peek'"},
  };
  for (const auto& c : cases) {
    // The checks below do not end the loop when they fail, so the trace is what tells which case a
    // failure came from.
    SCOPED_TRACE(c.said);
    const Finished run = inspect(c.arguments);
    EXPECT_TRUE(run.status.exitedWith(c.status)) << run.status;
    EXPECT_EQ(lineCount(run.errors), 1u) << run.errors;
    EXPECT_TRUE(contains(run.errors, "rtc-inspect: ")) << run.errors;
    EXPECT_TRUE(contains(run.errors, c.said)) << run.errors;
    EXPECT_EQ(run.output, "");
  }
}

// The port of a running component that does not have it: one line naming the ports it has,
// status 1, from both programs and in any form.
TEST_F(InspectManager, MissingPortIsOneLineNamingThePortsThereAre) {
  // Both separators before the port name, "." and ":", are tried, because each is parsed as part
  // of the target and has to end in the same message.
  const struct {
    std::string program;
    std::vector<std::string> arguments;
  } cases[] = {
      {RTC_READER_PATH, {component("Tolvane0") + ".Nope"}},
      {RTC_READER_PATH, {component("Tolvane0") + ":Nope"}},
      {RTC_INSPECT_PATH, {"hz", component("Tolvane0") + ".Nope"}},
      {RTC_INSPECT_PATH, {"show", component("Tolvane1") + ":Nope"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.program + " " + c.arguments.back());
    const Finished run = runToEnd(c.program, c.arguments);
    EXPECT_TRUE(run.status.exitedWith(1)) << run.status;
    EXPECT_EQ(lineCount(run.errors), 1u) << run.errors;
    // One pattern serves all the cases: "output " is optional because the wording may differ
    // between commands that need an output port and show, which takes ports in general, and [01]
    // covers the case that asks Tolvane1.
    EXPECT_TRUE(std::regex_search(
        run.errors, std::regex("Tolvane[01] has no (output )?port 'Nope'; its ports: OutString \\(out\\)\n$")))
        << run.errors;
    EXPECT_EQ(run.output, "");
  }
}

// A manager that is not up: waited for until --timeout, then status 1 and a line saying what
// was waited for.
TEST(InspectTimeout, BoundsTheWaitForAManagerThatIsNotUp) {
  // No manager is started on this port, so each program below can only wait until its own limit
  // ends the attempt.
  const std::string nowhere = "127.0.0.1:" + std::to_string(testsupport::freeLoopbackPort());
  const struct {
    std::string program;
    std::vector<std::string> arguments;
    // Usually the target exactly as it was given. For list only HOST:PORT is given, and the
    // message must name the object that was sought there, "corbaloc::HOST:PORT/manager".
    std::string waitedFor;
  } cases[] = {
      {RTC_READER_PATH, {"--timeout", "0.5", "corbaloc::" + nowhere + "/Tolvane0.OutString"},
       "corbaloc::" + nowhere + "/Tolvane0.OutString"},
      {RTC_INSPECT_PATH, {"--timeout", "0.5", "list", nowhere}, "corbaloc::" + nowhere + "/manager"},
      {RTC_INSPECT_PATH, {"--timeout", "0.5", "show", "corbaloc::" + nowhere + "/Tolvane0"},
       "corbaloc::" + nowhere + "/Tolvane0"},
      {RTC_INSPECT_PATH, {"--timeout", "0.5", "hz", "corbaloc::" + nowhere + "/Tolvane0:OutString"},
       "corbaloc::" + nowhere + "/Tolvane0:OutString"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.program + " " + c.arguments.back());
    const Finished run = runToEnd(c.program, c.arguments);
    EXPECT_TRUE(run.status.exitedWith(1)) << run.status;
    EXPECT_TRUE(contains(run.errors, "waited 0.5 s (--timeout) for " + c.waitedFor + ": "))
        << run.errors;
    EXPECT_EQ(run.output, "");
  }
}

// hz on a port fed at 50 lines a second prints about that rate, once a second, as JSON lines,
// and exits 0 on SIGTERM.
TEST(InspectHz, PrintsTheRateOfAFedPort) {
  Deployment deployment;
  deployment.startManager();
  // Started before the feed, so that the time it takes to connect is covered by the 3.5 s of
  // feeding and not added to it.
  ChildProcess hz({RTC_INSPECT_PATH, "hz", "--json", "--window", "20",
                   "corbaloc::" + address(deployment) + "/Tolvane0:OutString"});
  constexpr auto kFeedInterval = 20ms;  // 50 Hz
  const auto feedEnd = std::chrono::steady_clock::now() + 3500ms;
  // Each round writes one line and then spends 10 ms in each of two waits, 20 ms in all, which is
  // the feed interval. The predicate is never true, so the first wait can end only by running out.
  // Over 3.5 s that is at most about 175 lines.
  for (int line = 0; std::chrono::steady_clock::now() < feedEnd; ++line) {
    deployment.manager().writeInput("line " + std::to_string(line) + "\n");
    deployment.waitUntil([] { return false; }, kFeedInterval / 2);
    hz.collect(kFeedInterval / 2);
  }
  hz.sendSignal(SIGTERM);
  std::optional<ExitStatus> status = hz.waitForExit(kExitWait);
  // The status is empty when the program has not ended in time, so this has to be an ASSERT: the
  // next line dereferences it.
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(status->exitedWith(0)) << *status << hz.errors();
  const std::vector<std::string> lines = testsupport::completeLines(hz.output());
  // At one line a second, 3.5 s of feeding would give about three. Asking for two leaves room for
  // a slow start, and also guarantees that lines.back() below exists.
  ASSERT_GE(lines.size(), 2u) << hz.output() << hz.errors();
  // Only the rate and the window are captured, as groups 1 and 2. The number pattern admits
  // exponents such as 1.5e-05, which small deviations may be printed with.
  const std::regex figures(
      "\\{\"rate\":([0-9.e+-]+),\"min\":[0-9.e+-]+,\"max\":[0-9.e+-]+,\"std_dev\":[0-9.e+-]+,"
      "\"window\":([0-9]+)\\}");
  for (const std::string& line : lines) ASSERT_TRUE(std::regex_match(line, figures)) << line;
  std::smatch last;
  // The result needs no check, since the loop above has already matched every line. The match
  // refers to the text inside lines, which must therefore outlive it.
  std::regex_match(lines.back(), last, figures);
  const double rate = std::stod(last[1]);
  // From half to twice the 50 Hz that is fed. The bounds are wide because the rounds of the feed
  // take longer than 20 ms on a busy machine, which lowers the true rate.
  EXPECT_GT(rate, 25.0) << lines.back();
  EXPECT_LT(rate, 100.0) << lines.back();
  // At 50 Hz, 20 samples take 0.4 s, so by the last line the window must be full and no larger
  // than --window allows.
  EXPECT_EQ(last[2], "20") << lines.back();
}

// The fault: readers that came and went without disconnecting (killed) stayed counted on a
// port that nothing was written to, for good. Each is found gone and dropped with one line;
// a reader that is there stays.
TEST(InspectConnections, KilledReadersAreNotCountedOnAnIdlePort) {
  Deployment deployment({"corba.call_timeout: 500"});
  deployment.startManager();
  // The pointers are used long after more readers have been started, so the deployment has to keep
  // each ChildProcess where it is.
  std::vector<ChildProcess*> killed;
  for (const char* type : {"queue", "flush", "new", "pull"}) {
    killed.push_back(&deployment.startReader({"--subscription", type}));
  }
  // The four to be killed, one for each subscription type, and one more that stays: 5 connections
  // before the kill and 1 after it.
  std::vector<ChildProcess*> readers = killed;
  readers.push_back(&deployment.startReader({}));
  deployment.syncReaders(readers);
  const std::vector<std::string> show = {"show", "corbaloc::" + address(deployment) +
                                                     "/Tolvane0:OutString"};
  const std::string port =
      "  OutString  out  TimedString  subscriptions queue,flush,new,pull  connections ";
  EXPECT_TRUE(contains(inspect(show).output, port + "5  dropped 0\n"));

  // SIGKILL cannot be caught, so these readers get no chance to disconnect on their way out.
  for (ChildProcess* reader : killed) reader->sendSignal(SIGKILL);
  std::string shown;
  // Waits for both signs together, the count back at 1 and four messages, since either may show
  // first. The result is not used: the checks after it repeat both conditions and print what was
  // seen.
  deployment.waitUntil(
      [&] {
        shown = inspect(show).output;
        return contains(shown, port + "1  dropped 0\n") &&
               testsupport::occurrences(deployment.manager().errors(), "; connection dropped\n") ==
                   killed.size();
      },
      30s);
  EXPECT_TRUE(contains(shown, port + "1  dropped 0\n")) << shown;
  // Equality also rules out a second message for the same reader, and one for the reader that is
  // still connected.
  EXPECT_EQ(testsupport::occurrences(deployment.manager().errors(), "; connection dropped\n"),
            killed.size())
      << deployment.manager().errors();
}

// A manager bound in a naming service, and every form of naming its port.
class InspectNaming : public ::testing::Test {
 protected:
  // Until the manager's Tolvane0 is bound.
  void SetUp() override {
    m_deployment.startManager();
    // This show doubles as the wait for the binding: it keeps trying the name for up to 5 s and
    // succeeds once the name leads to the component. The ASSERT after it keeps the test body from
    // running when that fails.
    const Finished bound = inspect({"--timeout", "5", "--naming", m_names.address(), "show",
                                    hostName() + ".host_cxt/Tolvane0.rtc"});
    ASSERT_TRUE(bound.status.exitedWith(0)) << bound.status << bound.errors;
  }

  // Has to be declared before m_deployment, whose configuration uses its address. Members are
  // destroyed in reverse order, so the manager also goes before the naming service it is bound in.
  testsupport::NamingService m_names{"127.0.0.1", testsupport::freeLoopbackPort()};
  Deployment m_deployment{{"corba.nameservers: " + m_names.address()}};
};

TEST_F(InspectNaming, EveryTargetFormReachesThePortInBothPrograms) {
  const std::string name = hostName() + ".host_cxt/Tolvane0.rtc";
  const Finished shown = inspect({"--json", "--timeout", "5", "--naming", m_names.address(),
                                  "show", name});
  ASSERT_TRUE(shown.status.exitedWith(0)) << shown.status << shown.errors;
  std::smatch ior;
  // The match points into shown.output, so shown has to live as long as ior is used, which is
  // until the table below is built.
  ASSERT_TRUE(std::regex_search(shown.output, ior, std::regex("\"ior\":\"(IOR:[0-9a-f]+)\"")));
  const struct {
    std::string label;
    // The last element is always the target itself, and any before it are options. The loop relies
    // on this when it splits them for the reader.
    std::vector<std::string> target;  // the arguments that name the port
  } forms[] = {
      {"corbaloc key", {"corbaloc::" + address(m_deployment) + "/Tolvane0.OutString"}},
      {"corbaloc :port", {"corbaloc::" + address(m_deployment) + "/Tolvane0:OutString"}},
      {"corbaname", {"corbaname::" + m_names.address() + "#" + name + ":OutString"}},
      {"IOR", {ior[1].str() + ":OutString"}},
      {"naming name", {"--naming", m_names.address(), name + ":OutString"}},
      {"naming instance.port", {"--naming", m_names.address(), "Tolvane0.OutString"}},
      {"naming instance:port", {"--naming", m_names.address(), "Tolvane0:OutString"}},
  };
  for (const auto& form : forms) {
    SCOPED_TRACE(form.label);
    std::vector<std::string> arguments = {"--timeout", "5", "show"};
    arguments.insert(arguments.end(), form.target.begin(), form.target.end());
    const Finished run = inspect(arguments);
    EXPECT_TRUE(run.status.exitedWith(0)) << run.status << run.errors;
    EXPECT_TRUE(contains(run.output, "\nports:\n  OutString  out  TimedString")) << run.output;

    std::vector<std::string> readerArguments = {"-n", "1"};
    // Leaves out the last element, which startReader takes as a separate argument. For "naming
    // instance.port" the reader gets "-n 1 --naming ADDRESS" as arguments and "Tolvane0.OutString"
    // as its target.
    readerArguments.insert(readerArguments.end(), form.target.begin(), form.target.end() - 1);
    ChildProcess& reader = m_deployment.startReader(readerArguments, form.target.back());
    m_deployment.syncReaders({&reader});
    // No signal is sent: the reader has to end by itself, because of "-n 1".
    std::optional<ExitStatus> status = reader.waitForExit(kExitWait);
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(status->exitedWith(0)) << *status << reader.errors();
  }
}

TEST_F(InspectNaming, ListsEveryComponentBound) {
  // With --naming, list needs no HOST:PORT, and each location is the name in the naming service
  // instead of a corbaloc URL.
  const Finished run = inspect({"--timeout", "5", "--naming", m_names.address(), "--json", "list"});
  EXPECT_TRUE(run.status.exitedWith(0)) << run.status << run.errors;
  EXPECT_TRUE(contains(run.output, "{\"components\":[{\"name\":\"Tolvane0\",\"location\":\"" +
                                       hostName() + ".host_cxt/Tolvane0.rtc\",\"state\":\"ACTIVE\""))
      << run.output;
}

// A second manager whose Tolvane0 has the name of the first's: it finds the name taken in the
// naming service and says so once; the first, which no caller tells anything, says nothing.
// The name stays the first's, which readers by name go on reaching, rebind after rebind, and it
// is the second's once the first is gone.
TEST_F(InspectNaming, SecondManagerWarnsOnceAndDoesNotTakeTheNameOver) {
  const std::string name = hostName() + ".host_cxt/Tolvane0.rtc";
  // Runs on the same host with the same naming service, so its Tolvane0 comes to the very name
  // that the fixture has already seen bound to the first manager.
  Deployment second({"corba.nameservers: " + m_names.address()});
  second.startManager();
  const std::string first = "corbaloc::" + address(m_deployment) + "/Tolvane0";
  const std::string secondWarning = "rtc-manager: Tolvane0 is bound in the naming service at " +
                                    m_names.address() + " by another live manager (" + first +
                                    "); not taking it over\n";
  ASSERT_TRUE(second.waitUntil(
      [&] { return contains(second.manager().errors(), secondWarning); }, 5s))
      << second.manager().errors();
  // Past the next rebind of both.
  second.waitUntil([] { return false; }, 2500ms);
  // Comparing all of the error output, after the extra 2.5 s, is what shows that the warning came
  // once and that nothing else was said.
  EXPECT_EQ(second.manager().errors(), secondWarning);
  // Started and synced through the first deployment, so it passes only if the name still leads to
  // the first manager's port.
  ChildProcess& reader =
      m_deployment.startReader({"--naming", m_names.address()}, name + ":OutString");
  m_deployment.syncReaders({&reader});
  EXPECT_EQ(m_deployment.manager().errors(), "");
  // Once the first is gone, the second binds the name.
  m_deployment.stopManager();
  // Looks for a part this time, because the errors still begin with the earlier warning.
  EXPECT_TRUE(second.waitUntil(
      [&] {
        return contains(second.manager().errors(),
                        "rtc-manager: Tolvane0 is bound in the naming service at " +
                            m_names.address() + " by this manager now: the other one is gone\n");
      },
      5s))
      << second.manager().errors();
}

}  // namespace
