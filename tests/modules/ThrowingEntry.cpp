#include <rtc/Manager.h>

#include <stdexcept>

// An entry that throws what a module's set-up might, and one that throws no std::exception.
extern "C" void ThrowingEntryInit(RTC::Manager*) {
  throw std::runtime_error("the device it drives is missing");
}

extern "C" void ThrowingEntryThrowInt(RTC::Manager*) { throw 42; }
