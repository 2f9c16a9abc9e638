#include "transport/Deployment.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>
#include <thread>

#include "support/FreePort.h"

namespace testsupport {
namespace {

using namespace std::chrono_literals;

constexpr auto kSliceWait = 5ms;
constexpr auto kSyncAnswerWait = 300ms;
constexpr int kSyncAttempts = 60;
constexpr auto kStartWait = 10s;

bool acceptsConnections(int port) {
  int probe = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  const bool accepted =
      probe >= 0 && connect(probe, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
  if (probe >= 0) close(probe);
  return accepted;
}

std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::string::size_type begin = 0;
  for (std::string::size_type end; (end = text.find('\n', begin)) != std::string::npos;
       begin = end + 1) {
    lines.push_back(text.substr(begin, end - begin));
  }
  return lines;
}

}  // namespace

Deployment::Deployment(std::vector<std::string> managerOptions)
    : m_port(freeLoopbackPort()), m_managerOptions(std::move(managerOptions)) {}

std::string Deployment::portUrl() const {
  return "corbaloc::127.0.0.1:" + std::to_string(m_port) + "/Tolvane0.OutString";
}

ChildProcess& Deployment::startManager() {
  std::vector<std::string> argv = {RTC_MANAGER_PATH,
                                   "-o", "manager.modules.load_path: " TOLVANE_MODULE_DIR,
                                   "-o", "manager.modules.preload: Tolvane.so",
                                   "-o", "manager.components.precreate: Tolvane",
                                   "-o", "exec_cxt.periodic.rate: 1000",
                                   "-o", "manager.shutdown_on_idle: NO",
                                   "-o", "corba.endpoint: 127.0.0.1:" + std::to_string(m_port)};
  for (const std::string& option : m_managerOptions) {
    argv.push_back("-o");
    argv.push_back(option);
  }
  if (m_manager) m_stoppedManagers.push_back(std::move(m_manager));
  m_manager.reset(new ChildProcess(argv));
  if (!waitUntil([this] { return acceptsConnections(m_port); }, kStartWait)) {
    throw std::runtime_error("the manager does not listen on port " + std::to_string(m_port) +
                             "; its errors: " + m_manager->errors());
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

ChildProcess& Deployment::startReader(std::vector<std::string> arguments, std::string target) {
  std::vector<std::string> argv = {RTC_READER_PATH};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  argv.push_back(target.empty() ? portUrl() : target);
  m_readers.emplace_back(new ChildProcess(argv));
  return *m_readers.back();
}

bool Deployment::waitUntil(const std::function<bool()>& condition,
                           std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (m_manager) m_manager->collect(kSliceWait);
    for (const auto& reader : m_readers) reader->collect(kSliceWait);
    if (condition()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
  }
}

std::string Deployment::syncReaders(const std::vector<ChildProcess*>& readers) {
  for (int attempt = 0; attempt < kSyncAttempts; ++attempt) {
    const std::string line = "sync-" + std::to_string(++m_syncCount);
    m_manager->writeInput(line + "\n");
    const bool allSaw = waitUntil(
        [&] {
          for (ChildProcess* reader : readers) {
            if (reader->output().find(line + "\n") == std::string::npos) return false;
          }
          return true;
        },
        kSyncAnswerWait);
    if (allSaw) return line;
  }
  throw std::runtime_error("readers did not connect within the sync attempts");
}

std::vector<std::string> Deployment::linesAfterSync(const ChildProcess& reader) {
  std::vector<std::string> lines = splitLines(reader.output());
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
