#ifndef RTC_LOG_H
#define RTC_LOG_H

#include <string>

namespace RTC {

// How much goes to standard error: QUIET only errors, NORMAL (the default) errors and
// warnings, VERBOSE also what is served and connected (logVerbose).
enum class Verbosity { QUIET, NORMAL, VERBOSE };

// Process-wide; set once by a program's main, read from any thread.
void setVerbosity(Verbosity verbosity);
Verbosity verbosity();

// Each writes "<program>: message" and a newline to standard error in one write, so that
// lines from several threads never mix; message is escaped as RTC::appendEscaped does, so that
// what a peer sent (a name, a data type, a reason) stays text on the one line. Standard output
// is left to the components.
// Something failed: always said.
void logError(const std::string& message);
// Something is wrong but work goes on: not said when QUIET.
void logWarning(const std::string& message);
// What is served and connected: said only when VERBOSE. Callers that build a costly message
// check verbosity() first.
void logVerbose(const std::string& message);

}  // namespace RTC

#endif
