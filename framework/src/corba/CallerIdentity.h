#ifndef RTC_CALLER_IDENTITY_H
#define RTC_CALLER_IDENTITY_H

#include <string>

namespace RTC {

// Who makes the call this thread carries out: the address its connection comes from and, over
// TLS, the subject of the certificate it presented. omniORB tells both to a server-side
// interceptor, which runs on the thread that then makes the upcall, before the servant is
// called; the interceptor notes them for that thread. A call that did not come over a
// connection (from this process, on a thread that is not serving a remote call) has neither.
class CallerIdentity {
 public:
  // Registers the interceptor with the ORB: after ORB_init (omniORB takes none before) and
  // before the ORB serves calls. Calling it again adds nothing.
  static void install();

  // The caller's address in omniORB's form ("giop:tcp:HOST:PORT", "giop:unix:PATH",
  // "giop:ssl:HOST:PORT"), or empty for a call from this process.
  static std::string address();
  // The subject of the caller's certificate, or empty when it presented none (or the call did
  // not come over TLS).
  static std::string subject();
  // The host of address() for a TCP or TLS connection ("[v6]" and "::ffff:v4" forms
  // unwrapped), or empty for a local transport or a call from this process.
  static std::string host();

  // The host of an address in omniORB's form, as host() takes it from the caller's.
  static std::string hostOf(const std::string& peerAddress);
  static bool isLoopback(const std::string& host);
};

}  // namespace RTC

#endif
