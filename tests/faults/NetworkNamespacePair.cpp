/*
 * Builds a small two-host network out of kernel namespaces by running the ip command once per step
 * as a child process. The public constructor picks a fresh prefix and hands it to the private one,
 * which makes the namespaces, then the link between them, then addresses, then sets the interfaces
 * up. Each step goes through ip(), which turns a failure or a timeout into an exception, so
 * construction stops at the first failed step and removes what was made. The destructor uses the
 * same removal.
 */
#include "faults/NetworkNamespacePair.h"

#include <unistd.h>

#include <chrono>
#include <optional>
#include <random>
#include <stdexcept>

#include "support/ChildProcess.h"

namespace testsupport {
namespace {

using namespace std::chrono_literals;

constexpr auto kCommandWait = 10s;
const char* const kFirstLink = "veth-first";
const char* const kSecondLink = "veth-second";

// "rtc-faults-<pid>-<random>": a run that died before deleting its namespaces leaves names
// that a later run with the same process id does not collide with.
std::string uniquePrefix() {
  std::random_device random;
  return "rtc-faults-" + std::to_string(getpid()) + "-" + std::to_string(random() % 1000000);
}

}  // namespace

std::string NetworkNamespacePair::unavailableReason() {
  if (geteuid() != 0) return "creating network namespaces needs root";
  if (std::string(IP_PATH).empty()) return "iproute2's ip was not found when this was built";
  // Listing changes nothing, yet it fails where ip lacks netns support or cannot run, and the text
  // thrown by ip() becomes the reason.
  try {
    ip({"netns", "list"});
  } catch (const std::exception& error) {
    return std::string("`ip netns` is not available: ") + error.what();
  }
  return "";
}

NetworkNamespacePair::NetworkNamespacePair() : NetworkNamespacePair(uniquePrefix()) {}

NetworkNamespacePair::NetworkNamespacePair(const std::string& prefix)
    : m_first(prefix + "-first"), m_second(prefix + "-second") {
  // When a constructor throws before any has completed, the destructor does not run, so the
  // namespaces made so far must be deleted here before rethrowing.
  try {
    ip({"netns", "add", m_first});
    ip({"netns", "add", m_second});
    // Both ends are created directly inside their namespaces, so these fixed link names cannot
    // clash with the machine's own interfaces or another pair.
    ip({"link", "add", kFirstLink, "netns", m_first, "type", "veth", "peer", "name", kSecondLink,
        "netns", m_second});
    ip({"-n", m_first, "address", "add", std::string(kFirstAddress) + "/24", "dev", kFirstLink});
    ip({"-n", m_second, "address", "add", std::string(kSecondAddress) + "/24", "dev", kSecondLink});
    for (const std::string& name : {m_first, m_second}) ip({"-n", name, "link", "set", "lo", "up"});
    ip({"-n", m_first, "link", "set", kFirstLink, "up"});
    restoreLink();
  } catch (...) {
    deleteNamespaces();
    throw;
  }
}

NetworkNamespacePair::~NetworkNamespacePair() { deleteNamespaces(); }

void NetworkNamespacePair::cutLink() { ip({"-n", m_second, "link", "set", kSecondLink, "down"}); }

void NetworkNamespacePair::restoreLink() { ip({"-n", m_second, "link", "set", kSecondLink, "up"}); }

std::vector<std::string> NetworkNamespacePair::launcher(const std::string& name) {
  return {IP_PATH, "netns", "exec", name};
}

void NetworkNamespacePair::ip(const std::vector<std::string>& arguments) {
  std::vector<std::string> argv = {IP_PATH};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  ChildProcess command(argv);
  const std::optional<ExitStatus> status = command.waitForExit(kCommandWait);
  // An empty status means that the command was still running after kCommandWait.
  if (!status || !status->exitedWith(0)) {
    std::string line;
    for (const std::string& argument : argv) line += " " + argument;
    throw std::runtime_error("`" + line.substr(1) + "` failed (" +
                             (status ? status->describe() : std::string("still running")) +
                             "): " + command.errors());
  }
}

void NetworkNamespacePair::deleteNamespaces() noexcept {
  // Deleting a namespace deletes its end of the veth pair, and so the pair.
  for (const std::string& name : {m_first, m_second}) {
    // Each deletion has its own try, so a failure on the first namespace does not leave the second
    // behind.
    try {
      ip({"netns", "delete", name});
    } catch (const std::exception&) {
      // Not made, or made in part: nothing of it is left to delete.
    }
  }
}

}  // namespace testsupport
