#include "rtc/Console.h"

#include <unistd.h>

#include <cstring>
#include <istream>
#include <limits>
#include <new>
#include <ostream>
#include <stdexcept>

#include "InterruptibleInput.h"
#include "InterruptibleOutput.h"
#include "WakeUpPipe.h"
#include "rtc/Log.h"

namespace RTC {
namespace {

thread_local unsigned long endsMet = 0;

}  // namespace

Console::Session::Session(Console& console) : m_console(console), m_lock(console.m_mutex) {}

bool Console::Session::readLine(std::string& line) {
  try {
    // The sentry of a stream at its end fails without flushing the tied output.
    out().flush();
    const bool read = static_cast<bool>(std::getline(in(), line));
    if (!read) ++endsMet;
    return read;
  } catch (const std::bad_alloc&) {
    line = std::string();  // gives back what the part of the line read so far held
    in().clear();
    in().ignore(std::numeric_limits<std::streamsize>::max(), '\n');
    throw std::runtime_error("cannot read a console line: out of memory");
  }
}

Console& Console::instance() {
  static Console console(STDIN_FILENO, STDOUT_FILENO);
  return console;
}

unsigned long Console::endsMetOnThisThread() { return endsMet; }

Console::Console(int inputFd, int outputFd)
    : m_wakeUp(new WakeUpPipe()),
      m_standardInput(new InterruptibleInput(inputFd, *m_wakeUp)),
      m_standardOutput(new InterruptibleOutput(
          outputFd, *m_wakeUp, [this](int error) { endAfterWriteError(error); })) {
  attachStandardStreams();
}

Console::~Console() = default;

void Console::attach(std::istream& in, std::ostream& out) {
  std::lock_guard<std::mutex> lock(m_mutex);
  in.tie(&out);
  in.exceptions(in.exceptions() | std::ios::badbit);
  m_in = &in;
  m_out = &out;
}

void Console::attachStandardStreams() {
  attach(m_standardInput->stream(), m_standardOutput->stream());
}

void Console::interrupt() { m_wakeUp->wake(); }

void Console::flush() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_out->flush();
}

// Called on the thread of the session whose write failed, which holds the console.
void Console::endAfterWriteError(int error) {
  logError(std::string("cannot write to the console (") + std::strerror(error) +
           "): the components on it stop as at end of input");
  m_wakeUp->wake();
  // What was read ahead is not read either.
  m_in->setstate(std::ios::eofbit);
}

}  // namespace RTC
