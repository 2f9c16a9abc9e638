#include "rtc/Log.h"

#include <errno.h>
#include <unistd.h>

#include <atomic>

#include "rtc/EscapedText.h"

namespace RTC {
namespace {

std::atomic<Verbosity> g_verbosity{Verbosity::NORMAL};

// message escaped: names, types and reasons from peers, file names and values from settings
// reach a terminal as text, on one line.
void writeLine(const std::string& message) {
  std::string line = std::string(program_invocation_short_name) + ": ";
  appendEscaped(line, message);
  line += '\n';
  const char* data = line.data();
  std::size_t left = line.size();
  while (left > 0) {
    ssize_t written = write(STDERR_FILENO, data, left);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    data += written;
    left -= static_cast<std::size_t>(written);
  }
}

}  // namespace

void setVerbosity(Verbosity verbosity) { g_verbosity = verbosity; }

Verbosity verbosity() { return g_verbosity; }

void logError(const std::string& message) { writeLine(message); }

void logWarning(const std::string& message) {
  if (g_verbosity != Verbosity::QUIET) writeLine(message);
}

void logVerbose(const std::string& message) {
  if (g_verbosity == Verbosity::VERBOSE) writeLine(message);
}

}  // namespace RTC
