#ifndef TESTS_FAULTS_TEXT_COUNT_H
#define TESTS_FAULTS_TEXT_COUNT_H

#include <cstddef>
#include <string>

namespace testsupport {

// How often part occurs in text, overlaps included.
inline std::size_t occurrences(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

inline bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

}  // namespace testsupport

#endif
