#ifndef RTC_PUBLISHED_SAMPLE_H
#define RTC_PUBLISHED_SAMPLE_H

#include <cstddef>
#include <memory>
#include <mutex>

#include <rtc/idl/DataPort.hh>

#include "CarriedType.h"

namespace RTC {

// One write of an output port as its publisher holds it: the value, shared with the port, and
// its encoding, made once for every reader when a reader first needs it. A value of
// kReleaseValueFrom bytes or more is let go of once encoded, so that a long line is not held
// twice; a smaller one stays until the sample goes, so that the thread that made it, the
// writer's, frees it too (malloc's caches are per thread): a reader's backlog of 4096 holds
// 16 MiB more at most. The writer's thread encodes only a lone sample it posts itself
// (PortPublisher).
class PublishedSample {
 public:
  static constexpr std::size_t kReleaseValueFrom = 4096;

  PublishedSample(std::shared_ptr<const void> value, const CarriedType& type)
      : m_type(type), m_valueBytes(type.valueBytes(value.get())), m_value(std::move(value)) {}
  PublishedSample(const PublishedSample&) = delete;
  PublishedSample& operator=(const PublishedSample&) = delete;

  std::size_t valueBytes() const { return m_valueBytes; }

  // From any thread; the first call encodes.
  const RTCRemote::EncodedSample& encoded() const {
    std::call_once(m_encodeOnce, [this] {
      m_type.encode(m_value.get(), m_encoded);
      if (m_valueBytes >= kReleaseValueFrom) m_value.reset();
    });
    return m_encoded;
  }

 private:
  const CarriedType& m_type;
  const std::size_t m_valueBytes;
  mutable std::once_flag m_encodeOnce;
  mutable std::shared_ptr<const void> m_value;
  mutable RTCRemote::EncodedSample m_encoded;
};

}  // namespace RTC

#endif
