#ifndef RTC_MANAGER_H
#define RTC_MANAGER_H

#include "rtc/ModelTypes.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "rtc/Factory.h"
#include "rtc/Properties.h"

namespace RTC {

class ComponentObserver;
class DeclaredConnections;
class PeriodicExecutionContext;
class RTObject_impl;

// Loads component modules, keeps the factories they register, creates components and runs
// each on an execution context of its own, and deletes them all at shutdown.
//
// Configuration keys:
//   manager.modules.load_path      comma-separated folders searched for module files
//   manager.modules.preload        comma-separated modules, "FILE" or "FILE:ENTRY"
//   manager.components.precreate   comma-separated type names, created and activated
//   manager.shutdown_on_idle       "YES" (default): run() returns once no component is active
//   exec_cxt.periodic.rate         when set, the rate of every component, over its profile's
//   connections.NAME.output        INSTANCE.PORT of an output port, connected to
//   connections.NAME.input         INSTANCE.PORT of an input port (ConnectionDeclaration.h)
//   connections.NAME.subscription  "queue" (default), the only one in process
//
// Errors are exceptions whose message says what failed and why. Module handles stay open
// until the manager is destroyed, after every component created from them.
class Manager {
 public:
  explicit Manager(const Properties& config);
  Manager(const Manager&) = delete;
  Manager& operator=(const Manager&) = delete;
  ~Manager();

  const Properties& getConfig() const { return m_config; }

  // observer is told of every component from now on, those that exist already first, until
  // it is removed; it must be removed before it is destroyed.
  void addObserver(ComponentObserver& observer);
  void removeObserver(ComponentObserver& observer);

  // Registers a component type under the profile's "type_name". Throws std::invalid_argument
  // when the profile has no type name, an unreadable "max_instance", or the type is taken.
  void registerFactory(const Properties& profile, RtcNewFunc create, RtcDeleteFunc destroy);
  // The profile a type was registered with, or nullptr.
  const Properties* getFactoryProfile(const std::string& typeName) const;

  // Loads "FILE" (entry: the file's name without extension followed by "Init") or
  // "FILE:ENTRY", found as given when it holds a '/', else in the load path, and calls the
  // entry with this manager. Loading a file again does nothing.
  void load(const std::string& module);
  void preloadModules();

  // Creates and initialises a component named type name + lowest free number from 0, on an
  // execution context of its own that is started, with the component inactive.
  RTObject_impl& createComponent(const std::string& typeName);
  void activateComponent(RTObject_impl& component);
  // Creates every type of manager.components.precreate, makes the declared connections
  // between them, then activates them. An error before the activations deletes what was
  // created and throws, so that no component has run.
  void precreateComponents();
  // Ends the declared connections of the component, stops its context (waiting for a cycle
  // under way), deactivates, finalizes and deletes it through its factory. False when there
  // is no such instance.
  bool deleteComponent(const std::string& instanceName);

  std::vector<RTObject_impl*> getComponents() const;
  RTObject_impl* findComponent(const std::string& instanceName) const;
  // CREATED_STATE for a component without a context.
  LifeCycleState getComponentState(const RTObject_impl& component) const;

  // Returns after terminate(), or, with manager.shutdown_on_idle "YES", once no component is
  // active. The components' cycles end as it returns, by the thread that made it return:
  // what is left is shutdown().
  void run();
  // Makes run() return and ends the components' cycles; safe from any thread.
  void terminate();
  // Frees cycles blocked on the console, then deletes every component. Idempotent.
  void shutdown();

 private:
  struct Factory;
  struct Component;

  const Factory& factoryOf(const std::string& typeName) const;
  void checkInstanceLimit(const Factory& factory) const;
  std::unique_ptr<Component> construct(const Factory& factory, const std::string& instanceName);
  std::string freeInstanceName(const std::string& typeName) const;
  double rateFor(const Properties& profile) const;
  std::string findModule(const std::string& file) const;
  void destroy(std::unique_ptr<Component> component);
  void notifyStateChange();
  std::vector<ComponentObserver*> observers() const;
  bool runEnds() const;
  static void requestStops(const std::vector<std::unique_ptr<Component>>& components);
  bool idle() const;

  Properties m_config;
  std::mutex m_createMutex;
  mutable std::mutex m_mutex;  // guards the lists and flags below
  std::condition_variable m_stateChanged;
  bool m_terminating = false;
  bool m_waitingForIdle = false;  // run() waits, with manager.shutdown_on_idle "YES"
  std::vector<std::unique_ptr<Factory>> m_factories;
  std::vector<std::unique_ptr<Component>> m_components;
  std::vector<std::pair<std::string, void*>> m_modules;
  std::unique_ptr<DeclaredConnections> m_declaredConnections;
  std::vector<ComponentObserver*> m_observers;  // guarded by m_observerMutex
  mutable std::mutex m_observerMutex;
};

}  // namespace RTC

#endif
