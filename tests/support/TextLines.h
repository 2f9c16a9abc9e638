#ifndef TESTS_SUPPORT_TEXT_LINES_H
#define TESTS_SUPPORT_TEXT_LINES_H

#include <string>
#include <vector>

namespace testsupport {

// The lines of text that end in a line feed, without it; rest gets what follows the last one.
inline std::vector<std::string> completeLines(const std::string& text,
                                              std::string* rest = nullptr) {
  std::vector<std::string> lines;
  std::string::size_type begin = 0;
  for (std::string::size_type end; (end = text.find('\n', begin)) != std::string::npos;
       begin = end + 1) {
    lines.push_back(text.substr(begin, end - begin));
  }
  if (rest != nullptr) *rest = text.substr(begin);
  return lines;
}

}  // namespace testsupport

#endif
