#include <rtc/Factory.h>
#include <rtc/Manager.h>
#include <rtc/Properties.h>

#include "Counter.h"

namespace {

// The profile of the type: its name, its limits, and the rate of its execution context.
const char* const kProfile[] = {
    "implementation_id", "Counter",
    "type_name", "Counter",
    "description", "Publishes a TimedLong count, one a cycle",
    "version", "1.0.0",
    "vendor", "Zorvatek",
    "category", "example",
    "activity_type", "PERIODIC",
    "kind", "DataFlowComponent",
    "max_instance", "10",
    "language", "C++",
    "lang_type", "compile",
    "exec_cxt.periodic.rate", "10.0",
    ""};

}  // namespace

// Module entry, called by the manager that loads Counter.so: registers the component type
// "Counter" with its profile and its creation and deletion functions.
extern "C" void CounterInit(RTC::Manager* manager) {
  RTC::Properties profile(kProfile);
  manager->registerFactory(profile, RTC::Create<Counter>, RTC::Delete<Counter>);
}
