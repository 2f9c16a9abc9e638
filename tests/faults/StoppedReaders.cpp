/*
 * Starts the readers as child processes with one shared command line, polls their output and
 * signals them as a group. A flag set on stopping tells the destructor whether they need SIGCONT.
 */
#include "faults/StoppedReaders.h"

#include <signal.h>

#include <algorithm>
#include <chrono>

namespace testsupport {

StoppedReaders::StoppedReaders(const std::string& portUrl, std::size_t count,
                               const std::vector<std::string>& arguments) {
  std::vector<std::string> argv = {RTC_READER_PATH};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  argv.push_back(portUrl);
  for (std::size_t i = 0; i < count; ++i) m_readers.emplace_back(new ChildProcess(argv));
}

StoppedReaders::~StoppedReaders() {
  if (!m_stopped) return;
  for (const auto& reader : m_readers) reader->sendSignal(SIGCONT);
}

bool StoppedReaders::allPrinted(const std::string& text) {
  // all_of ends at the first reader without the text, so the readers after it are not collected in
  // that call.
  return std::all_of(m_readers.begin(), m_readers.end(), [&](const auto& reader) {
    reader->collect(std::chrono::milliseconds(0));
    return reader->output().find(text) != std::string::npos;
  });
}

void StoppedReaders::stop() {
  m_stopped = true;
  for (const auto& reader : m_readers) reader->sendSignal(SIGSTOP);
}

}  // namespace testsupport
