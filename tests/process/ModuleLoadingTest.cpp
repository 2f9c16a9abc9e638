// rtc-manager on the test modules: each case of loading a module and creating its types that
// the manager refuses is one line on standard error, naming the module, entry or type, with a
// non-zero status; the cases it accepts run with nothing on standard error and exit 0.

#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <string>

#include "process/ManagerCommand.h"
#include "support/ChildProcess.h"

namespace {

using testsupport::Arguments;
using testsupport::ChildProcess;
using testsupport::managerCommand;

constexpr std::chrono::milliseconds kBoundedWait(20000);

// "@DIR@" in preload and errors stands for the folder of the test modules.
struct LoadCase {
  const char* name;
  std::string preload;
  std::string precreate;
  std::string errors;  // the whole of standard error
  int status;
};

std::ostream& operator<<(std::ostream& out, const LoadCase& c) { return out << c.name; }

std::string inModuleFolder(std::string text) {
  const std::string placeholder = "@DIR@";
  for (auto at = text.find(placeholder); at != std::string::npos; at = text.find(placeholder)) {
    text.replace(at, placeholder.size(), TEST_MODULE_DIR);
  }
  return text;
}

class ModuleLoading : public ::testing::TestWithParam<LoadCase> {};

TEST_P(ModuleLoading, RefusesACaseWithOneLineNamingItAndRunsTheOthers) {
  ChildProcess manager(managerCommand({"-o", "manager.modules.load_path: " TEST_MODULE_DIR,
                                       "-o", "manager.modules.preload: " +
                                                 inModuleFolder(GetParam().preload),
                                       "-o", "manager.components.precreate: " +
                                                 GetParam().precreate}));
  manager.closeInput();

  const auto status = manager.waitForExit(kBoundedWait);

  ASSERT_TRUE(status.has_value()) << "still running";
  EXPECT_TRUE(status->exitedWith(GetParam().status)) << *status << ", stderr: "
                                                     << manager.errors();
  EXPECT_EQ(manager.errors(), inModuleFolder(GetParam().errors));
  EXPECT_EQ(manager.output(), "");
}

const std::string kTwiceRegistered = ": a type name can be registered once\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, ModuleLoading,
    ::testing::Values(
        LoadCase{"EntryThrows", "ThrowingEntry.so", "",
                 "rtc-manager: entry 'ThrowingEntryInit' of module '@DIR@/ThrowingEntry.so' "
                 "failed: the device it drives is missing\n",
                 1},
        // The fault: an entry that threw no std::exception aborted the manager.
        LoadCase{"EntryThrowingANonStandardExceptionIsOneLineNotAnAbort",
                 "ThrowingEntry.so:ThrowingEntryThrowInt", "",
                 "rtc-manager: entry 'ThrowingEntryThrowInt' of module "
                 "'@DIR@/ThrowingEntry.so' failed: it threw an unknown exception\n",
                 1},
        LoadCase{"MaxInstanceZero", "ZeroInstances.so", "ZeroInstances",
                 "rtc-manager: cannot create a 'ZeroInstances': its profile's max_instance is "
                 "0, so the type can have no instance\n",
                 1},
        LoadCase{"MaxInstanceNotANumber", "UnreadableMaxInstance.so", "",
                 "rtc-manager: entry 'UnreadableMaxInstanceInit' of module "
                 "'@DIR@/UnreadableMaxInstance.so' failed: component type "
                 "'UnreadableMaxInstance': max_instance 'ten' is not a decimal number: a whole "
                 "number from 0 to 9223372036854775807\n",
                 1},
        LoadCase{"ConstructorThrows", "ThrowingConstructor.so", "ThrowingConstructor",
                 "rtc-manager: cannot create ThrowingConstructor0: its constructor threw "
                 "std::runtime_error: no port can be made\n",
                 1},
        // The fault: a constructor that threw no std::exception aborted the manager.
        LoadCase{"ConstructorThrowingANonStandardExceptionIsOneLineNotAnAbort",
                 "ThrowingConstructor.so", "ConstructorThrowingInt",
                 "rtc-manager: cannot create ConstructorThrowingInt0: its constructor threw an "
                 "unknown exception\n",
                 1},
        LoadCase{"EntryRegisteringTwoTypes", "Twins.so", "TwinA, TwinB", "", 0},
        // An entry called twice would register its types twice, which is refused.
        LoadCase{"SameModulePreloadedTwice", "Twins.so, Twins.so:TwinsInit", "TwinA, TwinB", "",
                 0},
        LoadCase{"SameModuleUnderTwoPaths", "Twins.so, @DIR@/./Twins.so", "TwinA, TwinB", "", 0},
        // The fault: a second entry of a loaded file was never called.
        LoadCase{"AnotherEntryOfALoadedModuleIsCalled", "Twins.so, Twins.so:TwinCInit",
                 "TwinA, TwinB, TwinC", "", 0},
        LoadCase{"TypeRegisteredByTwoModules", "Twins.so, TwinAAgain.so", "",
                 "rtc-manager: entry 'TwinAAgainInit' of module '@DIR@/TwinAAgain.so' failed: "
                 "component type 'TwinA' is registered already by module '@DIR@/Twins.so'" +
                     kTwiceRegistered,
                 1},
        LoadCase{"TypeRegisteredTwiceByOneEntry", "DoubleRegistration.so", "",
                 "rtc-manager: entry 'DoubleRegistrationInit' of module "
                 "'@DIR@/DoubleRegistration.so' failed: component type 'Doubled' is registered "
                 "already by module '@DIR@/DoubleRegistration.so'" +
                     kTwiceRegistered,
                 1}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
