/*
 * Pairs a name and properties, handed to PortBase, with an InPortBase.
 */
#include "rtc/DataInPort.h"

namespace RTC {

DataInPort::DataInPort(const char* name, InPortBase& port, const Properties& properties)
    : PortBase(name, properties), m_port(port) {}

DataInPort::~DataInPort() = default;

}  // namespace RTC
