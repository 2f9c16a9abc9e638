// A sample's encapsulation is taken only when it is one whole value of its type: a byte order
// of 0 or 1, and nothing after the value.

#include <corba/SampleCodec.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include <rtc/BasicDataType.h>

namespace {

RTCRemote::EncodedSample encodedCount(CORBA::Long count) {
  RTC::TimedLong value;
  value.tm.sec = 1700000000;
  value.tm.nsec = 5;
  value.data = count;
  RTCRemote::EncodedSample encoded;
  RTC::encodeSample(value, encoded);
  return encoded;
}

// Whether decoding threw MARSHAL; value holds what was decoded otherwise.
bool refused(const RTCRemote::EncodedSample& encoded, RTC::TimedLong& value) {
  try {
    RTC::decodeSample(encoded, value);
    return false;
  } catch (const CORBA::MARSHAL&) {
    return true;
  }
}

// The fault: omniORB took any byte-order octet other than its own as the other order, and
// the bytes after a whole value were ignored.
TEST(SampleCodec, ByteOrderOtherThanZeroOrOneAndTrailingBytesAreRefused) {
  const struct {
    const char* label;
    std::function<void(RTCRemote::EncodedSample&)> change;
    bool refused;
  } cases[] = {
      {"as encoded", [](RTCRemote::EncodedSample&) {}, false},
      {"byte order 2", [](RTCRemote::EncodedSample& bytes) { bytes[0] = 2; }, true},
      {"byte order 255", [](RTCRemote::EncodedSample& bytes) { bytes[0] = 255; }, true},
      {"one byte more",
       [](RTCRemote::EncodedSample& bytes) { bytes.length(bytes.length() + 1); }, true},
      {"eight bytes more",
       [](RTCRemote::EncodedSample& bytes) { bytes.length(bytes.length() + 8); }, true},
      {"one byte short",
       [](RTCRemote::EncodedSample& bytes) { bytes.length(bytes.length() - 1); }, true},
      {"empty", [](RTCRemote::EncodedSample& bytes) { bytes.length(0); }, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    RTCRemote::EncodedSample encoded = encodedCount(42);
    c.change(encoded);
    RTC::TimedLong value;
    ASSERT_EQ(refused(encoded, value), c.refused);
    if (!c.refused) {
      EXPECT_EQ(value.data, 42);
    }
  }
}

// Its stamp is read from the start of a sample of any type, whatever follows it.
TEST(SampleCodec, StartOfASampleIsReadWhateverFollowsButNotInAnotherByteOrderFlag) {
  RTCRemote::EncodedSample encoded = encodedCount(42);
  RTC::Time stamp;
  RTC::decodeSampleStart(encoded, stamp);
  EXPECT_EQ(stamp.sec, 1700000000u);
  EXPECT_EQ(stamp.nsec, 5u);
  encoded[0] = 7;
  EXPECT_THROW(RTC::decodeSampleStart(encoded, stamp), CORBA::MARSHAL);
}

}  // namespace
