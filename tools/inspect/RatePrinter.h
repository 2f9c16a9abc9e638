#ifndef RTC_INSPECT_RATE_PRINTER_H
#define RTC_INSPECT_RATE_PRINTER_H

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "inspect/RateMeter.h"

namespace inspect {

// Prints a meter's figures on standard output once a second from a thread of its own, until
// it goes: as text, "average rate: R" and a line of the intervals' min, max and std dev (or
// "no new samples", or "stamps not increasing" when the window's are equal or go back), or
// as one JSON object per line.
class RatePrinter {
 public:
  RatePrinter(const RateMeter& meter, bool json);
  RatePrinter(const RatePrinter&) = delete;
  RatePrinter& operator=(const RatePrinter&) = delete;
  ~RatePrinter();

  // The text printed for figures, a line or two.
  static std::string text(const RateMeter::Figures& figures);
  static std::string json(const RateMeter::Figures& figures);

 private:
  void run();
  void printOnce();

  const RateMeter& m_meter;
  const bool m_json;
  std::uint64_t m_printedCount = 0;
  std::mutex m_mutex;
  std::condition_variable m_wake;
  bool m_stopping = false;
  std::thread m_thread;
};

}  // namespace inspect

#endif
