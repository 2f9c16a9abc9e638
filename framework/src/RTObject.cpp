/*
 * Owns a component's ports and takes the component through initialization and finalization.
 * initialize() has to succeed before finalize() does anything, and finalize() runs its callback at
 * most once. The callbacks here are defaults that do nothing but return RTC_OK.
 */
#include "rtc/RTObject.h"

#include <stdexcept>

#include "CallbackOutcome.h"

namespace RTC {

RTObject_impl::RTObject_impl(Manager* manager) : m_manager(manager) {}

RTObject_impl::~RTObject_impl() = default;

ReturnCode_t RTObject_impl::initialize() {
  if (m_initialized) return PRECONDITION_NOT_MET;
  const CallbackOutcome outcome = callGuarded([this] { return onInitialize(); });
  // A throw leaves m_initialized false, as does a code other than RTC_OK, so initialize() may be
  // tried again.
  if (outcome.threw()) throw std::runtime_error("onInitialize threw " + outcome.thrown);
  m_initialized = outcome.code == RTC_OK;
  return outcome.code;
}

ReturnCode_t RTObject_impl::finalize() {
  if (!m_initialized || m_finalized) return PRECONDITION_NOT_MET;
  // Set before the callback runs, so that onFinalize() is not run a second time even when it
  // fails.
  m_finalized = true;
  return reported(*this, "onFinalize", callGuarded([this] { return onFinalize(); }),
                  "the component is finalized all the same");
}

void RTObject_impl::registerPort(PortBase* port) {
  // Ownership is taken first: a port refused for its name is deleted by the throw, and the caller
  // must not use it afterwards.
  std::unique_ptr<PortBase> owned(port);
  if (findPort(owned->getName()) != nullptr) {
    throw std::invalid_argument("a port named '" + owned->getName() +
                                "' is registered already");
  }
  m_ports.push_back(std::move(owned));
}

PortBase* RTObject_impl::findPort(const std::string& name) const {
  for (const auto& port : m_ports) {
    if (port->getName() == name) return port.get();
  }
  return nullptr;
}

std::vector<PortBase*> RTObject_impl::getPorts() const {
  std::vector<PortBase*> ports;
  for (const auto& port : m_ports) ports.push_back(port.get());
  return ports;
}

const std::string& RTObject_impl::getInstanceName() const {
  return m_properties.getProperty("instance_name");
}

ReturnCode_t RTObject_impl::onInitialize() { return RTC_OK; }
ReturnCode_t RTObject_impl::onFinalize() { return RTC_OK; }
ReturnCode_t RTObject_impl::onStartup(UniqueId) { return RTC_OK; }
ReturnCode_t RTObject_impl::onShutdown(UniqueId) { return RTC_OK; }
ReturnCode_t RTObject_impl::onActivated(UniqueId) { return RTC_OK; }
ReturnCode_t RTObject_impl::onDeactivated(UniqueId) { return RTC_OK; }
ReturnCode_t RTObject_impl::onAborting(UniqueId) { return RTC_OK; }
ReturnCode_t RTObject_impl::onError(UniqueId) { return RTC_OK; }
ReturnCode_t RTObject_impl::onReset(UniqueId) { return RTC_OK; }

}  // namespace RTC
