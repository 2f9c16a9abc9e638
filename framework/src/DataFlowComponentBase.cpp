/*
 * Supplies component callbacks that ignore their argument and report RTC_OK, and passes the
 * manager on to RTObject_impl.
 */
#include "rtc/DataFlowComponentBase.h"

namespace RTC {

DataFlowComponentBase::DataFlowComponentBase(Manager* manager) : RTObject_impl(manager) {}

DataFlowComponentBase::~DataFlowComponentBase() = default;

ReturnCode_t DataFlowComponentBase::onExecute(UniqueId) { return RTC_OK; }
ReturnCode_t DataFlowComponentBase::onStateUpdate(UniqueId) { return RTC_OK; }
ReturnCode_t DataFlowComponentBase::onRateChanged(UniqueId) { return RTC_OK; }

}  // namespace RTC
