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
  // Where the manager serves and how it is started, when not on a free port of 127.0.0.1.
  struct Site {
    std::string host = "127.0.0.1";
    int port = 0;                       // 0: a free port of 127.0.0.1
    bool setsEndpoint = true;           // false: corba.endpoint is left at its default
    // Put before the manager's command line, e.g. {"ip", "netns", "exec", NAME}. Such a
    // manager is not probed for its port, which this process may not reach: syncReaders
    // tells that it serves.
    std::vector<std::string> launcher;
    // Put on the manager's command line after its settings, e.g. {"-v"}.
    std::vector<std::string> managerArguments;
  };

  // managerOptions: extra "KEY: VALUE" settings for the manager.
  explicit Deployment(std::vector<std::string> managerOptions = {});
  Deployment(std::vector<std::string> managerOptions, Site site);

  int port() const { return m_site.port; }
  std::string portUrl() const;

  ChildProcess& startManager();
  ChildProcess& manager() { return *m_manager; }
  // SIGTERM, and the manager's exit status 0 within a bounded wait.
  void stopManager();

  // A reader of this deployment's port (or of target, when given) with extra arguments, run
  // through launcher when one is given.
  ChildProcess& startReader(std::vector<std::string> arguments, std::string target = "",
                            std::vector<std::string> launcher = {});

  // Collects every process's output until condition holds; false after timeout.
  bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout);

  // Feeds numbered "sync" lines until each reader has printed one: from then on, each of them
  // is connected and gets every later line. Returns the last sync line.
  std::string syncReaders(const std::vector<ChildProcess*>& readers);
  // The same for readers of different instances on one console, each of which publishes only
  // the lines it took: feeds numbered sync lines until each reader has printed one of them.
  void syncReadersOfInstances(const std::vector<ChildProcess*>& readers);

  // The lines a reader printed after the last sync line.
  static std::vector<std::string> linesAfterSync(const ChildProcess& reader);

 private:
  static bool allPrinted(const std::vector<ChildProcess*>& readers, const std::string& text);
  std::string nextSyncLine();
  std::string notSyncedMessage(const std::vector<ChildProcess*>& readers) const;

  const Site m_site;
  const std::vector<std::string> m_managerOptions;
  std::unique_ptr<ChildProcess> m_manager;
  std::vector<std::unique_ptr<ChildProcess>> m_readers;
  std::vector<std::unique_ptr<ChildProcess>> m_stoppedManagers;
  int m_syncCount = 0;
};

}  // namespace testsupport

#endif
