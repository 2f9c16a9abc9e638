#ifndef RTC_STRING_LIST_H
#define RTC_STRING_LIST_H

#include <string>
#include <vector>

namespace RTC {

// The items of a comma-separated list, blanks around them trimmed, empty ones left out.
std::vector<std::string> splitList(const std::string& text);

}  // namespace RTC

#endif
