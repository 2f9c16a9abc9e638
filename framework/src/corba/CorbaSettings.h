#ifndef RTC_CORBA_SETTINGS_H
#define RTC_CORBA_SETTINGS_H

#include <vector>

#include "rtc/Setting.h"

namespace RTC {

// The configuration keys the CORBA transport reads, in the order rtc-manager -h lists them.
const std::vector<Setting>& corbaSettings();

}  // namespace RTC

#endif
