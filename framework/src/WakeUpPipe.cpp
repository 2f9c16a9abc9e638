#include "WakeUpPipe.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

namespace RTC {

WakeUpPipe::WakeUpPipe() {
  if (pipe2(m_fds, O_CLOEXEC | O_NONBLOCK) != 0) {
    throw std::runtime_error(std::string("cannot create the console's wake-up pipe: ") +
                             std::strerror(errno));
  }
}

WakeUpPipe::~WakeUpPipe() {
  close(m_fds[0]);
  close(m_fds[1]);
}

void WakeUpPipe::wake() {
  const char byte = 0;
  // Nothing reads the pipe, so it stays readable once written; a full pipe is as good.
  ssize_t ignored = write(m_fds[1], &byte, 1);
  (void)ignored;
}

bool WakeUpPipe::waitFor(int fd, short events) {
  pollfd fds[2] = {{fd, events, 0}, {m_fds[0], POLLIN, 0}};
  for (;;) {
    int ready = poll(fds, 2, -1);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0 || fds[1].revents != 0) return false;
    return fds[0].revents != 0;
  }
}

}  // namespace RTC
