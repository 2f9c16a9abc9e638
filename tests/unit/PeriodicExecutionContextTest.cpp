/*
 * Checks how a periodic execution context drives its component: the callbacks of each transition
 * and cycle, the state and log line a failure leaves, the pacing of its thread, and the rates it
 * accepts. Most state tests go through SteppedContext, which calls transitions and tick() on the
 * test's own thread, so the expected calls are exact. The thread tests start the context and wait,
 * for a bounded time, on recorded calls or futures. A component is always declared before its
 * context, so the context is destroyed, and its thread stopped, while the component still exists.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <future>
#include <map>
#include <mutex>
#include <new>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "rtc/Console.h"
#include "rtc/DataFlowComponentBase.h"
#include "rtc/PeriodicExecutionContext.h"

namespace {

using ::testing::Contains;
using ::testing::HasSubstr;
using Calls = std::vector<std::string>;
using Clock = std::chrono::steady_clock;

// Limits how long a test waits for something that does not happen; a passing test goes on as soon
// as it does.
constexpr std::chrono::seconds kBoundedWait(10);

// Lets a failed comparison of states print names instead of numbers.
const char* nameOf(RTC::LifeCycleState state) {
  switch (state) {
    case RTC::CREATED_STATE: return "CREATED";
    case RTC::INACTIVE_STATE: return "INACTIVE";
    case RTC::ACTIVE_STATE: return "ACTIVE";
    case RTC::ERROR_STATE: return "ERROR";
    default: return "unknown state";
  }
}

// How a callback fails: by its return code, by its return code once a read of the console
// found its end, or by throwing.
enum class Failure {
  // Returns RTC_ERROR without reading the console, which the context must count as a failure.
  kReturnsError,
  // Returns the same RTC_ERROR, but after a read that met the end of input, which must not count
  // as a failure.
  kEndsAtEndOfInput,
  kThrowsRuntimeError,
  kThrowsBadAlloc,
  // Carries no what() text, so the log can only speak of an unknown exception.
  kThrowsNonStd
};

// A console whose input is at its end: /dev/null, written to /dev/null.
RTC::Console& endedConsole() {
  // Opened on first use and kept for the later tests. A read from /dev/null reports the end of
  // input at once, so no test waits here.
  static RTC::Console console(open("/dev/null", O_RDONLY | O_CLOEXEC),
                              open("/dev/null", O_WRONLY | O_CLOEXEC));
  return console;
}

// What sets this error apart from a plain RTC_ERROR is the read made just before it, so the read
// must really take place. RTC_OK would mean that a line came, which /dev/null does not give.
RTC::ReturnCode_t errorAtTheEndOfInput() {
  std::string line;
  RTC::Console::Session session = endedConsole().open();
  return session.readLine(line) ? RTC::RTC_OK : RTC::RTC_ERROR;
}

// Records every callback by name, with the thread it ran on; a callback named in failIn()
// fails from then on, as it was told: a runtime_error says "<callback> broke", the non-std
// exception is an int.
class RecordingComponent : public RTC::DataFlowComponentBase {
 public:
  // There is no manager to name the component, so the instance name is set here; the expected log
  // lines begin with it.
  RecordingComponent() : RTC::DataFlowComponentBase(nullptr) {
    m_properties.setProperty("instance_name", "Recorder0");
  }

  // The entry stays, so every later call of that callback fails too; naming the callback again
  // replaces the kind of failure. It can be set long before the callback runs, as in steps that
  // put "fail onExecute" before "activate".
  void failIn(const std::string& callback, Failure failure = Failure::kReturnsError) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_failing[callback] = failure;
  }

  // Returns a copy taken under the lock, so a test can look through it while the context's thread
  // goes on recording.
  Calls calls() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_calls;
  }

  // Waits until callback has run count times; false when the wait runs out first.
  bool waitForCalls(const std::string& callback, std::size_t count) {
    std::unique_lock<std::mutex> lock(m_mutex);
    // The predicate runs with the lock held, so countOf() can read m_calls. It asks for at least
    // count, because more calls may come before this thread wakes.
    return m_called.wait_for(lock, kBoundedWait, [&] { return countOf(callback) >= count; });
  }

  // When each call of callback began, in order.
  std::vector<Clock::time_point> startsOf(const std::string& callback) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<Clock::time_point> starts;
    for (std::size_t i = 0; i < m_calls.size(); ++i) {
      // Entry i of m_starts belongs to entry i of m_calls.
      if (m_calls[i] == callback) starts.push_back(m_starts[i]);
    }
    return starts;
  }

  // Returns a set, so a size of 1 means that all the calls ran on one thread.
  std::set<std::thread::id> threadsOf(const std::string& callback) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::set<std::thread::id> threads;
    for (std::size_t i = 0; i < m_calls.size(); ++i) {
      if (m_calls[i] == callback) threads.insert(m_threads[i]);
    }
    return threads;
  }

  RTC::ReturnCode_t onStartup(RTC::UniqueId) override { return record("onStartup"); }
  RTC::ReturnCode_t onShutdown(RTC::UniqueId) override { return record("onShutdown"); }
  RTC::ReturnCode_t onActivated(RTC::UniqueId) override { return record("onActivated"); }
  RTC::ReturnCode_t onDeactivated(RTC::UniqueId) override { return record("onDeactivated"); }
  RTC::ReturnCode_t onAborting(RTC::UniqueId) override { return record("onAborting"); }
  RTC::ReturnCode_t onError(RTC::UniqueId) override { return record("onError"); }
  RTC::ReturnCode_t onReset(RTC::UniqueId) override { return record("onReset"); }
  RTC::ReturnCode_t onExecute(RTC::UniqueId) override { return record("onExecute"); }
  RTC::ReturnCode_t onStateUpdate(RTC::UniqueId) override { return record("onStateUpdate"); }

 private:
  // The caller must hold m_mutex; locking it again here would be wrong, as a std::mutex is not
  // recursive.
  std::size_t countOf(const std::string& callback) const {
    std::size_t count = 0;
    for (const std::string& call : m_calls) count += call == callback;
    return count;
  }

  // Records first and fails afterwards, so a callback that throws still appears in calls(). For
  // "throw onExecute", the list gains "onExecute" and then a runtime_error saying "onExecute
  // broke" leaves this function.
  RTC::ReturnCode_t record(const char* callback) {
    std::optional<Failure> failure;
    {
      // The lock covers the three lists and the lookup only. The failure is copied out, so the
      // throw or the console read below happens with the mutex free.
      std::lock_guard<std::mutex> lock(m_mutex);
      m_calls.emplace_back(callback);
      m_threads.push_back(std::this_thread::get_id());
      m_starts.push_back(Clock::now());
      const auto failing = m_failing.find(callback);
      if (failing != m_failing.end()) failure = failing->second;
    }
    // Comes before the failure is carried out, so that waitForCalls() also wakes for a call that
    // throws.
    m_called.notify_all();
    if (!failure) return RTC::RTC_OK;
    switch (*failure) {
      case Failure::kThrowsRuntimeError: throw std::runtime_error(std::string(callback) + " broke");
      case Failure::kThrowsBadAlloc: throw std::bad_alloc();
      case Failure::kThrowsNonStd: throw 42;
      case Failure::kEndsAtEndOfInput: return errorAtTheEndOfInput();
      // kReturnsError is the one value that gets here.
      default: return RTC::RTC_ERROR;
    }
  }

  // Mutable because the const readers lock it; it guards all the members below.
  mutable std::mutex m_mutex;
  std::condition_variable m_called;
  std::map<std::string, Failure> m_failing;
  // m_calls, m_threads and m_starts grow together under one lock, so an index means the same call
  // in all three.
  Calls m_calls;
  std::vector<std::thread::id> m_threads;
  std::vector<Clock::time_point> m_starts;
};

// A context and its component, driven by hand with steps such as "activate", "tick",
// "fail onExecute" (returns RTC_ERROR) or "throw onExecute" (see kFailureSteps); the
// context's own thread is never started.
class SteppedContext {
 public:
  // Maps the first word of a failure step to its kind; the rest of the step names the callback, as
  // in "throw-bad_alloc onExecute".
  inline static const std::map<std::string, Failure> kFailureSteps = {
      {"fail", Failure::kReturnsError},
      {"end-of-input", Failure::kEndsAtEndOfInput},
      {"throw", Failure::kThrowsRuntimeError},
      {"throw-bad_alloc", Failure::kThrowsBadAlloc},
      {"throw-non-std", Failure::kThrowsNonStd}};

  // The rate has no effect, as only the thread would keep to it, but the constructor needs a valid
  // one. Binding makes the component inactive.
  SteppedContext() : m_context(1.0) { m_context.bindComponent(m_component); }

  // Drops the result of each step; a test that needs one calls apply() for that step.
  void run(const std::vector<std::string>& steps) {
    for (const std::string& step : steps) apply(step);
  }

  // Splits the step at its first space: "fail onExecute" gives "fail" and "onExecute". "tick" has
  // no space, so the whole step is looked up, is not a failure word, and goes on to the
  // comparisons below. Steps that have no result of their own return RTC_OK.
  RTC::ReturnCode_t apply(const std::string& step) {
    const std::string::size_type space = step.find(' ');
    const auto failure = kFailureSteps.find(step.substr(0, space));
    if (space != std::string::npos && failure != kFailureSteps.end()) {
      m_component.failIn(step.substr(space + 1), failure->second);
      return RTC::RTC_OK;
    }
    if (step == "activate") return m_context.activateComponent();
    if (step == "deactivate") return m_context.deactivateComponent();
    if (step == "reset") return m_context.resetComponent();
    if (step == "request-stop") {
      m_context.requestStop();
      return RTC::RTC_OK;
    }
    if (step == "tick") {
      m_context.tick();
      return RTC::RTC_OK;
    }
    // A misspelt step stops the test instead of being passed over.
    throw std::invalid_argument("unknown step '" + step + "'");
  }

  Calls calls() const { return m_component.calls(); }
  RTC::LifeCycleState state() const { return m_context.getComponentState(); }
  bool failed() const { return m_context.hasFailed(); }

 private:
  // Declared before m_context, which is bound to it, so that it is destroyed after it.
  RecordingComponent m_component;
  RTC::PeriodicExecutionContext m_context;
};

struct LifeCycleCase {
  const char* name;
  std::vector<std::string> steps;
  // Every callback from the first step on, in order; an extra call fails the case as a missing one
  // does.
  Calls expectedCalls;
  RTC::LifeCycleState expectedState;
};

// Prints the steps too, as in "DeactivateStopsTheCycles: [activate] [deactivate] [tick]", so that
// a failure can be followed without looking up the case.
std::ostream& operator<<(std::ostream& out, const LifeCycleCase& c) {
  out << c.name << ":";
  for (const std::string& step : c.steps) out << " [" << step << "]";
  return out;
}

class PeriodicExecutionContextLifeCycle : public ::testing::TestWithParam<LifeCycleCase> {};

TEST_P(PeriodicExecutionContextLifeCycle, RunsTheCallbacksOfEachStep) {
  SteppedContext context;
  context.run(GetParam().steps);
  EXPECT_EQ(context.calls(), GetParam().expectedCalls);
  EXPECT_STREQ(nameOf(context.state()), nameOf(GetParam().expectedState));
}

// An error ends its cycle at once. In ExecuteErrorAbortsOnceThenErrorsEachTick the first tick runs
// onExecute, skips onStateUpdate and runs onAborting within the same tick; the second and third
// run onError alone. A failed activation likewise runs onAborting before any tick. Only a reset
// that succeeds leaves the error state: after a failed one the next tick runs onError again.
INSTANTIATE_TEST_SUITE_P(
    Steps, PeriodicExecutionContextLifeCycle,
    ::testing::Values(
        LifeCycleCase{"BoundComponentIsInactive", {}, {}, RTC::INACTIVE_STATE},
        LifeCycleCase{"InactiveTicksRunNothing", {"tick", "tick"}, {}, RTC::INACTIVE_STATE},
        LifeCycleCase{"ActivateThenTick",
                      {"activate", "tick", "tick"},
                      {"onActivated", "onExecute", "onStateUpdate", "onExecute",
                       "onStateUpdate"},
                      RTC::ACTIVE_STATE},
        LifeCycleCase{"ExecuteErrorAbortsOnceThenErrorsEachTick",
                      {"activate", "fail onExecute", "tick", "tick", "tick"},
                      {"onActivated", "onExecute", "onAborting", "onError", "onError"},
                      RTC::ERROR_STATE},
        LifeCycleCase{"StateUpdateErrorAborts",
                      {"activate", "fail onStateUpdate", "tick", "tick"},
                      {"onActivated", "onExecute", "onStateUpdate", "onAborting", "onError"},
                      RTC::ERROR_STATE},
        LifeCycleCase{"FailedActivationAborts",
                      {"fail onActivated", "activate", "tick"},
                      {"onActivated", "onAborting", "onError"},
                      RTC::ERROR_STATE},
        LifeCycleCase{"ResetReturnsToInactive",
                      {"fail onExecute", "activate", "tick", "reset", "tick"},
                      {"onActivated", "onExecute", "onAborting", "onReset"},
                      RTC::INACTIVE_STATE},
        LifeCycleCase{"ResetComponentCanBeActivatedAgain",
                      {"fail onExecute", "activate", "tick", "reset", "activate"},
                      {"onActivated", "onExecute", "onAborting", "onReset", "onActivated"},
                      RTC::ACTIVE_STATE},
        LifeCycleCase{"FailedResetStaysInError",
                      {"fail onExecute", "fail onReset", "activate", "tick", "reset", "tick"},
                      {"onActivated", "onExecute", "onAborting", "onReset", "onError"},
                      RTC::ERROR_STATE},
        LifeCycleCase{"DeactivateStopsTheCycles",
                      {"activate", "deactivate", "tick"},
                      {"onActivated", "onDeactivated"},
                      RTC::INACTIVE_STATE}),
    [](const auto& info) { return std::string(info.param.name); });

// What the framework writes on standard error for each message: one line, after the
// program's name.
std::string loggedLines(const std::vector<std::string>& messages) {
  // Messages are joined in order, so the order of the lines is checked as well as their text.
  std::string text;
  for (const std::string& message : messages) {
    text += std::string(program_invocation_short_name) + ": " + message + "\n";
  }
  return text;
}

struct ThrowCase {
  const char* name;
  std::vector<std::string> steps;
  Calls expectedCalls;
  RTC::LifeCycleState expectedState;
  // Messages without the program's name, which loggedLines() adds.
  std::vector<std::string> expectedLog;
};

std::ostream& operator<<(std::ostream& out, const ThrowCase& c) {
  out << c.name << ":";
  for (const std::string& step : c.steps) out << " [" << step << "]";
  return out;
}

class PeriodicExecutionContextThrowingCallback : public ::testing::TestWithParam<ThrowCase> {};

// The context is built before the capture begins, so the log holds only what the steps wrote. It
// is compared whole: a second line for one failure would fail the case.
TEST_P(PeriodicExecutionContextThrowingCallback, IsAFailureReportedInOneLine) {
  SteppedContext context;
  ::testing::internal::CaptureStderr();
  context.run(GetParam().steps);
  const std::string log = ::testing::internal::GetCapturedStderr();

  EXPECT_EQ(context.calls(), GetParam().expectedCalls);
  EXPECT_STREQ(nameOf(context.state()), nameOf(GetParam().expectedState));
  EXPECT_EQ(log, loggedLines(GetParam().expectedLog));
}

const std::vector<std::string> kToErrorOnce = {"activate", "fail onExecute", "throw onError",
                                               "tick", "tick", "tick"};

// Each line gives the instance, the callback, the type and text of the exception, and what becomes
// of the state. For bad_alloc the type and the what() text read the same, hence "std::bad_alloc:
// std::bad_alloc". The state does not always become ERROR: a deactivation that throws still ends
// INACTIVE, and after a stop request a throwing cycle is logged but the state stays ACTIVE and
// onAborting is not run.
INSTANTIATE_TEST_SUITE_P(
    Callbacks, PeriodicExecutionContextThrowingCallback,
    ::testing::Values(
        ThrowCase{"ExecuteOutOfMemoryEntersTheErrorState",
                  {"activate", "throw-bad_alloc onExecute", "tick", "tick"},
                  {"onActivated", "onExecute", "onAborting", "onError"},
                  RTC::ERROR_STATE,
                  {"Recorder0: onExecute threw std::bad_alloc: std::bad_alloc; the component "
                   "enters its error state"}},
        ThrowCase{"StateUpdateEntersTheErrorState",
                  {"activate", "throw onStateUpdate", "tick"},
                  {"onActivated", "onExecute", "onStateUpdate", "onAborting"},
                  RTC::ERROR_STATE,
                  {"Recorder0: onStateUpdate threw std::runtime_error: onStateUpdate broke; the "
                   "component enters its error state"}},
        ThrowCase{"NonStdExceptionIsAnUnknownOne",
                  {"activate", "throw-non-std onExecute", "tick"},
                  {"onActivated", "onExecute", "onAborting"},
                  RTC::ERROR_STATE,
                  {"Recorder0: onExecute threw an unknown exception; the component enters its "
                   "error state"}},
        ThrowCase{"ExecuteAfterAStopRequestLeavesTheState",
                  {"activate", "throw onExecute", "request-stop", "tick"},
                  {"onActivated", "onExecute"},
                  RTC::ACTIVE_STATE,
                  {"Recorder0: onExecute threw std::runtime_error: onExecute broke; its "
                   "execution context is stopping, so its state stays as it is"}},
        ThrowCase{"ActivationEntersTheErrorState",
                  {"throw onActivated", "activate", "tick"},
                  {"onActivated", "onAborting", "onError"},
                  RTC::ERROR_STATE,
                  {"Recorder0: onActivated threw std::runtime_error: onActivated broke; the "
                   "component enters its error state"}},
        ThrowCase{"AbortingLeavesTheErrorState",
                  {"activate", "fail onExecute", "throw onAborting", "tick", "tick"},
                  {"onActivated", "onExecute", "onAborting", "onError"},
                  RTC::ERROR_STATE,
                  {"Recorder0: onAborting threw std::runtime_error: onAborting broke; the "
                   "component is in its error state all the same"}},
        // Two stays in the error state, three throwing cycles each: one line per stay.
        ThrowCase{"ErrorIsSaidOncePerStayInTheErrorState",
                  {"activate", "fail onExecute", "throw onError", "tick", "tick", "tick",
                   "reset", "activate", "tick", "tick", "tick"},
                  {"onActivated", "onExecute", "onAborting", "onError", "onError", "onReset",
                   "onActivated", "onExecute", "onAborting", "onError", "onError"},
                  RTC::ERROR_STATE,
                  {"Recorder0: onError threw std::runtime_error: onError broke; the component "
                   "stays in its error state (said once while it stays there)",
                   "Recorder0: onError threw std::runtime_error: onError broke; the component "
                   "stays in its error state (said once while it stays there)"}},
        ThrowCase{"ResetStaysInTheErrorState",
                  {"activate", "fail onExecute", "tick", "throw onReset", "reset", "tick"},
                  {"onActivated", "onExecute", "onAborting", "onReset", "onError"},
                  RTC::ERROR_STATE,
                  {"Recorder0: onReset threw std::runtime_error: onReset broke; the component "
                   "stays in its error state"}},
        ThrowCase{"DeactivationDeactivatesAllTheSame",
                  {"activate", "throw onDeactivated", "deactivate", "tick"},
                  {"onActivated", "onDeactivated"},
                  RTC::INACTIVE_STATE,
                  {"Recorder0: onDeactivated threw std::runtime_error: onDeactivated broke; the "
                   "component becomes inactive all the same"}}),
    [](const auto& info) { return std::string(info.param.name); });

// RTC_ERROR says that the transition was tried and its callback failed, unlike
// PRECONDITION_NOT_MET, which refuses it without a call.
TEST(PeriodicExecutionContextThrowingTransition, ReturnsRtcError) {
  struct Case {
    std::vector<std::string> setup;
    const char* transition;
  };
  // Each setup brings the component to the state its transition starts from. For the reset that
  // takes a failed cycle: active, onExecute fails in the tick, and the error state is reached
  // before onReset is told to throw.
  for (const Case& c : {Case{{"throw onActivated"}, "activate"},
                        Case{{"activate", "throw onDeactivated"}, "deactivate"},
                        Case{{"activate", "fail onExecute", "tick", "throw onReset"}, "reset"}}) {
    SCOPED_TRACE(c.transition);
    SteppedContext context;
    context.run(c.setup);
    ::testing::internal::CaptureStderr();
    // The capture only keeps the expected line out of the test's output. EXPECT, not ASSERT, is
    // used because an early return here would leave the capture on.
    EXPECT_EQ(context.apply(c.transition), RTC::RTC_ERROR);
    ::testing::internal::GetCapturedStderr();
  }
}

struct FailedCase {
  const char* name;
  std::vector<std::string> steps;
  // What hasFailed() must say after the last step; this is not the same as being in the error
  // state.
  bool failed;
};

std::ostream& operator<<(std::ostream& out, const FailedCase& c) {
  out << c.name << ":";
  for (const std::string& step : c.steps) out << " [" << step << "]";
  return out;
}

class PeriodicExecutionContextFailure : public ::testing::TestWithParam<FailedCase> {};

// The fault: a component that failed ended its manager with status 0, as one at the end of
// its input does; the manager tells them apart by this.
TEST_P(PeriodicExecutionContextFailure, ComponentThatFailedIsToldFromOneAtTheEndOfInput) {
  SteppedContext context;
  ::testing::internal::CaptureStderr();
  // The throwing cases log a line each, captured and dropped here.
  context.run(GetParam().steps);
  ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(context.failed(), GetParam().failed);
}

// Reaching the end of input puts the component in its error state without counting as a failure,
// but an exception from onAborting or onError afterwards does count. An error that comes after a
// stop request does not. In ActivationAfterAResetStartsAfresh onExecute is still set to fail, but
// no tick follows the second activation, so the false comes from the activation clearing the
// earlier failure.
INSTANTIATE_TEST_SUITE_P(
    Steps, PeriodicExecutionContextFailure,
    ::testing::Values(
        FailedCase{"RunningIsNoFailure", {"activate", "tick", "tick"}, false},
        FailedCase{"EndOfInputIsNoFailure",
                   {"activate", "end-of-input onExecute", "tick", "tick"},
                   false},
        FailedCase{"ErrorReturnedWithoutTheEndOfInputIsOne",
                   {"activate", "fail onExecute", "tick"},
                   true},
        FailedCase{"StateUpdateErrorIsOne", {"activate", "fail onStateUpdate", "tick"}, true},
        FailedCase{"ThrowingCycleIsOne", {"activate", "throw onExecute", "tick"}, true},
        FailedCase{"FailedActivationIsOne", {"fail onActivated", "activate"}, true},
        FailedCase{"ThrowingDeactivationIsOne",
                   {"activate", "throw onDeactivated", "deactivate"},
                   true},
        FailedCase{"ThrowingAbortAtTheEndOfInputIsOne",
                   {"activate", "end-of-input onExecute", "throw onAborting", "tick"},
                   true},
        FailedCase{"ThrowingErrorCycleAtTheEndOfInputIsOne",
                   {"activate", "end-of-input onExecute", "throw onError", "tick", "tick"},
                   true},
        FailedCase{"CycleEndingAfterAStopRequestIsNone",
                   {"activate", "throw onExecute", "request-stop", "tick"},
                   false},
        FailedCase{"ActivationAfterAResetStartsAfresh",
                   {"activate", "fail onExecute", "tick", "reset", "activate"},
                   false}),
    [](const auto& info) { return std::string(info.param.name); });

// Three transitions in three states make nine pairs, and three of them are allowed: activate when
// inactive, deactivate when active, reset in error. The other six are tried here.
TEST(PeriodicExecutionContextTransitions, AreRefusedOutsideTheirStartingState) {
  struct Case {
    std::vector<std::string> setup;
    const char* transition;
  };
  // The failure is set first; the tick then takes the active component to its error state.
  const std::vector<std::string> toError = {"fail onExecute", "activate", "tick"};
  for (const Case& c : {Case{{}, "deactivate"}, Case{{}, "reset"}, Case{{"activate"}, "activate"},
                        Case{{"activate"}, "reset"}, Case{toError, "activate"},
                        Case{toError, "deactivate"}}) {
    SteppedContext context;
    context.run(c.setup);
    SCOPED_TRACE(std::string(c.transition) + " in state " + nameOf(context.state()));
    // Copied before the attempt, to show that a refusal runs no callback and leaves the state as
    // it was.
    const Calls callsBefore = context.calls();
    const RTC::LifeCycleState stateBefore = context.state();

    EXPECT_EQ(context.apply(c.transition), RTC::PRECONDITION_NOT_MET);
    EXPECT_EQ(context.calls(), callsBefore);
    EXPECT_EQ(context.state(), stateBefore);
  }
}

TEST(PeriodicExecutionContextTransitions, ObserverSeesEveryChangeOfState) {
  RecordingComponent component;
  component.failIn("onExecute");
  RTC::PeriodicExecutionContext context(1.0);
  std::vector<std::string> observed;
  // Set before bindComponent(), so that the change to INACTIVE made by binding is seen too.
  context.setStateObserver([&](RTC::LifeCycleState state) { observed.push_back(nameOf(state)); });
  context.bindComponent(component);

  context.activateComponent();
  context.tick();
  // Runs onError in a state that does not change, so the observer must not be told "ERROR" a
  // second time.
  context.tick();
  context.resetComponent();

  EXPECT_EQ(observed, (std::vector<std::string>{"INACTIVE", "ACTIVE", "ERROR", "INACTIVE"}));
}

TEST(PeriodicExecutionContextThread, RunsCyclesOnItsOwnThreadBetweenStartupAndShutdown) {
  RecordingComponent component;
  RTC::PeriodicExecutionContext context(1000.0);
  context.bindComponent(component);

  ASSERT_EQ(context.start(), RTC::RTC_OK);
  EXPECT_TRUE(context.isRunning());
  // The refused second start must leave the first run going, which the cycles awaited below show.
  EXPECT_EQ(context.start(), RTC::PRECONDITION_NOT_MET) << "a running context starts once";
  ASSERT_EQ(context.activateComponent(), RTC::RTC_OK);
  // The cycles run on another thread, so their number is not known exactly; three is a least
  // number, and the checks below look only at the first and last calls and the threads.
  ASSERT_TRUE(component.waitForCalls("onStateUpdate", 3));
  ASSERT_EQ(context.stop(), RTC::RTC_OK);
  EXPECT_FALSE(context.isRunning());

  // Copied after stop() has returned, so onShutdown must already be recorded and nothing may
  // follow it.
  const Calls calls = component.calls();
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.front(), "onStartup");
  EXPECT_EQ(calls.back(), "onShutdown");
  EXPECT_EQ(component.threadsOf("onExecute").size(), 1u);
  // Shows that activateComponent() did not run a cycle itself on the thread that called it.
  EXPECT_THAT(component.threadsOf("onExecute"),
              ::testing::Not(Contains(std::this_thread::get_id())));
  EXPECT_EQ(context.stop(), RTC::PRECONDITION_NOT_MET) << "a stopped context stops once";
}

// No stop() is called: the end of the inner block destroys the context while its thread runs, and
// onShutdown must have been the last callback by then. The component is declared outside the block
// so that its record can still be read.
TEST(PeriodicExecutionContextThread, DestroyingARunningContextStopsIt) {
  RecordingComponent component;
  {
    RTC::PeriodicExecutionContext context(1000.0);
    context.bindComponent(component);
    ASSERT_EQ(context.start(), RTC::RTC_OK);
    ASSERT_EQ(context.activateComponent(), RTC::RTC_OK);
    ASSERT_TRUE(component.waitForCalls("onExecute", 1));
  }
  EXPECT_EQ(component.calls().back(), "onShutdown");
}

TEST(PeriodicExecutionContextThread, ErrorStateKeepsCallingOnError) {
  RecordingComponent component;
  component.failIn("onExecute");
  RTC::PeriodicExecutionContext context(1000.0);
  context.bindComponent(component);
  ASSERT_EQ(context.start(), RTC::RTC_OK);
  ASSERT_EQ(context.activateComponent(), RTC::RTC_OK);

  ASSERT_TRUE(component.waitForCalls("onError", 3));
  // Stops the thread before the state and the calls are read, so that the counts are final.
  context.stop();
  EXPECT_EQ(context.getComponentState(), RTC::ERROR_STATE);
  const Calls calls = component.calls();
  // onAborting marks the entry to the error state, so it runs once, however many onError cycles
  // follow it.
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "onAborting"), 1);
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "onExecute"), 1);
}

// An exception from either callback shows in the result of start() or stop() and in one log line,
// but does not change whether the context runs.
TEST(PeriodicExecutionContextThread, StartupAndShutdownThatThrowStillStartAndStopIt) {
  struct Case {
    const char* callback;
    const char* consequence;
    RTC::ReturnCode_t startResult;
    RTC::ReturnCode_t stopResult;
  };
  for (const Case& c :
       {Case{"onStartup", "its execution context starts all the same", RTC::RTC_ERROR,
             RTC::RTC_OK},
        Case{"onShutdown", "its execution context has stopped all the same", RTC::RTC_OK,
             RTC::RTC_ERROR}}) {
    SCOPED_TRACE(c.callback);
    RecordingComponent component;
    component.failIn(c.callback, Failure::kThrowsRuntimeError);
    RTC::PeriodicExecutionContext context(1000.0);
    context.bindComponent(component);
    ::testing::internal::CaptureStderr();

    // For onStartup this is RTC_ERROR although the context runs, so a caller must ask isRunning()
    // instead of taking the error to mean that it is stopped.
    EXPECT_EQ(context.start(), c.startResult);
    ASSERT_TRUE(context.isRunning());
    ASSERT_EQ(context.activateComponent(), RTC::RTC_OK);
    // A cycle has to run even when onStartup threw.
    ASSERT_TRUE(component.waitForCalls("onExecute", 1));
    EXPECT_EQ(context.stop(), c.stopResult);
    const std::string log = ::testing::internal::GetCapturedStderr();

    EXPECT_FALSE(context.isRunning());
    // For onStartup the text is "Recorder0: onStartup threw std::runtime_error: onStartup broke;
    // its execution context starts all the same". It is compared whole, so the cycles in between
    // must log nothing.
    EXPECT_EQ(log, loggedLines({std::string("Recorder0: ") + c.callback +
                                " threw std::runtime_error: " + c.callback + " broke; " +
                                c.consequence}));
  }
}

// At one cycle in eleven days, each activation runs a cycle at once, although the thread
// waits for the next one on the schedule: it used to wait out that period first. A stop ends
// the wait at once too.
TEST(PeriodicExecutionContextThread, ActivationRunsACycleAtOnceEvenWhenTheNextIsDueInDays) {
  RecordingComponent component;
  // The period is 1 / 1e-6 = 1,000,000 s, about 11.6 days, so a cycle seen within kBoundedWait can
  // only come from an activation.
  RTC::PeriodicExecutionContext context(1e-6);
  context.bindComponent(component);
  ASSERT_EQ(context.start(), RTC::RTC_OK);

  ASSERT_EQ(context.activateComponent(), RTC::RTC_OK);
  ASSERT_TRUE(component.waitForCalls("onStateUpdate", 1));
  ASSERT_EQ(context.deactivateComponent(), RTC::RTC_OK);
  ASSERT_EQ(context.activateComponent(), RTC::RTC_OK);
  // Still counts from the start of the test: the first activation gave one call, so the second
  // must give another.
  EXPECT_TRUE(component.waitForCalls("onStateUpdate", 2)) << "no cycle after reactivation";
  // Runs on a thread of its own so that this one can put a limit on the wait for it.
  auto stopped = std::async(std::launch::async, [&] { return context.stop(); });

  ASSERT_EQ(stopped.wait_for(kBoundedWait), std::future_status::ready)
      << "stop() still waits for the next cycle";
  EXPECT_EQ(stopped.get(), RTC::RTC_OK);
}

// The fault: an activation made before the context's thread first waited ran its cycle at
// once, and then the schedule's own first cycle too, in the same millisecond. The k-th cycle
// after the activation is due k periods after it, whether the activation comes before the
// thread's first wait or after it.
TEST(PeriodicExecutionContextThread, FirstTwoCyclesDoNotRunBackToBack) {
  constexpr double kRate = 20;
  // This is 1 / kRate, 1000 ms / 20 = 50 ms, written separately, so the two have to be changed
  // together.
  constexpr auto kPeriod = std::chrono::milliseconds(50);
  for (const bool beforeTheFirstWait : {true, false}) {
    SCOPED_TRACE(beforeTheFirstWait ? "activated before the thread first waits"
                                    : "activated while the thread waits");
    RecordingComponent component;
    RTC::PeriodicExecutionContext context(kRate);
    context.bindComponent(component);
    Clock::time_point activated;
    if (beforeTheFirstWait) {
      // Read just before the activation, here and in the other branch, so it is never later than
      // the real one. A delay between the two lines can only make the measured gaps longer, which
      // does not fail the test.
      activated = Clock::now();
      ASSERT_EQ(context.activateComponent(), RTC::RTC_OK);
      ASSERT_EQ(context.start(), RTC::RTC_OK);
    } else {
      ASSERT_EQ(context.start(), RTC::RTC_OK);
      std::this_thread::sleep_for(2 * kPeriod);  // the thread of an inactive component waits
      activated = Clock::now();
      ASSERT_EQ(context.activateComponent(), RTC::RTC_OK);
    }
    // Three cycles are needed to check both the first gap and that the schedule goes on from the
    // activation.
    ASSERT_TRUE(component.waitForCalls("onExecute", 3));
    context.stop();

    const std::vector<Clock::time_point> starts = component.startsOf("onExecute");
    for (std::size_t k = 0; k < 3; ++k) {
      // The limits are 0, 50 and 100 ms after the activation. Two cycles back to back would put
      // cycle 1 near 0 ms, below its 50. There is no upper limit, so a slow machine does not fail
      // the test.
      EXPECT_GE(starts[k] - activated, k * kPeriod) << "cycle " << k << " came early";
    }
  }
}

// A component whose first cycle waits for the test and then fails.
class HeldComponent : public RTC::DataFlowComponentBase {
 public:
  // Needs m_released to be constructed already, which its place before m_releasedFuture among the
  // members ensures.
  HeldComponent() : RTC::DataFlowComponentBase(nullptr), m_releasedFuture(m_released.get_future()) {}

  // May be called once for each component, because a promise gives out its future only once.
  bool waitUntilInCycle() {
    return m_entered.get_future().wait_for(kBoundedWait) == std::future_status::ready;
  }
  void release() {
    // Both the test and ReleaseOnExit call this, and setting a promise a second time would throw.
    std::call_once(m_releaseOnce, [this] { m_released.set_value(); });
  }
  bool aborted() const { return m_aborted; }

  // Tells the test that the cycle has begun, then blocks until release(). After that the wait
  // returns at once, so any later cycle would fail without being held; call_once keeps it from
  // setting m_entered again.
  RTC::ReturnCode_t onExecute(RTC::UniqueId) override {
    std::call_once(m_enterOnce, [this] { m_entered.set_value(); });
    m_releasedFuture.wait();
    return RTC::RTC_ERROR;
  }
  RTC::ReturnCode_t onAborting(RTC::UniqueId) override {
    m_aborted = true;
    return RTC::RTC_OK;
  }

 private:
  std::promise<void> m_entered;
  std::promise<void> m_released;
  std::shared_future<void> m_releasedFuture;
  std::once_flag m_enterOnce;
  std::once_flag m_releaseOnce;
  // Atomic because onAborting() sets it during a cycle while the test reads it from its own
  // thread.
  std::atomic<bool> m_aborted{false};
};

// Lets a held cycle go when the test ends, before the context's destructor waits for it.
struct ReleaseOnExit {
  HeldComponent& component;
  ~ReleaseOnExit() { component.release(); }
};

TEST(PeriodicExecutionContextThread, CycleEndingAfterAStopRequestLeavesTheStateAlone) {
  HeldComponent component;
  RTC::PeriodicExecutionContext context(1000.0);
  // Declared after the context so that it is destroyed before it, also when an ASSERT returns
  // early.
  ReleaseOnExit releaseOnExit{component};
  context.bindComponent(component);
  ASSERT_EQ(context.start(), RTC::RTC_OK);
  ASSERT_EQ(context.activateComponent(), RTC::RTC_OK);
  // Makes sure that the cycle is under way before the stop is requested; otherwise the stop might
  // come first and no cycle would be held.
  ASSERT_TRUE(component.waitUntilInCycle());

  // The order matters: the request is made while the cycle is held, so its RTC_ERROR is sure to
  // come after it. requestStop() must therefore return without waiting for the cycle, which only
  // the next line lets go.
  context.requestStop();
  component.release();
  // Completes the stop, so that the state and aborted() are read when the cycle has ended.
  context.stop();

  EXPECT_STREQ(nameOf(context.getComponentState()), "ACTIVE");
  EXPECT_FALSE(component.aborted());
}

// The fault: a transition that could not apply (a reset of an active component, say, asked by
// a tool over CORBA) waited for the cycle under way, which for a console component waits for
// a line, before it was refused.
TEST(PeriodicExecutionContextThread, TransitionThatCannotApplyIsRefusedWithoutWaitingForTheCycle) {
  HeldComponent component;
  RTC::PeriodicExecutionContext context(1000.0);
  ReleaseOnExit releaseOnExit{component};
  context.bindComponent(component);
  ASSERT_EQ(context.start(), RTC::RTC_OK);
  ASSERT_EQ(context.activateComponent(), RTC::RTC_OK);
  ASSERT_TRUE(component.waitUntilInCycle());

  // Neither call suits an active component. The cycle stays held until release() below, after both
  // results are in, so a result that arrives here cannot have waited for the cycle to end.
  auto reset = std::async(std::launch::async, [&] { return context.resetComponent(); });
  auto activation = std::async(std::launch::async, [&] { return context.activateComponent(); });
  ASSERT_EQ(reset.wait_for(kBoundedWait), std::future_status::ready) << "reset waited for the cycle";
  ASSERT_EQ(activation.wait_for(kBoundedWait), std::future_status::ready);
  EXPECT_EQ(reset.get(), RTC::PRECONDITION_NOT_MET);
  EXPECT_EQ(activation.get(), RTC::PRECONDITION_NOT_MET);
  component.release();
  context.stop();
}

// Wraps the text in a type of its own so that the operator below prints it in quotes, which makes
// blanks and an empty text visible.
struct RefusedRate {
  const char* text;
};

std::ostream& operator<<(std::ostream& out, const RefusedRate& rate) {
  return out << "'" << rate.text << "'";
}

class PeriodicExecutionContextRefusedRate : public ::testing::TestWithParam<RefusedRate> {};

// Asks only that the message quotes the text, since the reason differs between texts that are no
// number and numbers that cannot be a rate.
TEST_P(PeriodicExecutionContextRefusedRate, IsRefusedNamingTheText) {
  const std::string text = GetParam().text;
  try {
    RTC::PeriodicExecutionContext::parseRate(text);
    FAIL() << "rate '" << text << "' was accepted";
  } catch (const std::invalid_argument& error) {
    EXPECT_THAT(error.what(), HasSubstr("'" + text + "'"));
  }
}

// "1e-300" is a positive finite number, but its period would be 1e300 s, while a 64-bit count of
// nanoseconds ends near 9.2e9 s. "1e-9", with a period of 1e9 s, is accepted further down.
INSTANTIATE_TEST_SUITE_P(Texts, PeriodicExecutionContextRefusedRate,
                         ::testing::Values(RefusedRate{"0"}, RefusedRate{"-1"},
                                           RefusedRate{"abc"}, RefusedRate{"nan"},
                                           RefusedRate{"inf"}, RefusedRate{"-inf"},
                                           RefusedRate{""}, RefusedRate{"1e-300"},
                                           RefusedRate{"1e400"}, RefusedRate{"5 Hz"},
                                           RefusedRate{"1.0.0"}));

// A caller can pass a double that never went through parseRate(), so the constructor has to refuse
// the same values itself.
TEST(PeriodicExecutionContextRate, ConstructorRefusesWhatParseRateRefuses) {
  for (double rate : {0.0, -1.0, std::nan(""), HUGE_VAL, -HUGE_VAL, 1e-300}) {
    SCOPED_TRACE(rate);
    // The context needs a name here: without one, the statement would declare a variable called
    // rate instead of passing the value.
    EXPECT_THROW(RTC::PeriodicExecutionContext context(rate), std::invalid_argument);
  }
}

TEST(PeriodicExecutionContextRate, AcceptsPositiveFiniteNumbers) {
  struct Case {
    const char* text;
    double rate;
  };
  for (Case c : {Case{"1", 1.0}, Case{"1.0", 1.0}, Case{"0.5", 0.5}, Case{"2.5e3", 2500.0},
                 Case{"1000000", 1e6}, Case{"1e-9", 1e-9}}) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(RTC::PeriodicExecutionContext::parseRate(c.text), c.rate);
    // The comparison is exact, so getRate() must give back the rate it was given, not one worked
    // out again from a rounded period.
    EXPECT_EQ(RTC::PeriodicExecutionContext(c.rate).getRate(), c.rate);
  }
}

}  // namespace
