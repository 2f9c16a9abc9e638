#ifndef RTC_DATA_SINK_H
#define RTC_DATA_SINK_H

#include <memory>

namespace RTC {

// Whatever an output port can deliver samples of type T to in this process.
template <class T>
class DataSink {
 public:
  virtual ~DataSink() = default;
  // Keeps sample, which the writer shares with every sink; must not block.
  virtual void put(const std::shared_ptr<const T>& sample) = 0;
};

}  // namespace RTC

#endif
