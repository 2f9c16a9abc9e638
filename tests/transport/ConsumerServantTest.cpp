// The receiving end of a queue connection, called as the ORB would call it: numbered batches
// arrive lost, late, twice or out of turn, and the reader takes each sample once and in order.

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include <corba/CarriedType.h>
#include <corba/ConsumerServant.h>
#include <corba/CorbaNode.h>
#include <corba/InPortReceiver.h>
#include <corba/SampleCodec.h>
#include <rtc/BasicDataType.h>
#include <rtc/InPort.h>

#include "transport/PayloadReceiver.h"

namespace {

struct Batch {
  std::uint64_t first;
  std::vector<const char*> payloads;  // nullptr: a sample the port did not send
  bool posted;                         // by post_batch, which has no answer
};

struct Arrivals {
  std::string name;
  std::vector<Batch> batches;
  std::vector<std::string> taken;
  std::uint64_t lost;
  std::uint64_t lastAnswer;  // of the last put_batch
};

std::ostream& operator<<(std::ostream& out, const Arrivals& arrivals) {
  return out << arrivals.name;
}

RTCRemote::EncodedSamples encoded(const std::vector<const char*>& payloads) {
  RTCRemote::EncodedSamples samples;
  samples.length(static_cast<CORBA::ULong>(payloads.size()));
  for (CORBA::ULong i = 0; i < samples.length(); ++i) {
    if (payloads[i] == nullptr) continue;
    RTC::TimedString sample;
    sample.data = payloads[i];
    RTC::encodeSample(sample, samples[i]);
  }
  return samples;
}

class ConsumerArrivals : public ::testing::TestWithParam<Arrivals> {};

TEST_P(ConsumerArrivals, AreTakenOnceInOrderAndAnsweredWithTheNextNumberWanted) {
  RTC::CorbaNode node(RTC::Properties(), "127.0.0.1:");  // strings are encoded by its code set
  testsupport::PayloadReceiver receiver;
  PortableServer::Servant_var<RTC::ConsumerServant> consumer(new RTC::ConsumerServant(receiver));
  std::uint64_t answer = 0;
  for (const Batch& batch : GetParam().batches) {
    if (batch.posted) {
      consumer->post_batch(batch.first, encoded(batch.payloads));
    } else {
      answer = consumer->put_batch(batch.first, encoded(batch.payloads));
    }
  }
  EXPECT_EQ(receiver.payloads(), GetParam().taken);
  EXPECT_EQ(receiver.lost(), GetParam().lost);
  EXPECT_EQ(answer, GetParam().lastAnswer);
}

INSTANTIATE_TEST_SUITE_P(
    Queue, ConsumerArrivals,
    ::testing::Values(
        Arrivals{"InTurn", {{0, {"a", "b"}, false}, {2, {"c"}, false}}, {"a", "b", "c"}, 0, 3},
        Arrivals{"PostThenItsConfirmation", {{0, {"a"}, true}, {1, {}, false}}, {"a"}, 0, 1},
        Arrivals{"PostLostIsAskedForAgain", {{1, {"b"}, false}}, {}, 0, 0},
        Arrivals{"PostOvertakenArrivesAsADuplicate",
                 {{0, {"a"}, false}, {1, {"b", "c"}, false}, {1, {"b"}, true}},
                 {"a", "b", "c"}, 0, 3},
        Arrivals{"SentAgainOverWhatWasHad",
                 {{0, {"a", "b"}, false}, {1, {"b", "c"}, false}}, {"a", "b", "c"}, 0, 3},
        Arrivals{"WhollyHadAlready", {{0, {"a", "b"}, false}, {0, {"a"}, false}}, {"a", "b"}, 0, 2},
        Arrivals{"NotSentIsCountedLostAndKeepsItsNumber",
                 {{0, {"a", nullptr, "c"}, false}, {3, {nullptr}, false}, {4, {"e"}, false}},
                 {"a", "c", "e"}, 2, 5}),
    [](const auto& info) { return info.param.name; });

// A declared connection's receiving end: a consumer into an input port. The batch is sent
// again, as after an answer that never reached the port.
TEST(InputPortConsumer, TakesABatchWithAnUndecodableSampleWholeAndOnce) {
  RTC::CorbaNode node(RTC::Properties(), "127.0.0.1:");
  RTC::TimedString value;
  RTC::InPort<RTC::TimedString> port("in", value);
  RTC::InPortReceiver receiver(port, *RTC::findCarriedType("TimedString"),
                               "connection 'c' into Sink0.in");
  PortableServer::Servant_var<RTC::ConsumerServant> consumer(new RTC::ConsumerServant(receiver));
  RTCRemote::EncodedSamples batch = encoded({"first", nullptr, "last"});
  batch[1].length(2);  // a little-endian encapsulation that ends before the sample's stamp
  batch[1][0] = 1;
  batch[1][1] = 0xff;

  ::testing::internal::CaptureStderr();
  EXPECT_EQ(consumer->put_batch(0, batch), 3u);
  EXPECT_EQ(consumer->put_batch(0, batch), 3u);
  const std::string said = ::testing::internal::GetCapturedStderr();

  std::vector<std::string> stored;
  while (port.isNew()) {
    port.read();
    stored.emplace_back(value.data.in());
  }
  EXPECT_EQ(stored, (std::vector<std::string>{"first", "last"}));
  EXPECT_NE(said.find("connection 'c' into Sink0.in (TimedString): 1 sample undecodable"),
            std::string::npos)
      << said;
}

}  // namespace
