#ifndef RTC_LOG_H
#define RTC_LOG_H

#include <string>

namespace RTC {

// Writes "<program>: message" and a newline to standard error in one write, so that lines
// from several threads never mix. Standard output is left to the components.
void logError(const std::string& message);

}  // namespace RTC

#endif
