/*
 * Passes arriving samples to a handler or prints them, and counts the lost ones, until the sink is
 * finished. accepts has to choose a formatter first: receive ignores samples that come before that
 * or after the end. One mutex guards the formatter, the counts and the finished flag, and is held
 * while writing, so batches from different threads don't mix.
 */
#include "SampleSink.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <rtc/Log.h>

namespace reader {
namespace {

constexpr std::chrono::seconds kLossLinePeriod(1);

}  // namespace

bool SampleSink::accepts(const std::string& dataType, std::string& why) {
  const EncodedFormatter formatter = encodedFormatterFor(dataType);
  if (formatter == nullptr) {
    why = "which this reader can't print (" + printableTypeNames() + ")";
    return false;
  }
  std::lock_guard<std::mutex> lock(m_mutex);
  m_formatter = formatter;
  return true;
}

bool SampleSink::waitFinished(std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(m_mutex);
  // The result is the flag itself, so false means that the timeout passed first.
  return m_finishedChanged.wait_for(lock, timeout, [this] { return m_finished; });
}

bool SampleSink::finished() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_finished;
}

void SampleSink::receive(const RTCRemote::EncodedSample* samples, std::size_t count) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_finished || m_formatter == nullptr) return;
  // The handler runs with m_mutex held, so it must not call this sink's locking methods, stop()
  // among them.
  if (m_handler) {
    countLost(takeEach(samples, count, m_handler), kUndecodable);
    return;
  }
  // With 5 wanted, 3 printed and 4 arriving, room is 2: two are printed and the surplus is passed
  // over without being counted as lost.
  const std::uint64_t room = m_wanted == 0 ? count : m_wanted - m_printed;
  std::uint64_t formatted = 0;
  std::string lines;
  const std::uint64_t undecodable = takeEach(samples, count, [&](const auto& sample) {
    if (formatted == room) return;
    lines += m_formatter(sample, m_format);
    ++formatted;
  });
  countLost(undecodable, kUndecodable);
  // One write for what arrived together, out at once. A reader of the output that has gone
  // (rtc-reader ... | head) ends the sink quietly; any other failure is said.
  if (std::fwrite(lines.data(), 1, lines.size(), stdout) != lines.size() ||
      std::fflush(stdout) != 0) {
    if (errno != EPIPE) {
      RTC::logError(std::string("cannot write to standard output: ") + std::strerror(errno));
      m_outputFailed = true;
    }
    finish();
    return;
  }
  // Counted only after the flush succeeded.
  m_printed += formatted;
  if (m_wanted != 0 && m_printed == m_wanted) finish();
}

void SampleSink::reportLost(std::uint64_t count, const char* how) {
  std::lock_guard<std::mutex> lock(m_mutex);
  countLost(count, how);
}

void SampleSink::countLost(std::uint64_t count, const char* how) {
  if (count == 0) return;
  // One report for each way of losing samples, created at its first loss and reused afterwards.
  RTC::LossReport& report = m_losses.try_emplace(how, how, kLossLinePeriod).first->second;
  const std::string line = report.add(count, RTC::LossReport::Clock::now());
  if (!line.empty()) RTC::logError(line);
}

void SampleSink::reportTotals() {
  std::lock_guard<std::mutex> lock(m_mutex);
  for (const auto& loss : m_losses) {
    for (const std::string& line : loss.second.closing()) RTC::logError(line);
  }
}

void SampleSink::stop() {
  std::lock_guard<std::mutex> lock(m_mutex);
  finish();
}

void SampleSink::finish() {
  m_finished = true;
  m_finishedChanged.notify_all();
}

}  // namespace reader
