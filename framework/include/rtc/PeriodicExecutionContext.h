#ifndef RTC_PERIODIC_EXECUTION_CONTEXT_H
#define RTC_PERIODIC_EXECUTION_CONTEXT_H

#include "rtc/ModelTypes.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace RTC {

class CycleSchedule;
class DataFlowComponentBase;

// Runs one component's cycle on a thread of its own, rate times per second, on an absolute
// schedule of the monotonic clock (CycleSchedule.h): the k-th cycle is due at start + k x
// period, so the lateness of one wake-up is not added to the next and the rate holds. The
// thread asks the kernel for the least timer slack, so that its waits end when they are due.
// Wall-clock steps change nothing here; the component's own stamps follow the wall clock.
// A cycle that overruns its period starts the next at once, without a trip through the
// kernel. Up to 100 ms late (or a period, when that is longer) the schedule holds, and the
// cycles a late wake-up delayed run back to back until they are on time; later than that it
// starts again from there: after a long block (a line typed a minute later) comes one cycle,
// not a burst of the cycles it missed. No cycle runs while the component is inactive; its
// activation runs one at once, and the schedule starts from the activation: the k-th cycle
// after it is due k periods later.
// The component's state and transitions are those of DataFlowComponentBase.h; an exception
// from any of its callbacks is a failure of that callback, reported on standard error.
class PeriodicExecutionContext {
 public:
  static constexpr UniqueId kId = 0;

  // Throws std::invalid_argument unless rate is a finite number above zero.
  explicit PeriodicExecutionContext(double rate);
  PeriodicExecutionContext(const PeriodicExecutionContext&) = delete;
  PeriodicExecutionContext& operator=(const PeriodicExecutionContext&) = delete;
  ~PeriodicExecutionContext();

  // Reads a rate in Hz from text; throws std::invalid_argument saying why it is refused.
  // The same rates are refused as by the constructor.
  static double parseRate(const std::string& text);

  // The component must outlive the context's use of it (until stop()). Its state becomes
  // inactive.
  void bindComponent(DataFlowComponentBase& component);
  // Called after every change of the component's state, on the thread that changed it.
  void setStateObserver(std::function<void(LifeCycleState)> observer);

  // Runs onStartup and starts the thread.
  ReturnCode_t start();
  // Asks the thread to end after its current cycle, without waiting; the result of a cycle
  // that ends after this request no longer changes the component's state. Safe from any
  // thread, the state observer's included.
  void requestStop();
  // Ends the thread, waiting for its current cycle, then runs onShutdown.
  ReturnCode_t stop();
  bool isRunning() const { return m_thread.joinable(); }

  ReturnCode_t activateComponent();
  ReturnCode_t deactivateComponent();
  ReturnCode_t resetComponent();
  LifeCycleState getComponentState() const { return m_state.load(); }
  // Whether the component failed since its last activation: it entered its error state
  // otherwise than by a cycle that returned an error after a read of the console found its
  // input at its end (the end of input, Console.h), or onDeactivated, onAborting or onError
  // threw. A cycle that ends after a stop request is not counted.
  bool hasFailed() const { return m_failed.load(); }

  // Runs one cycle on the caller's thread: what the context's thread does once per period.
  void tick();

  double getRate() const { return m_rate; }

 private:
  void run();
  void runCycle();
  std::unique_lock<std::mutex> cycleTurn();
  void waitForNextCycle(CycleSchedule& schedule);
  bool runsCycles() const;
  void wakeThread();
  void runActiveCycle();
  void runErrorCycle();
  void setState(LifeCycleState state);
  void enterError(bool failed);

  // Holds the cycle lock for a change of state, ahead of the next cycle.
  class ChangeTurn {
   public:
    explicit ChangeTurn(PeriodicExecutionContext& context);
    ChangeTurn(const ChangeTurn&) = delete;
    ChangeTurn& operator=(const ChangeTurn&) = delete;
    ~ChangeTurn();

   private:
    PeriodicExecutionContext& m_context;
  };

  const double m_rate;
  const std::chrono::nanoseconds m_period;
  DataFlowComponentBase* m_component = nullptr;
  std::function<void(LifeCycleState)> m_observer;
  std::atomic<LifeCycleState> m_state{CREATED_STATE};
  std::atomic<bool> m_stopRequested{false};
  std::atomic<bool> m_activated{false};  // until the thread starts the schedule again
  std::atomic<bool> m_failed{false};
  std::mutex m_cycleMutex;  // held while any callback of the component runs
  std::chrono::steady_clock::time_point m_activatedAt;  // guarded by m_cycleMutex
  std::atomic<int> m_changesWaiting{0};  // changes of state waiting for m_cycleMutex
  std::condition_variable m_changeDone;  // with m_cycleMutex: a change of state is done
  bool m_errorThrowLogged = false;  // whether onError threw since the error state began
  std::mutex m_wakeMutex;
  std::condition_variable m_wake;
  std::thread m_thread;
};

}  // namespace RTC

#endif
