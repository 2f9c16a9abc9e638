/*
 * Tries an endpoint out by splitting it into host and port, resolving them and binding a
 * short-lived TCP socket to the first address found. Each step that fails ends in the same form of
 * runtime_error, built by one lambda. The socket is closed again before the check returns, so
 * nothing stays reserved.
 */
#include "ListenCheck.h"

#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "rtc/NumberText.h"

namespace RTC {
namespace {

constexpr unsigned long kLargestPort = 65535;

std::string bindFailure(int error) {
  switch (error) {
    case EADDRINUSE:
      return "the address is in use (another manager?)";
    case EADDRNOTAVAIL:
      return "the address is not on this host";
    case EACCES:
      return "permission denied (ports below 1024 need privileges)";
    default:
      return std::strerror(error);
  }
}

// The reason bind() gives for address, or empty when it binds. SO_REUSEADDR, as omniORB
// sets it, so that a connection left in TIME_WAIT does not count as in use.
std::string probe(const addrinfo& address) {
  const int fd = socket(address.ai_family, address.ai_socktype | SOCK_CLOEXEC, address.ai_protocol);
  if (fd < 0) return std::strerror(errno);
  const int on = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
  const bool bound = bind(fd, address.ai_addr, address.ai_addrlen) == 0;
  // Saved before close(), which may overwrite errno; it means something only when bind() failed.
  const int error = errno;
  close(fd);
  return bound ? "" : bindFailure(error);
}

}  // namespace

void checkListenable(const std::string& endpoint) {
  const auto fail = [&endpoint](const std::string& why) {
    return std::runtime_error("cannot listen on " + endpoint + ": " + why);
  };
  // The last colon separates the port, since an IPv6 host has colons of its own: "[::1]:2809"
  // gives "[::1]" and "2809", and the brackets then come off because getaddrinfo() takes the bare
  // address.
  const std::size_t colon = endpoint.rfind(':');
  if (colon == std::string::npos) throw fail("it is not HOST:PORT");
  std::string host = endpoint.substr(0, colon);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
    host = host.substr(1, host.size() - 2);
  }
  const std::string portText = endpoint.substr(colon + 1);
  // Stays 0 when the port is empty, which lets bind() pick any free one.
  unsigned long port = 0;
  if (!portText.empty()) {
    try {
      port = parseWholeNumber("the port", portText, 0, kLargestPort);
    } catch (const std::invalid_argument& error) {
      throw fail(error.what());
    }
  }
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  // With a null host, AI_PASSIVE makes getaddrinfo() return the wildcard address instead of
  // loopback.
  hints.ai_flags = AI_NUMERICSERV | (host.empty() ? AI_PASSIVE : 0);
  addrinfo* found = nullptr;
  const std::string service = std::to_string(port);
  const int resolved =
      getaddrinfo(host.empty() ? nullptr : host.c_str(), service.c_str(), &hints, &found);
  if (resolved != 0) {
    throw fail("host " + host + " not found (" + gai_strerror(resolved) + ")");
  }
  const std::string why = probe(*found);
  freeaddrinfo(found);
  if (!why.empty()) throw fail(why);
}

}  // namespace RTC
