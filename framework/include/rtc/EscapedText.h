#ifndef RTC_ESCAPED_TEXT_H
#define RTC_ESCAPED_TEXT_H

#include <string>
#include <string_view>

namespace RTC {

// Bytes this system did not write itself (a sample's payload; a name, type or reason a peer
// sent) as they are printed for a person, escaped one way everywhere, so that they stay on
// their line and no terminal takes them for commands: \ as \\, LF as \n, CR as \r, TAB as \t,
// other bytes below 0x20 (NUL and ESC included) and 0x7F as \xHH; bytes from 0x80 up unchanged.
void appendEscaped(std::string& out, std::string_view text);
std::string escapedText(std::string_view text);

}  // namespace RTC

#endif
