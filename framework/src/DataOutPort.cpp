/*
 * Pairs a name and properties, handed to PortBase, with an OutPortBase.
 */
#include "rtc/DataOutPort.h"

namespace RTC {

DataOutPort::DataOutPort(const char* name, OutPortBase& port, const Properties& properties)
    : PortBase(name, properties), m_port(port) {}

DataOutPort::~DataOutPort() = default;

}  // namespace RTC
