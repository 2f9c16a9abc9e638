#ifndef RTC_DATA_SINK_H
#define RTC_DATA_SINK_H

namespace RTC {

// Whatever an output port can deliver samples of type T to in this process.
template <class T>
class DataSink {
 public:
  virtual ~DataSink() = default;
  // Takes a copy of sample; must not block.
  virtual void put(const T& sample) = 0;
};

}  // namespace RTC

#endif
