#ifndef RTC_INTERRUPTIBLE_INPUT_H
#define RTC_INTERRUPTIBLE_INPUT_H

#include <istream>
#include <streambuf>
#include <vector>

namespace RTC {

// An input stream over a file descriptor whose blocking reads another thread can end:
// after interrupt() the stream reads as if at end of input. Reads wait in poll() on the
// descriptor and on a pipe that interrupt() makes readable.
class InterruptibleInput : public std::streambuf {
 public:
  explicit InterruptibleInput(int fd);
  InterruptibleInput(const InterruptibleInput&) = delete;
  InterruptibleInput& operator=(const InterruptibleInput&) = delete;
  ~InterruptibleInput() override;

  std::istream& stream() { return m_stream; }
  // Safe to call from any thread, and more than once.
  void interrupt();

 protected:
  int_type underflow() override;

 private:
  bool waitReadable();

  int m_fd;
  int m_wakeFds[2];
  std::vector<char> m_buffer;
  std::istream m_stream;
};

}  // namespace RTC

#endif
