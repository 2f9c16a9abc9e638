/*
 * Finds the local IPv4 address used towards a host: it resolves the host, connects a datagram
 * socket to the first result and reads back the socket's own address. Loopback is the answer when
 * any of these steps fails.
 */
#include "LocalAddress.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

namespace reader {

std::string localAddressFacing(const std::string& host) {
  const std::string loopback = "127.0.0.1";
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(host.c_str(), "9", &hints, &found) != 0 || found == nullptr) return loopback;
  std::string address = loopback;
  int probe = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in local{};
  socklen_t length = sizeof(local);
  // Connecting a datagram socket sends nothing; it only picks the route and source address.
  if (probe >= 0 && connect(probe, found->ai_addr, found->ai_addrlen) == 0 &&
      getsockname(probe, reinterpret_cast<sockaddr*>(&local), &length) == 0) {
    char text[INET_ADDRSTRLEN];
    if (inet_ntop(AF_INET, &local.sin_addr, text, sizeof(text)) != nullptr) address = text;
  }
  // Failed steps come through here too, so the socket and the address list are released either
  // way.
  if (probe >= 0) close(probe);
  freeaddrinfo(found);
  return address;
}

}  // namespace reader
