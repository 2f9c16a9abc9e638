#ifndef TESTS_SUPPORT_HELD_FIFO_H
#define TESTS_SUPPORT_HELD_FIFO_H

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

#include "support/TempDirectory.h"

namespace testsupport {

// A FIFO whose read end this process holds open, for a child's standard output
// (`exec "$@" > PATH`) that the test reads only when it says so: the child's writes wait once
// the FIFO is full, which a few KiB make it, and fail with EPIPE once the read end is closed.
class HeldFifo {
 public:
  HeldFifo() : m_path((m_directory.path() / "output").string()) {
    if (mkfifo(m_path.c_str(), 0600) != 0) fail("mkfifo " + m_path);
    // Without O_NONBLOCK the open would wait for a writer.
    m_readEnd = open(m_path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (m_readEnd < 0) fail("open " + m_path);
    if (fcntl(m_readEnd, F_SETPIPE_SZ, kCapacity) < 0) fail("F_SETPIPE_SZ on " + m_path);
  }
  HeldFifo(const HeldFifo&) = delete;
  HeldFifo& operator=(const HeldFifo&) = delete;
  ~HeldFifo() { closeReadEnd(); }

  const std::string& path() const { return m_path; }

  // Bytes written and not read yet.
  std::size_t pending() const {
    int count = 0;
    if (ioctl(m_readEnd, FIONREAD, &count) != 0) fail("FIONREAD on " + m_path);
    return static_cast<std::size_t>(count);
  }

  // What is there, up to most bytes, without waiting.
  std::string read(std::size_t most) {
    std::string text(most, '\0');
    const ssize_t count = ::read(m_readEnd, text.data(), most);
    text.resize(count > 0 ? static_cast<std::size_t>(count) : 0);
    return text;
  }

  void closeReadEnd() {
    if (m_readEnd >= 0) close(m_readEnd);
    m_readEnd = -1;
  }

 private:
  static constexpr int kCapacity = 4096;  // the least a pipe holds: one page

  [[noreturn]] static void fail(const std::string& what) {
    throw std::runtime_error(what + ": " + std::strerror(errno));
  }

  TempDirectory m_directory;
  std::string m_path;
  int m_readEnd = -1;
};

}  // namespace testsupport

#endif
