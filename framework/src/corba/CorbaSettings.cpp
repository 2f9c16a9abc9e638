/*
 * Holds the table of keys, default values and help texts for the CORBA side, built once and shared
 * by reference. CorbaTransport hands it to the manager in its constructor. Defaults are kept as
 * text, numbers included, and nothing here parses them or checks the ranges the help texts state,
 * so a changed default has to be kept within its own text's range by hand.
 */
#include "CorbaSettings.h"

namespace RTC {

const std::vector<Setting>& corbaSettings() {
  // Built on the first call, by one thread even when several race to it, and const from then on.
  // Each row is key, default, help text. Neighbouring string literals join into one text, so a
  // help text split over lines needs the space at the end of each piece. The default 134217728 is
  // 128 * 1024 * 1024 bytes, or 128 MiB.
  static const std::vector<Setting> settings = {
      {"corba.endpoint", "127.0.0.1:2810",
       "HOST:PORT to serve components and ports on; HOST: with no port picks a free one"},
      {"corba.nameservers", "", "comma-separated HOST:PORT of naming services"},
      {"naming.formats", "%h.host_cxt/%n.rtc",
       "name in the naming services: %h host name, %n instance name"},
      {"corba.call_timeout", "3000",
       "ms a call to a reader may take before its connection is dropped; 1 to 4294967295"},
      {"corba.max_message_size", "134217728",
       "largest message in bytes, 8192 to 4294967295; a larger sample is not sent"},
      {"corba.incoming_idle_timeout", "180",
       "s after which an idle incoming connection is closed (0: never); 0 to 4294967295"},
      {"corba.max_connections", "256",
       "remote connections one output port takes, 1 to 4294967295; the next is refused"},
      {"corba.control", "NO",
       "YES lets tools activate, deactivate and reset components and connect and disconnect "
       "ports while the manager runs, from loopback, corba.control_hosts and, over TLS, "
       "corba.control_subjects only"},
      {"corba.control_hosts", "",
       "comma-separated addresses besides loopback from which corba.control is accepted"},
      {"corba.control_subjects", "",
       "comma-separated certificate names (the CN of a certificate of corba.tls.ca_file) from "
       "which corba.control is accepted over TLS, from any address"},
      {"corba.tls.ca_file", "",
       "PEM file of the certificate authority that every peer's certificate must be signed by; "
       "with corba.tls.certificate and corba.tls.key, every link to an address that is not "
       "loopback is TLS only"},
      {"corba.tls.certificate", "", "PEM file of this process's certificate (and its chain)"},
      {"corba.tls.key", "", "PEM file of corba.tls.certificate's private key"},
      {"corba.tls.key_passphrase_file", "",
       "file whose first line is the key's passphrase; when not set, the environment variable "
       "RTC_TLS_KEY_PASSPHRASE, if set, holds it"},
      {"corba.tls.require_peer_certificate", "YES",
       "NO lets a peer that presents no certificate in (one that presents a bad one never is)"},
  };
  return settings;
}

}  // namespace RTC
