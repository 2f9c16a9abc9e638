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
// A failure is any return code other than RTC_OK. Callbacks of one component never run at the
// same time: cycles run on the context's thread, transitions on the caller's, under one lock.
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
