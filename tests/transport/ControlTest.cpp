// Run-time control of components over CORBA: off unless the manager's corba.control allows
// it, and then from loopback, corba.control_hosts and, over TLS, corba.control_subjects only.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <future>
#include <ostream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <corba/ControlPolicy.h>
#include <corba/CorbaNode.h>
#include <rtc/Properties.h>
#include <rtc/idl/DataPort.hh>

#include "support/ChildProcess.h"
#include "support/FreePort.h"
#include "support/TextLines.h"
#include "transport/Deployment.h"

namespace {

using testsupport::Deployment;

// Checks who may change a running component, at three depths: the policy object alone, control
// calls made from this process to a manager run as a child process, and the rtc-inspect tool run
// as a child against such a manager. The refusal texts are shared, so the wording the policy
// returns is the same one looked for at the CORBA and tool levels. The helpers wait until a
// manager serves its component before a test goes on. Lines written to a manager's input pace the
// tests: Tolvane's cycle waits for one, and a deactivation waits for that cycle.
struct CallerCase {
  const char* label;
  std::string control;
  std::string hosts;
  std::string peer;
  std::string refusal;  // empty: accepted
  std::string subjects = "";
  std::string subject = "";
};

// GoogleTest finds this by argument-dependent lookup and prints the label when a case fails,
// instead of the bytes of the struct.
std::ostream& operator<<(std::ostream& out, const CallerCase& c) { return out << c.label; }

class ControlCallers : public ::testing::TestWithParam<CallerCase> {};

TEST_P(ControlCallers, AreAcceptedFromLoopbackAndTheNamedHostsOnly) {
  RTC::Properties config;
  // An empty control leaves the key unset, so that OffByDefault exercises the default and not an
  // empty value. The two lists are set even when empty, and must then allow nobody: see OtherHost
  // and OtherHostOverTls.
  if (!GetParam().control.empty()) config.setProperty("corba.control", GetParam().control);
  config.setProperty("corba.control_hosts", GetParam().hosts);
  config.setProperty("corba.control_subjects", GetParam().subjects);
  EXPECT_EQ(RTC::ControlPolicy(config).refusal(GetParam().peer, GetParam().subject),
            GetParam().refusal);
}

// Compared word for word, here with the policy's answer and further down with the end of what
// rtc-inspect prints, so a change of wording in the policy has to be made here too.
const std::string kOff =
    "run-time control is off on this manager; start it with -o 'corba.control: YES' to allow it";
const std::string kElsewhere =
    "run-time control is accepted from loopback, corba.control_hosts and corba.control_subjects "
    "only, not from ";

INSTANTIATE_TEST_SUITE_P(
    Peers, ControlCallers,
    ::testing::Values(
        CallerCase{"OffByDefault", "", "", "giop:tcp:127.0.0.1:40000", kOff},
        CallerCase{"OffSaysSo", "no", "", "giop:tcp:127.0.0.1:40000", kOff},
        CallerCase{"LoopbackV4", "YES", "", "giop:tcp:127.0.0.1:40000", ""},
        CallerCase{"LoopbackV6", "yes", "", "giop:tcp:[::1]:40000", ""},
        CallerCase{"LoopbackMapped", "on", "", "giop:tcp:[::ffff:127.0.0.1]:40000", ""},
        CallerCase{"ThisProcess", "YES", "", "", ""},
        CallerCase{"LocalSocket", "YES", "", "giop:unix:omni-socket", ""},
        CallerCase{"OtherHost", "YES", "", "giop:tcp:10.0.0.2:40000", kElsewhere + "10.0.0.2"},
        CallerCase{"OtherHostOverTls", "YES", "", "giop:ssl:10.0.0.2:40000",
                   kElsewhere + "10.0.0.2"},
        CallerCase{"NamedHost", "YES", "10.0.0.3, 10.0.0.2", "giop:tcp:10.0.0.2:40000", ""},
        CallerCase{"UnnamedHost", "YES", "10.0.0.3", "giop:tcp:10.0.0.2:40000",
                   kElsewhere + "10.0.0.2"},
        CallerCase{"TlsCallerIsNotLocal", "YES", "", "giop:ssl:10.0.0.2:40000",
                   kElsewhere + "10.0.0.2"},
        CallerCase{"TlsNamedHost", "YES", "10.0.0.2", "giop:ssl:10.0.0.2:40000", ""},
        CallerCase{"TlsLoopback", "YES", "", "giop:ssl:127.0.0.1:40000", ""},
        CallerCase{"AllowedSubject", "YES", "", "giop:ssl:10.0.0.2:40000", "", "robot, operator",
                   "operator"},
        CallerCase{"OtherSubject", "YES", "", "giop:ssl:10.0.0.2:40000",
                   kElsewhere + "10.0.0.2 (certificate reader)", "operator", "reader"},
        CallerCase{"SubjectOnlyOverTls", "YES", "", "giop:tcp:10.0.0.2:40000",
                   kElsewhere + "10.0.0.2 (certificate operator)", "operator", "operator"},
        CallerCase{"AllowedSubjectStillOffWhenControlIs", "NO", "", "giop:ssl:10.0.0.2:40000",
                   kOff, "operator", "operator"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(ControlSetting, ThatIsNotAYesOrNoIsRefusedNamingIt) {
  RTC::Properties config;
  config.setProperty("corba.control", "sometimes");
  // The braces matter: with parentheses the statement would declare a new variable called config,
  // and the settings above would never reach the constructor.
  EXPECT_THROW(RTC::ControlPolicy{config}, std::invalid_argument);
}

// instance of the manager at port, once it serves it: a manager listens before it has served
// its components. Throws when it is not served within a bounded wait.
RTCRemote::RTObject_ptr servedComponent(CORBA::ORB_ptr orb, int port, const std::string& instance) {
  const std::string url = "corbaloc::127.0.0.1:" + std::to_string(port) + "/" + instance;
  // An unchecked narrow makes no remote call, so the reference can be made while nothing listens
  // yet. The inner Object_var releases the untyped reference once it has been narrowed.
  RTCRemote::RTObject_var component =
      RTCRemote::RTObject::_unchecked_narrow(CORBA::Object_var(orb->string_to_object(url.c_str())));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  for (;;) {
    try {
      // The call is only a probe: whatever state comes back shows that the component is served.
      component->get_state();
      // Hands the reference over to the caller, who must keep it in an RTObject_var or release it.
      return component._retn();
    } catch (const CORBA::SystemException&) {
      // Looked at only after a failed call, so the wait can run past 30 s by the length of the
      // last call. Exceptions that are not CORBA system exceptions are not retried and go straight
      // to the test.
      if (std::chrono::steady_clock::now() > deadline) {
        throw std::runtime_error(url + " is never served");
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
}

// rtc-inspect as a user runs it; its exit status and what it printed.
struct ToolRun {
  // 0, 1 or 2 as the tool exited; -1 when it was still running after the wait or ended in some
  // other way.
  int status;
  std::string output;
  std::string errors;
};

ToolRun inspect(const std::vector<std::string>& arguments) {
  std::vector<std::string> argv = {RTC_INSPECT_PATH};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  testsupport::ChildProcess tool(argv);
  // Must stay longer than the largest --timeout a test passes, which is 15 s; otherwise the tool
  // would be given up here before it could report its own timeout.
  const auto ended = tool.waitForExit(std::chrono::seconds(20));
  int status = -1;
  // The exit is asked about one code at a time, so a test that expects a status other than these
  // three needs it added to the list.
  for (int code : {0, 1, 2}) {
    if (ended && ended->exitedWith(code)) status = code;
  }
  return ToolRun{status, tool.output(), tool.errors()};
}

// Gives each test its own CORBA client in this process, so that control calls can be made without
// the tool in between.
class RemoteControl : public ::testing::Test {
 protected:
  RTCRemote::RTObject_ptr component(Deployment& deployment) {
    // Each call makes a new reference and waits until Tolvane0 answers on it. The caller owns the
    // result.
    return servedComponent(m_client.orb(), deployment.port(), "Tolvane0");
  }

  // The reason a control call was refused, or "" when it was carried out.
  static std::string refusalOf(const std::function<void()>& call) {
    // Only ControlRefused becomes text. A timeout or a lost connection passes through and fails
    // the test, so it cannot be taken for a refusal.
    try {
      call();
      return "";
    } catch (const RTCRemote::ControlRefused& refused) {
      // Copied into the returned string before the exception that owns the reason is destroyed.
      return refused.reason.in();
    }
  }

  // The fixture outlives the body of the test, so references held there are released while this
  // node still exists.
  RTC::CorbaNode m_client{RTC::Properties(), "127.0.0.1:"};
};

TEST_F(RemoteControl, IsRefusedNamingTheSettingWhenOffAndNothingChanges) {
  Deployment deployment;
  deployment.startManager();
  RTCRemote::RTObject_var tolvane = component(deployment);
  // No line is written to the manager in this test, so the refusal has to come without waiting for
  // Tolvane's cycle. The expected text is the name of the operation followed by the policy's
  // reason.
  EXPECT_EQ(refusalOf([&] { tolvane->deactivate(); }), "cannot deactivate: " + kOff);
  EXPECT_EQ(refusalOf([&] { tolvane->activate(); }), "cannot activate: " + kOff);
  EXPECT_EQ(refusalOf([&] { tolvane->reset(); }), "cannot reset: " + kOff);
  // Read after all three refusals: had the deactivation gone through in spite of its answer, the
  // state would no longer be ACTIVE.
  EXPECT_EQ(tolvane->get_state(), RTCRemote::ACTIVE_STATE);
}

// A deactivation waits for the cycle under way, which for Tolvane waits for a line.
RTCRemote::LifeCycleState deactivateWhileFeeding(Deployment& deployment,
                                                 RTCRemote::RTObject_ptr component) {
  // The call blocks until a cycle ends, so it runs on a thread of its own while this one writes
  // the lines that let cycles end. The lambda holds a bare pointer, so the caller must keep its
  // reference until this function returns.
  auto answer = std::async(std::launch::async, [component] { return component->deactivate(); });
  EXPECT_TRUE(deployment.waitUntil(
      [&] {
        // A line is written on every round because one may be taken by a cycle that began before
        // the deactivation arrived; the 20 ms wait also paces the writing.
        deployment.manager().writeInput("a line for the cycle under way\n");
        return answer.wait_for(std::chrono::milliseconds(20)) == std::future_status::ready;
      },
      std::chrono::seconds(10)));
  // Rethrows here whatever the remote call threw. If the wait above ran out, it still blocks until
  // the call returns.
  return answer.get();
}

// The fault: the deactivation held the component's lock while it waited for the cycle, so
// that inspections and new readers timed out until a line came.
TEST_F(RemoteControl, DeactivationWaitingForALineHoldsUpNoOtherAnswer) {
  Deployment deployment({"corba.control: YES"});
  deployment.startManager();
  RTCRemote::RTObject_var waiting = component(deployment);
  // In milliseconds, and for this reference only. The call has to outlast all the checks made
  // below while it hangs, and a shorter limit would end it with a timeout instead of an answer.
  omniORB::setClientCallTimeout(waiting, 60000);
  auto deactivation = std::async(std::launch::async, [&] { return waiting->deactivate(); });
  // No line comes: the cycle under way, and so the deactivation, waits.
  ASSERT_EQ(deactivation.wait_for(std::chrono::milliseconds(500)), std::future_status::timeout);

  // A second reference, without the long timeout. Getting it already calls get_state, so the
  // component must answer here too.
  RTCRemote::RTObject_var tolvane = component(deployment);
  // Run on another thread so that the wait below can put a bound of 2 s on all the answers
  // together.
  auto answers = std::async(std::launch::async, [&] {
    EXPECT_EQ(tolvane->get_state(), RTCRemote::ACTIVE_STATE);
    RTCRemote::PortProfileList_var ports = tolvane->get_port_profiles();
    EXPECT_EQ(ports->length(), 1u);
    RTCRemote::OutPort_var port = tolvane->get_port("OutString");
    // A pull reader fetches its samples itself, so it passes no consumer for the port to push to.
    RTCRemote::Connection_var reader = port->connect(RTCRemote::SampleConsumer::_nil(), "pull");
    EXPECT_TRUE(reader->alive());
    reader->disconnect();
  });
  // EXPECT and not ASSERT: returning from here would block in the destructor of the deactivation's
  // future, since no line would have been written to end the call.
  EXPECT_EQ(answers.wait_for(std::chrono::seconds(2)), std::future_status::ready);
  const ToolRun shown = inspect({"--timeout", "5", "show", "corbaloc::127.0.0.1:" +
                                                               std::to_string(deployment.port()) +
                                                               "/Tolvane0"});
  EXPECT_EQ(shown.status, 0) << shown.errors;
  // Checks the premise of the test. A wait of zero only polls: had the deactivation already ended,
  // the answers above would show nothing about a component that is being waited for.
  EXPECT_EQ(deactivation.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout)
      << "the deactivation did not wait for its cycle, so nothing was shown";

  // One line ends it: the cycle after the one under way lets the deactivation go first.
  deployment.manager().writeInput("the line the cycle waits for\n");
  ASSERT_EQ(deactivation.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(deactivation.get(), RTCRemote::INACTIVE_STATE);
  // Joins the thread and rethrows anything it threw, which the ready check alone would not show.
  answers.get();
}

TEST_F(RemoteControl, WhenOnAnswersEachChangeWithTheNewStateOrTheReason) {
  Deployment deployment({"corba.control: YES"});
  deployment.startManager();
  RTCRemote::RTObject_var tolvane = component(deployment);
  EXPECT_EQ(deactivateWhileFeeding(deployment, tolvane), RTCRemote::INACTIVE_STATE);
  EXPECT_EQ(tolvane->activate(), RTCRemote::ACTIVE_STATE);
  // Refused at once, without waiting for the cycle under way (which waits for a line).
  EXPECT_EQ(refusalOf([&] { tolvane->reset(); }), "cannot reset Tolvane0: PRECONDITION_NOT_MET");
  EXPECT_EQ(tolvane->get_state(), RTCRemote::ACTIVE_STATE);
}

// A manager running the example Printer, with control on or off, printing what it receives;
// settings ("KEY: VALUE") are set after, and win.
std::unique_ptr<testsupport::ChildProcess> printerManager(
    int port, const std::string& control, const std::vector<std::string>& settings = {}) {
  // The module directories are macros joined to the text before them by the compiler, so they have
  // to be string literals.
  std::vector<std::string> argv = {
      RTC_MANAGER_PATH, "-o", "manager.modules.load_path: " PRINTER_MODULE_DIR, "-o",
      "manager.modules.preload: Printer.so", "-o", "manager.components.precreate: Printer", "-o",
      "corba.endpoint: 127.0.0.1:" + std::to_string(port), "-o", "corba.control: " + control,
      "-o", "manager.shutdown_on_idle: NO"};
  // Appended last so that they override the options above: "manager.shutdown_on_idle: YES" here
  // follows the NO in the list and takes its place.
  for (const std::string& setting : settings) {
    argv.push_back("-o");
    argv.push_back(setting);
  }
  // Returns as soon as the process is started. Callers that need the Printer wait for it with
  // waitUntilServed.
  return std::make_unique<testsupport::ChildProcess>(argv);
}

// Waits until the manager at port serves Printer0.
void waitUntilServed(int port) {
  // Declared before the reference, so that it is destroyed after the reference is released.
  RTC::CorbaNode client(RTC::Properties(), "127.0.0.1:");
  RTCRemote::RTObject_var printer = servedComponent(client.orb(), port, "Printer0");
}

TEST(ToolControl, ConnectsAPortOfARunningManagerAndDisconnectsIt) {
  Deployment sender({"manager.shutdown_on_idle: NO"});
  sender.startManager();
  const int port = testsupport::freeLoopbackPort();
  std::unique_ptr<testsupport::ChildProcess> printer = printerManager(port, "YES");
  testsupport::ChildProcess& receiver = *printer;
  waitUntilServed(port);
  const std::string manager = "127.0.0.1:" + std::to_string(port);
  const ToolRun connected =
      inspect({"--timeout", "10", "connect", manager, "p", sender.portUrl(), "Printer0.InString"});
  ASSERT_EQ(connected.status, 0) << connected.errors;
  EXPECT_EQ(connected.output, "connected p\n");
  int count = 0;
  ASSERT_TRUE(sender.waitUntil(
      [&] {
        // Lines are numbered and sent until one arrives, so those written before the connection
        // carries data may be lost. The tab looked for is what the Printer puts before a payload.
        sender.manager().writeInput("sync-" + std::to_string(count++) + "\n");
        receiver.collect(std::chrono::milliseconds(5));
        return receiver.output().find("\tsync-") != std::string::npos;
      },
      std::chrono::seconds(30)))
      << receiver.errors();

  const ToolRun disconnected = inspect({"disconnect", manager, "p"});
  ASSERT_EQ(disconnected.status, 0) << disconnected.errors;
  EXPECT_EQ(disconnected.output, "disconnected p\n");
  sender.manager().writeInput("after the disconnection\n");
  // Sender echoes the line once its cycle has handled it. Without this wait, the missing line in
  // the receiver could simply mean that it had not been sent yet.
  ASSERT_TRUE(sender.manager().waitForOutput("after the disconnection", std::chrono::seconds(10)));
  receiver.collect(std::chrono::milliseconds(300));
  EXPECT_EQ(receiver.output().find("after the disconnection"), std::string::npos);
  // A second disconnect finds no connection, which shows that the first one removed the name and
  // did not merely stop the data.
  EXPECT_EQ(inspect({"disconnect", manager, "p"}).errors,
            "rtc-inspect: cannot disconnect: there is no connection 'p'\n");
}

// The fault: deactivating the README's Printer left nothing active, so that its manager
// (manager.shutdown_on_idle YES by default) exited 0 and the next command waited for ever.
TEST(ToolControl, DeactivationLeavingNothingActiveDoesNotEndTheManager) {
  const int port = testsupport::freeLoopbackPort();
  // Overrides the NO that printerManager sets, since the case needs a manager that would end when
  // idle.
  std::unique_ptr<testsupport::ChildProcess> printer = printerManager(port, "YES", {"manager.shutdown_on_idle: YES"});
  waitUntilServed(port);
  const std::string printer0 = "corbaloc::127.0.0.1:" + std::to_string(port) + "/Printer0";
  const ToolRun deactivated = inspect({"--timeout", "5", "deactivate", printer0});
  ASSERT_EQ(deactivated.status, 0) << deactivated.errors;
  EXPECT_EQ(deactivated.output, "INACTIVE\n");
  const ToolRun activated = inspect({"--timeout", "5", "activate", printer0});
  EXPECT_EQ(activated.status, 0) << activated.errors << printer->errors();
  EXPECT_EQ(activated.output, "ACTIVE\n");
  // A wait of zero polls: no value means that the process is still running.
  EXPECT_FALSE(printer->waitForExit(std::chrono::milliseconds(0)).has_value())
      << printer->errors();
}

// The rule's other half: a component that control made run again still ends the manager when
// it fails by itself, here at the end of its input.
TEST_F(RemoteControl, ComponentActivatedAgainStillEndsTheManagerAtTheEndOfInput) {
  Deployment deployment({"corba.control: YES", "manager.shutdown_on_idle: YES"});
  deployment.startManager();
  RTCRemote::RTObject_var tolvane = component(deployment);
  ASSERT_EQ(deactivateWhileFeeding(deployment, tolvane), RTCRemote::INACTIVE_STATE);
  // Gives a manager that wrongly takes the deactivation for idleness 300 ms to exit before the
  // test goes on.
  EXPECT_FALSE(deployment.manager().waitForExit(std::chrono::milliseconds(300)).has_value())
      << "the deactivation ended the manager";
  ASSERT_EQ(tolvane->activate(), RTCRemote::ACTIVE_STATE);
  // The end of input is what makes the reactivated Tolvane stop by itself, with no control call
  // involved.
  deployment.manager().closeInput();
  const auto ended = deployment.manager().waitForExit(std::chrono::seconds(10));
  ASSERT_TRUE(ended.has_value()) << deployment.manager().errors();
  EXPECT_TRUE(ended->exitedWith(0)) << *ended;
}

// The fault: rtc-inspect gave a deactivation its 3 s call timeout, after which it said
// TIMEOUT although the deactivation still happened once a line came. It waits for the answer
// as long as the cycle takes, or --timeout, and then says what it waited for.
TEST(ToolControl, DeactivationIsWaitedForAsLongAsItsCycleTakesOrTheTimeout) {
  Deployment deployment({"corba.control: YES"});
  deployment.startManager();
  const std::string tolvane = "corbaloc::127.0.0.1:" + std::to_string(deployment.port()) +
                              "/Tolvane0";
  // No line has been written, so the cycle cannot end within the 1 s allowed.
  const ToolRun timedOut = inspect({"--timeout", "1", "deactivate", tolvane});
  EXPECT_EQ(timedOut.status, 1);
  EXPECT_EQ(timedOut.errors, "rtc-inspect: no answer from " + tolvane +
                                 " within the --timeout: the change waits for the component's "
                                 "cycle under way, and still takes effect once it ends\n");
  deployment.manager().writeInput("the line that ends the cycle under way\n");
  // The tool has long given up by now, yet the change must still happen: the state is polled until
  // show reports INACTIVE.
  ASSERT_TRUE(deployment.waitUntil(
      [&] { return inspect({"show", tolvane}).output.find("INACTIVE") != std::string::npos; },
      std::chrono::seconds(10)));

  ASSERT_EQ(inspect({"activate", tolvane}).output, "ACTIVE\n");
  // Started directly because inspect() returns only after the tool has exited, and the line has to
  // be written while it still waits.
  testsupport::ChildProcess waiting({RTC_INSPECT_PATH, "deactivate", tolvane});
  // Past the 3 s that a call may take by default.
  EXPECT_FALSE(waiting.waitForExit(std::chrono::milliseconds(3500)).has_value());
  deployment.manager().writeInput("a line, late\n");
  const auto ended = waiting.waitForExit(std::chrono::seconds(10));
  ASSERT_TRUE(ended.has_value());
  EXPECT_TRUE(ended->exitedWith(0)) << *ended << waiting.errors();
  EXPECT_EQ(waiting.output(), "INACTIVE\n");
}

TEST(ToolControl, IsRefusedWithTheSettingNamedWhenControlIsOff) {
  const int port = testsupport::freeLoopbackPort();
  std::unique_ptr<testsupport::ChildProcess> receiver = printerManager(port, "NO");
  waitUntilServed(port);
  const std::string manager = "127.0.0.1:" + std::to_string(port);
  // The tool waits for the manager to be up, then says the one reason.
  const ToolRun refused = inspect({"--timeout", "10", "disconnect", manager, "p"});
  EXPECT_EQ(refused.status, 1);
  const std::string line = "rtc-inspect: cannot disconnect: " + kOff + "\n";
  // Guards the subtraction below, which would wrap round if the output were shorter than the line.
  // Only the end is compared, because notes about waiting may come first.
  ASSERT_GE(refused.errors.size(), line.size()) << refused.errors;
  EXPECT_EQ(refused.errors.substr(refused.errors.size() - line.size()), line);
}

// The printer's manager with control on, once it serves Printer0, and its address for the tool.
struct ControlledPrinter {
  // Members are initialised in the order they are declared, so port must stay declared before
  // process, which is started with it.
  ControlledPrinter()
      : port(testsupport::freeLoopbackPort()), process(printerManager(port, "YES")) {
    waitUntilServed(port);
  }
  std::string address() const { return "127.0.0.1:" + std::to_string(port); }
  // Whether the printer prints payload within a bounded wait.
  bool printed(const std::string& payload) {
    // The tab and the newline bound the payload on both sides, so that a payload ending in "1" is
    // not found in a line ending in "10".
    return process->waitForOutput("\t" + payload + "\n", std::chrono::seconds(10));
  }

  const int port;
  std::unique_ptr<testsupport::ChildProcess> process;
};

struct AddressCase {
  const char* label;
  std::string output;
  std::string fault;  // what the line says is wrong with the address
};

std::ostream& operator<<(std::ostream& out, const AddressCase& c) { return out << c.label; }

// Runs each bad address down both ways in: a connect asked of a running manager, and a connection
// in the settings a manager starts with. Both must give the same line, apart from the program's
// name at its start.
class UnparsableOutputAddress : public ::testing::TestWithParam<AddressCase> {
 protected:
  // The one line that names connection x, its ends and what is wrong with the address.
  std::string lineAbout(const std::string& program) const {
    // Stops after "omniORB says " because the words that follow are omniORB's own; the tests
    // compare this text as a prefix.
    return program + ": connection 'x' (output " + GetParam().output +
           ", input Printer0.InString): '" + GetParam().output +
           "' is not an address omniORB can read: " + GetParam().fault + "; omniORB says ";
  }
};

TEST_P(UnparsableOutputAddress, IsRefusedNotAborted) {
  ControlledPrinter printer;
  const ToolRun refused =
      inspect({"connect", printer.address(), "x", GetParam().output, "Printer0.InString"});
  EXPECT_EQ(refused.status, 1) << refused.errors;
  EXPECT_EQ(refused.output, "");
  // Searching backwards from position 0 can only match at the start, so this is a test for a
  // prefix.
  EXPECT_EQ(refused.errors.rfind(lineAbout("rtc-inspect"), 0), 0u) << refused.errors;
  // The first newline is also the last character, so there is exactly one line. Empty text would
  // pass this check, as both sides would then be npos, but not the one above.
  EXPECT_EQ(refused.errors.find('\n'), refused.errors.size() - 1) << refused.errors;
  // The manager runs on, and the name is free for a connection that can be made.
  Deployment sender;
  sender.startManager();
  // Uses the name x again, which works only if the refused connection left nothing behind under
  // it.
  const ToolRun connected =
      inspect({"connect", printer.address(), "x", sender.portUrl(), "Printer0.InString"});
  EXPECT_EQ(connected.output, "connected x\n") << connected.errors << printer.process->errors();
  sender.manager().writeInput("after the refusal\n");
  EXPECT_TRUE(printer.printed("after the refusal")) << printer.process->errors();
}

TEST_P(UnparsableOutputAddress, EndsTheStartUpWithStatusOneBeforeAnythingIsRead) {
  const int port = testsupport::freeLoopbackPort();
  // With Tolvane beside the Printer: a cycle would echo the line it reads.
  std::unique_ptr<testsupport::ChildProcess> manager = printerManager(
      port, "NO",
      {"manager.modules.load_path: " PRINTER_MODULE_DIR ", " TOLVANE_MODULE_DIR,
       "manager.modules.preload: Printer.so, Tolvane.so",
       "manager.components.precreate: Printer, Tolvane",
       "connections.x.output: " + GetParam().output, "connections.x.input: Printer0.InString"});
  // Written before the exit is awaited, so that a cycle, if one ran, would have a line to echo.
  // The empty output checked below then shows that none did.
  manager->writeInput("a line for a cycle\n");
  const auto ended = manager->waitForExit(std::chrono::seconds(20));
  ASSERT_TRUE(ended.has_value()) << manager->errors();
  EXPECT_TRUE(ended->exitedWith(1)) << *ended << manager->errors();
  EXPECT_EQ(manager->output(), "");
  EXPECT_EQ(manager->errors().rfind(lineAbout("rtc-manager"), 0), 0u) << manager->errors();
  EXPECT_EQ(manager->errors().find('\n'), manager->errors().size() - 1) << manager->errors();
}

// Each fault is in a different part of the address: 99999 is above 65535, "corbaloc:/bad" has
// nothing between the colon and the slash, and "[::1:2810" has no closing bracket.
INSTANTIATE_TEST_SUITE_P(
    Addresses, UnparsableOutputAddress,
    ::testing::Values(
        AddressCase{"PortPastTheLargest", "corbaloc::127.0.0.1:99999/a.b",
                    "its port '99999' is not a number from 0 to 65535"},
        AddressCase{"NoAddress", "corbaloc:/bad", "it names no address before its '/'"},
        AddressCase{"UnclosedBracket", "corbaloc::[::1:2810/a.b",
                    "the '[' of its IPv6 address is not closed"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(ToolControl, ConnectRefusedByTheOutputsEndPrintsTheManagersLineAndExitsOne) {
  Deployment sender({"manager.modules.load_path: " TEST_MODULE_DIR,
                     "manager.modules.preload: EveryTypeSource.so",
                     "manager.components.precreate: EveryTypeSource"});
  sender.startManager();
  const std::string site = "corbaloc::127.0.0.1:" + std::to_string(sender.port()) + "/";
  ControlledPrinter printer;
  const ToolRun refused = inspect(
      {"connect", printer.address(), "wt", site + "EveryTypeSource0.Long", "Printer0.InString"});
  // One sentence is expected twice, with the tool's name in front in its own output and the
  // manager's name in front in the manager's.
  const std::string line = "connection 'wt' into Printer0.InString (TimedString): " + site +
                           "EveryTypeSource0.Long carries TimedLong, not TimedString; the "
                           "connection is not made\n";
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.output, "");
  EXPECT_EQ(refused.errors, "rtc-inspect: " + line);
  // Reads what the manager has written so far; its errors are searched and not compared whole,
  // since other lines may stand around this one.
  printer.process->collect(std::chrono::milliseconds(50));
  EXPECT_NE(printer.process->errors().find("rtc-manager: " + line), std::string::npos)
      << printer.process->errors();
  // A refused connection is not kept: its name is free.
  const ToolRun connected = inspect(
      {"connect", printer.address(), "wt", site + "EveryTypeSource0.String", "Printer0.InString"});
  EXPECT_EQ(connected.status, 0) << connected.errors;
  EXPECT_EQ(connected.output, "connected wt\n");
}

// Each subscription type delivers what is written from connected on (new: the newest, which
// is the one line written).
TEST(ToolControl, WhatIsWrittenRightAfterConnectedArrives) {
  Deployment sender;
  sender.startManager();
  ControlledPrinter printer;
  constexpr int kRoundsEach = 6;
  for (const std::string subscription : {"queue", "flush", "new", "pull"}) {
    for (int round = 0; round < kRoundsEach; ++round) {
      // Different in every round, so that a line printed earlier cannot be taken for this one.
      const std::string payload = "right after connected " + subscription + " " +
                                  std::to_string(round);
      SCOPED_TRACE(payload);
      const ToolRun connected = inspect({"connect", printer.address(), "p", sender.portUrl(),
                                         "Printer0.InString", subscription});
      ASSERT_EQ(connected.output, "connected p\n") << connected.errors;
      // Written once, straight after the tool has said connected and without a retry loop, so a
      // sample lost while the connection settles fails the round.
      sender.manager().writeInput(payload + "\n");
      EXPECT_TRUE(printer.printed(payload)) << printer.process->errors();
      ASSERT_EQ(inspect({"disconnect", printer.address(), "p"}).status, 0);
    }
  }
}

TEST(ToolControl, ConnectToAnOutputNotThereYetSaysItWaitsAndConnectsWhenItComes) {
  // Not started yet: its port is already chosen, so portUrl() gives an address at which nothing
  // answers.
  Deployment sender;
  ControlledPrinter printer;
  const ToolRun waiting =
      inspect({"connect", printer.address(), "p", sender.portUrl(), "Printer0.InString"});
  // Waiting for the output is not a failure: the manager keeps the connection and goes on trying
  // after the tool has exited.
  EXPECT_EQ(waiting.status, 0) << waiting.errors;
  const std::string said = "connecting p: waiting for " + sender.portUrl() + ": TRANSIENT";
  EXPECT_EQ(waiting.output.rfind(said, 0), 0u) << waiting.output;
  sender.startManager();
  int count = 0;
  EXPECT_TRUE(sender.waitUntil(
      [&] {
        sender.manager().writeInput("came-" + std::to_string(count++) + "\n");
        printer.process->collect(std::chrono::milliseconds(5));
        return printer.process->output().find("\tcame-") != std::string::npos;
      },
      std::chrono::seconds(30)))
      << printer.process->errors();
}

// Whether the manager at port answers its component names; false after a bounded wait.
bool answersNames(int port, RTCRemote::StringList_var& names) {
  RTC::CorbaNode client(RTC::Properties(), "127.0.0.1:");
  const std::string url = "corbaloc::127.0.0.1:" + std::to_string(port) + "/manager";
  RTCRemote::Manager_var manager = RTCRemote::Manager::_unchecked_narrow(
      CORBA::Object_var(client.orb()->string_to_object(url.c_str())));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  for (;;) {
    try {
      // Assigned only when the call succeeds; after a false return, names is as the caller passed
      // it.
      names = manager->get_component_names();
      return true;
    } catch (const CORBA::SystemException&) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
}

// SlowStart takes 3 s to create, before the Printer: a connection into the Printer asked for
// meanwhile is asked again until the manager has started, within --timeout.
TEST(ToolControl, AConnectionAskedForAsTheManagerStartsWaitsUntilItHasStarted) {
  Deployment sender;
  sender.startManager();
  const int port = testsupport::freeLoopbackPort();
  std::unique_ptr<testsupport::ChildProcess> receiver = printerManager(
      port, "YES",
      {"manager.modules.load_path: " PRINTER_MODULE_DIR ", " TEST_MODULE_DIR,
       "manager.modules.preload: SlowStart.so, Printer.so",
       "manager.components.precreate: SlowStart, Printer"});
  RTCRemote::StringList_var names;
  ASSERT_TRUE(answersNames(port, names)) << receiver->errors();
  // Checks the premise: the manager answers, but SlowStart is still being created, so no component
  // has a name yet.
  ASSERT_EQ(names->length(), 0u) << "the manager had started before the test could ask";
  const std::string manager = "127.0.0.1:" + std::to_string(port);
  const std::string waitedFor =
      "corbaloc::127.0.0.1:" + std::to_string(port) + "/manager: the manager is still starting";
  // Half a second is well under the 3 s that SlowStart takes, so this attempt must run out.
  const ToolRun timedOut = inspect({"--timeout", "0.5", "connect", manager, "p", sender.portUrl(),
                                    "Printer0.InString"});
  EXPECT_EQ(timedOut.status, 1);
  const std::vector<std::string> said = testsupport::completeLines(timedOut.errors);
  ASSERT_FALSE(said.empty());
  // The timeout is the last thing said; the note that the tool is waiting may come before it.
  EXPECT_EQ(said.back(), "rtc-inspect: waited 0.5 s (--timeout) for " + waitedFor);
  // 15 s covers the rest of the start and stays below the 20 s after which inspect() gives up.
  const ToolRun connected = inspect({"--timeout", "15", "connect", manager, "p", sender.portUrl(),
                                     "Printer0.InString"});
  EXPECT_EQ(connected.status, 0) << connected.errors << receiver->errors();
  EXPECT_EQ(connected.output, "connected p\n");
  // The whole error text is this one line, so the tool says what it waits for once, however often
  // it asks again.
  EXPECT_EQ(connected.errors, "rtc-inspect: waiting for " + waitedFor + "\n");
}

}  // namespace
