/*
 * Checks a fixed-length FIFO buffer that overwrites its oldest sample when full and counts what it
 * dropped. The single-threaded tests compare the samples drained with those written; the last one
 * runs a writer against a reader and balances the counts.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "rtc/RingBuffer.h"

namespace {

// Drains the buffer: read() returns false once it is empty, which ends the loop.
std::vector<int> readAll(RTC::RingBuffer<int>& buffer) {
  std::vector<int> samples;
  int sample = 0;
  while (buffer.read(sample)) samples.push_back(sample);
  return samples;
}

TEST(RingBuffer, RefusesLengthZero) {
  EXPECT_THROW(RTC::RingBuffer<int>(0), std::invalid_argument);
}

TEST(RingBuffer, ReadOnEmptyReportsNothingAndLeavesTheTargetAlone) {
  RTC::RingBuffer<std::string> buffer(2);
  std::string target = "untouched";
  EXPECT_FALSE(buffer.read(target));
  EXPECT_EQ(target, "untouched");
  EXPECT_TRUE(buffer.empty());
}

TEST(RingBuffer, KeepsFifoOrderWhileWrappingAround) {
  RTC::RingBuffer<int> buffer(3);
  std::vector<int> written;
  std::vector<int> read;
  // Two in, two out: the start moves by two slots of three each round, so it wraps often.
  for (int round = 0; round < 7; ++round) {
    for (int i = 0; i < 2; ++i) {
      // The size before the push is the next number, so the samples run 0, 1, 2 and so on.
      written.push_back(static_cast<int>(written.size()));
      buffer.write(written.back());
    }
    EXPECT_EQ(buffer.readable(), 2u);
    std::vector<int> samples = readAll(buffer);
    read.insert(read.end(), samples.begin(), samples.end());
  }
  EXPECT_EQ(read, written);
  // At most two samples wait in three slots, so nothing may be dropped.
  EXPECT_EQ(buffer.overwritten(), 0u);
}

TEST(RingBuffer, AFullBufferDropsTheOldestAndCountsIt) {
  struct Case {
    std::size_t length;
    int writes;
  };
  for (Case c : {Case{1, 1}, Case{1, 5}, Case{3, 3}, Case{3, 4}, Case{8, 20}}) {
    SCOPED_TRACE("length " + std::to_string(c.length) + ", writes " + std::to_string(c.writes));
    RTC::RingBuffer<int> buffer(c.length);
    for (int i = 0; i < c.writes; ++i) buffer.write(i);

    // With length 8 and 20 writes, 8 samples are kept, 12 to 19, and 12 are counted as
    // overwritten.
    const int kept = std::min<int>(c.writes, static_cast<int>(c.length));
    std::vector<int> newest;
    for (int i = c.writes - kept; i < c.writes; ++i) newest.push_back(i);
    EXPECT_EQ(buffer.readable(), static_cast<std::size_t>(kept));
    EXPECT_EQ(buffer.overwritten(), static_cast<std::uint64_t>(c.writes - kept));
    EXPECT_EQ(readAll(buffer), newest);
  }
}

// One writer and one reader at once: what is read is in write order, and every sample is
// either read, dropped (and counted), or still in the buffer.
TEST(RingBuffer, ConcurrentWriterAndReaderLoseNothingUncounted) {
  constexpr int kSamples = 200000;
  RTC::RingBuffer<int> buffer(16);
  std::vector<int> read;
  std::thread writer([&buffer] {
    for (int i = 0; i < kSamples; ++i) buffer.write(i);
  });
  int sample = 0;
  // The loop is sure to end: nothing is written after the last sample, so it cannot be overwritten
  // before it is read.
  while (read.empty() || read.back() != kSamples - 1) {
    if (buffer.read(sample)) read.push_back(sample);
  }
  writer.join();

  // Gaps are allowed, as dropped samples leave them, but a repeated or reordered sample is not.
  for (std::size_t i = 1; i < read.size(); ++i) {
    ASSERT_LT(read[i - 1], read[i]) << "at read " << i;
  }
  EXPECT_EQ(read.size() + buffer.overwritten() + buffer.readable(),
            static_cast<std::size_t>(kSamples));
}

}  // namespace
