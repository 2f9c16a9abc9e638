#include "rtc/PeriodicExecutionContext.h"

#include <sys/prctl.h>

#include <cmath>
#include <optional>
#include <sstream>
#include <stdexcept>

#include "CallbackOutcome.h"
#include "rtc/Console.h"
#include "rtc/CycleSchedule.h"
#include "rtc/DataFlowComponentBase.h"
#include "rtc/NumberText.h"

namespace RTC {
namespace {

constexpr double kLongestPeriodNs = 1e18;
// How late a cycle may be and still be caught up (a period when that is longer): beyond the
// wake-ups of an ordinary thread on a busy machine (up to 10 to 24 ms late beside 8 CPU hogs
// here), well short of a line typed by hand.
constexpr std::chrono::milliseconds kCatchUpWindow(100);

// What follows a callback that threw, for the line that reports it.
const char* const kEntersError = "the component enters its error state";
const char* const kStateKept = "its execution context is stopping, so its state stays as it is";
const char* const kStaysInError = "the component stays in its error state";
const char* const kErrorCyclesThrow =
    "the component stays in its error state (said once while it stays there)";
const char* const kAbortedAnyway = "the component is in its error state all the same";
const char* const kInactiveAnyway = "the component becomes inactive all the same";
const char* const kStartsAnyway = "its execution context starts all the same";
const char* const kStopsAnyway = "its execution context has stopped all the same";

using Callback = ReturnCode_t (DataFlowComponentBase::*)(UniqueId);

// Runs one callback of the component, an exception from it counting as its failure.
CallbackOutcome guarded(DataFlowComponentBase& component, Callback callback) {
  return callGuarded([&] { return (component.*callback)(PeriodicExecutionContext::kId); });
}

// The same, reporting an exception, with what follows it, on standard error.
ReturnCode_t logged(DataFlowComponentBase& component, const char* name, Callback callback,
                    const char* consequence) {
  return reported(component, name, guarded(component, callback), consequence);
}

// The same, noting in failed that the callback threw.
ReturnCode_t logged(DataFlowComponentBase& component, const char* name, Callback callback,
                    const char* consequence, std::atomic<bool>& failed) {
  const CallbackOutcome outcome = guarded(component, callback);
  if (outcome.threw()) failed = true;
  return reported(component, name, outcome, consequence);
}

// shownAs names the rate in the message as the caller had it: the text it was read from, or
// the number itself.
std::chrono::nanoseconds periodOf(double rate, const std::string& shownAs) {
  if (!std::isfinite(rate) || rate <= 0 || 1e9 / rate > kLongestPeriodNs) {
    throw std::invalid_argument("execution rate " + shownAs +
                                " is refused: it must be a finite number of Hz, at least 1e-9");
  }
  return std::chrono::nanoseconds(static_cast<long long>(1e9 / rate));
}

// Shortest form, so that 1e-300 does not read as 0.000000.
std::string shown(double rate) {
  std::ostringstream text;
  text << rate;
  return text.str();
}

}  // namespace

PeriodicExecutionContext::PeriodicExecutionContext(double rate)
    : m_rate(rate), m_period(periodOf(rate, shown(rate))) {}

PeriodicExecutionContext::~PeriodicExecutionContext() {
  if (isRunning()) stop();
}

double PeriodicExecutionContext::parseRate(const std::string& text) {
  const std::optional<double> rate = decimalNumber(text);
  if (!rate) {
    throw std::invalid_argument("execution rate '" + text +
                                "' is not a decimal number of Hz (e.g. 1000, 0.5 or 2.5e3)");
  }
  periodOf(*rate, "'" + text + "'");
  return *rate;
}

void PeriodicExecutionContext::bindComponent(DataFlowComponentBase& component) {
  m_component = &component;
  setState(INACTIVE_STATE);
}

void PeriodicExecutionContext::setStateObserver(std::function<void(LifeCycleState)> observer) {
  m_observer = std::move(observer);
}

ReturnCode_t PeriodicExecutionContext::start() {
  if (m_component == nullptr || isRunning()) return PRECONDITION_NOT_MET;
  ReturnCode_t result;
  {
    std::lock_guard<std::mutex> cycle(m_cycleMutex);
    result = logged(*m_component, "onStartup", &DataFlowComponentBase::onStartup, kStartsAnyway);
  }
  m_stopRequested = false;
  m_thread = std::thread(&PeriodicExecutionContext::run, this);
  return result;
}

void PeriodicExecutionContext::requestStop() {
  m_stopRequested = true;
  wakeThread();
}

ReturnCode_t PeriodicExecutionContext::stop() {
  if (!isRunning()) return PRECONDITION_NOT_MET;
  requestStop();
  m_thread.join();
  std::lock_guard<std::mutex> cycle(m_cycleMutex);
  return logged(*m_component, "onShutdown", &DataFlowComponentBase::onShutdown, kStopsAnyway);
}

ReturnCode_t PeriodicExecutionContext::activateComponent() {
  // Refused without waiting for the cycle under way when it can't apply; checked again once
  // the cycle has ended.
  if (m_state != INACTIVE_STATE) return PRECONDITION_NOT_MET;
  const ChangeTurn turn(*this);
  if (m_state != INACTIVE_STATE) return PRECONDITION_NOT_MET;
  m_failed = false;
  m_activatedAt = CycleSchedule::Clock::now();
  ReturnCode_t result =
      logged(*m_component, "onActivated", &DataFlowComponentBase::onActivated, kEntersError);
  if (result == RTC_OK) {
    setState(ACTIVE_STATE);
  } else {
    enterError(true);
  }
  m_activated = true;
  wakeThread();
  return result;
}

ReturnCode_t PeriodicExecutionContext::deactivateComponent() {
  // Refused without waiting for the cycle under way when it can't apply; checked again once
  // the cycle has ended.
  if (m_state != ACTIVE_STATE) return PRECONDITION_NOT_MET;
  const ChangeTurn turn(*this);
  if (m_state != ACTIVE_STATE) return PRECONDITION_NOT_MET;
  const ReturnCode_t result = logged(*m_component, "onDeactivated",
                                     &DataFlowComponentBase::onDeactivated, kInactiveAnyway,
                                     m_failed);
  setState(INACTIVE_STATE);
  return result;
}

ReturnCode_t PeriodicExecutionContext::resetComponent() {
  // Refused without waiting for the cycle under way when it can't apply; checked again once
  // the cycle has ended.
  if (m_state != ERROR_STATE) return PRECONDITION_NOT_MET;
  const ChangeTurn turn(*this);
  if (m_state != ERROR_STATE) return PRECONDITION_NOT_MET;
  ReturnCode_t result =
      logged(*m_component, "onReset", &DataFlowComponentBase::onReset, kStaysInError);
  if (result == RTC_OK) setState(INACTIVE_STATE);
  return result;
}

void PeriodicExecutionContext::wakeThread() {
  // Taking the lock orders this wake-up after the thread's check of the state.
  { std::lock_guard<std::mutex> lock(m_wakeMutex); }
  m_wake.notify_all();
}

// The cycle lock, for a change of state: the change is counted as waiting meanwhile, so that
// the next cycle lets it go first. A cycle that overran starts the next at once and would
// otherwise take the lock again before the change, which for Tolvane would wait for one more
// line.
PeriodicExecutionContext::ChangeTurn::ChangeTurn(PeriodicExecutionContext& context)
    : m_context(context) {
  ++m_context.m_changesWaiting;
  m_context.m_cycleMutex.lock();
}

PeriodicExecutionContext::ChangeTurn::~ChangeTurn() {
  --m_context.m_changesWaiting;
  m_context.m_cycleMutex.unlock();
  m_context.m_changeDone.notify_all();
}

// The cycle lock, for a cycle: a change of state waiting for it goes first.
std::unique_lock<std::mutex> PeriodicExecutionContext::cycleTurn() {
  std::unique_lock<std::mutex> cycle(m_cycleMutex);
  m_changeDone.wait(cycle, [this] { return m_changesWaiting == 0; });
  return cycle;
}

void PeriodicExecutionContext::tick() {
  const auto cycle = cycleTurn();
  runCycle();
}

void PeriodicExecutionContext::runCycle() {
  switch (m_state.load()) {
    case ACTIVE_STATE:
      runActiveCycle();
      break;
    case ERROR_STATE:
      runErrorCycle();
      break;
    default:
      break;
  }
}

void PeriodicExecutionContext::runActiveCycle() {
  const auto endsMetBefore = Console::endsMetOnThisThread();
  const char* callback = "onExecute";
  CallbackOutcome outcome = guarded(*m_component, &DataFlowComponentBase::onExecute);
  if (outcome.code == RTC_OK) {
    callback = "onStateUpdate";
    outcome = guarded(*m_component, &DataFlowComponentBase::onStateUpdate);
  }
  if (outcome.code == RTC_OK) return;
  const bool stopping = m_stopRequested;
  reported(*m_component, callback, outcome, stopping ? kStateKept : kEntersError);
  const bool atEndOfInput = Console::endsMetOnThisThread() != endsMetBefore;
  if (!stopping) enterError(outcome.threw() || !atEndOfInput);
}

void PeriodicExecutionContext::runErrorCycle() {
  const CallbackOutcome outcome = guarded(*m_component, &DataFlowComponentBase::onError);
  if (outcome.threw() && !m_stopRequested) m_failed = true;
  // Said once, not at the rate of the cycles.
  if (m_errorThrowLogged) return;
  m_errorThrowLogged = outcome.threw();
  reported(*m_component, "onError", outcome, kErrorCyclesThrow);
}

void PeriodicExecutionContext::run() {
  // The least timer slack, so that a wait ends when its cycle is due, not up to 50 us later
  // (the kernel's default for ordinary threads), which at 10 kHz is half a period. Should the
  // kernel refuse, wake-ups come later and the schedule still holds.
  prctl(PR_SET_TIMERSLACK, 1UL);
  CycleSchedule schedule(m_period, kCatchUpWindow, CycleSchedule::Clock::now());
  while (!m_stopRequested) {
    {
      const auto cycle = cycleTurn();
      // The first cycle that sees an activation's state is the one it runs at once, whether
      // the activation ended a wait or came before the thread's first: the schedule starts
      // from the activation, and its k-th cycle after it is due k periods later.
      if (m_activated.exchange(false)) schedule.restartAt(m_activatedAt);
      runCycle();
    }
    waitForNextCycle(schedule);
  }
}

void PeriodicExecutionContext::waitForNextCycle(CycleSchedule& schedule) {
  const auto now = CycleSchedule::Clock::now();
  const auto due = schedule.nextAfterCycleEndingAt(now);
  std::unique_lock<std::mutex> lock(m_wakeMutex);
  // A cycle that overran starts the next at once, without a trip through the kernel. An
  // activation ends the wait, so that its first cycle runs at once whatever the rate.
  if (due > now) {
    m_wake.wait_until(lock, due, [this] { return m_stopRequested || m_activated; });
  }
  // Nothing runs for a component that is neither active nor in error: sleep until it is.
  m_wake.wait(lock, [this] { return m_stopRequested || runsCycles(); });
}

bool PeriodicExecutionContext::runsCycles() const {
  const LifeCycleState state = m_state;
  return state == ACTIVE_STATE || state == ERROR_STATE;
}

void PeriodicExecutionContext::setState(LifeCycleState state) {
  m_state = state;
  if (m_observer) m_observer(state);
}

void PeriodicExecutionContext::enterError(bool failed) {
  m_errorThrowLogged = false;
  if (failed) m_failed = true;
  setState(ERROR_STATE);
  logged(*m_component, "onAborting", &DataFlowComponentBase::onAborting, kAbortedAnyway,
         m_failed);
}

}  // namespace RTC
