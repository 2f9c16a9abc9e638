#ifndef TESTS_FAULTS_TEST_AUTHORITY_H
#define TESTS_FAULTS_TEST_AUTHORITY_H

#include <string>
#include <vector>

#include "support/TempDirectory.h"

namespace testsupport {

// A certificate authority made with openssl for one test, in a temporary folder that goes
// with it: no key is ever kept past the test.
class TestAuthority {
 public:
  // A certificate and its key, as files.
  struct Issued {
    std::string certificate;
    std::string key;
  };

  // Throws std::runtime_error with what openssl said when it fails.
  explicit TestAuthority(const std::string& name);

  const std::string& authorityFile() const { return m_authority; }

  // A certificate for "/O=Tolvane tests/CN=<commonName>" signed by this authority, valid for
  // a day, or one that expired in 2020 when expired.
  Issued issue(const std::string& commonName, bool expired = false);

  // The corba.tls.* settings ("KEY: VALUE") of a process that presents issued and trusts
  // trusted.
  static std::vector<std::string> settings(const std::string& trusted, const Issued& issued);
  // The same as rtc-reader's options.
  static std::vector<std::string> readerOptions(const std::string& trusted, const Issued& issued);

 private:
  std::string file(const std::string& name) const;

  TempDirectory m_folder;
  std::string m_authority;
  std::string m_authorityKey;
};

}  // namespace testsupport

#endif
