#ifndef RTC_IN_PORT_RECEIVER_H
#define RTC_IN_PORT_RECEIVER_H

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

#include "CarriedType.h"
#include "LossReport.h"
#include "SampleReceiver.h"
#include "rtc/InPortBase.h"

namespace RTC {

// The receiver of a remote connection into an input port: each sample is decoded into the
// port's buffer, whose policy then holds (a full ring drops the oldest and counts it); one that
// does not decode is counted lost. Each line it says starts with the connection, the input
// port and its data type, so that a manager's line names both ends of the connection it is
// about.
class InPortReceiver : public SampleReceiver {
 public:
  // label names the connection and the port in messages, e.g. "connection 'print' into
  // Printer0.InString".
  InPortReceiver(InPortBase& port, const CarriedType& type, std::string label);

  bool accepts(const std::string& dataType, std::string& why) override;
  void receive(const RTCRemote::EncodedSample* samples, std::size_t count) override;
  void reportLost(std::uint64_t count, const char* how) override;
  bool finished() override;
  bool waitFinished(std::chrono::milliseconds timeout) override;
  void say(const std::string& line) override;
  void linkChanged(Link link) override { m_link = link; }

  // Where its session is: waiting for the output, connected to it, or ended.
  Link link() const { return m_link; }

  // Takes no more samples: once it returns, none reaches the port. The session ends, and
  // what reportLost has not said yet is said with the totals.
  void stop();

  // "connection 'print' into Printer0.InString (TimedString): " and line: a line as said.
  std::string about(const std::string& line) const;

 private:
  // Counts count samples lost how; the line to say, or empty. Caller holds m_mutex.
  std::string countLost(std::uint64_t count, const char* how);

  InPortBase& m_port;
  const CarriedType& m_type;
  const std::string m_label;
  std::mutex m_mutex;
  std::condition_variable m_stopped;
  bool m_finished = false;
  std::map<std::string, LossReport> m_losses;  // by how they were lost, guarded by m_mutex
  std::atomic<Link> m_link{Link::WAITING};
};

}  // namespace RTC

#endif
