/*
 * Lays out a label and its text as an indented, word-wrapped block.
 */
#include "WrappedText.h"

#include <sstream>

namespace tools {

std::string wrapped(const std::string& label, const std::string& text, std::size_t column,
                    std::size_t width) {
  std::string line = label;
  if (line.size() < column) {
    line.resize(column, ' ');
  } else if (!line.empty() && line.back() != ' ') {
    line += ' ';
  }
  std::string lines;
  bool lineHasWord = false;
  std::istringstream words(text);
  for (std::string word; words >> word;) {
    // The 1 is the joining blank. A line's first word is not moved on, so an overlong word leaves
    // no empty line before it.
    if (lineHasWord && line.size() + 1 + word.size() > width) {
      lines += line + '\n';
      line.assign(column, ' ');
      lineHasWord = false;
    }
    line += (lineHasWord ? " " : "") + word;
    lineHasWord = true;
  }
  // Empty text still gives the label line.
  return lines + line + '\n';
}

}  // namespace tools
