#ifndef RTC_CONSOLE_H
#define RTC_CONSOLE_H

#include <iosfwd>
#include <memory>
#include <mutex>
#include <string>

namespace RTC {

class InterruptibleInput;
class InterruptibleOutput;
class WakeUpPipe;

// The console of the process, shared by every component in it: one input stream, one output
// stream, and one process-wide lock, so that what a component does between open() and the
// end of its session (a prompt, the read of a line, the echo) is one unit that no other
// component's output or read can split. By default the streams are the process's standard
// input and output; tests attach streams of their own.
//
// The standard streams never hold the process up for good: interrupt() ends a read or a write
// that waits on them. When standard output refuses a write (its reader has gone: EPIPE, which
// the program gets instead of SIGPIPE when it ignores that signal, as rtc-manager does), the
// console says so once on standard error and ends: its output writes nothing more, and reads
// end as at end of input, so that the components on it stop as they do then.
class Console {
 public:
  // Exclusive use of the console while it lives.
  class Session {
   public:
    explicit Session(Console& console);
    std::istream& in() { return *m_console.m_in; }
    std::ostream& out() { return *m_console.m_out; }

    // std::getline from in(), after writing what out() holds (so that a prompt shows at the
    // end of input too, where the tie's flush does not happen): false at end of input, and on
    // a read error, which the console takes as the end of its input. A line that does not fit
    // in memory throws std::runtime_error("cannot read a console line: out of memory"), after
    // the rest of the line has been skipped, so that the next read gets the next line.
    bool readLine(std::string& line);

   private:
    Console& m_console;
    std::unique_lock<std::mutex> m_lock;
  };

  // The console over the process's standard input and output.
  static Console& instance();
  // How many times readLine has returned false on the calling thread, on any console: how an
  // execution context tells a cycle that ended at the end of input from one that failed.
  static unsigned long endsMetOnThisThread();
  // A console over other descriptors, which it does not close, for tests.
  Console(int inputFd, int outputFd);
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;
  ~Console();

  // Waits until no other session is open.
  Session open() { return Session(*this); }

  // Uses in and out from now on; in is tied to out, so that a read flushes what was written,
  // and a failure of in other than the end of input (std::bad_alloc while a line is read)
  // reaches the reader as an exception (badbit is added to its exception mask).
  void attach(std::istream& in, std::ostream& out);
  void attachStandardStreams();

  // From now on a read of the console's descriptors ends as at end of input, and a write that
  // waits for them to take more ends, dropping what it had not written, as does every write
  // after it. How the framework frees a cycle blocked on the console when it shuts down.
  void interrupt();
  // Writes what the output holds, once no session is open: what the components wrote is
  // written at the end, but after interrupt() only as much as the output takes at once.
  void flush();

 private:
  void endAfterWriteError(int error);

  std::mutex m_mutex;
  std::unique_ptr<WakeUpPipe> m_wakeUp;
  std::unique_ptr<InterruptibleInput> m_standardInput;
  std::unique_ptr<InterruptibleOutput> m_standardOutput;
  std::istream* m_in;
  std::ostream* m_out;
};

}  // namespace RTC

#endif
