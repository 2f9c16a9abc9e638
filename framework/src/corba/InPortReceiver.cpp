/*
 * Feeds remote samples into one input port and turns losses into rate-limited log lines. Samples
 * that receive() cannot decode and losses told to reportLost() both go through countLost(), which
 * keeps a tally for each cause. One mutex guards the finished flag and those tallies; stop() sets
 * the flag, wakes waitFinished() and logs what the tallies still hold.
 */
#include "InPortReceiver.h"

#include <vector>

#include "rtc/Log.h"

namespace RTC {

InPortReceiver::InPortReceiver(InPortBase& port, const CarriedType& type, std::string label)
    : m_port(port), m_type(type), m_label(std::move(label)) {}

bool InPortReceiver::accepts(const std::string& dataType, std::string& why) {
  if (dataType == m_type.name) return true;
  why = std::string("not ") + m_type.name;
  return false;
}

// Under the lock, so that once stop() has returned no sample reaches the port, which may go.
void InPortReceiver::receive(const RTCRemote::EncodedSample* samples, std::size_t count) {
  std::string line;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_finished) return;
    const std::uint64_t undecodable = takeEach(samples, count, [this](const auto& sample) {
      m_type.receive(m_port, sample);
    });
    line = countLost(undecodable, kUndecodable);
  }
  // Logged after the mutex is released, so that slow logging does not hold up stop() or another
  // caller.
  if (!line.empty()) logWarning(about(line));
}

namespace {

constexpr std::chrono::seconds kLossLinePeriod(1);

}  // namespace

void InPortReceiver::reportLost(std::uint64_t count, const char* how) {
  std::string line;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    line = countLost(count, how);
  }
  if (!line.empty()) logWarning(about(line));
}

// At most a line a second for each way of losing samples, as rtc-reader says them.
std::string InPortReceiver::countLost(std::uint64_t count, const char* how) {
  if (count == 0) return "";
  // A report is built only for a cause not seen before; later losses of that cause add to the same
  // report, which has a period of its own.
  LossReport& report = m_losses.try_emplace(how, how, kLossLinePeriod).first->second;
  return report.add(count, LossReport::Clock::now());
}

void InPortReceiver::say(const std::string& line) { logError(about(line)); }

std::string InPortReceiver::about(const std::string& line) const {
  return m_label + " (" + m_type.name + "): " + line;
}

bool InPortReceiver::finished() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_finished;
}

bool InPortReceiver::waitFinished(std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(m_mutex);
  return m_stopped.wait_for(lock, timeout, [this] { return m_finished; });
}

void InPortReceiver::stop() {
  std::vector<std::string> closing;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    // A receive() under way holds the mutex for its whole batch, so stop() waits for that batch to
    // end; later batches see the flag and are dropped.
    m_finished = true;
    for (const auto& loss : m_losses) {
      for (const std::string& line : loss.second.closing()) closing.push_back(line);
    }
  }
  m_stopped.notify_all();
  for (const std::string& line : closing) logWarning(about(line));
}

}  // namespace RTC
