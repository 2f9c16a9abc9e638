/*
 * Walks the text from comma to comma: " a, ,b" gives "a" and "b".
 */
#include "StringList.h"

#include <algorithm>

namespace RTC {

std::vector<std::string> splitList(const std::string& text) {
  std::vector<std::string> items;
  std::string::size_type begin = 0;
  while (begin <= text.size()) {
    std::string::size_type comma = std::min(text.find(',', begin), text.size());
    std::string item = text.substr(begin, comma - begin);
    item.erase(0, item.find_first_not_of(" \t"));
    // For an item already emptied, npos + 1 wraps to 0, which erase() accepts.
    item.erase(item.find_last_not_of(" \t") + 1);
    if (!item.empty()) items.push_back(item);
    begin = comma + 1;
  }
  return items;
}

}  // namespace RTC
