/*
 * Feeds an input stream from a file descriptor through one buffer, waiting on the descriptor and
 * the wake-up pipe together.
 */
#include "InterruptibleInput.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "WakeUpPipe.h"

namespace RTC {
namespace {

constexpr std::size_t kReadSize = 64 * 1024;

}  // namespace

InterruptibleInput::InterruptibleInput(int fd, WakeUpPipe& wakeUp)
    : m_fd(fd), m_wakeUp(wakeUp), m_buffer(kReadSize), m_stream(this) {
  // An empty get area sends the first read to underflow().
  setg(m_buffer.data(), m_buffer.data(), m_buffer.data());
}

InterruptibleInput::int_type InterruptibleInput::underflow() {
  if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
  // The wait comes before read(), since a thread blocked inside read() would not notice the pipe.
  if (!m_wakeUp.waitFor(m_fd, POLLIN)) return traits_type::eof();
  ssize_t count;
  do {
    count = read(m_fd, m_buffer.data(), m_buffer.size());
  } while (count < 0 && errno == EINTR);
  if (count <= 0) return traits_type::eof();
  setg(m_buffer.data(), m_buffer.data(), m_buffer.data() + count);
  return traits_type::to_int_type(*gptr());
}

}  // namespace RTC
