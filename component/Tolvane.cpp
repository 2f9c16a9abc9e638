#include "Tolvane.h"

#include <sys/time.h>

#include <ostream>
#include <string>

#include <rtc/Console.h>
#include <rtc/DataOutPort.h>

namespace {

const char* const kPortName = "OutString";

}  // namespace

Tolvane::Tolvane(RTC::Manager* manager)
    : RTC::DataFlowComponentBase(manager), m_data(), m_dataOut(kPortName, m_data) {
  m_data.data = "";
  const std::string key = std::string("port.dataport.") + kPortName + ".tcp_any";
  m_properties[key];
  registerPort(new RTC::DataOutPort(kPortName, m_dataOut, m_properties.getNode(key)));
}

Tolvane::~Tolvane() = default;

RTC::ReturnCode_t Tolvane::onExecute(RTC::UniqueId /*ec_id*/) {
  {
    // Prompt, read and echo are one unit, so that instances sharing the console never take
    // parts of one line or interleave their echoes.
    RTC::Console::Session console = RTC::Console::instance().open();
    console.out() << "Please input data: ";
    std::string line;
    if (!console.readLine(line)) return RTC::RTC_ERROR;
    m_data.data = line.c_str();
    console.out() << "Output string data:(" << line.size() << "): "
                  << static_cast<const char*>(m_data.data) << std::endl;
  }
  timeval now;
  gettimeofday(&now, nullptr);
  m_data.tm.sec = static_cast<CORBA::ULong>(now.tv_sec);
  m_data.tm.nsec = static_cast<CORBA::ULong>(now.tv_usec) * 1000;
  m_dataOut.write(m_data);
  return RTC::RTC_OK;
}
