/*
 * Prints a RateMeter's figures once a second from a thread of its own. The constructor starts the
 * thread, run waits out each period and calls printOnce, and the destructor sets m_stopping, wakes
 * the thread and joins it. The meter must outlive the printer, which reads it until that join.
 */
#include "inspect/RatePrinter.h"

#include <chrono>
#include <cstdio>

#include "inspect/Json.h"

namespace inspect {
namespace {

constexpr std::chrono::seconds kPrintPeriod(1);

void printLine(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  // Output to a pipe is buffered, so without the flush a reader would get the figures late.
  std::fflush(stdout);
}

}  // namespace

RatePrinter::RatePrinter(const RateMeter& meter, bool json)
    : m_meter(meter), m_json(json), m_thread(&RatePrinter::run, this) {}

RatePrinter::~RatePrinter() {
  {
    // Set under the mutex, or the wake-up could fall between run's test and its sleep and be
    // missed.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_stopping = true;
  }
  m_wake.notify_all();
  m_thread.join();
}

std::string RatePrinter::text(const RateMeter::Figures& figures) {
  if (!figures.increasing) {
    return "stamps not increasing\n\twindow: " + std::to_string(figures.window) + "\n";
  }
  char text[200];
  std::snprintf(text, sizeof(text),
                "average rate: %.3f\n\tmin: %.5fs max: %.5fs std dev: %.5fs window: %zu\n",
                figures.rate, figures.min, figures.max, figures.stdDev, figures.window);
  return text;
}

std::string RatePrinter::json(const RateMeter::Figures& figures) {
  if (!figures.increasing) {
    return "{\"error\":\"stamps not increasing\",\"window\":" + std::to_string(figures.window) +
           "}\n";
  }
  return "{\"rate\":" + jsonNumber(figures.rate) + ",\"min\":" + jsonNumber(figures.min) +
         ",\"max\":" + jsonNumber(figures.max) + ",\"std_dev\":" + jsonNumber(figures.stdDev) +
         ",\"window\":" + std::to_string(figures.window) + "}\n";
}

// Only once a sample has come since the last figures: a port that has gone quiet is said to be
// so in text, and leaves a script's stream alone.
void RatePrinter::printOnce() {
  // Read before the figures: a sample that comes in between then counts as fresh next time.
  const std::uint64_t count = m_meter.count();
  const bool fresh = count != m_printedCount;
  m_printedCount = count;
  const std::optional<RateMeter::Figures> figures = m_meter.figures();
  if (fresh && figures) {
    printLine(m_json ? json(*figures) : text(*figures));
  } else if (!fresh && !m_json && count > 0) {
    // The test of count keeps this quiet until a first sample has come.
    printLine("no new samples\n");
  }
}

void RatePrinter::run() {
  // Held while printing and released during the wait, so the destructor waits for a print under
  // way.
  std::unique_lock<std::mutex> lock(m_mutex);
  while (!m_wake.wait_for(lock, kPrintPeriod, [this] { return m_stopping; })) printOnce();
}

}  // namespace inspect
