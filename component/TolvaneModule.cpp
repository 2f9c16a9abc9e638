#include <rtc/Factory.h>
#include <rtc/Manager.h>
#include <rtc/Properties.h>

#include "Tolvane.h"

namespace {

const char* const tolvane_spec[] = {
    "implementation_id", "Tolvane",
    "type_name", "Tolvane",
    "description", "Console input component for TimedString data",
    "version", "1.0.0",
    "vendor", "Zorvatek",
    "category", "generic",
    "activity_type", "SPORADIC",
    "kind", "DataFlowComponent",
    "max_instance", "10",
    "language", "C++",
    "lang_type", "compile",
    "exec_cxt.periodic.rate", "1.0",
    ""};

}  // namespace

// Module entry, called by the manager that loaded this module: registers the component type
// "Tolvane" with its profile and its creation and deletion functions. An exception from the
// registration reaches the manager.
extern "C" void TolvaneInit(RTC::Manager* manager) {
  RTC::Properties profile(tolvane_spec);
  manager->registerFactory(profile, RTC::Create<Tolvane>, RTC::Delete<Tolvane>);
}
