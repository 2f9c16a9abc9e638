#ifndef RTC_WAKE_UP_PIPE_H
#define RTC_WAKE_UP_PIPE_H

namespace RTC {

// Lets one thread end the waits of others on file descriptors for good: a wait polls its
// descriptor together with a pipe that wake() makes readable, and that stays readable.
class WakeUpPipe {
 public:
  // Throws std::runtime_error when the pipe cannot be made.
  WakeUpPipe();
  WakeUpPipe(const WakeUpPipe&) = delete;
  WakeUpPipe& operator=(const WakeUpPipe&) = delete;
  ~WakeUpPipe();

  // Safe to call from any thread, and more than once.
  void wake();
  // Waits until fd reports one of events, an error or a hang-up: true; false once woken, at
  // once when woken before, or when poll() fails.
  bool waitFor(int fd, short events);

 private:
  int m_fds[2];
};

}  // namespace RTC

#endif
