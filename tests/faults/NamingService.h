#ifndef TESTS_FAULTS_NAMING_SERVICE_H
#define TESTS_FAULTS_NAMING_SERVICE_H

#include <string>
#include <vector>

#include "support/ChildProcess.h"
#include "support/TempDirectory.h"

namespace testsupport {

// Debian's omniNames serving at host:port with a log folder of its own, run through launcher
// when one is given (e.g. {"ip", "netns", "exec", NAME}); killed when this object goes.
class NamingService {
 public:
  NamingService(const std::string& host, int port, std::vector<std::string> launcher = {})
      : m_address(host + ":" + std::to_string(port)),
        m_process(commandLine(std::move(launcher), port, m_logs.path().string(), m_address)) {}

  const std::string& address() const { return m_address; }
  ChildProcess& process() { return m_process; }

 private:
  static std::vector<std::string> commandLine(std::vector<std::string> argv, int port,
                                              const std::string& logs, const std::string& address) {
    argv.insert(argv.end(), {OMNINAMES_PATH, "-start", std::to_string(port), "-logdir", logs,
                             "-ORBendPoint", "giop:tcp:" + address});
    return argv;
  }

  TempDirectory m_logs;
  const std::string m_address;
  ChildProcess m_process;
};

}  // namespace testsupport

#endif
