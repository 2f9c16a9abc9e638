#ifndef TESTS_FAULTS_STOPPED_READERS_H
#define TESTS_FAULTS_STOPPED_READERS_H

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "support/ChildProcess.h"

namespace testsupport {

// Many rtc-reader processes of one port, which the test stops with SIGSTOP to make them silent.
// Their output is collected here without waiting, not by the deployment's waits, which give
// each process a slice of their own and would take a second a round with hundreds. The
// destructor continues each reader, then kills it.
class StoppedReaders {
 public:
  StoppedReaders(const std::string& portUrl, std::size_t count,
                 const std::vector<std::string>& arguments);
  StoppedReaders(const StoppedReaders&) = delete;
  StoppedReaders& operator=(const StoppedReaders&) = delete;
  ~StoppedReaders();

  // Whether every reader has printed text by now.
  bool allPrinted(const std::string& text);
  void stop();
  std::size_t size() const { return m_readers.size(); }

 private:
  std::vector<std::unique_ptr<ChildProcess>> m_readers;
  bool m_stopped = false;
};

}  // namespace testsupport

#endif
