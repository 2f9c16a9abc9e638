#ifndef RTC_MANAGER_SETTINGS_H
#define RTC_MANAGER_SETTINGS_H

#include <string>
#include <vector>

#include "rtc/Properties.h"
#include "rtc/Setting.h"

namespace RTC {

// The configuration keys the manager reads, in the order rtc-manager -h lists them.
const std::vector<Setting>& managerSettings();

// Makes the relative paths of the manager's path settings in config start from folder: the
// folders of manager.modules.load_path and the modules of manager.modules.preload named with
// a '/'. A configuration file's paths are its folder's, wherever the manager runs; an
// absolute path, a module named without a folder and an empty folder are left as they are.
void anchorRelativePaths(Properties& config, const std::string& folder);

}  // namespace RTC

#endif
