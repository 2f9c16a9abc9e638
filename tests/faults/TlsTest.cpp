// TLS between two hosts: a manager on the first with a certificate of the tests' authority,
// readers on the second. A good reader gets every awkward line byte-exact over a link whose
// capture shows none of them; a reader that speaks plain TCP, presents another authority's
// certificate or an expired one is refused with one line and gets nothing; run-time control
// over TLS is granted to a certificate named in corba.control_subjects, to no other.

#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "faults/NetworkNamespacePair.h"
#include "faults/ReceivingManager.h"
#include "faults/TestAuthority.h"
#include "faults/TextCount.h"
#include "support/AwkwardLines.h"
#include "support/TempDirectory.h"
#include "transport/Deployment.h"

namespace {

using namespace std::chrono_literals;
using testsupport::ChildProcess;
using testsupport::Deployment;
using testsupport::NetworkNamespacePair;
using testsupport::ReceivingManager;
using testsupport::TestAuthority;

constexpr auto kArrivalWait = 30s;
constexpr auto kCaptureWait = 10s;
constexpr auto kCaptureSettle = 1s;
constexpr const char* kReaderWaitSeconds = "3";
// The link's end on the first host (NetworkNamespacePair's).
constexpr const char* kFirstLink = "veth-first";

std::string skipReason() {
  const std::string unavailable = NetworkNamespacePair::unavailableReason();
  if (!unavailable.empty()) return "two hosts need network namespaces: " + unavailable;
  if (!std::filesystem::exists(OPENSSL_PATH)) return "openssl was not found when this was built";
  return "";
}

// The manager on the first host, serving with TLS on its address there.
struct SecuredSite {
  NetworkNamespacePair hosts;  // first, so that every process ends before it goes
  TestAuthority authority{"tests-ca"};
  TestAuthority::Issued managerCertificate = authority.issue("manager");
  Deployment deployment;

  explicit SecuredSite(std::vector<std::string> settings = {})
      : deployment(withTls(std::move(settings)), site(hosts)) {}

  std::vector<std::string> withTls(std::vector<std::string> settings) {
    for (std::string& setting : TestAuthority::settings(authority.authorityFile(),
                                                        managerCertificate)) {
      settings.push_back(setting);
    }
    return settings;
  }

  static Deployment::Site site(const NetworkNamespacePair& hosts) {
    Deployment::Site site;
    site.host = NetworkNamespacePair::kFirstAddress;
    site.launcher = hosts.inFirst();
    return site;
  }

  ChildProcess& startReader(std::vector<std::string> options) {
    options.insert(options.end(), {"--format", "raw", "--timeout", kReaderWaitSeconds});
    return deployment.startReader(options, "", hosts.inSecond());
  }
};

// tcpdump on the first host's end of the link, writing what passes to a file.
class LinkCapture {
 public:
  LinkCapture(const NetworkNamespacePair& hosts, const std::string& file) : m_file(file) {
    std::vector<std::string> argv = hosts.inFirst();
    argv.insert(argv.end(), {TCPDUMP_PATH, "-i", kFirstLink, "-U", "-s", "0", "-w", file, "tcp"});
    m_process = std::make_unique<ChildProcess>(argv);
  }

  // Whether tcpdump says it listens, within a bounded wait.
  bool listening() {
    const auto deadline = std::chrono::steady_clock::now() + kCaptureWait;
    while (std::chrono::steady_clock::now() < deadline) {
      m_process->collect(100ms);
      if (testsupport::contains(m_process->errors(), "listening on")) return true;
    }
    return false;
  }

  // Stops the capture, once what it has been handed is written, and returns what it wrote.
  std::string bytes() {
    m_process->collect(kCaptureSettle);
    m_process->sendSignal(SIGINT);
    m_process->waitForExit(kCaptureWait);
    std::ifstream in(m_file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  const std::string& errors() const { return m_process->errors(); }

 private:
  std::string m_file;
  std::unique_ptr<ChildProcess> m_process;
};

TEST(Tls, ReaderWithAGoodCertificateGetsEveryAwkwardLineAndTheLinkShowsNoneInTheClear) {
  const std::string skip = skipReason();
  if (!skip.empty()) GTEST_SKIP() << skip;
  if (!std::filesystem::exists(TCPDUMP_PATH)) GTEST_SKIP() << "tcpdump was not found when built";
  SecuredSite secured;
  testsupport::TempDirectory captures;
  LinkCapture capture(secured.hosts, (captures.path() / "link.pcap").string());
  ASSERT_TRUE(capture.listening()) << capture.errors();
  secured.deployment.startManager();
  TestAuthority::Issued readerCertificate = secured.authority.issue("reader");
  ChildProcess& reader = secured.startReader(
      TestAuthority::readerOptions(secured.authority.authorityFile(), readerCertificate));
  secured.deployment.syncReaders({&reader});

  const std::vector<std::string> lines = testsupport::awkwardLines();
  for (const std::string& line : lines) secured.deployment.manager().writeInput(line + "\n");
  ASSERT_TRUE(secured.deployment.waitUntil(
      [&] {
        return testsupport::contains(reader.output(), "\n" + testsupport::kLastAwkwardLine + "\n");
      },
      kArrivalWait))
      << reader.errors() << secured.deployment.manager().errors();
  EXPECT_TRUE(Deployment::linesAfterSync(reader) == lines)
      << "the lines printed are not those typed, byte for byte, in order";

  const std::string captured = capture.bytes();
  // The 1 MiB line went over the link: a capture that saw less saw nothing.
  EXPECT_GT(captured.size(), std::size_t{1} << 20) << capture.errors();
  for (const std::string& part : {testsupport::letterRun(64), std::string("tab\there"),
                                  std::string("cr\rinside"), std::string("sync-")}) {
    EXPECT_FALSE(testsupport::contains(captured, part)) << "the link carried in the clear: " << part;
  }
}

TEST(Tls, ManagersConnectOverTlsAndOneWithoutACertificateIsRefused) {
  const std::string skip = skipReason();
  if (!skip.empty()) GTEST_SKIP() << skip;
  SecuredSite secured({"manager.shutdown_on_idle: NO"});
  secured.deployment.startManager();
  ReceivingManager secure(secured.deployment.portUrl(),
                          TestAuthority::settings(secured.authority.authorityFile(),
                                                  secured.authority.issue("printer")),
                          NetworkNamespacePair::kSecondAddress, secured.hosts.inSecond());
  ReceivingManager plain(secured.deployment.portUrl(), {}, NetworkNamespacePair::kSecondAddress,
                         secured.hosts.inSecond());
  int fed = 0;
  const bool arrived = secured.deployment.waitUntil(
      [&] {
        secured.deployment.manager().writeInput("between-" + std::to_string(fed++) + "\n");
        secure.process().collect(20ms);
        plain.process().collect(20ms);
        return testsupport::contains(secure.process().output(), "\tbetween-");
      },
      kArrivalWait);
  ASSERT_TRUE(arrived) << secure.process().errors() << secured.deployment.manager().errors();
  // The plain one has tried for as long as the secure one took, and again meanwhile.
  secured.deployment.waitUntil([&] {
    plain.process().collect(20ms);
    return false;
  }, 1s);
  EXPECT_FALSE(testsupport::contains(plain.process().output(), "between-"));
  EXPECT_TRUE(testsupport::contains(secured.deployment.manager().errors(),
                                    std::string("TLS refused ") +
                                        NetworkNamespacePair::kSecondAddress))
      << secured.deployment.manager().errors();
  EXPECT_TRUE(testsupport::contains(secured.deployment.manager().errors(), "it speaks no TLS"))
      << secured.deployment.manager().errors();
}

struct RefusedReader {
  const char* label;
  bool tls;                 // false: the reader speaks plain TCP
  bool otherAuthority;      // its certificate is another authority's
  bool expired;
  const char* managerSays;  // the reason on the manager's one line
};

std::ostream& operator<<(std::ostream& out, const RefusedReader& c) { return out << c.label; }

class RefusedReaders : public ::testing::TestWithParam<RefusedReader> {};

TEST_P(RefusedReaders, AreRefusedWithOneLineAndGetNothing) {
  const std::string skip = skipReason();
  if (!skip.empty()) GTEST_SKIP() << skip;
  SecuredSite secured;
  secured.deployment.startManager();
  TestAuthority other("other-ca");
  std::vector<std::string> options;
  if (GetParam().tls) {
    TestAuthority& issuer = GetParam().otherAuthority ? other : secured.authority;
    options = TestAuthority::readerOptions(secured.authority.authorityFile(),
                                           issuer.issue("reader", GetParam().expired));
  }
  ChildProcess& reader = secured.startReader(options);
  // Lines go out while the reader tries to connect, again and again, until its --timeout.
  int fed = 0;
  const bool ended = secured.deployment.waitUntil(
      [&] {
        secured.deployment.manager().writeInput("secret-" + std::to_string(fed++) + "\n");
        return reader.waitForExit(0ms).has_value();
      },
      kArrivalWait);
  ASSERT_TRUE(ended) << reader.errors();
  EXPECT_TRUE(reader.waitForExit(0ms)->exitedWith(1)) << reader.errors();
  EXPECT_EQ(reader.output(), "");
  const std::string& managerErrors = secured.deployment.manager().errors();
  const std::string line = std::string("TLS refused ") + NetworkNamespacePair::kSecondAddress + ":";
  EXPECT_EQ(testsupport::occurrences(managerErrors, "TLS refused"), 1u) << managerErrors;
  EXPECT_TRUE(testsupport::contains(managerErrors, line)) << managerErrors;
  EXPECT_TRUE(testsupport::contains(managerErrors, GetParam().managerSays)) << managerErrors;
  EXPECT_FALSE(testsupport::contains(managerErrors, "connection 1")) << managerErrors;
}

INSTANTIATE_TEST_SUITE_P(
    Certificates, RefusedReaders,
    ::testing::Values(RefusedReader{"Plain", false, false, false, "it speaks no TLS"},
                      RefusedReader{"OtherAuthority", true, true, false,
                                    "unable to get local issuer certificate"},
                      RefusedReader{"Expired", true, false, true, "certificate has expired"}),
    [](const auto& info) { return std::string(info.param.label); });

struct ControlCaller {
  const char* label;
  const char* certificate;   // the common name of the caller's certificate
  bool accepted;
};

std::ostream& operator<<(std::ostream& out, const ControlCaller& c) { return out << c.label; }

class ControlByCertificate : public ::testing::TestWithParam<ControlCaller> {};

TEST_P(ControlByCertificate, IsAcceptedFromAnAllowedSubjectOnlyFromAnotherHost) {
  const std::string skip = skipReason();
  if (!skip.empty()) GTEST_SKIP() << skip;
  SecuredSite secured({"corba.control: YES", "corba.control_subjects: operator",
                       "manager.shutdown_on_idle: NO"});
  secured.deployment.startManager();
  std::vector<std::string> argv = secured.hosts.inSecond();
  argv.push_back(RTC_INSPECT_PATH);
  for (const std::string& option : TestAuthority::readerOptions(
           secured.authority.authorityFile(), secured.authority.issue(GetParam().certificate))) {
    argv.push_back(option);
  }
  argv.insert(argv.end(), {"--timeout", "10", "deactivate",
                           std::string("corbaloc::") + NetworkNamespacePair::kFirstAddress + ":" +
                               std::to_string(secured.deployment.port()) + "/Tolvane0"});
  ChildProcess inspect(argv);
  // A deactivation waits for the cycle under way, which waits for a console line.
  int fed = 0;
  ASSERT_TRUE(secured.deployment.waitUntil(
      [&] {
        secured.deployment.manager().writeInput("line-" + std::to_string(fed++) + "\n");
        inspect.collect(50ms);
        return inspect.waitForExit(0ms).has_value();
      },
      kArrivalWait))
      << inspect.errors();
  const auto status = inspect.waitForExit(0ms);
  if (GetParam().accepted) {
    EXPECT_TRUE(status->exitedWith(0)) << inspect.errors();
    EXPECT_TRUE(testsupport::contains(inspect.output(), "INACTIVE")) << inspect.output();
  } else {
    EXPECT_TRUE(status->exitedWith(1)) << inspect.errors();
    EXPECT_TRUE(testsupport::contains(inspect.errors(), "(certificate reader)")) << inspect.errors();
  }
}

INSTANTIATE_TEST_SUITE_P(Subjects, ControlByCertificate,
                         ::testing::Values(ControlCaller{"Allowed", "operator", true},
                                           ControlCaller{"Other", "reader", false}),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
