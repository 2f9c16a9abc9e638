// The manager's configuration as it reaches each component: keys under type.<type>. reach every
// component of that type, keys under instance.<name>. that one instance, both over the
// profile, before onInitialize; and the rate each component's context runs at.

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "rtc/DataFlowComponentBase.h"
#include "rtc/Factory.h"
#include "rtc/Manager.h"
#include "rtc/Properties.h"

namespace {

// Keeps the properties it had when onInitialize ran.
class PropertyRecorder : public RTC::DataFlowComponentBase {
 public:
  // Has the constructor signature that RTC::Create needs, so one class can serve as both Alpha and
  // Beta.
  explicit PropertyRecorder(RTC::Manager* manager) : RTC::DataFlowComponentBase(manager) {}

  RTC::ReturnCode_t onInitialize() override {
    // A copy, so a key that reaches the component only after onInitialize is missing here although
    // getProperties() shows it later.
    seenAtInitialize = getProperties();
    return RTC::RTC_OK;
  }

  RTC::Properties seenAtInitialize;
};

// Both types get the same profile apart from type_name, so any difference between their components
// comes from the configuration. The rate of 10 and the colour grey are the values the cases expect
// to see overridden, while no configuration line sets vendor, which must come through unchanged.
void registerType(RTC::Manager& manager, const std::string& typeName) {
  RTC::Properties profile;
  profile.setProperty("type_name", typeName);
  profile.setProperty("max_instance", "2");
  profile.setProperty("exec_cxt.periodic.rate", "10");
  profile.setProperty("colour", "grey");
  profile.setProperty("vendor", "profile's own");
  manager.registerFactory(profile, RTC::Create<PropertyRecorder>, RTC::Delete<PropertyRecorder>);
}

RTC::Properties configOf(const std::vector<std::string>& lines) {
  RTC::Properties config;
  for (const std::string& line : lines) config.setFromLine(line);
  return config;
}

// A manager with the types Alpha and Beta, and Alpha0, Alpha1 and Beta0 created.
class TwoTypesThreeInstances {
 public:
  // The manager takes the configuration first, then the types are registered, and only then are
  // components created from them. Instances are numbered from 0 within their type, so creating
  // Alpha, Alpha, Beta gives Alpha0, Alpha1 and Beta0.
  explicit TwoTypesThreeInstances(const std::vector<std::string>& configLines)
      : m_manager(configOf(configLines)) {
    registerType(m_manager, "Alpha");
    registerType(m_manager, "Beta");
    for (const char* type : {"Alpha", "Alpha", "Beta"}) m_manager.createComponent(type);
  }

  PropertyRecorder& component(const std::string& instanceName) {
    // The name must be one of the three created instances, since the result of the lookup is
    // dereferenced at once.
    return dynamic_cast<PropertyRecorder&>(*m_manager.findComponent(instanceName));
  }
  double rateOf(const std::string& instanceName) {
    return m_manager.getComponentRate(component(instanceName));
  }

 private:
  RTC::Manager m_manager;
};

// Each line sets a key that some instances must get and others must not. Only the first two parts
// are the prefix: "instance.Alpha0.deep.key" reaches Alpha0 as "deep.key". The instance_name line
// tries to rename Alpha0, which must keep the name the manager gave it.
const std::vector<std::string> kOwnKeys = {
    "type.Alpha.colour: red",     "type.Alpha.shape: round",
    "type.Beta.colour: blue",     "instance.Alpha1.colour: green",
    "instance.Beta0.size: large", "instance.Alpha0.instance_name: Impostor",
    "instance.Alpha0.deep.key: 1"};

struct KeyCase {
  const char* instance;
  const char* key;
  std::optional<std::string> value;  // nullopt: the component has no such key
};

std::ostream& operator<<(std::ostream& out, const KeyCase& c) {
  return out << c.instance << " " << c.key;
}

// GoogleTest allows no dots in test names, so Alpha0 with "deep.key" becomes "Alpha0_deep_key".
// Names must also be unique within the suite, so a pair of instance and key can appear in only one
// case.
std::string testNameOf(const KeyCase& c) {
  std::string name = std::string(c.instance) + "_" + c.key;
  for (char& letter : name) {
    if (letter == '.') letter = '_';
  }
  return name;
}

class ComponentConfiguration : public ::testing::TestWithParam<KeyCase> {};

TEST_P(ComponentConfiguration, EachComponentGetsItsTypesAndItsOwnKeysOverItsProfile) {
  TwoTypesThreeInstances manager(kOwnKeys);
  PropertyRecorder& component = manager.component(GetParam().instance);

  // Checks the copy taken in onInitialize as well as the present properties, so configuration that
  // arrives too late fails the first pass even if the second is right.
  for (const RTC::Properties* properties :
       {&component.seenAtInitialize, &component.getProperties()}) {
    SCOPED_TRACE(properties == &component.seenAtInitialize ? "at onInitialize" : "afterwards");
    if (GetParam().value) {
      // The default "(none)" is no expected value, so a missing key fails the comparison and shows
      // as such.
      EXPECT_EQ(properties->getProperty(GetParam().key, "(none)"), *GetParam().value);
    } else {
      // Asks hasKey, as an empty value would not prove that the key is absent; the message shows
      // the value that leaked in.
      EXPECT_FALSE(properties->hasKey(GetParam().key)) << properties->getProperty(GetParam().key);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Keys, ComponentConfiguration,
    ::testing::Values(KeyCase{"Alpha0", "colour", "red"},    // type over profile
                      KeyCase{"Alpha0", "shape", "round"},   // a key the profile lacks
                      KeyCase{"Alpha1", "colour", "green"},  // instance over type
                      KeyCase{"Alpha1", "shape", "round"},
                      KeyCase{"Beta0", "colour", "blue"},  // its own type's, not Alpha's
                      KeyCase{"Beta0", "size", "large"},
                      KeyCase{"Beta0", "shape", std::nullopt},
                      KeyCase{"Alpha0", "size", std::nullopt},   // Beta0's own
                      KeyCase{"Alpha1", "deep.key", std::nullopt},  // Alpha0's own
                      KeyCase{"Alpha0", "deep.key", "1"},
                      KeyCase{"Alpha0", "instance_name", "Alpha0"},  // the manager's name
                      KeyCase{"Beta0", "vendor", "profile's own"},
                      KeyCase{"Beta0", "type_name", "Beta"}),
    [](const auto& info) { return testNameOf(info.param); });

// Configuration lines for one manager and the rates they must give. The name becomes the test's
// name as it is, so it may hold only letters, digits and underscores.
struct RateCase {
  const char* name;
  std::vector<std::string> config;
  double alpha0;  // the rate of Alpha0's context
  double beta0;
};

std::ostream& operator<<(std::ostream& out, const RateCase& c) { return out << c.name; }

class ComponentRate : public ::testing::TestWithParam<RateCase> {};

TEST_P(ComponentRate, IsTheInstancesOverTheTypesOverTheManagerWideOverTheProfiles) {
  TwoTypesThreeInstances manager(GetParam().config);

  EXPECT_EQ(manager.rateOf("Alpha0"), GetParam().alpha0);
  EXPECT_EQ(manager.rateOf("Beta0"), GetParam().beta0);
}

// Each case adds a level or moves it to another component. With 20 manager-wide, 30 for type Alpha
// and 40 for Alpha0, Alpha0 runs at 40, while Beta0, named by neither prefix, gets 20 instead of
// its profile's 10. The last case sets only Alpha1's rate, so Alpha0 stays at 10 although it
// shares the type.
INSTANTIATE_TEST_SUITE_P(
    Precedence, ComponentRate,
    ::testing::Values(
        RateCase{"ProfileOnly", {}, 10, 10},
        RateCase{"ManagerWide", {"exec_cxt.periodic.rate: 20"}, 20, 20},
        RateCase{"TypeOverManagerWide",
                 {"exec_cxt.periodic.rate: 20", "type.Alpha.exec_cxt.periodic.rate: 30"}, 30, 20},
        RateCase{"InstanceOverTypeOverManagerWide",
                 {"exec_cxt.periodic.rate: 20", "type.Alpha.exec_cxt.periodic.rate: 30",
                  "instance.Alpha0.exec_cxt.periodic.rate: 40"},
                 40, 20},
        RateCase{"InstanceOverProfile", {"instance.Beta0.exec_cxt.periodic.rate: 50"}, 10, 50},
        RateCase{"AnotherInstancesRateChangesNotThisOne",
                 {"instance.Alpha1.exec_cxt.periodic.rate: 60"}, 10, 10}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
