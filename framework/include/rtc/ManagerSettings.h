#ifndef RTC_MANAGER_SETTINGS_H
#define RTC_MANAGER_SETTINGS_H

#include <vector>

#include "rtc/Setting.h"

namespace RTC {

// The configuration keys the manager reads, in the order rtc-manager -h lists them.
const std::vector<Setting>& managerSettings();

}  // namespace RTC

#endif
