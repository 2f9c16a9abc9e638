/*
 * Runs a manager and its readers as child processes and brings them to a known state before a test
 * feeds its own lines. The port is settled at construction, so a manager started again serves the
 * URL that readers already hold. After startManager and startReader, a sync method writes numbered
 * lines to the manager until the readers print them. Waiting for output rests on waitUntil, which
 * gathers what the children wrote and then tests a condition on it.
 */
#include "transport/Deployment.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>
#include <thread>

#include "support/FreePort.h"
#include "support/TextLines.h"

namespace testsupport {
namespace {

using namespace std::chrono_literals;

constexpr auto kSliceWait = 5ms;
constexpr auto kSyncAnswerWait = 300ms;
constexpr int kSyncAttempts = 60;
constexpr auto kStartWait = 10s;

// A bare TCP connect, closed at once. A host that is not a dotted IPv4 address fails inet_pton and
// counts as not accepting, as does a failed socket().
bool acceptsConnections(const std::string& host, int port) {
  int probe = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  const bool accepted =
      probe >= 0 && inet_pton(AF_INET, host.c_str(), &address.sin_addr) == 1 &&
      connect(probe, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
  if (probe >= 0) close(probe);
  return accepted;
}


Deployment::Site withPort(Deployment::Site site) {
  if (site.port == 0) site.port = freeLoopbackPort();
  return site;
}

}  // namespace

Deployment::Deployment(std::vector<std::string> managerOptions)
    : Deployment(std::move(managerOptions), Site()) {}

Deployment::Deployment(std::vector<std::string> managerOptions, Site site)
    : m_site(withPort(std::move(site))), m_managerOptions(std::move(managerOptions)) {}

std::string Deployment::portUrl() const {
  return "corbaloc::" + m_site.host + ":" + std::to_string(m_site.port) + "/Tolvane0.OutString";
}

ChildProcess& Deployment::startManager() {
  std::vector<std::string> argv = m_site.launcher;
  argv.insert(argv.end(), {RTC_MANAGER_PATH,
                           "-o", "manager.modules.load_path: " TOLVANE_MODULE_DIR,
                           "-o", "manager.modules.preload: Tolvane.so",
                           "-o", "manager.components.precreate: Tolvane",
                           "-o", "exec_cxt.periodic.rate: 1000",
                           "-o", "manager.shutdown_on_idle: NO"});
  if (m_site.setsEndpoint) {
    argv.push_back("-o");
    argv.push_back("corba.endpoint: " + m_site.host + ":" + std::to_string(m_site.port));
  }
  for (const std::string& option : m_managerOptions) {
    argv.push_back("-o");
    argv.push_back(option);
  }
  argv.insert(argv.end(), m_site.managerArguments.begin(), m_site.managerArguments.end());
  // Kept rather than destroyed, so that references returned by earlier calls stay valid. Nothing
  // here ends a manager still running: the caller does so first, since both would use the same
  // port.
  if (m_manager) m_stoppedManagers.push_back(std::move(m_manager));
  m_manager.reset(new ChildProcess(argv));
  // An accepted connection shows only that the manager listens, not that its components are
  // served; the sync methods establish that.
  if (m_site.launcher.empty() &&
      !waitUntil([this] { return acceptsConnections(m_site.host, m_site.port); }, kStartWait)) {
    throw std::runtime_error("the manager does not listen on port " +
                             std::to_string(m_site.port) + "; its errors: " + m_manager->errors());
  }
  return *m_manager;
}

void Deployment::stopManager() {
  m_manager->sendSignal(SIGTERM);
  std::optional<ExitStatus> status = m_manager->waitForExit(5s);
  if (!status || !status->exitedWith(0)) {
    throw std::runtime_error("the manager did not exit 0 on SIGTERM: " +
                             (status ? status->describe() : std::string("still running")) +
                             "; its errors: " + m_manager->errors());
  }
}

ChildProcess& Deployment::startReader(std::vector<std::string> arguments, std::string target,
                                     std::vector<std::string> launcher) {
  std::vector<std::string> argv = std::move(launcher);
  argv.push_back(RTC_READER_PATH);
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  argv.push_back(target.empty() ? portUrl() : target);
  // Held by pointer, so the returned reference survives the vector's growth.
  m_readers.emplace_back(new ChildProcess(argv));
  return *m_readers.back();
}

bool Deployment::waitUntil(const std::function<bool()>& condition,
                           std::chrono::milliseconds timeout) {
  // The condition is tested after collecting and before the deadline is checked, hence at least
  // once even with a timeout of 0. A round visits the processes in turn, so the wait can overrun
  // its deadline by a round.
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (m_manager) m_manager->collect(kSliceWait);
    for (const auto& reader : m_readers) reader->collect(kSliceWait);
    if (condition()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
  }
}

bool Deployment::allPrinted(const std::vector<ChildProcess*>& readers, const std::string& text) {
  for (ChildProcess* reader : readers) {
    if (reader->output().find(text) == std::string::npos) return false;
  }
  return true;
}

std::string Deployment::notSyncedMessage(const std::vector<ChildProcess*>& readers) const {
  std::string message = "readers did not connect within the sync attempts; the manager said: " +
                        m_manager->errors();
  for (const ChildProcess* reader : readers) message += "; a reader said: " + reader->errors();
  return message;
}

// Counts on through the deployment's life, so a line printed for an earlier sync cannot satisfy a
// later one.
std::string Deployment::nextSyncLine() { return "sync-" + std::to_string(++m_syncCount); }

std::string Deployment::syncReaders(const std::vector<ChildProcess*>& readers) {
  for (int attempt = 0; attempt < kSyncAttempts; ++attempt) {
    const std::string line = nextSyncLine();
    m_manager->writeInput(line + "\n");
    // The newline makes the match exact: without it, sync-1 would be found in sync-12.
    if (waitUntil([&] { return allPrinted(readers, line + "\n"); }, kSyncAnswerWait)) return line;
  }
  throw std::runtime_error(notSyncedMessage(readers));
}

void Deployment::syncReadersOfInstances(const std::vector<ChildProcess*>& readers) {
  for (int attempt = 0; attempt < kSyncAttempts; ++attempt) {
    // One line per reader in each round, as an instance publishes only the lines it took. Any sync
    // line counts, even one printed before this call, and further ones may still arrive after the
    // return.
    for (std::size_t i = 0; i < readers.size(); ++i) m_manager->writeInput(nextSyncLine() + "\n");
    if (waitUntil([&] { return allPrinted(readers, "sync-"); }, kSyncAnswerWait)) return;
  }
  throw std::runtime_error(notSyncedMessage(readers));
}

// Each sync line discards what was gathered before it: sync-1, a, sync-2, b gives only b. Without
// a sync line every complete line is returned; a test's own line containing "sync-" would count as
// one.
std::vector<std::string> Deployment::linesAfterSync(const ChildProcess& reader) {
  std::vector<std::string> lines = completeLines(reader.output());
  std::vector<std::string> after;
  for (const std::string& line : lines) {
    if (line.find("sync-") != std::string::npos) {
      after.clear();
    } else {
      after.push_back(line);
    }
  }
  return after;
}

}  // namespace testsupport
