// Text that peers send: a manager takes none to print from a caller, and the programs print
// what a hostile manager's components, ports and naming service hold (terminal escapes, BEL,
// CR, LF) escaped as payloads are, while --json holds it exactly. The hostile side is this test
// process's own ORB, with servants written against DataPort.idl alone.

#include <gtest/gtest.h>

#include <omniORB4/Naming.hh>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iostream>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <corba/CorbaNode.h>
#include <rtc/Properties.h>
#include <rtc/idl/DataPort.hh>

#include "faults/NamingService.h"
#include "support/ChildProcess.h"
#include "support/RunToEnd.h"
#include "support/FreePort.h"
#include "transport/Deployment.h"

namespace {

using namespace std::chrono_literals;
using testsupport::ChildProcess;
using testsupport::Deployment;
using testsupport::ExitStatus;

constexpr auto kExitWait = 10s;
constexpr auto kLineWait = 10s;

// A text a hostile peer sends, what the programs print of it, and its JSON string (quotes
// included).
struct AwkwardText {
  std::string label;
  std::string raw;
  std::string escaped;
  std::string json;
};

const std::vector<AwkwardText>& awkwardTexts() {
  static const std::vector<AwkwardText> texts = {
      {"clear_screen", "erase\x1b[2Jscreen", "erase\\x1b[2Jscreen", "\"erase\\u001b[2Jscreen\""},
      {"osc_title", "title\x1b]0;owned\x07", "title\\x1b]0;owned\\x07",
       "\"title\\u001b]0;owned\\u0007\""},
      {"bell", "ring\a", "ring\\x07", "\"ring\\u0007\""},
      {"carriage_return", "over\rwritten", "over\\rwritten", "\"over\\u000dwritten\""},
      {"line_feed", "two\nlines", "two\\nlines", "\"two\\u000alines\""},
      {"delete", "rub\x7fout", "rub\\x7fout", "\"rub\\u007fout\""},
      // An escape written out as text stays told apart from the byte it names.
      {"backslash", "back\\x1bslash", "back\\\\x1bslash", "\"back\\\\x1bslash\""},
  };
  return texts;
}

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// No byte below 0x20 but LF, and no DEL: nothing that a terminal takes for a command.
bool printable(const std::string& text) {
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte < 0x20 && byte != '\n') || byte == 0x7f) return false;
  }
  return true;
}

std::string hostName() {
  char name[256] = {};
  gethostname(name, sizeof(name) - 1);
  return name;
}

// The one-part name id.kind.
CosNaming::Name boundName(const std::string& id, const std::string& kind) {
  CosNaming::Name name;
  name.length(1);
  name[0].id = id.c_str();
  name[0].kind = kind.c_str();
  return name;
}

RTCRemote::StringList* stringList(const std::vector<std::string>& texts) {
  auto* list = new RTCRemote::StringList;
  list->length(static_cast<CORBA::ULong>(texts.size()));
  for (CORBA::ULong i = 0; i < list->length(); ++i) (*list)[i] = texts[i].c_str();
  return list;
}

// An output port of a hostile component: its data type is the text, or TimedString when it
// refuses every connection with the text as the reason.
class TextPort : public POA_RTCRemote::OutPort {
 public:
  TextPort(std::string text, bool refuses) : m_text(std::move(text)), m_refuses(refuses) {}

  char* name() override { return CORBA::string_dup(m_text.c_str()); }
  char* data_type() override {
    return CORBA::string_dup(m_refuses ? "TimedString" : m_text.c_str());
  }
  RTCRemote::StringList* subscription_types() override { return stringList({"queue", m_text}); }
  CORBA::ULong call_timeout() override { return 1000; }
  RTCRemote::Connection_ptr connect(RTCRemote::SampleConsumer_ptr, const char*) override {
    throw RTCRemote::ConnectionRefused(m_text.c_str());
  }

 private:
  const std::string m_text;
  const bool m_refuses;
};

// A component whose every name, value and refusal is the text: its port "typed" is of the
// text's data type, its port "refusing" refuses with the text; it lists one port named by the
// text.
class TextComponent : public POA_RTCRemote::RTObject {
 public:
  TextComponent(std::string text, RTCRemote::OutPort_ptr typed, RTCRemote::OutPort_ptr refusing)
      : m_text(std::move(text)),
        m_typed(RTCRemote::OutPort::_duplicate(typed)),
        m_refusing(RTCRemote::OutPort::_duplicate(refusing)) {}

  char* instance_name() override { return CORBA::string_dup(m_text.c_str()); }
  RTCRemote::NVList* get_profile() override {
    auto* profile = new RTCRemote::NVList;
    profile->length(2);
    (*profile)[0].name = "implementation_id";
    (*profile)[0].value = m_text.c_str();
    (*profile)[1].name = m_text.c_str();
    (*profile)[1].value = "a key of the text";
    return profile;
  }
  RTCRemote::LifeCycleState get_state() override { return RTCRemote::ACTIVE_STATE; }
  RTCRemote::StringList* get_port_names() override { return stringList({m_text}); }
  RTCRemote::PortProfileList* get_port_profiles() override {
    auto* ports = new RTCRemote::PortProfileList;
    ports->length(1);
    RTCRemote::PortProfile& port = (*ports)[0];
    port.name = m_text.c_str();
    port.direction = "out";
    port.data_type = m_text.c_str();
    port.served = true;
    port.subscription_types.length(2);
    port.subscription_types[0] = "queue";
    port.subscription_types[1] = m_text.c_str();
    port.connections = 0;
    port.waiting = 0;
    port.dropped = 0;
    return ports;
  }
  RTCRemote::OutPort_ptr get_port(const char* name) override {
    if (std::string(name) == "typed") return RTCRemote::OutPort::_duplicate(m_typed);
    if (std::string(name) == "refusing") return RTCRemote::OutPort::_duplicate(m_refusing);
    return RTCRemote::OutPort::_nil();
  }
  RTCRemote::InPort_ptr get_in_port(const char*) override { return RTCRemote::InPort::_nil(); }
  RTCRemote::LifeCycleState activate() override { throw RTCRemote::ControlRefused(m_text.c_str()); }
  RTCRemote::LifeCycleState deactivate() override {
    throw RTCRemote::ControlRefused(m_text.c_str());
  }
  RTCRemote::LifeCycleState reset() override { throw RTCRemote::ControlRefused(m_text.c_str()); }

 private:
  const std::string m_text;
  RTCRemote::OutPort_var m_typed;
  RTCRemote::OutPort_var m_refusing;
};

// A manager of the components Text0, Text1, ...: connect NAME answers that it waits, with the
// text of index NAME as why; disconnect NAME refuses with that text.
class TextManager : public POA_RTCRemote::Manager {
 public:
  explicit TextManager(std::vector<std::string> names) : m_names(std::move(names)) {}

  RTCRemote::StringList* get_component_names() override { return stringList(m_names); }
  char* connect(const char* name, const char*, const char*, const char*) override {
    return CORBA::string_dup(textOf(name).c_str());
  }
  void disconnect(const char* name) override {
    throw RTCRemote::ControlRefused(textOf(name).c_str());
  }

 private:
  static const std::string& textOf(const char* index) {
    return awkwardTexts().at(std::stoul(index)).raw;
  }

  const std::vector<std::string> m_names;
};

// The hostile manager on a free port of this process: Text<i> serves awkwardTexts()[i].
class HostileTextPeer : public ::testing::Test {
 protected:
  HostileTextPeer() : m_port(testsupport::freeLoopbackPort()), m_node(settings(), endpoint()) {
    std::vector<std::string> names;
    for (std::size_t i = 0; i < awkwardTexts().size(); ++i) {
      names.push_back("Text" + std::to_string(i));
      CORBA::release(serveComponent(names.back(), awkwardTexts()[i].raw));
    }
    PortableServer::Servant_var<TextManager> manager(new TextManager(names));
    CORBA::release(m_node.activateWithKey("manager", manager.in()));
  }

  std::string address() const { return "127.0.0.1:" + std::to_string(m_port); }
  std::string component(std::size_t index) const {
    return "corbaloc::" + address() + "/Text" + std::to_string(index);
  }
  CORBA::ORB_ptr orb() { return m_node.orb(); }
  // The component Text<index>'s object.
  CORBA::Object_ptr componentObject(std::size_t index) {
    return orb()->string_to_object(component(index).c_str());
  }
  // One more component of text, served under key.
  CORBA::Object_ptr serveComponent(const std::string& key, const std::string& text) {
    PortableServer::Servant_var<TextPort> typed(new TextPort(text, false));
    PortableServer::Servant_var<TextPort> refusing(new TextPort(text, true));
    RTCRemote::OutPort_var typedPort =
        RTCRemote::OutPort::_narrow(CORBA::Object_var(m_node.activate(typed.in())));
    RTCRemote::OutPort_var refusingPort =
        RTCRemote::OutPort::_narrow(CORBA::Object_var(m_node.activate(refusing.in())));
    PortableServer::Servant_var<TextComponent> component(
        new TextComponent(text, typedPort, refusingPort));
    return m_node.activateWithKey(key, component.in());
  }

 private:
  static RTC::Properties settings() {
    RTC::Properties settings;
    settings.setProperty("corba.call_timeout", "20000");
    return settings;
  }
  std::string endpoint() const { return address(); }

  const int m_port;
  RTC::CorbaNode m_node;
};

using testsupport::Finished;

Finished runToEnd(const std::string& program, const std::vector<std::string>& arguments) {
  return testsupport::runToEnd(program, arguments, kExitWait);
}

// text with its control bytes as <N>, for a failure message that a terminal shows as text.
std::string shown(const std::string& text) {
  std::string out;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7f) {
      out += "<" + std::to_string(byte) + ">";
    } else {
      out += c;
    }
  }
  return out;
}

TEST_F(HostileTextPeer, InspectListAndShowPrintItsTextEscapedAndItsJsonExact) {
  const Finished list = runToEnd(RTC_INSPECT_PATH, {"list", address()});
  EXPECT_TRUE(list.status.exitedWith(0)) << list.status << shown(list.errors);
  EXPECT_TRUE(printable(list.output)) << shown(list.output);
  const Finished listJson = runToEnd(RTC_INSPECT_PATH, {"--json", "list", address()});
  EXPECT_TRUE(listJson.status.exitedWith(0)) << listJson.status << shown(listJson.errors);
  EXPECT_TRUE(printable(listJson.output)) << shown(listJson.output);
  for (std::size_t i = 0; i < awkwardTexts().size(); ++i) {
    const AwkwardText& text = awkwardTexts()[i];
    SCOPED_TRACE(text.label);
    const std::string port = "  " + text.escaped + "  out  " + text.escaped +
                             "  subscriptions queue," + text.escaped + "  connections 0";
    EXPECT_TRUE(contains(list.output, text.escaped + "  ACTIVE  " + component(i) + "\n" + port))
        << shown(list.output);
    EXPECT_TRUE(contains(listJson.output, "{\"name\":" + text.json + ",\"location\":\"" +
                                              component(i) + "\",\"state\":\"ACTIVE\",\"ports\":"
                                              "[{\"name\":" + text.json + ",\"direction\":\"out\","
                                              "\"data_type\":" + text.json + ",\"served\":true,"
                                              "\"subscription_types\":[\"queue\"," + text.json +
                                              "]"))
        << shown(listJson.output);

    const Finished show = runToEnd(RTC_INSPECT_PATH, {"show", component(i)});
    EXPECT_TRUE(show.status.exitedWith(0)) << show.status << shown(show.errors);
    EXPECT_TRUE(printable(show.output)) << shown(show.output);
    EXPECT_TRUE(contains(show.output, "\nprofile:\n  implementation_id: " + text.escaped + "\n  " +
                                          text.escaped + ": a key of the text\nports:\n" + port))
        << shown(show.output);
    const Finished showJson = runToEnd(RTC_INSPECT_PATH, {"--json", "show", component(i)});
    EXPECT_TRUE(showJson.status.exitedWith(0)) << showJson.status << shown(showJson.errors);
    EXPECT_TRUE(printable(showJson.output)) << shown(showJson.output);
    EXPECT_TRUE(contains(showJson.output, "\"profile\":{\"implementation_id\":" + text.json + "," +
                                              text.json + ":\"a key of the text\"}"))
        << shown(showJson.output);
  }
}

// Each case: a program's arguments, given a hostile component's URL, the hostile manager's
// HOST:PORT and the index of the component's text, and the part of its one line of error that
// holds the text, given the text escaped and the component's URL.
struct MessageCase {
  std::string label;
  std::string program;
  std::function<std::vector<std::string>(const std::string& component,
                                         const std::string& manager, const std::string& index)>
      arguments;
  std::function<std::string(const std::string& escaped, const std::string& component)> said;
};

TEST_F(HostileTextPeer, ReaderAndInspectMessagesPrintItsTextEscaped) {
  using Arguments = std::vector<std::string>;
  const std::vector<MessageCase> cases = {
      {"reader of a port it lacks", RTC_READER_PATH,
       [](const std::string& c, const std::string&, const std::string&) {
         return Arguments{c + ":Nope"};
       },
       [](const std::string& e, const std::string&) {
         return e + " has no output port 'Nope'; its ports: " + e + " (out)\n";
       }},
      {"reader of its data type", RTC_READER_PATH,
       [](const std::string& c, const std::string&, const std::string&) {
         return Arguments{c + ":typed"};
       },
       [](const std::string& e, const std::string& c) { return c + ":typed carries " + e + ", "; }},
      {"reader refused", RTC_READER_PATH,
       [](const std::string& c, const std::string&, const std::string&) {
         return Arguments{c + ":refusing"};
       },
       [](const std::string& e, const std::string& c) {
         return c + ":refusing refused the connection: " + e + "\n";
       }},
      {"inspect activate refused", RTC_INSPECT_PATH,
       [](const std::string& c, const std::string&, const std::string&) {
         return Arguments{"activate", c};
       },
       [](const std::string& e, const std::string&) { return "rtc-inspect: " + e + "\n"; }},
      {"inspect disconnect refused", RTC_INSPECT_PATH,
       [](const std::string&, const std::string& m, const std::string& i) {
         return Arguments{"disconnect", m, i};
       },
       [](const std::string& e, const std::string&) { return "rtc-inspect: " + e + "\n"; }},
  };
  for (std::size_t i = 0; i < awkwardTexts().size(); ++i) {
    const AwkwardText& text = awkwardTexts()[i];
    for (const MessageCase& c : cases) {
      SCOPED_TRACE(c.label + ", " + text.label);
      const Finished run =
          runToEnd(c.program, c.arguments(component(i), address(), std::to_string(i)));
      EXPECT_TRUE(run.status.exitedWith(1)) << run.status << shown(run.errors);
      EXPECT_TRUE(printable(run.errors)) << shown(run.errors);
      EXPECT_EQ(std::count(run.errors.begin(), run.errors.end(), '\n'), 1) << shown(run.errors);
      EXPECT_TRUE(contains(run.errors, c.said(text.escaped, component(i)))) << shown(run.errors);
      EXPECT_EQ(run.output, "");
    }

    SCOPED_TRACE("inspect connect answered, " + text.label);
    const Finished connect =
        runToEnd(RTC_INSPECT_PATH, {"connect", address(), std::to_string(i), "out", "in"});
    EXPECT_TRUE(connect.status.exitedWith(0)) << connect.status << shown(connect.errors);
    EXPECT_EQ(connect.output, "connecting " + std::to_string(i) + ": " + text.escaped + "\n");
  }
}

// A manager whose declared connections come from the hostile ports: each line on its standard
// error names the data type or the refusal escaped.
TEST_F(HostileTextPeer, ManagerMessagesOfDeclaredConnectionsPrintItsTextEscaped) {
  std::vector<std::string> settings = {"manager.modules.load_path: " TEST_MODULE_DIR,
                                       "manager.modules.preload: EveryTypeSink.so",
                                       "manager.components.precreate: EveryTypeSink"};
  for (std::size_t i = 0; i < awkwardTexts().size(); ++i) {
    for (const std::string port : {"typed", "refusing"}) {
      const std::string key = "connections." + port + std::to_string(i);
      settings.push_back(key + ".output: " + component(i) + ":" + port);
      settings.push_back(key + ".input: EveryTypeSink0.String");
    }
  }
  Deployment deployment(settings);
  ChildProcess& manager = deployment.startManager();
  const auto saidAll = [&] {
    for (std::size_t i = 0; i < awkwardTexts().size(); ++i) {
      const std::string& escaped = awkwardTexts()[i].escaped;
      if (!contains(manager.errors(), component(i) + ":typed carries " + escaped + ", ") ||
          !contains(manager.errors(),
                    component(i) + ":refusing refused the connection: " + escaped + ";")) {
        return false;
      }
    }
    return true;
  };
  EXPECT_TRUE(deployment.waitUntil(saidAll, kLineWait)) << shown(manager.errors());
  EXPECT_TRUE(printable(manager.errors())) << shown(manager.errors());
}

// Names in a naming service, and the keys of the objects bound there, are the hostile peer's
// too: rtc-inspect lists them escaped (and exact in JSON), and a manager whose name another
// holds prints the holder's address escaped.
TEST_F(HostileTextPeer, NamesAndHoldersInANamingServicePrintEscaped) {
  testsupport::NamingService names("127.0.0.1", testsupport::freeLoopbackPort());
  CosNaming::NamingContext_var root =
      CosNaming::NamingContext::_unchecked_narrow(CORBA::Object_var(
          orb()->string_to_object(("corbaloc::" + names.address() + "/NameService").c_str())));
  // omniNames takes a moment to listen: the first binding is tried until it answers.
  CosNaming::Name hostContext;
  hostContext.length(1);
  hostContext[0].id = hostName().c_str();
  hostContext[0].kind = "host_cxt";
  CosNaming::NamingContext_var host;
  for (int attempt = 0; attempt < 100 && CORBA::is_nil(host); ++attempt) {
    try {
      host = root->bind_new_context(hostContext);
    } catch (const CORBA::TRANSIENT&) {
      usleep(50000);
    }
  }
  ASSERT_FALSE(CORBA::is_nil(host)) << "the naming service at " << names.address()
                                    << " never answered";
  std::string precreated;
  for (std::size_t i = 0; i < awkwardTexts().size(); ++i) {
    root->rebind(boundName(awkwardTexts()[i].raw, "rtc"), CORBA::Object_var(componentObject(i)));
    // The manager's Tolvane<i> finds its name held by an object whose key is the text.
    host->rebind(boundName("Tolvane" + std::to_string(i), "rtc"),
                 CORBA::Object_var(serveComponent("held " + awkwardTexts()[i].raw, "held")));
    precreated += (i == 0 ? "" : ", ") + std::string("Tolvane");
  }

  const Finished list = runToEnd(RTC_INSPECT_PATH, {"--naming", names.address(), "list"});
  EXPECT_TRUE(list.status.exitedWith(0)) << list.status << shown(list.errors);
  EXPECT_TRUE(printable(list.output)) << shown(list.output);
  const Finished listJson =
      runToEnd(RTC_INSPECT_PATH, {"--naming", names.address(), "--json", "list"});
  EXPECT_TRUE(listJson.status.exitedWith(0)) << listJson.status << shown(listJson.errors);
  EXPECT_TRUE(printable(listJson.output)) << shown(listJson.output);
  for (const AwkwardText& text : awkwardTexts()) {
    SCOPED_TRACE(text.label);
    EXPECT_TRUE(contains(list.output, text.escaped + "  ACTIVE  " + text.escaped + ".rtc\n"))
        << shown(list.output);
    const std::string location = text.json.substr(0, text.json.size() - 1) + ".rtc\"";
    EXPECT_TRUE(
        contains(listJson.output, "{\"name\":" + text.json + ",\"location\":" + location))
        << shown(listJson.output);
  }

  Deployment deployment({"manager.components.precreate: " + precreated,
                         "corba.nameservers: " + names.address()});
  ChildProcess& manager = deployment.startManager();
  const auto saidAll = [&] {
    for (std::size_t i = 0; i < awkwardTexts().size(); ++i) {
      if (!contains(manager.errors(), "rtc-manager: Tolvane" + std::to_string(i) +
                                          " is bound in the naming service at " +
                                          names.address() + " by another live manager (corbaloc::" +
                                          address() + "/held " + awkwardTexts()[i].escaped +
                                          "); not taking it over\n")) {
        return false;
      }
    }
    return true;
  };
  EXPECT_TRUE(deployment.waitUntil(saidAll, kLineWait)) << shown(manager.errors());
  EXPECT_TRUE(printable(manager.errors())) << shown(manager.errors());
}

// A field of /proc/PID/status in kB, such as VmRSS.
long statusKilobytes(pid_t pid, const std::string& field) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind(field + ":", 0) == 0) return std::stol(line.substr(field.size() + 1));
  }
  throw std::runtime_error("no " + field + " in /proc/" + std::to_string(pid) + "/status");
}

// The call that made a manager print, and keep, what any caller told it (1.0 GB written to
// standard error and 986 MB kept for twenty calls of 50 MB) is not served: each such call gets
// BAD_OPERATION, and the manager writes nothing and keeps nothing of it.
TEST(BindingContested, IsNotServedSoHugeEscapeLadenCallsWriteAndKeepNothing) {
  constexpr int kCalls = 20;
  constexpr std::size_t kContenderBytes = 40u << 20;
  Deployment deployment;
  ChildProcess& manager = deployment.startManager();
  RTC::Properties settings;
  settings.setProperty("corba.call_timeout", "20000");
  RTC::CorbaNode node(settings, "127.0.0.1:");
  CORBA::Object_var object = node.orb()->string_to_object(
      ("corbaloc::127.0.0.1:" + std::to_string(deployment.port()) + "/manager").c_str());
  RTCRemote::Manager_var served = RTCRemote::Manager::_unchecked_narrow(object);
  // A manager listens before it serves its manager object and components.
  const auto servesOne = [&] {
    try {
      return RTCRemote::StringList_var(served->get_component_names())->length() == 1u;
    } catch (const CORBA::SystemException&) {
      return false;
    }
  };
  ASSERT_TRUE(deployment.waitUntil(servesOne, kExitWait)) << manager.errors();
  const long residentBefore = statusKilobytes(manager.pid(), "VmRSS");

  std::string contender;
  while (contender.size() < kContenderBytes) contender += "\x1b[2J\x1b]0;owned\x07\r";
  int refused = 0;
  for (int call = 0; call < kCalls; ++call) {
    contender[0] = static_cast<char>('a' + call);  // each a string not told before
    CORBA::Request_var request = object->_request("binding_contested");
    request->add_in_arg() <<= "Tolvane0";
    request->add_in_arg() <<= "\x1b[2J127.0.0.1:2809\a";
    request->add_in_arg() <<= contender.c_str();
    request->set_return_type(CORBA::_tc_void);
    try {
      request->invoke();
      CORBA::Exception* error = request->env()->exception();
      refused += error != nullptr && std::string(error->_name()) == "BAD_OPERATION";
    } catch (const CORBA::BAD_OPERATION&) {
      ++refused;
    }
  }
  EXPECT_EQ(refused, kCalls);
  const long residentAfter = statusKilobytes(manager.pid(), "VmRSS");
  EXPECT_LT(residentAfter - residentBefore, 64 * 1024)
      << "the manager kept " << residentAfter - residentBefore << " kB";
  EXPECT_TRUE(servesOne()) << "the manager serves on";
  manager.collect(200ms);
  EXPECT_EQ(manager.errors(), "");
  std::cout << "binding_contested: " << refused << " of " << kCalls << " calls of "
            << (kContenderBytes >> 20) << " MB answered BAD_OPERATION; manager RSS "
            << residentBefore << " kB before, " << residentAfter << " kB after; "
            << manager.errors().size() << " bytes on its standard error" << std::endl;
}

}  // namespace
