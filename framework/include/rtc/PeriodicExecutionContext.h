#ifndef RTC_PERIODIC_EXECUTION_CONTEXT_H
#define RTC_PERIODIC_EXECUTION_CONTEXT_H

#include <RTC.hh>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace RTC {

class DataFlowComponentBase;

// Runs one component's cycle on a thread of its own, rate times per second. Each period is
// measured on the monotonic clock from the start of a cycle, so steps of the wall clock
// neither stall nor hurry it; a cycle that overruns its period starts the next at once.
// The component's state and transitions are those of DataFlowComponentBase.h.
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
  // that ends after this request no longer changes the component's state.
  void requestStop();
  // Ends the thread, waiting for its current cycle, then runs onShutdown.
  ReturnCode_t stop();
  bool isRunning() const { return m_thread.joinable(); }

  ReturnCode_t activateComponent();
  ReturnCode_t deactivateComponent();
  ReturnCode_t resetComponent();
  LifeCycleState getComponentState() const { return m_state.load(); }

  // Runs one cycle on the caller's thread: what the context's thread does once per period.
  void tick();

  double getRate() const { return m_rate; }

 private:
  void run();
  void wakeThread();
  void setState(LifeCycleState state);
  void enterError();

  const double m_rate;
  const std::chrono::nanoseconds m_period;
  DataFlowComponentBase* m_component = nullptr;
  std::function<void(LifeCycleState)> m_observer;
  std::atomic<LifeCycleState> m_state{CREATED_STATE};
  std::atomic<bool> m_stopRequested{false};
  std::mutex m_cycleMutex;  // held while any callback of the component runs
  std::mutex m_wakeMutex;
  std::condition_variable m_wake;
  std::thread m_thread;
};

}  // namespace RTC

#endif
