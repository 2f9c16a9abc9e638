// The corba.tls.* settings: which endpoint each makes, and what is refused before omniORB is
// given anything, with the setting named.

#include <gtest/gtest.h>

#include <ostream>
#include <stdexcept>
#include <string>

#include <corba/TlsTransport.h>
#include <rtc/Properties.h>

#include "support/TempDirectory.h"

namespace {

// Checks how the corba.tls.* settings become endpoints, client transport rules and refusals. Each
// test fills a Properties, gives it to a TlsTransport and reads the outcome back. The endpoint and
// rule tests use file names that no test creates, as nothing is installed there; the refusal cases
// call install() on names in a temporary folder and compare the start of the exception's message.
RTC::Properties tlsSettings(const std::string& authority, const std::string& certificate,
                            const std::string& key) {
  RTC::Properties config;
  config.setProperty("corba.tls.ca_file", authority);
  config.setProperty("corba.tls.certificate", certificate);
  config.setProperty("corba.tls.key", key);
  return config;
}

// An empty result means that install() threw nothing, which the cases below count as a failure,
// since each expects a message. An exception that is not a runtime_error passes through and fails
// the test.
std::string refusalOf(const RTC::Properties& config) {
  try {
    RTC::TlsTransport(config).install();
    return "";
  } catch (const std::runtime_error& error) {
    return error.what();
  }
}

TEST(TlsTransport, WithNoFileSetEveryEndpointStaysPlainTcp) {
  const RTC::TlsTransport tls{RTC::Properties()};
  EXPECT_FALSE(tls.enabled());
  EXPECT_EQ(tls.endPointFor("10.0.0.1:2810"), "giop:tcp:10.0.0.1:2810");
  EXPECT_TRUE(tls.orbOptions().empty());
}

TEST(TlsTransport, ServesTlsOnlyOnAnEndpointThatIsNotLoopback) {
  const RTC::TlsTransport tls(tlsSettings("ca.pem", "me.pem", "me.key"));
  EXPECT_TRUE(tls.enabled());
  EXPECT_EQ(tls.endPointFor("10.0.0.1:2810"), "giop:ssl:10.0.0.1:2810");
  // An endpoint without a host is not taken as loopback, so it gets TLS; the double colon is the
  // prefix followed by ":2810".
  EXPECT_EQ(tls.endPointFor(":2810"), "giop:ssl::2810");
  EXPECT_EQ(tls.endPointFor("127.0.0.1:2810"), "giop:tcp:127.0.0.1:2810");
  EXPECT_EQ(tls.endPointFor("[::1]:2810"), "giop:tcp:[::1]:2810");
  EXPECT_EQ(tls.endPointFor("localhost:"), "giop:tcp:localhost:");
}

TEST(TlsTransport, ReachesOnlyLoopbackAndTheNamingServicesHostsOverPlainTcp) {
  RTC::Properties config = tlsSettings("ca.pem", "me.pem", "me.key");
  config.setProperty("corba.nameservers", "10.0.0.9:2809");
  const auto options = RTC::TlsTransport(config).orbOptions();
  ASSERT_FALSE(options.empty());
  for (const auto& option : options) EXPECT_EQ(option.first, "clientTransportRule");
  // omniORB uses the first rule that matches, so the catch-all has to come last: placed earlier,
  // it would hide the naming service's rule.
  EXPECT_EQ(options.back().second, "* ssl");
  EXPECT_EQ(options[options.size() - 2].second, "10.0.0.9 ssl,tcp");
}

TEST(TlsTransport, UrlsAreLeftAsTheyAreWhileNoTlsIsInstalled) {
  // securedLocation is static and sees no settings, so its answer rests on the state of the
  // process: this holds only while no test here has completed an install().
  EXPECT_EQ(RTC::TlsTransport::securedLocation("corbaloc::10.0.0.1:2810/manager"),
            "corbaloc::10.0.0.1:2810/manager");
}

struct RefusedTls {
  const char* label;
  std::string authority, certificate, key, passphraseFile;
  std::string refusal;  // the start of the message
};

std::ostream& operator<<(std::ostream& out, const RefusedTls& c) { return out << c.label; }

class RefusedTlsSettings : public ::testing::TestWithParam<RefusedTls> {};

TEST_P(RefusedTlsSettings, AreRefusedNamingTheSettingBeforeOmniOrbIsGivenThem) {
  testsupport::TempDirectory folder;
  const std::string empty = folder.writeFile("empty.pem", "").string();
  // "EMPTY" becomes the path of a file that exists with no bytes, an empty name stays empty, and
  // another name becomes a path in the folder where nothing was written.
  const auto inFolder = [&](const std::string& name) {
    return name == "EMPTY" ? empty : name.empty() ? name : (folder.path() / name).string();
  };
  RTC::Properties config = tlsSettings(inFolder(GetParam().authority),
                                       inFolder(GetParam().certificate), inFolder(GetParam().key));
  if (!GetParam().passphraseFile.empty()) {
    config.setProperty("corba.tls.key_passphrase_file", inFolder(GetParam().passphraseFile));
  }
  const std::string refusal = refusalOf(config);
  // Only the expected start is compared, so the rest of the message may vary; an empty refusal is
  // unequal and fails.
  EXPECT_EQ(refusal.compare(0, GetParam().refusal.size(), GetParam().refusal), 0) << refusal;
}

// The cases also fix the order of the checks. NoCertificate and NoKey have an empty authority
// file, yet the unset setting is what gets named; MissingPassphraseFile has three empty files, yet
// the passphrase file is named first.
INSTANTIATE_TEST_SUITE_P(
    Files, RefusedTlsSettings,
    ::testing::Values(
        RefusedTls{"NoCertificate", "EMPTY", "", "EMPTY", "",
                   "TLS needs corba.tls.ca_file, corba.tls.certificate and corba.tls.key all "
                   "set; corba.tls.certificate is not"},
        RefusedTls{"NoKey", "EMPTY", "EMPTY", "", "",
                   "TLS needs corba.tls.ca_file, corba.tls.certificate and corba.tls.key all "
                   "set; corba.tls.key is not"},
        RefusedTls{"MissingPassphraseFile", "EMPTY", "EMPTY", "EMPTY", "gone",
                   "cannot read corba.tls.key_passphrase_file"},
        RefusedTls{"MissingAuthority", "gone.pem", "EMPTY", "EMPTY", "",
                   "cannot read corba.tls.ca_file"},
        RefusedTls{"EmptyAuthority", "EMPTY", "EMPTY", "EMPTY", "",
                   "cannot read corba.tls.ca_file"}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
