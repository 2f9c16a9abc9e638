#ifndef RTC_BOOLEAN_TEXT_H
#define RTC_BOOLEAN_TEXT_H

#include <string>

namespace RTC {

// The yes-or-no value of a setting, read one way everywhere: YES/NO, TRUE/FALSE, ON/OFF in
// any case, or 1/0, with nothing before or after. Throws std::invalid_argument naming name
// (a key), text and what is accepted, e.g. "manager.shutdown_on_idle 'maybe' is not a yes or
// no: give YES or NO (also yes/no, true/false, on/off, 1/0, in any case)".
bool parseBoolean(const std::string& name, const std::string& text);

}  // namespace RTC

#endif
