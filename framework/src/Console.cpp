#include "rtc/Console.h"

#include <unistd.h>

#include <iostream>

#include "InterruptibleInput.h"

namespace RTC {

Console::Session::Session(Console& console) : m_console(console), m_lock(console.m_mutex) {}

Console& Console::instance() {
  static Console console;
  return console;
}

Console::Console() : m_standardInput(new InterruptibleInput(STDIN_FILENO)) {
  attachStandardStreams();
}

Console::~Console() = default;

void Console::attach(std::istream& in, std::ostream& out) {
  std::lock_guard<std::mutex> lock(m_mutex);
  in.tie(&out);
  m_in = &in;
  m_out = &out;
}

void Console::attachStandardStreams() { attach(m_standardInput->stream(), std::cout); }

void Console::interrupt() { m_standardInput->interrupt(); }

}  // namespace RTC
