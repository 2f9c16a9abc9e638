#ifndef TESTS_SUPPORT_LISTENING_SOCKET_H
#define TESTS_SUPPORT_LISTENING_SOCKET_H

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

namespace testsupport {

// A TCP socket listening on a free port of host (127.0.0.1 unless given; any address of
// 127.0.0.0/8 is this host's) while it lives: a port that a server the test starts cannot
// bind, or a service that is no ORB, which records what comes to it.
class ListeningSocket {
 public:
  explicit ListeningSocket(const char* host = "127.0.0.1")
      : m_fd(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    socklen_t length = sizeof(address);
    if (m_fd < 0 || inet_pton(AF_INET, host, &address.sin_addr) != 1 ||
        bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        listen(m_fd, 16) != 0 ||
        getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      if (m_fd >= 0) close(m_fd);
      throw std::runtime_error(std::string("cannot listen on a free port of ") + host);
    }
    m_port = ntohs(address.sin_port);
  }
  ListeningSocket(const ListeningSocket&) = delete;
  ListeningSocket& operator=(const ListeningSocket&) = delete;
  ~ListeningSocket() { close(m_fd); }

  int port() const { return m_port; }

  // Accepts every connection that comes within period and answers none: each is closed once
  // it has sent its first bytes (or has closed itself, or the period is over). Returns, per
  // connection in the order they came, what it sent.
  std::vector<std::string> acceptFor(std::chrono::milliseconds period) {
    std::vector<std::string> received;
    std::vector<std::pair<int, std::size_t>> open;  // descriptor, index into received
    const auto end = std::chrono::steady_clock::now() + period;
    while (std::chrono::steady_clock::now() < end) {
      std::vector<pollfd> watched = {{m_fd, POLLIN, 0}};
      for (const auto& connection : open) watched.push_back({connection.first, POLLIN, 0});
      if (poll(watched.data(), watched.size(), 20) <= 0) continue;
      if (watched[0].revents != 0) {
        const int accepted = accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (accepted >= 0) {
          open.emplace_back(accepted, received.size());
          received.emplace_back();
        }
      }
      for (std::size_t i = 1; i < watched.size(); ++i) {
        if (watched[i].revents == 0) continue;
        char buffer[4096];
        const ssize_t count = recv(watched[i].fd, buffer, sizeof buffer, 0);
        if (count > 0) {
          received[open[i - 1].second].append(buffer, static_cast<std::size_t>(count));
        }
        close(watched[i].fd);
        open[i - 1].first = -1;
      }
      open.erase(std::remove_if(open.begin(), open.end(),
                                [](const auto& connection) { return connection.first < 0; }),
                 open.end());
    }
    for (const auto& connection : open) close(connection.first);
    return received;
  }

 private:
  int m_fd;
  int m_port = 0;
};

}  // namespace testsupport

#endif
