#ifndef RTC_RING_BUFFER_H
#define RTC_RING_BUFFER_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <vector>

namespace RTC {

// A fixed-capacity FIFO of samples. A write never blocks and never fails: when the buffer is
// full it drops the oldest unread sample to make room and counts it in overwritten().
// Thread-safe: one thread may write while another reads. Samples are held as shared, constant
// copies, so that a sample written to several buffers is copied once.
template <class T>
class RingBuffer {
 public:
  static constexpr std::size_t kDefaultLength = 8;

  explicit RingBuffer(std::size_t length = kDefaultLength) : m_slots(length) {
    if (length == 0) throw std::invalid_argument("ring buffer length must be at least 1");
  }
  RingBuffer(const RingBuffer&) = delete;
  RingBuffer& operator=(const RingBuffer&) = delete;

  void write(const T& sample) { write(std::make_shared<const T>(sample)); }

  void write(std::shared_ptr<const T> sample) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_count == m_slots.size()) {
      m_head = (m_head + 1) % m_slots.size();
      --m_count;
      ++m_overwritten;
    }
    m_slots[(m_head + m_count) % m_slots.size()] = std::move(sample);
    ++m_count;
  }

  // Moves the oldest unread sample into out; false when there is none.
  bool read(T& out) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_count == 0) return false;
    out = *m_slots[m_head];
    m_slots[m_head].reset();
    m_head = (m_head + 1) % m_slots.size();
    --m_count;
    return true;
  }

  std::size_t length() const { return m_slots.size(); }
  std::size_t readable() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_count;
  }
  bool empty() const { return readable() == 0; }
  // Samples dropped unread because the buffer was full, since construction.
  std::uint64_t overwritten() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_overwritten;
  }

 private:
  mutable std::mutex m_mutex;
  std::vector<std::shared_ptr<const T>> m_slots;
  std::size_t m_head = 0;
  std::size_t m_count = 0;
  std::uint64_t m_overwritten = 0;
};

}  // namespace RTC

#endif
