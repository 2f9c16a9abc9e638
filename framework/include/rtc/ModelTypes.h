#ifndef RTC_MODEL_TYPES_H
#define RTC_MODEL_TYPES_H

namespace RTC {

// What a component's callback and the framework's life-cycle operations return.
enum ReturnCode_t {
  RTC_OK,
  RTC_ERROR,
  BAD_PARAMETER,
  UNSUPPORTED,
  OUT_OF_RESOURCES,
  PRECONDITION_NOT_MET
};

// Where a component is in its life cycle (see DataFlowComponentBase.h).
enum LifeCycleState {
  CREATED_STATE,
  INACTIVE_STATE,
  ACTIVE_STATE,
  ERROR_STATE
};

// Identifies the execution context that runs a callback.
using UniqueId = long;

}  // namespace RTC

#endif
