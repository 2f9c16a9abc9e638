#ifndef TESTS_MODULES_QUIET_COMPONENT_H
#define TESTS_MODULES_QUIET_COMPONENT_H

#include <rtc/Console.h>
#include <rtc/DataFlowComponentBase.h>
#include <rtc/Factory.h>
#include <rtc/Manager.h>
#include <rtc/Properties.h>

#include <string>

// A component of the test modules: each cycle reads a console line, writing nothing, and the
// first that finds the end of input (the tests close the manager's) ends it quietly, so that
// its manager, with nothing active any more, exits 0.
class QuietComponent : public RTC::DataFlowComponentBase {
 public:
  explicit QuietComponent(RTC::Manager* manager) : RTC::DataFlowComponentBase(manager) {}

  RTC::ReturnCode_t onExecute(RTC::UniqueId) override {
    std::string line;
    return RTC::Console::instance().open().readLine(line) ? RTC::RTC_OK : RTC::RTC_ERROR;
  }

  // The profile of a test type: its name, its max_instance and a fast rate.
  static RTC::Properties profile(const std::string& typeName,
                                 const std::string& maxInstance = "1") {
    RTC::Properties profile;
    profile.setProperty("type_name", typeName);
    profile.setProperty("max_instance", maxInstance);
    profile.setProperty("exec_cxt.periodic.rate", "1000");
    return profile;
  }

  static void registerType(RTC::Manager* manager, const std::string& typeName,
                           const std::string& maxInstance = "1") {
    manager->registerFactory(profile(typeName, maxInstance), RTC::Create<QuietComponent>,
                             RTC::Delete<QuietComponent>);
  }
};

#endif
