#ifndef RTC_RT_OBJECT_H
#define RTC_RT_OBJECT_H

#include "rtc/ModelTypes.h"

#include <memory>
#include <string>
#include <vector>

#include "rtc/PortBase.h"
#include "rtc/Properties.h"

namespace RTC {

class Manager;

// The base of every component: its own properties, its registered ports, and the callbacks
// of its life cycle (see DataFlowComponentBase.h for when each one runs). Every callback
// returns RTC_OK unless a component overrides it.
class RTObject_impl {
 public:
  explicit RTObject_impl(Manager* manager);
  RTObject_impl(const RTObject_impl&) = delete;
  RTObject_impl& operator=(const RTObject_impl&) = delete;
  virtual ~RTObject_impl();

  // Created -> alive: runs onInitialize once. Returns its code, or PRECONDITION_NOT_MET when
  // the component was initialised already. When onInitialize throws, the component stays
  // uninitialised and this throws std::runtime_error "onInitialize threw <kind>: <what>".
  ReturnCode_t initialize();
  // Runs onFinalize once for an initialised component. When it throws, that is logged on
  // standard error and RTC_ERROR returned; the component counts as finalised all the same.
  ReturnCode_t finalize();
  bool isInitialized() const { return m_initialized; }

  // Takes ownership of port, made with new (a DataOutPort or DataInPort that refers to the
  // component's OutPort or InPort, which stay the component's): it is deleted by this class's
  // destructor, after the members of a derived component are gone. Throws
  // std::invalid_argument, and deletes the port, when a port of the same name is registered
  // already.
  void registerPort(PortBase* port);
  // The registered port of that name, or nullptr; ports stay this object's.
  PortBase* findPort(const std::string& name) const;
  std::vector<PortBase*> getPorts() const;

  const std::string& getInstanceName() const;
  Properties& getProperties() { return m_properties; }
  const Properties& getProperties() const { return m_properties; }
  Manager* getManager() const { return m_manager; }

  virtual ReturnCode_t onInitialize();
  virtual ReturnCode_t onFinalize();
  virtual ReturnCode_t onStartup(UniqueId ec_id);
  virtual ReturnCode_t onShutdown(UniqueId ec_id);
  virtual ReturnCode_t onActivated(UniqueId ec_id);
  virtual ReturnCode_t onDeactivated(UniqueId ec_id);
  virtual ReturnCode_t onAborting(UniqueId ec_id);
  virtual ReturnCode_t onError(UniqueId ec_id);
  virtual ReturnCode_t onReset(UniqueId ec_id);

 protected:
  Manager* m_manager;
  Properties m_properties;

 private:
  std::vector<std::unique_ptr<PortBase>> m_ports;
  bool m_initialized = false;
  bool m_finalized = false;
};

}  // namespace RTC

#endif
