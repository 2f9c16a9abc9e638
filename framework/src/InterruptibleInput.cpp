#include "InterruptibleInput.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

namespace RTC {
namespace {

constexpr std::size_t kReadSize = 64 * 1024;

}  // namespace

InterruptibleInput::InterruptibleInput(int fd) : m_fd(fd), m_buffer(kReadSize), m_stream(this) {
  if (pipe2(m_wakeFds, O_CLOEXEC | O_NONBLOCK) != 0) {
    throw std::runtime_error(std::string("cannot create the console's wake-up pipe: ") +
                             std::strerror(errno));
  }
  setg(m_buffer.data(), m_buffer.data(), m_buffer.data());
}

InterruptibleInput::~InterruptibleInput() {
  close(m_wakeFds[0]);
  close(m_wakeFds[1]);
}

void InterruptibleInput::interrupt() {
  const char byte = 0;
  // The pipe stays readable once written; a full pipe is as good as a written one.
  ssize_t ignored = write(m_wakeFds[1], &byte, 1);
  (void)ignored;
}

bool InterruptibleInput::waitReadable() {
  pollfd fds[2] = {{m_fd, POLLIN, 0}, {m_wakeFds[0], POLLIN, 0}};
  for (;;) {
    int ready = poll(fds, 2, -1);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0 || fds[1].revents != 0) return false;
    return fds[0].revents != 0;
  }
}

InterruptibleInput::int_type InterruptibleInput::underflow() {
  if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
  if (!waitReadable()) return traits_type::eof();
  ssize_t count;
  do {
    count = read(m_fd, m_buffer.data(), m_buffer.size());
  } while (count < 0 && errno == EINTR);
  if (count <= 0) return traits_type::eof();
  setg(m_buffer.data(), m_buffer.data(), m_buffer.data() + count);
  return traits_type::to_int_type(*gptr());
}

}  // namespace RTC
