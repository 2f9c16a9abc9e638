#ifndef RTC_COMPONENT_OBSERVER_H
#define RTC_COMPONENT_OBSERVER_H

namespace RTC {

class Properties;
class RTObject_impl;

// Told by a manager of each component it creates and deletes: how a transport, attached from
// outside the core, makes components reachable. Both calls come from the thread that creates
// or deletes the component, outside the manager's locks.
class ComponentObserver {
 public:
  virtual ~ComponentObserver() = default;
  // component is initialized and its context started; profile is its type's.
  virtual void componentAdded(RTObject_impl& component, const Properties& profile) = 0;
  // Comes before the component stops and is deleted; no call on it follows.
  virtual void componentRemoved(const RTObject_impl& component) = 0;
};

}  // namespace RTC

#endif
