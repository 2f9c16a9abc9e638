#ifndef COUNTER_H
#define COUNTER_H

#include <cstdint>

#include <rtc/BasicDataType.h>
#include <rtc/DataFlowComponentBase.h>
#include <rtc/Manager.h>
#include <rtc/OutPort.h>

// Publishes a count on "Count", one sample a cycle: 0, 1, 2, ... from its creation, each
// stamped with the wall-clock time. After 2147483647 the count goes on from -2147483648.
class Counter : public RTC::DataFlowComponentBase {
 public:
  explicit Counter(RTC::Manager* manager);
  ~Counter() override;

  RTC::ReturnCode_t onExecute(RTC::UniqueId ec_id) override;

 private:
  std::uint32_t m_next = 0;
  RTC::TimedLong m_count;  // declared before the port, which refers to it
  RTC::OutPort<RTC::TimedLong> m_countOut;
};

#endif
