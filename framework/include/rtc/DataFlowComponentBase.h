#ifndef RTC_DATA_FLOW_COMPONENT_BASE_H
#define RTC_DATA_FLOW_COMPONENT_BASE_H

#include "rtc/RTObject.h"

namespace RTC {

// The base of components driven by a periodic execution context.
//
// Life cycle, and the callback that runs on each transition or cycle:
//
//   state     event                         callback            next state
//   --------  ----------------------------  ------------------  -----------------------------
//   created   initialize()                  onInitialize        inactive (stays created on error)
//   any       context started / stopped     onStartup/onShutdown  unchanged
//   inactive  activate                      onActivated         active; error on failure
//   active    each cycle                    onExecute, then     active; error when either
//                                           onStateUpdate       fails (onAborting runs once)
//   active    deactivate                    onDeactivated       inactive
//   error     each cycle                    onError             error
//   error     reset                         onReset             inactive; error on failure
//   alive     finalize()                    onFinalize          gone
//
// A failure is any return code other than RTC_OK, or an exception of any kind out of the
// callback: the framework catches it where it calls the callback, treats it as that callback's
// failure, as the table says, and writes one line on standard error:
//
//   Tolvane0: onExecute threw std::bad_alloc: std::bad_alloc; the component enters its error state
//
// that is "<instance>: <callback> threw <kind>: <what()>; <what follows>", with "an unknown
// exception" for one that is no std::exception. When onInitialize throws, creation fails and
// the manager's one-line error names the exception instead. A failure of onStartup,
// onShutdown, onDeactivated, onAborting or onFinalize changes nothing in the table; their line
// says so. onError's exceptions are said once per stay in the error state, not every cycle.
// onRateChanged is not called: a context's rate is fixed when it is made.
//
// Callbacks of one component never run at the same time: cycles run on the context's thread,
// transitions on the caller's, under one lock.
class DataFlowComponentBase : public RTObject_impl {
 public:
  explicit DataFlowComponentBase(Manager* manager);
  ~DataFlowComponentBase() override;

  virtual ReturnCode_t onExecute(UniqueId ec_id);
  virtual ReturnCode_t onStateUpdate(UniqueId ec_id);
  virtual ReturnCode_t onRateChanged(UniqueId ec_id);
};

}  // namespace RTC

#endif
