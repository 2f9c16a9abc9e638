#ifndef PRINTER_H
#define PRINTER_H

#include <cstdint>
#include <cstdio>
#include <string>

#include <rtc/BasicDataType.h>
#include <rtc/DataFlowComponentBase.h>
#include <rtc/InPort.h>
#include <rtc/Manager.h>

// Writes each sample that reaches its input port "InString" as one line,
// "<sec>.<nsec, 9 digits>\t<payload>\n", to the file its property "file" names (empty or "-":
// standard output), in the order the samples came. The port keeps up to 8192 samples between
// two cycles; when more come, the oldest are dropped, and a line on standard error counts them.
class Printer : public RTC::DataFlowComponentBase {
 public:
  explicit Printer(RTC::Manager* manager);
  ~Printer() override;

  // Opens the file, created or emptied. RTC_ERROR, with one line on standard error naming the
  // file and the reason, when it cannot be opened.
  RTC::ReturnCode_t onInitialize() override;
  // Writes every sample that has come since the last cycle, then flushes. RTC_ERROR, with one
  // line on standard error, when a write fails.
  RTC::ReturnCode_t onExecute(RTC::UniqueId ec_id) override;
  // Writes what has still come, then closes the file.
  RTC::ReturnCode_t onFinalize() override;

 private:
  RTC::ReturnCode_t writeArrived();
  RTC::ReturnCode_t failed(const std::string& action);
  void reportDropped();

  RTC::TimedString m_text;  // declared before the port, which refers to it
  RTC::InPort<RTC::TimedString> m_textIn;
  std::string m_fileName;
  std::FILE* m_file = nullptr;
  std::uint64_t m_dropped = 0;
};

#endif
