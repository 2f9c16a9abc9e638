/*
 * Builds a port from its name and its properties.
 */
#include "rtc/PortBase.h"

namespace RTC {

PortBase::PortBase(std::string name, const Properties& properties)
    : m_name(std::move(name)), m_properties(properties) {}

PortBase::~PortBase() = default;

}  // namespace RTC
