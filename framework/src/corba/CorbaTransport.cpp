#include "rtc/CorbaTransport.h"

#include "ComponentExporter.h"
#include "CorbaSettings.h"
#include "rtc/Manager.h"

namespace RTC {

CorbaTransport::CorbaTransport(Manager& manager)
    : m_manager(manager), m_exporter(new ComponentExporter(manager, manager.getConfig())) {
  m_manager.addSettings(corbaSettings());
  m_manager.addObserver(*m_exporter);
}

CorbaTransport::~CorbaTransport() { m_manager.removeObserver(*m_exporter); }

}  // namespace RTC
