#ifndef TESTS_TRANSPORT_DEPLOYMENT_H
#define TESTS_TRANSPORT_DEPLOYMENT_H

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "support/ChildProcess.h"

namespace testsupport {

// A manager running one Tolvane on a free loopback port, fed by the test through its standard
// input, and readers in processes of their own. Every process is ended with the deployment.
class Deployment {
 public:
  // managerOptions: extra "KEY: VALUE" settings for the manager.
  explicit Deployment(std::vector<std::string> managerOptions = {});

  int port() const { return m_port; }
  std::string portUrl() const;

  ChildProcess& startManager();
  ChildProcess& manager() { return *m_manager; }
  // SIGTERM, and the manager's exit status 0 within a bounded wait.
  void stopManager();

  // A reader of this deployment's port (or of target, when given) with extra arguments.
  ChildProcess& startReader(std::vector<std::string> arguments, std::string target = "");

  // Collects every process's output until condition holds; false after timeout.
  bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout);

  // Feeds numbered "sync" lines until each reader has printed one: from then on, each of them
  // is connected and gets every later line. Returns the last sync line.
  std::string syncReaders(const std::vector<ChildProcess*>& readers);

  // The lines a reader printed after the last sync line.
  static std::vector<std::string> linesAfterSync(const ChildProcess& reader);

 private:
  const int m_port;
  const std::vector<std::string> m_managerOptions;
  std::unique_ptr<ChildProcess> m_manager;
  std::vector<std::unique_ptr<ChildProcess>> m_readers;
  std::vector<std::unique_ptr<ChildProcess>> m_stoppedManagers;
  int m_syncCount = 0;
};

}  // namespace testsupport

#endif
