/*
 * Answers remote queries about one port from a borrowed pointer that detach() clears under the
 * same mutex, so a query either finishes before the detach or throws OBJECT_NOT_EXIST.
 */
#include "InPortServant.h"

namespace RTC {

const InPortBase& InPortServant::attachedPort() {
  if (m_port == nullptr) throw CORBA::OBJECT_NOT_EXIST();
  return *m_port;
}

char* InPortServant::name() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return CORBA::string_dup(attachedPort().name().c_str());
}

char* InPortServant::data_type() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return CORBA::string_dup(attachedPort().typeName());
}

void InPortServant::detach() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_port = nullptr;
}

}  // namespace RTC
