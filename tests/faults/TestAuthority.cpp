/*
 * Makes keys and certificates by running the openssl program, one process per step, with the files
 * in the object's temporary folder. The constructor makes a self-signed authority; issuing then
 * creates a key and a request, and signs the request with that authority's key. The two static
 * functions only turn the resulting paths into settings or options.
 */
#include "faults/TestAuthority.h"

#include <chrono>
#include <stdexcept>

#include "support/ChildProcess.h"

namespace testsupport {
namespace {

constexpr auto kOpensslWait = std::chrono::seconds(30);

void openssl(const std::vector<std::string>& arguments, const std::string& folder) {
  std::vector<std::string> argv = {OPENSSL_PATH};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  ChildProcess process(argv, folder);
  const auto status = process.waitForExit(kOpensslWait);
  // An empty status means openssl was still running after kOpensslWait; it is tested first because
  // an exit code can only be read from a status that is there.
  if (!status || !status->exitedWith(0)) {
    throw std::runtime_error("openssl " + arguments.front() + " failed (" +
                             (status ? status->describe() : std::string("still running")) +
                             "): " + process.errors());
  }
}

}  // namespace

// file() needs m_folder, which is built first because the header declares it before the two paths.
TestAuthority::TestAuthority(const std::string& name)
    : m_authority(file(name + "-ca.pem")), m_authorityKey(file(name + "-ca.key")) {
  openssl({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj",
           "/O=Tolvane tests/CN=" + name, "-keyout", m_authorityKey, "-out", m_authority},
          m_folder.path().string());
}

std::string TestAuthority::file(const std::string& name) const {
  return (m_folder.path() / name).string();
}

TestAuthority::Issued TestAuthority::issue(const std::string& commonName, bool expired) {
  // The names come from commonName alone, so issuing twice for the same one reuses the same paths.
  const Issued issued{file(commonName + ".pem"), file(commonName + ".key")};
  const std::string request = file(commonName + ".csr");
  openssl({"req", "-newkey", "rsa:2048", "-nodes", "-subj", "/O=Tolvane tests/CN=" + commonName,
           "-keyout", issued.key, "-out", request},
          m_folder.path().string());
  if (!expired) {
    openssl({"x509", "-req", "-in", request, "-CA", m_authority, "-CAkey", m_authorityKey,
             "-CAcreateserial", "-days", "1", "-out", issued.certificate},
            m_folder.path().string());
    return issued;
  }
  // openssl x509 takes no start date: openssl ca does, with a folder of its own records.
  m_folder.writeFile("index.txt", "");
  m_folder.writeFile("serial", "01\n");
  // The relative names in this config resolve against the directory openssl runs in, which must be
  // the folder holding index.txt and serial.
  const std::string config = m_folder.writeFile("ca.cnf",
                                                "[ca]\ndefault_ca = old\n[old]\n"
                                                "database = index.txt\nnew_certs_dir = .\n"
                                                "serial = serial\ndefault_md = sha256\n"
                                                "policy = any\n[any]\ncommonName = supplied\n")
                                 .string();
  // Both dates lie in the past, one day apart, so the certificate has already expired when it is
  // signed.
  openssl({"ca", "-batch", "-config", config, "-cert", m_authority, "-keyfile", m_authorityKey,
           "-startdate", "20200101000000Z", "-enddate", "20200102000000Z", "-in", request,
           "-out", issued.certificate},
          m_folder.path().string());
  return issued;
}

std::vector<std::string> TestAuthority::settings(const std::string& trusted, const Issued& issued) {
  return {"corba.tls.ca_file: " + trusted, "corba.tls.certificate: " + issued.certificate,
          "corba.tls.key: " + issued.key};
}

std::vector<std::string> TestAuthority::readerOptions(const std::string& trusted,
                                                      const Issued& issued) {
  return {"--tls-ca", trusted, "--tls-certificate", issued.certificate, "--tls-key", issued.key};
}

}  // namespace testsupport
