/*
 * Reads a setting from the configuration, with the fallback its table gives.
 */
#include "rtc/Setting.h"

#include <algorithm>
#include <stdexcept>

namespace RTC {

const char* fallbackOf(const std::vector<Setting>& table, const std::string& key) {
  auto found = std::find_if(table.begin(), table.end(),
                            [&](const Setting& setting) { return key == setting.key; });
  if (found == table.end()) throw std::logic_error("no setting '" + key + "' in its table");
  return found->fallback;
}

std::string settingOf(const Properties& config, const std::vector<Setting>& table,
                      const std::string& key) {
  // fallbackOf() runs even when config has the key, so a key missing from the table throws either
  // way.
  return config.getProperty(key, fallbackOf(table, key));
}

}  // namespace RTC
