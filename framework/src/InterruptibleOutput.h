#ifndef RTC_INTERRUPTIBLE_OUTPUT_H
#define RTC_INTERRUPTIBLE_OUTPUT_H

#include <functional>
#include <ostream>
#include <streambuf>
#include <vector>

namespace RTC {

class WakeUpPipe;

// An output stream over a file descriptor whose writes, when the descriptor takes no more (a
// pipe nobody drains, a terminal paused with Ctrl-S), wait in poll() together with the wake-up
// pipe: woken, such a write ends, and the stream fails for good. A pipe or terminal is written
// through a description of its own opened non-blocking (/proc/self/fd), so that a write that
// would wait says so instead; descriptors that cannot be opened so (sockets, say) are written
// as they are, and a write to them that waits is not ended.
//
// A failed write drops what the stream holds, writes nothing more, and is told to onWriteError
// once, with its errno, on the thread that wrote.
class InterruptibleOutput : public std::streambuf {
 public:
  // wakeUp must outlive this stream. fd is not closed.
  InterruptibleOutput(int fd, WakeUpPipe& wakeUp, std::function<void(int error)> onWriteError);
  InterruptibleOutput(const InterruptibleOutput&) = delete;
  InterruptibleOutput& operator=(const InterruptibleOutput&) = delete;
  ~InterruptibleOutput() override;

  std::ostream& stream() { return m_stream; }

 protected:
  int_type overflow(int_type c) override;
  int sync() override;

 private:
  bool writeBuffered();
  bool fail(int error);

  const int m_givenFd;
  const int m_fd;  // m_givenFd, or a non-blocking description of the same file
  WakeUpPipe& m_wakeUp;
  std::function<void(int)> m_onWriteError;
  bool m_failed = false;
  std::vector<char> m_buffer;
  std::ostream m_stream;
};

}  // namespace RTC

#endif
