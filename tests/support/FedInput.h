#ifndef TESTS_SUPPORT_FED_INPUT_H
#define TESTS_SUPPORT_FED_INPUT_H

#include <condition_variable>
#include <istream>
#include <mutex>
#include <streambuf>
#include <string>

namespace testsupport {

// An input stream that the test feeds while another thread reads it: a read waits until text
// is fed or the input is closed, and reads as end of input once it is closed and drained.
// One thread reads; any thread feeds or closes.
class FedInput : private std::streambuf {
 public:
  FedInput() : m_stream(this) {}
  FedInput(const FedInput&) = delete;
  FedInput& operator=(const FedInput&) = delete;

  std::istream& stream() { return m_stream; }

  void feed(const std::string& text) {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_pending += text;
    }
    m_changed.notify_all();
  }

  void close() {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_closed = true;
    }
    m_changed.notify_all();
  }

 private:
  int_type underflow() override {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_changed.wait(lock, [this] { return !m_pending.empty() || m_closed; });
    if (m_pending.empty()) return traits_type::eof();
    m_reading.swap(m_pending);
    m_pending.clear();
    setg(m_reading.data(), m_reading.data(), m_reading.data() + m_reading.size());
    return traits_type::to_int_type(*gptr());
  }

  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::string m_pending;  // fed, not yet handed to the reader
  std::string m_reading;  // the reader's current buffer
  bool m_closed = false;
  std::istream m_stream;
};

}  // namespace testsupport

#endif
