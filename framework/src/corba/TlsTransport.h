#ifndef RTC_TLS_TRANSPORT_H
#define RTC_TLS_TRANSPORT_H

#include <string>
#include <utility>
#include <vector>

#include "rtc/Properties.h"

namespace RTC {

// omniORB's SSL transport as the corba.tls.* settings configure it. With an authority, a
// certificate and its key set, this process listens with TLS on an endpoint that is not
// loopback, reaches every address that is not loopback (or a naming service's host) over TLS
// only, verifies each peer's certificate against the authority and, unless
// corba.tls.require_peer_certificate is NO, refuses a peer that presents none. Each refusal is
// said once per peer host and reason, as "TLS refused PEER: why" (this process refused the
// peer) or "TLS refused by PEER: …" (the peer refused this process). With none of them set,
// everything stays plain TCP. The passphrase of the key is never logged.
class TlsTransport {
 public:
  // Throws std::runtime_error naming the setting that is missing or the file that cannot be
  // read, and why (a wrong passphrase, a key that is not the certificate's).
  explicit TlsTransport(const Properties& config);

  bool enabled() const { return m_enabled; }

  // omniORB's endpoint for HOST:PORT: giop:ssl when enabled and HOST is not loopback.
  std::string endPointFor(const std::string& endpoint) const;
  // Hands the authority, certificate and key to omniORB; call once, before ORB_init.
  void install() const;
  // ORB options that keep links to addresses that are not loopback on TLS.
  std::vector<std::pair<std::string, std::string>> orbOptions() const;

  // url ("corbaloc::HOST:PORT/KEY" or "corbaloc:iiop:…") with a host that is not loopback
  // made "corbaloc:ssliop:HOST:PORT/KEY" once a TLS transport is installed in this process;
  // any other url as it is.
  static std::string securedLocation(const std::string& url);

 private:
  bool m_enabled = false;
  bool m_requirePeerCertificate = true;
  std::string m_authorityFile;
  std::string m_certificateFile;
  std::string m_keyFile;
  std::vector<std::string> m_namingHosts;
};

}  // namespace RTC

#endif
