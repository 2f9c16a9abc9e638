#ifndef TESTS_FAULTS_RECEIVING_MANAGER_H
#define TESTS_FAULTS_RECEIVING_MANAGER_H

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "faults/TextCount.h"
#include "support/ChildProcess.h"
#include "support/FreePort.h"

namespace testsupport {

// A manager whose example Printer takes the samples of output into its input port by the
// connection "p" of its configuration, and prints each as "<sec>.<nsec>\t<payload>" on its
// standard output. start() starts it, again after a kill, on a free port of host, through
// launcher when one is given. For a test program built with RTC_MANAGER_PATH and
// PRINTER_MODULE_DIR.
class ReceivingManager {
 public:
  ReceivingManager(std::string output, std::vector<std::string> settings,
                   std::string host = "127.0.0.1", std::vector<std::string> launcher = {})
      : m_output(std::move(output)),
        m_settings(std::move(settings)),
        m_host(std::move(host)),
        m_launcher(std::move(launcher)) {
    start();
  }

  void start() {
    std::vector<std::string> argv = m_launcher;
    argv.push_back(RTC_MANAGER_PATH);
    std::vector<std::string> settings = {
        "manager.modules.load_path: " PRINTER_MODULE_DIR, "manager.modules.preload: Printer.so",
        "manager.components.precreate: Printer",
        "corba.endpoint: " + m_host + ":" + std::to_string(testsupport::freeLoopbackPort()),
        "connections.p.output: " + m_output, "connections.p.input: Printer0.InString",
        "exec_cxt.periodic.rate: 1000"};
    settings.insert(settings.end(), m_settings.begin(), m_settings.end());
    for (const std::string& setting : settings) {
      argv.push_back("-o");
      argv.push_back(setting);
    }
    m_process = std::make_unique<ChildProcess>(argv);
  }

  ChildProcess& process() { return *m_process; }
  const std::string& output() const { return m_output; }

  std::size_t timesLost() const {
    return occurrences(m_process->errors(), "lost the connection to " + m_output);
  }
  std::size_t timesBack() const {
    return occurrences(m_process->errors(), "connected to " + m_output + " again");
  }

 private:
  const std::string m_output;
  const std::vector<std::string> m_settings;
  const std::string m_host;
  const std::vector<std::string> m_launcher;
  std::unique_ptr<ChildProcess> m_process;
};

}  // namespace testsupport

#endif
