#ifndef TOLVANE_H
#define TOLVANE_H

#include <rtc/BasicDataType.h>
#include <rtc/DataFlowComponentBase.h>
#include <rtc/Manager.h>
#include <rtc/OutPort.h>
#include <rtc/RingBuffer.h>

// Console input component: each cycle prompts on the console, reads one line, echoes it
// with its byte length, and publishes it stamped with the wall-clock time on "OutString".
class Tolvane : public RTC::DataFlowComponentBase {
 public:
  explicit Tolvane(RTC::Manager* manager);
  ~Tolvane() override;

  // Returns RTC_ERROR, publishing and echoing nothing, once the console yields no line
  // (end of input or a read error); throws, publishing and echoing nothing, when a line does
  // not fit in memory.
  RTC::ReturnCode_t onExecute(RTC::UniqueId ec_id) override;

 private:
  RTC::TimedString m_data;  // declared before the port, which refers to it
  RTC::OutPort<RTC::TimedString, RTC::RingBuffer> m_dataOut;
};

#endif
