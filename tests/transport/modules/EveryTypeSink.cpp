// A test-only component with one input port of every data type the transport carries:
// "String", "Long", "Double" and "Octets". Each cycle it prints what has arrived on each, one
// line per sample on standard output, "<port>\t<value>": a long in decimal, a double in C's
// hexadecimal form (exact), octets as two hexadecimal digits each, a string as it is.

#include <cstdio>
#include <string>

#include <rtc/BasicDataType.h>
#include <rtc/DataFlowComponentBase.h>
#include <rtc/DataInPort.h>
#include <rtc/Factory.h>
#include <rtc/InPort.h>
#include <rtc/Manager.h>
#include <rtc/Properties.h>

namespace {

constexpr std::size_t kBufferLength = 64;

class EveryTypeSink : public RTC::DataFlowComponentBase {
 public:
  explicit EveryTypeSink(RTC::Manager* manager)
      : RTC::DataFlowComponentBase(manager),
        m_stringIn("String", m_string, kBufferLength),
        m_longIn("Long", m_long, kBufferLength),
        m_doubleIn("Double", m_double, kBufferLength),
        m_octetsIn("Octets", m_octets, kBufferLength) {
    registerInPort("String", m_stringIn);
    registerInPort("Long", m_longIn);
    registerInPort("Double", m_doubleIn);
    registerInPort("Octets", m_octetsIn);
  }

  RTC::ReturnCode_t onExecute(RTC::UniqueId) override {
    print(m_stringIn, m_string, [](const RTC::TimedString& s) { return std::string(s.data); });
    print(m_longIn, m_long, [](const RTC::TimedLong& s) { return std::to_string(s.data); });
    print(m_doubleIn, m_double, [](const RTC::TimedDouble& s) {
      char text[32];
      std::snprintf(text, sizeof text, "%a", static_cast<double>(s.data));
      return std::string(text);
    });
    print(m_octetsIn, m_octets, [](const RTC::TimedOctetSeq& s) {
      std::string hex;
      char digits[3];
      for (CORBA::ULong i = 0; i < s.data.length(); ++i) {
        std::snprintf(digits, sizeof digits, "%02x", static_cast<unsigned>(s.data[i]));
        hex += digits;
      }
      return hex;
    });
    return std::fflush(stdout) == 0 ? RTC::RTC_OK : RTC::RTC_ERROR;
  }

 private:
  template <class T, class Text>
  static void print(RTC::InPort<T>& port, const T& value, Text text) {
    while (port.isNew()) {
      port.read();
      std::printf("%s\t%s\n", port.name().c_str(), text(value).c_str());
    }
  }

  template <class T>
  void registerInPort(const char* name, RTC::InPort<T>& port) {
    const std::string key = std::string("port.dataport.") + name + ".tcp_any";
    m_properties[key];
    registerPort(new RTC::DataInPort(name, port, m_properties.getNode(key)));
  }

  RTC::TimedString m_string;
  RTC::TimedLong m_long;
  RTC::TimedDouble m_double;
  RTC::TimedOctetSeq m_octets;
  RTC::InPort<RTC::TimedString> m_stringIn;
  RTC::InPort<RTC::TimedLong> m_longIn;
  RTC::InPort<RTC::TimedDouble> m_doubleIn;
  RTC::InPort<RTC::TimedOctetSeq> m_octetsIn;
};

const char* const kProfile[] = {"type_name", "EveryTypeSink", "exec_cxt.periodic.rate", "1000", ""};

}  // namespace

extern "C" void EveryTypeSinkInit(RTC::Manager* manager) {
  manager->registerFactory(RTC::Properties(kProfile), RTC::Create<EveryTypeSink>,
                           RTC::Delete<EveryTypeSink>);
}
