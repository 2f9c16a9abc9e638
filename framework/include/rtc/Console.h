#ifndef RTC_CONSOLE_H
#define RTC_CONSOLE_H

#include <iosfwd>
#include <memory>
#include <mutex>

namespace RTC {

class InterruptibleInput;

// The console of the process, shared by every component in it: one input stream, one output
// stream, and one process-wide lock, so that what a component does between open() and the
// end of its session (a prompt, the read of a line, the echo) is one unit that no other
// component's output or read can split. By default the streams are the process's standard
// input and output; tests attach streams of their own.
class Console {
 public:
  // Exclusive use of the console while it lives.
  class Session {
   public:
    explicit Session(Console& console);
    std::istream& in() { return *m_console.m_in; }
    std::ostream& out() { return *m_console.m_out; }

   private:
    Console& m_console;
    std::unique_lock<std::mutex> m_lock;
  };

  static Console& instance();
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;
  ~Console();

  // Waits until no other session is open.
  Session open() { return Session(*this); }

  // Uses in and out from now on; in is tied to out, so that a read flushes what was written.
  void attach(std::istream& in, std::ostream& out);
  void attachStandardStreams();

  // Makes a read that waits on standard input, and every later one, end as at end of input:
  // how the framework frees a cycle blocked on the console when it shuts down.
  void interrupt();

 private:
  Console();

  std::mutex m_mutex;
  std::unique_ptr<InterruptibleInput> m_standardInput;
  std::istream* m_in;
  std::ostream* m_out;
};

}  // namespace RTC

#endif
