#include "TlsTransport.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <omniORB4/CORBA.h>
#include <omniORB4/sslContext.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>

#include "CallerIdentity.h"
#include "CorbaSettings.h"
#include "StringList.h"
#include "rtc/BooleanText.h"
#include "rtc/Log.h"

namespace RTC {
namespace {

constexpr const char* kPassphraseVariable = "RTC_TLS_KEY_PASSPHRASE";
// Refusals said, by peer host and reason: a peer that retries is said once, and a hostile one
// cannot grow the set without bound.
constexpr std::size_t kMostRefusalsSaid = 256;

std::atomic<bool> g_installed{false};
// omniORB keeps pointers to these for the life of the process.
std::string g_passphrase;
std::string g_authorityFile;
std::string g_certificateFile;
std::string g_keyFile;

std::string setting(const Properties& config, const char* key) {
  return settingOf(config, corbaSettings(), key);
}

std::string hostOf(const std::string& address) {
  std::string host = address.substr(0, address.rfind(':'));
  if (host.size() > 1 && host.front() == '[' && host.back() == ']') {
    host = host.substr(1, host.size() - 2);
  }
  return host;
}

bool isLoopbackHost(const std::string& host) {
  return CallerIdentity::isLoopback(host) || host == "localhost";
}

// The first line of the file named by corba.tls.key_passphrase_file, or the environment's.
std::string readPassphrase(const std::string& file) {
  if (file.empty()) {
    const char* fromEnvironment = std::getenv(kPassphraseVariable);
    return fromEnvironment != nullptr ? fromEnvironment : "";
  }
  std::ifstream in(file);
  if (!in) {
    throw std::runtime_error("cannot read corba.tls.key_passphrase_file " + file +
                             ": no such file or no permission");
  }
  std::string line;
  std::getline(in, line);
  return line;
}

std::string openSslReason() {
  const unsigned long code = ERR_get_error();
  ERR_clear_error();
  if (code == 0) return "no reason given";
  char text[256];
  ERR_error_string_n(code, text, sizeof text);
  return text;
}

int givePassphrase(char* buffer, int size, int /*writing*/, void* passphrase) {
  const std::string& text = *static_cast<const std::string*>(passphrase);
  if (text.size() >= static_cast<std::size_t>(size)) return 0;
  text.copy(buffer, text.size());
  return static_cast<int>(text.size());
}

void loadCertificateAndKey(SSL_CTX* context) {
  if (SSL_CTX_use_certificate_chain_file(context, g_certificateFile.c_str()) != 1) {
    throw std::runtime_error("cannot read corba.tls.certificate " + g_certificateFile + ": " +
                             openSslReason());
  }
  SSL_CTX_set_default_passwd_cb(context, givePassphrase);
  SSL_CTX_set_default_passwd_cb_userdata(context, &g_passphrase);
  if (SSL_CTX_use_PrivateKey_file(context, g_keyFile.c_str(), SSL_FILETYPE_PEM) != 1) {
    throw std::runtime_error("cannot read corba.tls.key " + g_keyFile +
                             " (is the passphrase right?): " + openSslReason());
  }
  if (SSL_CTX_check_private_key(context) != 1) {
    throw std::runtime_error("corba.tls.key " + g_keyFile + " is not the key of " +
                             g_certificateFile + ": " + openSslReason());
  }
}

// Loads every file into a context of its own, so that a fault is reported here, with its
// setting, and not half way through omniORB's start.
void checkFiles() {
  std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)> context(SSL_CTX_new(TLS_method()),
                                                            SSL_CTX_free);
  if (!context) throw std::runtime_error("cannot set up TLS: " + openSslReason());
  if (SSL_CTX_load_verify_locations(context.get(), g_authorityFile.c_str(), nullptr) != 1) {
    throw std::runtime_error("cannot read corba.tls.ca_file " + g_authorityFile + ": " +
                             openSslReason());
  }
  loadCertificateAndKey(context.get());
}

std::string peerOf(const SSL* ssl) {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  if (getpeername(SSL_get_fd(ssl), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    return "a peer that has gone";
  }
  char host[INET6_ADDRSTRLEN] = "";
  int port = 0;
  if (address.ss_family == AF_INET) {
    const auto* v4 = reinterpret_cast<const sockaddr_in*>(&address);
    inet_ntop(AF_INET, &v4->sin_addr, host, sizeof host);
    port = ntohs(v4->sin_port);
    return std::string(host) + ":" + std::to_string(port);
  }
  const auto* v6 = reinterpret_cast<const sockaddr_in6*>(&address);
  inet_ntop(AF_INET6, &v6->sin6_addr, host, sizeof host);
  port = ntohs(v6->sin6_port);
  return "[" + std::string(host) + "]:" + std::to_string(port);
}

// Says "TLS refused<by> PEER: why" once per peer host and reason.
void sayRefusal(const std::string& peer, const std::string& why, const char* by = "") {
  static std::mutex mutex;
  static std::set<std::string> said;
  const std::string key = hostOf(peer) + " " + why;
  {
    const std::lock_guard<std::mutex> lock(mutex);
    if (said.size() >= kMostRefusalsSaid || !said.insert(key).second) return;
  }
  logError(std::string("TLS refused") + by + " " + peer + ": " + why);
}

// The peer of the handshake this thread carries out, taken as it starts: by the time an
// alert is received, the peer may have closed the connection.
thread_local std::string t_peer;

bool speaksNoTls(unsigned long code) {
  return ERR_GET_LIB(code) == ERR_LIB_SSL && (ERR_GET_REASON(code) == SSL_R_WRONG_VERSION_NUMBER ||
                                             ERR_GET_REASON(code) == SSL_R_HTTP_REQUEST);
}

// omniORB's info callback. A fatal alert ends a handshake: one this process sends is its
// refusal of the peer (the reason is the certificate check's when that failed), one it
// receives is the peer's refusal of this process. A peer that speaks no TLS gets no alert,
// only a failed handshake.
void noteHandshake(const SSL* ssl, int where, int value) {
  if ((where & SSL_CB_HANDSHAKE_START) != 0) {
    t_peer = peerOf(ssl);
    return;
  }
  if ((where & SSL_CB_EXIT) != 0 && value < 0 && speaksNoTls(ERR_peek_error())) {
    sayRefusal(t_peer, "it speaks no TLS");
    return;
  }
  if ((where & SSL_CB_ALERT) == 0 || (value >> 8) != SSL3_AL_FATAL) return;
  if ((where & SSL_CB_WRITE) != 0) {
    const long verified = SSL_get_verify_result(ssl);
    sayRefusal(t_peer, verified != X509_V_OK ? X509_verify_cert_error_string(verified)
                                             : SSL_alert_desc_string_long(value));
    return;
  }
  sayRefusal(t_peer, std::string("this process's certificate (") +
                         SSL_alert_desc_string_long(value) + ")", " by");
}

// omniORB's context with the certificate and its key in files of their own.
class SeparateKeyContext : public sslContext {
 public:
  SeparateKeyContext()
      : sslContext(g_authorityFile.c_str(), g_keyFile.c_str(), g_passphrase.c_str()) {}

 protected:
  void set_certificate() override {}
  void set_privatekey() override { loadCertificateAndKey(get_SSL_CTX()); }
};

}  // namespace

TlsTransport::TlsTransport(const Properties& config)
    : m_requirePeerCertificate(parseBoolean(
          "corba.tls.require_peer_certificate", setting(config, "corba.tls.require_peer_certificate"))),
      m_authorityFile(setting(config, "corba.tls.ca_file")),
      m_certificateFile(setting(config, "corba.tls.certificate")),
      m_keyFile(setting(config, "corba.tls.key")) {
  const int given = !m_authorityFile.empty() + !m_certificateFile.empty() + !m_keyFile.empty();
  if (given == 0) return;
  if (given != 3) {
    throw std::runtime_error(
        "TLS needs corba.tls.ca_file, corba.tls.certificate and corba.tls.key all set; " +
        std::string(m_authorityFile.empty() ? "corba.tls.ca_file"
                    : m_certificateFile.empty() ? "corba.tls.certificate"
                                                : "corba.tls.key") +
        " is not");
  }
  m_enabled = true;
  g_passphrase = readPassphrase(setting(config, "corba.tls.key_passphrase_file"));
  for (const std::string& server : splitList(setting(config, "corba.nameservers"))) {
    m_namingHosts.push_back(hostOf(server));
  }
}

std::string TlsTransport::endPointFor(const std::string& endpoint) const {
  const bool secured = m_enabled && !isLoopbackHost(hostOf(endpoint));
  return (secured ? "giop:ssl:" : "giop:tcp:") + endpoint;
}

void TlsTransport::install() const {
  if (!m_enabled) return;
  g_authorityFile = m_authorityFile;
  g_certificateFile = m_certificateFile;
  g_keyFile = m_keyFile;
  checkFiles();
  sslContext::verify_mode =
      SSL_VERIFY_PEER | (m_requirePeerCertificate ? SSL_VERIFY_FAIL_IF_NO_PEER_CERT : 0);
  sslContext::info_callback = noteHandshake;
  sslContext::full_peerdetails = true;
  sslContext::singleton = new SeparateKeyContext();  // omniORB's for the process's life
  g_installed = true;
}

std::vector<std::pair<std::string, std::string>> TlsTransport::orbOptions() const {
  if (!m_enabled) return {};
  std::vector<std::pair<std::string, std::string>> options = {
      {"clientTransportRule", "localhost unix,tcp,ssl"},
      {"clientTransportRule", "127.0.0.0/255.0.0.0 unix,tcp,ssl"}};
  // A naming service speaks plain TCP; what it is asked for carries no payload.
  for (const std::string& host : m_namingHosts) {
    options.emplace_back("clientTransportRule", host + " ssl,tcp");
  }
  options.emplace_back("clientTransportRule", "* ssl");
  return options;
}

std::string TlsTransport::securedLocation(const std::string& url) {
  if (!g_installed) return url;
  for (const std::string prefix : {"corbaloc::", "corbaloc:iiop:"}) {
    if (url.compare(0, prefix.size(), prefix) != 0) continue;
    const std::string rest = url.substr(prefix.size());
    if (isLoopbackHost(hostOf(rest.substr(0, rest.find('/'))))) return url;
    return "corbaloc:ssliop:" + rest;
  }
  return url;
}

}  // namespace RTC
