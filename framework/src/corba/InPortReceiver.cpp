#include "InPortReceiver.h"

#include "rtc/Log.h"

namespace RTC {

InPortReceiver::InPortReceiver(InPortBase& port, const CarriedType& type, std::string label)
    : m_port(port), m_type(type), m_label(std::move(label)) {}

bool InPortReceiver::accepts(const std::string& dataType, std::string& why) {
  if (dataType == m_type.name) return true;
  why = "but " + m_label + " takes " + m_type.name;
  return false;
}

// Under the lock, so that once stop() has returned no sample reaches the port, which may go.
void InPortReceiver::receive(const RTCRemote::EncodedSample* samples, std::size_t count) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_finished) return;
  for (std::size_t i = 0; i < count; ++i) m_type.receive(m_port, samples[i]);
}

void InPortReceiver::reportLost(std::uint64_t count, const char* how) {
  if (count != 0) {
    logError(m_label + ": " + std::to_string(count) + (count == 1 ? " sample " : " samples ") +
             how);
  }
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
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_finished = true;
  }
  m_stopped.notify_all();
}

}  // namespace RTC
