#include "rtc/CorbaTransport.h"

#include "CallbackOutcome.h"
#include "ComponentExporter.h"
#include "CorbaError.h"
#include "CorbaSettings.h"
#include "rtc/Manager.h"

namespace RTC {

CorbaTransport::CorbaTransport(Manager& manager) : m_manager(manager) {
  // The core names what a component throws; CORBA's exceptions are the transport's to name.
  addExceptionDescriber(&describeCurrentCorbaException);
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
