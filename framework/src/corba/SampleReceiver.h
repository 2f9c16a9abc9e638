#ifndef RTC_SAMPLE_RECEIVER_H
#define RTC_SAMPLE_RECEIVER_H

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

#include <rtc/idl/DataPort.hh>
#include <rtc/Log.h>

namespace RTC {

// Where the samples of a remote connection go (ReaderSession): a reader's printer, an input
// port's buffer. receive() and reportLost() come from the ORB's threads.
class SampleReceiver {
 public:
  // Where the session is: waiting for its target (from the start, and again once a
  // connection is lost), connected to it, or ended (finished, or refused for good).
  enum class Link { WAITING, CONNECTED, ENDED };

  virtual ~SampleReceiver() = default;

  // How a sample is lost whose bytes are no value of the port's data type: it is counted, and
  // the samples after it are taken.
  static constexpr const char* kUndecodable = "undecodable: not a value of the port's data type";

  // Whether samples of a port of dataType can be taken; why not, when false. Called before
  // each connection is made.
  virtual bool accepts(const std::string& dataType, std::string& why) = 0;
  // Samples that arrived together, oldest first, encoded (DataPort.idl). Takes each of them,
  // or counts it lost as kUndecodable; throws nothing else.
  virtual void receive(const RTCRemote::EncodedSample* samples, std::size_t count) = 0;
  // Samples that the connection dropped before they reached this receiver; how says why.
  virtual void reportLost(std::uint64_t count, const char* how) = 0;

  // True once the receiver wants no more samples: the session disconnects and ends.
  virtual bool finished() = 0;
  // Waits until finished() or the timeout; returns finished().
  virtual bool waitFinished(std::chrono::milliseconds timeout) = 0;

  // Told at each change of where the session is.
  virtual void linkChanged(Link) {}

  // Says one line of the session on standard error: what it waits for, lost, or cannot
  // connect to. A receiver with an end of its own to name says it with the line.
  virtual void say(const std::string& line) { logError(line); }

 protected:
  // Calls take(sample) for each of the samples; answers how many of them threw MARSHAL, their
  // bytes being no value of the port's data type.
  template <class Take>
  static std::uint64_t takeEach(const RTCRemote::EncodedSample* samples, std::size_t count,
                                Take take) {
    std::uint64_t undecodable = 0;
    for (std::size_t i = 0; i < count; ++i) {
      try {
        take(samples[i]);
      } catch (const CORBA::MARSHAL&) {
        ++undecodable;
      }
    }
    return undecodable;
  }
};

}  // namespace RTC

#endif
