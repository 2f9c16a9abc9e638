#include "rtc/CorbaTransport.h"

#include "ComponentExporter.h"
#include "CorbaSettings.h"
#include "rtc/Manager.h"

namespace RTC {

CorbaTransport::CorbaTransport(Manager& manager) : m_manager(manager) {
  auto exporter = std::make_unique<ComponentExporter>(manager, manager.getConfig());
  m_manager.addSettings(corbaSettings());
  m_manager.setRemoteOutputs(&exporter->remoteInputs());
  m_manager.addObserver(*exporter);
  m_exporter = std::move(exporter);
}

CorbaTransport::~CorbaTransport() {
  m_manager.removeObserver(*m_exporter);
  m_manager.setRemoteOutputs(nullptr);
}

}  // namespace RTC
