#include <rtc/Factory.h>
#include <rtc/Manager.h>
#include <rtc/Properties.h>

#include "Printer.h"

namespace {

// The profile of the type: its name, its limits, the rate of its execution context, and the
// default of its own property "file" ("-": standard output).
const char* const kProfile[] = {
    "implementation_id", "Printer",
    "type_name", "Printer",
    "description", "Writes each TimedString sample it receives, with its stamp, to a file",
    "version", "1.0.0",
    "vendor", "Zorvatek",
    "category", "example",
    "activity_type", "PERIODIC",
    "kind", "DataFlowComponent",
    "max_instance", "10",
    "language", "C++",
    "lang_type", "compile",
    "exec_cxt.periodic.rate", "100.0",
    "file", "-",
    ""};

}  // namespace

// Module entry, called by the manager that loads Printer.so: registers the component type
// "Printer" with its profile and its creation and deletion functions.
extern "C" void PrinterInit(RTC::Manager* manager) {
  RTC::Properties profile(kProfile);
  manager->registerFactory(profile, RTC::Create<Printer>, RTC::Delete<Printer>);
}
