/*
 * Checks how the text of a target, with or without a naming service address, is split into a port
 * and a peer host, and which texts are refused. Refusal comes in two stages: the constructor
 * rejects a text whose form is wrong or that lacks a naming service, and checkAddress, given an
 * ORB, rejects an address that omniORB cannot read. Both throw TargetSyntaxError, and the tests
 * look for the reason in its message.
 */
#include <corba/Target.h>

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include <corba/CorbaNode.h>
#include <corba/TargetError.h>
#include <rtc/Properties.h>

namespace {

struct FormCase {
  std::string label;
  std::string text;
  std::string naming;
  std::string port;  // what the target names after its object
  std::string peer;  // the host a reader connects to
};

// googletest prints a parameter through this operator, so a failing case shows its label instead
// of raw bytes.
std::ostream& operator<<(std::ostream& out, const FormCase& c) { return out << c.label; }

class TargetForms : public ::testing::TestWithParam<FormCase> {};

TEST_P(TargetForms, NameTheirPortAndPeer) {
  const RTC::Target target(GetParam().text, GetParam().naming);
  EXPECT_EQ(target.port(), GetParam().port);
  EXPECT_EQ(target.peerHost(), GetParam().peer);
  EXPECT_EQ(target.text(), GetParam().text);
}

// The port follows a ':' or, after a plain instance name, a '.'. In a naming path the dot belongs
// to the name: h.host_cxt/Tolvane0.rtc has no port, and only ":OutString" after it adds one. Forms
// that go through a naming service have that service's host as their peer, so "names:2809" gives
// "names". The labels become part of the test names, so they must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Forms, TargetForms,
    ::testing::Values(
        FormCase{"corbaloc_component", "corbaloc::10.1.2.3:2810/Tolvane0", "", "", "10.1.2.3"},
        FormCase{"corbaloc_port_key", "corbaloc::10.1.2.3:2810/Tolvane0.OutString", "",
                 "OutString", "10.1.2.3"},
        FormCase{"corbaloc_colon_port", "corbaloc::10.1.2.3:2810/Tolvane0:OutString", "",
                 "OutString", "10.1.2.3"},
        FormCase{"corbaloc_iiop", "corbaloc:iiop:hosta:2810/Tolvane0:OutString", "",
                 "OutString", "hosta"},
        FormCase{"corbaname", "corbaname::names:2809#h.host_cxt/Tolvane0.rtc:OutString", "",
                 "OutString", "names"},
        FormCase{"corbaname_component", "corbaname::names:2809#h.host_cxt/Tolvane0.rtc", "",
                 "", "names"},
        FormCase{"ior", "IOR:010000000d00:OutString", "", "OutString", "127.0.0.1"},
        FormCase{"naming_path", "h.host_cxt/Tolvane0.rtc:OutString", "names:2809",
                 "OutString", "names"},
        FormCase{"naming_instance_dot", "Tolvane0.OutString", "names:2809", "OutString",
                 "names"},
        FormCase{"naming_instance_colon", "Tolvane0:OutString", "names:2809", "OutString",
                 "names"},
        FormCase{"naming_instance", "Tolvane0", "names:2809", "", "names"}),
    [](const auto& info) { return info.param.label; });

// The first two texts are well formed but need a naming service to look them up, and none is
// given; the last two lack the part after the address. The constructor alone has to throw, with no
// ORB involved.
TEST(TargetForms, OthersAreUsageErrorsThatSayWhy) {
  const struct {
    std::string text;
    std::string naming;
    std::string said;
  } cases[] = {
      {"Tolvane0.OutString", "", "--naming"},
      {"h.host_cxt/Tolvane0.rtc", "", "--naming"},
      {"corbaloc::h:2810", "", "corbaloc::HOST:PORT/<instance>"},
      {"corbaname::h:2809", "", "corbaname::HOST:PORT#<name>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    try {
      RTC::Target(c.text, c.naming);
      ADD_FAILURE() << "accepted";
    } catch (const RTC::TargetSyntaxError& error) {
      EXPECT_NE(std::string(error.what()).find(c.said), std::string::npos) << error.what();
    }
  }
}

// What omniORB cannot read is said once, as a usage error that names what is wrong; what it
// can read passes, without a call to anything it names.
TEST(TargetAddresses, ThatOmniOrbCannotReadAreUsageErrorsThatSayWhatIsWrong) {
  RTC::CorbaNode node(RTC::Properties(), "127.0.0.1:");
  const struct {
    std::string text;
    std::string naming;
    std::string said;  // empty: readable
  } cases[] = {
      {"corbaloc::127.0.0.1:99999/a.b", "", "its port '99999' is not a number from 0 to 65535"},
      {"corbaloc::h:x/Tolvane0", "", "its port 'x' is not a number from 0 to 65535"},
      {"corbaloc:/bad", "", "it names no address before its '/'"},
      {"corbaloc::[::1:2810/a.b", "", "the '[' of its IPv6 address is not closed"},
      {"corbaloc:tcp:h:2810/Tolvane0", "", "'tcp:h:2810' is not an address of the form"},
      {"IOR:0102", "", "it is no IOR that omniORB can decode"},
      {"corbaname::h:70000#h.host_cxt/Tolvane0.rtc", "", "its port '70000'"},
      {"Tolvane0.OutString", "h:70000", "its port '70000'"},
      {"corbaloc::10.1.2.3:2810/Tolvane0.OutString", "", ""},
      {"corbaloc:iiop:1.2@[::1]:2810/Tolvane0", "", ""},
      {"corbaloc::a:1,:b:65535/Tolvane0", "", ""},
      {"corbaname::names:2809#h.host_cxt/Tolvane0.rtc", "", ""},
      {"Tolvane0", "names:2809", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // Built outside the try block: each text here must get past the constructor, and only
    // checkAddress may refuse it. The port bounds show in the cases: 65535 passes, while 70000 and
    // 99999 do not.
    const RTC::Target target(c.text, c.naming);
    try {
      target.checkAddress(node.orb());
      // Reached only when nothing was thrown, so a case that expects a message fails here; the
      // catch block fails the opposite case, a readable address that was refused.
      EXPECT_EQ(c.said, "") << "accepted";
    } catch (const RTC::TargetSyntaxError& error) {
      const std::string line = error.what();
      EXPECT_NE(c.said, "") << line;
      // rfind with position 0 matches only at the start of the line. The message quotes the
      // target's text even when the bad port is in the naming address: for "h:70000" it begins
      // with 'Tolvane0.OutString'.
      EXPECT_EQ(line.rfind("'" + c.text + "' is not an address omniORB can read: ", 0), 0u) << line;
      EXPECT_NE(line.find(c.said), std::string::npos) << line;
    }
  }
}

}  // namespace
