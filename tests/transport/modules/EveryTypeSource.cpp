// A test-only component that publishes each console line on one output port of every data
// type the transport carries. A line "LONG DOUBLE TEXT" is published as the TimedLong LONG on
// "Long", the TimedDouble DOUBLE on "Double", the TimedString TEXT on "String", and TEXT's
// bytes followed by a NUL and 0xFF on "Octets"; a line that does not start with two numbers is
// taken as "0 0 LINE". A fifth port, "Uncarried", is of a type of its own that the transport
// does not carry.

#include <sstream>
#include <string>

#include <rtc/BasicDataType.h>
#include <rtc/Console.h>
#include <rtc/DataFlowComponentBase.h>
#include <rtc/DataOutPort.h>
#include <rtc/Factory.h>
#include <rtc/Manager.h>
#include <rtc/OutPort.h>
#include <rtc/Properties.h>

// A data type known in this process only.
struct LocalPoint {
  double x = 0;
  double y = 0;
};

namespace RTC {
template <>
struct DataTypeName<LocalPoint> {
  static constexpr const char* value = "LocalPoint";
};
}  // namespace RTC

namespace {

class EveryTypeSource : public RTC::DataFlowComponentBase {
 public:
  explicit EveryTypeSource(RTC::Manager* manager)
      : RTC::DataFlowComponentBase(manager),
        m_stringOut("String", m_string),
        m_longOut("Long", m_long),
        m_doubleOut("Double", m_double),
        m_octetsOut("Octets", m_octets),
        m_uncarriedOut("Uncarried", m_point) {
    registerOutPort("String", m_stringOut);
    registerOutPort("Long", m_longOut);
    registerOutPort("Double", m_doubleOut);
    registerOutPort("Octets", m_octetsOut);
    registerOutPort("Uncarried", m_uncarriedOut);
  }

  RTC::ReturnCode_t onExecute(RTC::UniqueId) override {
    std::string line;
    {
      RTC::Console::Session console = RTC::Console::instance().open();
      if (!console.readLine(line)) return RTC::RTC_ERROR;
    }
    std::istringstream fields(line);
    std::string text;
    if (!(fields >> m_long.data >> m_double.data)) {
      m_long.data = 0;
      m_double.data = 0;
      text = line;
    } else {
      fields.get();
      std::getline(fields, text);
    }
    m_string.data = text.c_str();
    text += std::string(1, '\0') + '\xff';
    m_octets.data.length(static_cast<CORBA::ULong>(text.size()));
    for (CORBA::ULong i = 0; i < m_octets.data.length(); ++i) {
      m_octets.data[i] = static_cast<CORBA::Octet>(text[i]);
    }
    m_stringOut.write(m_string);
    m_longOut.write(m_long);
    m_doubleOut.write(m_double);
    m_octetsOut.write(m_octets);
    return RTC::RTC_OK;
  }

 private:
  template <class T>
  void registerOutPort(const char* name, RTC::OutPort<T>& port) {
    const std::string key = std::string("port.dataport.") + name + ".tcp_any";
    m_properties[key];
    registerPort(new RTC::DataOutPort(name, port, m_properties.getNode(key)));
  }

  RTC::TimedString m_string;
  RTC::TimedLong m_long;
  RTC::TimedDouble m_double;
  RTC::TimedOctetSeq m_octets;
  RTC::OutPort<RTC::TimedString> m_stringOut;
  RTC::OutPort<RTC::TimedLong> m_longOut;
  RTC::OutPort<RTC::TimedDouble> m_doubleOut;
  RTC::OutPort<RTC::TimedOctetSeq> m_octetsOut;
  LocalPoint m_point;
  RTC::OutPort<LocalPoint> m_uncarriedOut;
};

const char* const kProfile[] = {"type_name", "EveryTypeSource", "exec_cxt.periodic.rate", "1000", ""};

}  // namespace

extern "C" void EveryTypeSourceInit(RTC::Manager* manager) {
  manager->registerFactory(RTC::Properties(kProfile), RTC::Create<EveryTypeSource>,
                           RTC::Delete<EveryTypeSource>);
}
