#ifndef RTC_FIRST_OUTCOME_H
#define RTC_FIRST_OUTCOME_H

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>

#include "InPortReceiver.h"
#include "SampleReceiver.h"

namespace RTC {

// How the first try of a remote connection into an input port ended, for the one who asked
// for the connection: made (what the output publishes from then on arrives), waited for (the
// output is not there yet) or refused. It stands between the session and the port's receiver,
// passes every call on, and notes the outcome from what the session tells.
class FirstOutcome : public SampleReceiver {
 public:
  enum class Kind {
    PENDING,  // no outcome yet
    MADE,
    WAITING,  // line: why, as the session said it ("waiting for …: …")
    REFUSED,  // line: why, as the manager said it, naming the connection
    ENDED     // ended before it was made
  };
  struct Outcome {
    Kind kind;
    std::string line;
  };

  explicit FirstOutcome(InPortReceiver& receiver) : m_receiver(receiver) {}

  bool accepts(const std::string& dataType, std::string& why) override {
    return m_receiver.accepts(dataType, why);
  }
  void receive(const RTCRemote::EncodedSample* samples, std::size_t count) override {
    m_receiver.receive(samples, count);
  }
  void reportLost(std::uint64_t count, const char* how) override {
    m_receiver.reportLost(count, how);
  }
  bool finished() override { return m_receiver.finished(); }
  bool waitFinished(std::chrono::milliseconds timeout) override {
    return m_receiver.waitFinished(timeout);
  }
  // Passed on; CONNECTED is the outcome MADE. ENDED is not an outcome: a refusal is told by
  // refuse() after it.
  void linkChanged(Link link) override;
  // Before its first connection, a session says only why it waits.
  void say(const std::string& line) override;

  // Says line, why the session ends without its connection, and notes it.
  void refuse(const std::string& line);
  // The session has ended: ENDED, unless there was an outcome.
  void end();

  // The outcome, once there is one or timeout has passed (PENDING).
  Outcome await(std::chrono::milliseconds timeout);

 private:
  void note(Kind kind, const std::string& line);

  InPortReceiver& m_receiver;
  std::mutex m_mutex;
  std::condition_variable m_noted;
  Outcome m_outcome{Kind::PENDING, ""};
};

}  // namespace RTC

#endif
