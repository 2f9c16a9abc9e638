/*
 * Lets the transport handle a data type knowing only its name. Each entry of kCarriedTypes joins a
 * name to functions instantiated for that type, which cast untyped samples and ports back to it.
 * Writes leave a port through a PublisherConnector to its PortPublisher; received samples are
 * decoded and put into the port's DataSink.
 */
#include "CarriedType.h"

#include "PortPublisher.h"
#include "SampleCodec.h"
#include "rtc/BasicDataType.h"
#include "rtc/DataSink.h"
#include "rtc/TypedOutPort.h"

namespace RTC {
namespace {

// The port's side of a publisher: hands each write over as it is, shared.
template <class T>
class PublisherConnector : public OutPortConnector<T> {
 public:
  explicit PublisherConnector(std::shared_ptr<PortPublisher> publisher)
      : m_publisher(std::move(publisher)) {}
  bool deliver(const std::shared_ptr<const T>& sample) override {
    return m_publisher->deliver(sample);
  }

 private:
  const std::shared_ptr<PortPublisher> m_publisher;
};

template <class T>
std::size_t valueBytesOf(const void* sample) {
  // The cast is unchecked, here and in encodeAs(): sample must point to a T, so use the entry of
  // the sample's own type.
  return valueBytes(static_cast<const T*>(sample)->data);
}

template <class T>
void encodeAs(const void* sample, RTCRemote::EncodedSample& out) {
  encodeSample(*static_cast<const T*>(sample), out);
}

template <class T>
bool attachTo(OutPortBase& port, const std::shared_ptr<PortPublisher>& publisher,
              ConnectionId& id) {
  auto* typed = dynamic_cast<TypedOutPort<T>*>(&port);
  // A port of another type is left as it was, and id is not written.
  if (typed == nullptr) return false;
  id = typed->addConnector(std::make_shared<PublisherConnector<T>>(publisher));
  return true;
}

template <class T>
bool receiveInto(InPortBase& port, const RTCRemote::EncodedSample& sample) {
  auto* sink = dynamic_cast<DataSink<T>*>(&port);
  if (sink == nullptr) return false;
  // Each sample gets a value of its own, decoded before put(), so bytes that fail to decode never
  // reach the port.
  auto value = std::make_shared<T>();
  decodeSample(sample, *value);
  sink->put(std::move(value));
  return true;
}

// The comma that ends the macro separates the table's entries.
#define RTC_CARRIED_TYPE(Type)                                                             \
  CarriedType{DataTypeName<Type>::value, valueBytesOf<Type>, encodeAs<Type>, attachTo<Type>, \
              receiveInto<Type>},
const CarriedType kCarriedTypes[] = {RTC_BASIC_DATA_TYPES(RTC_CARRIED_TYPE)};
#undef RTC_CARRIED_TYPE

}  // namespace

const CarriedType* findCarriedType(const std::string& name) {
  for (const CarriedType& type : kCarriedTypes) {
    if (name == type.name) return &type;
  }
  return nullptr;
}

std::string carriedTypeNames() {
  std::string names;
  for (const CarriedType& type : kCarriedTypes) names += (names.empty() ? "" : ", ") + std::string(type.name);
  return names;
}

}  // namespace RTC
