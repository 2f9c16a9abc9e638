#include "InterruptibleOutput.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "WakeUpPipe.h"

namespace RTC {
namespace {

constexpr std::size_t kBufferSize = 64 * 1024;

// A description of fd's pipe or terminal of this process's own, whose writes do not wait;
// fd itself for other files, or when the file cannot be opened again (a pipe whose reader has
// gone, a terminal of another user).
int nonBlockingDescriptionOf(int fd) {
  struct stat file;
  if (fstat(fd, &file) != 0 || !(S_ISFIFO(file.st_mode) || S_ISCHR(file.st_mode))) return fd;
  const std::string path = "/proc/self/fd/" + std::to_string(fd);
  const int reopened = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  return reopened >= 0 ? reopened : fd;
}

}  // namespace

InterruptibleOutput::InterruptibleOutput(int fd, WakeUpPipe& wakeUp,
                                         std::function<void(int error)> onWriteError)
    : m_givenFd(fd),
      m_fd(nonBlockingDescriptionOf(fd)),
      m_wakeUp(wakeUp),
      m_onWriteError(std::move(onWriteError)),
      m_buffer(kBufferSize),
      m_stream(this) {
  // One byte kept free for the character that overflow() is given.
  setp(m_buffer.data(), m_buffer.data() + m_buffer.size() - 1);
}

InterruptibleOutput::~InterruptibleOutput() {
  if (m_fd != m_givenFd) close(m_fd);
}

InterruptibleOutput::int_type InterruptibleOutput::overflow(int_type c) {
  if (!traits_type::eq_int_type(c, traits_type::eof())) {
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
  }
  return writeBuffered() ? traits_type::not_eof(c) : traits_type::eof();
}

int InterruptibleOutput::sync() { return writeBuffered() ? 0 : -1; }

bool InterruptibleOutput::writeBuffered() {
  const char* data = pbase();
  const char* const end = pptr();
  setp(m_buffer.data(), m_buffer.data() + m_buffer.size() - 1);
  if (m_failed) return false;
  while (data < end) {
    const ssize_t written = write(m_fd, data, static_cast<std::size_t>(end - data));
    if (written >= 0) {
      data += written;
    } else if (errno == EAGAIN) {
      if (!m_wakeUp.waitFor(m_fd, POLLOUT)) return fail(0);
    } else if (errno != EINTR) {
      return fail(errno);
    }
  }
  return true;
}

bool InterruptibleOutput::fail(int error) {
  m_failed = true;
  if (error != 0 && m_onWriteError) m_onWriteError(error);
  return false;
}

}  // namespace RTC
