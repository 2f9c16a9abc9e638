#ifndef RTC_TOOLS_WRAPPED_TEXT_H
#define RTC_TOOLS_WRAPPED_TEXT_H

#include <cstddef>
#include <string>

namespace tools {

// label, padded with blanks to column (or followed by one blank when it reaches it), then
// text's words on lines of at most width characters, the lines after the first indented to
// column; ends with a newline. A word longer than a line has a line of its own.
std::string wrapped(const std::string& label, const std::string& text, std::size_t column,
                    std::size_t width);

}  // namespace tools

#endif
