#ifndef RTC_SETTING_H
#define RTC_SETTING_H

#include <string>
#include <vector>

#include "rtc/Properties.h"

namespace RTC {

// One configuration key as the code that reads it knows it: the key, the value taken when it
// is not set ("" when there is none, the meaning then says what happens), and one line on
// what it does. Tables of these are the one description of the keys: the code takes its
// defaults from them and rtc-manager -h prints them.
struct Setting {
  const char* key;
  const char* fallback;
  const char* meaning;
};

// The fallback of key in table. Throws std::logic_error when the table has no such key: a
// key read by the code must be in its table.
const char* fallbackOf(const std::vector<Setting>& table, const std::string& key);
// The value of key in config, or its fallback in table when config does not set it.
std::string settingOf(const Properties& config, const std::vector<Setting>& table,
                      const std::string& key);

}  // namespace RTC

#endif
