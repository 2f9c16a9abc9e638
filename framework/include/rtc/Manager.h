#ifndef RTC_MANAGER_H
#define RTC_MANAGER_H

#include "rtc/ModelTypes.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "rtc/Factory.h"
#include "rtc/Properties.h"
#include "rtc/Setting.h"

namespace RTC {

class ComponentObserver;
class RemoteOutputs;
class DeclaredConnections;
class PeriodicExecutionContext;
class RTObject_impl;

// Loads component modules, keeps the factories they register, creates components and runs
// each on an execution context of its own, and deletes them all at shutdown.
//
// The configuration keys it reads, with their defaults and meanings, are managerSettings()
// (rtc/ManagerSettings.h). A component's own properties are its profile with the keys of
// type.<type name>.* and then of instance.<instance name>.* merged over it, before its
// onInitialize; its rate is the first one set of instance.<name>.exec_cxt.periodic.rate,
// type.<type>.exec_cxt.periodic.rate, exec_cxt.periodic.rate and the profile's.
//
// Module files named without a folder are looked for in manager.modules.load_path, then in
// defaultModuleFolder when it is not empty (rtc-manager gives the installed module folder).
// Declared connections (connections.NAME.*, ConnectionDeclaration.h) are made once every
// precreated component is created, before the first is activated.
//
// Errors are exceptions whose message says what failed and why. Module handles stay open
// until the manager is destroyed, after every component created from them.
class Manager {
 public:
  // Throws std::invalid_argument when manager.shutdown_on_idle is not a yes or no
  // (rtc/BooleanText.h).
  explicit Manager(const Properties& config, const std::string& defaultModuleFolder = {});
  Manager(const Manager&) = delete;
  Manager& operator=(const Manager&) = delete;
  ~Manager();

  const Properties& getConfig() const { return m_config; }

  // The keys another part of the program reads from the configuration (the transport's), so
  // that they are not told as unknown. Called before precreateComponents.
  void addSettings(const std::vector<Setting>& table);

  // observer is told of every component from now on, those that exist already first, until
  // it is removed; it must be removed before it is destroyed.
  void addObserver(ComponentObserver& observer);
  void removeObserver(ComponentObserver& observer);
  // Makes the connection name while the components run, as connections.<name>.* would at
  // start-up (output INSTANCE.PORT here or a URL the transport reaches, input INSTANCE.PORT
  // here, subscription type, empty for the default), and waits for it: returns empty once it
  // is made, or why it is waited for (its output, elsewhere, is not there yet). Throws
  // std::invalid_argument with the declaration's one-line reason, or when name is taken, and
  // ConnectionNotMade with the manager's line when the output's end refused it.
  std::string connect(const std::string& name, const std::string& output,
                      const std::string& input, const std::string& subscription);
  // Ends the connection name; false when there is none.
  bool disconnect(const std::string& name);
  // Where declared connections whose output is in another process go (a transport's), or
  // nullptr; set before precreateComponents(), cleared after shutdown().
  void setRemoteOutputs(RemoteOutputs* remote);

  // Registers a component type under the profile's "type_name". Throws std::invalid_argument
  // when the profile has no type name, an unreadable "max_instance", or the type is taken
  // (the message names the module that registered it first).
  void registerFactory(const Properties& profile, RtcNewFunc create, RtcDeleteFunc destroy);
  // The profile a type was registered with, or nullptr.
  const Properties* getFactoryProfile(const std::string& typeName) const;

  // Loads "FILE" (entry: the file's name without extension followed by "Init") or
  // "FILE:ENTRY", found as given when it holds a '/', else in the load path, and calls the
  // entry with this manager. An entry of a file is called once: loading the same file and
  // entry again, under any path, does nothing; another entry of a loaded file is called.
  void load(const std::string& module);
  void preloadModules();

  // Creates and initialises a component named type name + lowest free number from 0, on an
  // execution context of its own that is started, with the component inactive.
  RTObject_impl& createComponent(const std::string& typeName);
  // The life-cycle operations of a component's context (DataFlowComponentBase.h); throw
  // std::runtime_error naming the return code when it is not RTC_OK.
  void activateComponent(RTObject_impl& component);
  void deactivateComponent(RTObject_impl& component);
  void resetComponent(RTObject_impl& component);
  // Creates every type of manager.components.precreate, tells each key of the configuration
  // that neither the settings tables nor a loaded type or created instance knows (one line
  // each on standard error, with the nearest known key), makes the declared connections
  // between the components, then activates them. An error before the activations deletes what
  // was created and throws, so that no component has run.
  void precreateComponents();
  // True until precreateComponents() has created, connected and activated its components, or
  // run() has begun: until then a control request (a connection asked for over the
  // transport) would not find them all, and is answered that the manager is starting.
  bool starting() const { return m_starting.load(); }
  // Ends the declared connections of the component, stops its context (waiting for a cycle
  // under way), deactivates, finalizes and deletes it through its factory. False when there
  // is no such instance.
  bool deleteComponent(const std::string& instanceName);

  std::vector<RTObject_impl*> getComponents() const;
  RTObject_impl* findComponent(const std::string& instanceName) const;
  // CREATED_STATE for a component without a context.
  LifeCycleState getComponentState(const RTObject_impl& component) const;
  // The rate in Hz of the component's context; 0 for a component without one.
  double getComponentRate(const RTObject_impl& component) const;

  // Returns after terminate(), or, with manager.shutdown_on_idle YES, once no component is
  // active or inactive, each being in its error state (an inactive one, deactivated or reset
  // by run-time control, waits to be activated again); with it and no component at all,
  // throws std::runtime_error at once: nothing would run. The components' cycles end as it returns, by the thread that made it return:
  // what is left is shutdown().
  void run();
  // Makes run() return and ends the components' cycles; safe from any thread.
  void terminate();
  // Frees cycles blocked on the console, deletes every component, then writes what they left
  // on the console (what it takes at once). Idempotent.
  void shutdown();
  // After shutdown(): whether the run ended without terminate(), and a component deleted
  // since the manager began had failed (PeriodicExecutionContext::hasFailed): an ending that
  // is the components' failure, not their end of input.
  bool endedByFailure() const;

 private:
  struct Factory;
  struct Component;

  const Factory& factoryOf(const std::string& typeName) const;
  PeriodicExecutionContext& contextOf(const RTObject_impl& component, const char* verb) const;
  static void checkTransition(const RTObject_impl& component, const char* verb,
                              ReturnCode_t result);
  void checkInstanceLimit(const Factory& factory) const;
  std::unique_ptr<Component> construct(const Factory& factory, const std::string& instanceName);
  std::string freeInstanceName(const std::string& typeName) const;
  // The keys of type.<typeName>. and, over them, of instance.<instanceName>., without prefix.
  Properties ownKeysOf(const std::string& typeName, const std::string& instanceName) const;
  double rateFor(const Properties& profile, const Properties& ownKeys) const;
  std::string findModule(const std::string& file) const;
  void callEntry(void (*function)(Manager*), const std::string& entry, const std::string& path);
  void warnOfUnknownKeys() const;
  void destroy(std::unique_ptr<Component> component);
  void notifyStateChange();
  std::vector<ComponentObserver*> observers() const;
  bool runEnds() const;
  static void requestStops(const std::vector<std::unique_ptr<Component>>& components);
  bool idle() const;

  Properties m_config;
  const std::string m_defaultModuleFolder;
  const bool m_shutdownOnIdle;
  std::vector<const std::vector<Setting>*> m_settingTables;  // the manager's and those added
  std::mutex m_createMutex;
  mutable std::mutex m_mutex;  // guards the lists and flags below
  std::condition_variable m_stateChanged;
  bool m_terminating = false;
  bool m_waitingForIdle = false;  // run() waits, with manager.shutdown_on_idle YES
  std::atomic<bool> m_starting{true};
  std::vector<std::unique_ptr<Factory>> m_factories;
  std::string m_loadingModule;  // the path of the module whose entry runs, else empty
  std::vector<std::pair<void*, std::string>> m_calledEntries;  // module handle, entry name
  std::vector<std::unique_ptr<Component>> m_components;
  std::vector<std::pair<std::string, void*>> m_modules;
  std::unique_ptr<DeclaredConnections> m_declaredConnections;
  std::atomic<RemoteOutputs*> m_remoteOutputs{nullptr};
  std::atomic<bool> m_componentFailed{false};  // a component deleted since the start had failed
  std::vector<ComponentObserver*> m_observers;  // guarded by m_observerMutex
  mutable std::mutex m_observerMutex;
};

}  // namespace RTC

#endif
