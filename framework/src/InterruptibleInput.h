#ifndef RTC_INTERRUPTIBLE_INPUT_H
#define RTC_INTERRUPTIBLE_INPUT_H

#include <istream>
#include <streambuf>
#include <vector>

namespace RTC {

class WakeUpPipe;

// An input stream over a file descriptor whose blocking reads another thread can end: once
// the wake-up pipe is woken, the stream reads as if at end of input. A read error reads as
// end of input too.
class InterruptibleInput : public std::streambuf {
 public:
  // wakeUp must outlive this stream.
  InterruptibleInput(int fd, WakeUpPipe& wakeUp);
  InterruptibleInput(const InterruptibleInput&) = delete;
  InterruptibleInput& operator=(const InterruptibleInput&) = delete;

  std::istream& stream() { return m_stream; }

 protected:
  int_type underflow() override;

 private:
  int m_fd;
  WakeUpPipe& m_wakeUp;
  std::vector<char> m_buffer;
  std::istream m_stream;
};

}  // namespace RTC

#endif
