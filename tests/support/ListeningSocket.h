#ifndef TESTS_SUPPORT_LISTENING_SOCKET_H
#define TESTS_SUPPORT_LISTENING_SOCKET_H

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace testsupport {

// A TCP socket listening on a free port of 127.0.0.1 while it lives: a port that a server the
// test starts cannot bind.
class ListeningSocket {
 public:
  ListeningSocket() : m_fd(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    if (m_fd < 0 || bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        listen(m_fd, 1) != 0 ||
        getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      if (m_fd >= 0) close(m_fd);
      throw std::runtime_error("cannot listen on a free port of 127.0.0.1");
    }
    m_port = ntohs(address.sin_port);
  }
  ListeningSocket(const ListeningSocket&) = delete;
  ListeningSocket& operator=(const ListeningSocket&) = delete;
  ~ListeningSocket() { close(m_fd); }

  int port() const { return m_port; }

 private:
  int m_fd;
  int m_port = 0;
};

}  // namespace testsupport

#endif
