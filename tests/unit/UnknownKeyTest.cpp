// A key of the configuration that nothing reads is told in one line, with the nearest known
// key, once the components are created and before any runs. The fault it mends: a slip such as
// "manager.modules.preloadd" was ignored without a word.

#include <errno.h>

#include <gtest/gtest.h>

#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "rtc/DataFlowComponentBase.h"
#include "rtc/Factory.h"
#include "rtc/Manager.h"
#include "rtc/Properties.h"
#include "rtc/Setting.h"

namespace {

// Serves as the class of both types below, which differ only in their registered profiles.
class Idle : public RTC::DataFlowComponentBase {
 public:
  explicit Idle(RTC::Manager* manager) : RTC::DataFlowComponentBase(manager) {}
};

// "Plain" declares only standard profile keys; "Printer" declares "file" too.
void registerTypes(RTC::Manager& manager) {
  RTC::Properties plain;
  plain.setProperty("type_name", "Plain");
  plain.setProperty("max_instance", "1");
  plain.setProperty("exec_cxt.periodic.rate", "100");
  // Starts as a copy, so the standard keys are shared; the type name is then replaced and "file"
  // added.
  RTC::Properties printer = plain;
  printer.setProperty("type_name", "Printer");
  printer.setProperty("file", "-");
  for (const RTC::Properties& profile : {plain, printer}) {
    manager.registerFactory(profile, RTC::Create<Idle>, RTC::Delete<Idle>);
  }
}

// Stands for another reader's table, as the transport's is.
const std::vector<RTC::Setting> kOtherTable = {{"corba.endpoint", "", "where to serve"}};

// The lines are given as "key: value" in addition to the list of components to create; the warning
// leaves out the program's name and the newline, which the test adds.
struct KeyCase {
  const char* name;
  std::vector<std::string> lines;
  std::string warning;  // "" when none is expected
};

std::ostream& operator<<(std::ostream& out, const KeyCase& c) { return out << c.name; }

class UnknownKey : public ::testing::TestWithParam<KeyCase> {};

// Builds a manager from the case's lines, makes the other table and the types known, then creates
// the components while standard error is captured. Both must be known before
// precreateComponents(), or their keys would count as unknown.
TEST_P(UnknownKey, IsToldInOneLineWithTheNearestKnownKey) {
  RTC::Properties config;
  // Creates Plain0 and Printer0, the instance names that the cases below rely on.
  config.setProperty("manager.components.precreate", "Plain, Printer");
  for (const std::string& line : GetParam().lines) config.setFromLine(line);
  RTC::Manager manager(config);
  manager.addSettings(kOtherTable);
  registerTypes(manager);

  ::testing::internal::CaptureStderr();
  try {
    manager.precreateComponents();
  } catch (const std::invalid_argument&) {
    // A connection of misspelt keys cannot be made; the warning comes before.
  }
  const std::string errors = ::testing::internal::GetCapturedStderr();

  const std::string expected = GetParam().warning.empty()
                                   ? std::string()
                                   : std::string(program_invocation_short_name) + ": " +
                                         GetParam().warning + "\n";
  // An expected warning is compared with the start of the output only, as other messages may
  // follow it. When none is expected the whole output is compared with "", so it must be empty.
  EXPECT_EQ(errors.substr(0, expected.empty() ? errors.size() : expected.size()), expected);
  // Searches after the expected line, so a second warning about an unknown key fails the case.
  EXPECT_EQ(errors.find("unknown key", expected.size()), std::string::npos) << errors;
}

// The cases go from the manager's own keys to the added table, connections, types and instances.
// "type.Plain.colour" passes because Plain declares no key of its own to check against, while
// Printer declares "file", so "fle" is told. For an unknown type or instance the warning names
// what is missing as well: Printer1 is told although its type is loaded, because only Printer0 was
// created. The suggestion is left out when nothing is close, as for "colour" and "Somebody".
INSTANTIATE_TEST_SUITE_P(
    Keys, UnknownKey,
    ::testing::Values(
        KeyCase{"ManagerKey", {"manager.shutdown_on_idle: NO"}, ""},
        KeyCase{"MisspeltManagerKey",
                {"manager.modules.preloadd: X.so"},
                "unknown key 'manager.modules.preloadd' (did you mean 'manager.modules.preload'?)"},
        KeyCase{"NothingClose", {"colour: red"}, "unknown key 'colour'"},
        KeyCase{"AddedTablesKey", {"corba.endpoint: 127.0.0.1:"}, ""},
        KeyCase{"MisspeltAddedTablesKey",
                {"corba.endpiont: 127.0.0.1:"},
                "unknown key 'corba.endpiont' (did you mean 'corba.endpoint'?)"},
        KeyCase{"MisspeltConnectionKey",
                {"connections.c.output: Plain0.out", "connections.c.inptu: Printer0.in"},
                "unknown key 'connections.c.inptu' (did you mean 'connections.c.input'?)"},
        KeyCase{"AnyKeyOfATypeDeclaringNone", {"type.Plain.colour: red"}, ""},
        KeyCase{"DeclaredKeyOfAType", {"type.Printer.file: out.txt"}, ""},
        KeyCase{"StandardKeyOfAType", {"type.Printer.exec_cxt.periodic.rate: 5"}, ""},
        KeyCase{"UndeclaredKeyOfAType",
                {"type.Printer.fle: out.txt"},
                "unknown key 'type.Printer.fle' (did you mean 'type.Printer.file'?)"},
        KeyCase{"UnknownType",
                {"type.Printr.file: out.txt"},
                "unknown key 'type.Printr.file': no component type 'Printr' is loaded (did you "
                "mean 'type.Printer.file'?)"},
        KeyCase{"DeclaredKeyOfAnInstance", {"instance.Printer0.file: out.txt"}, ""},
        KeyCase{"UndeclaredKeyOfAnInstance",
                {"instance.Printer0.fiel: out.txt"},
                "unknown key 'instance.Printer0.fiel' (did you mean 'instance.Printer0.file'?)"},
        KeyCase{"UnknownInstance",
                {"instance.Printer1.file: out.txt"},
                "unknown key 'instance.Printer1.file': no component 'Printer1' was created (did "
                "you mean 'instance.Printer0.file'?)"},
        KeyCase{"UnknownInstanceOfNothingClose",
                {"instance.Somebody.file: out.txt"},
                "unknown key 'instance.Somebody.file': no component 'Somebody' was created"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
