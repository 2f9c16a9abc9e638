#ifndef TESTS_FAULTS_NETWORK_NAMESPACE_PAIR_H
#define TESTS_FAULTS_NETWORK_NAMESPACE_PAIR_H

#include <string>
#include <vector>

namespace testsupport {

// Two network namespaces, as two hosts, joined by a veth pair on 10.231.0.0/24: the first at
// 10.231.0.1, the second at 10.231.0.2, each with its loopback up and no other link, so that
// their traffic goes only between them. Named uniquely for this run; both are deleted, with
// the link, when this object goes. Needs root and iproute2's `ip netns`.
class NetworkNamespacePair {
 public:
  static constexpr const char* kFirstAddress = "10.231.0.1";
  static constexpr const char* kSecondAddress = "10.231.0.2";

  // Why the pair cannot be made on this machine, or "" when it can.
  static std::string unavailableReason();

  // Throws std::runtime_error with what `ip` said when a step fails.
  NetworkNamespacePair();
  NetworkNamespacePair(const NetworkNamespacePair&) = delete;
  NetworkNamespacePair& operator=(const NetworkNamespacePair&) = delete;
  ~NetworkNamespacePair();

  // What to put before a command line to run it on the first or second host.
  std::vector<std::string> inFirst() const { return launcher(m_first); }
  std::vector<std::string> inSecond() const { return launcher(m_second); }
  const std::string& secondName() const { return m_second; }

  // Sets the second host's end of the link down, and up again.
  void cutLink();
  void restoreLink();

 private:
  explicit NetworkNamespacePair(const std::string& prefix);
  static std::vector<std::string> launcher(const std::string& name);
  // Runs ip with arguments; throws when it does not exit 0 within a bounded wait.
  static void ip(const std::vector<std::string>& arguments);
  void deleteNamespaces() noexcept;

  const std::string m_first;
  const std::string m_second;
};

}  // namespace testsupport

#endif
