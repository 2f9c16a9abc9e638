/*
 * Checks how samples travel from an output port to the input ports connected to it, what a read
 * reports, and what is discarded when a buffer is full. The delivery tests connect a Sender to one
 * or more Receivers, write values built by sample(), then look at the bound variable or at the
 * list that readAll() drains. A read leaves its result in Receiver::value, and a write without
 * argument takes Sender::value. The last tests cover the refusal of mismatched data types and the
 * objects that present a port under another name.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "rtc/BasicDataType.h"
#include "rtc/DataInPort.h"
#include "rtc/DataOutPort.h"
#include "rtc/FlowStatus.h"
#include "rtc/InPort.h"
#include "rtc/OutPort.h"

// A data type of this test only, to connect ports of differing types.
struct Counter {
  long count = 0;
};

// An explicit specialization must be declared before anything instantiates the template for
// Counter, so it stands ahead of the tests.
template <>
struct RTC::DataTypeName<Counter> {
  static constexpr const char* value = "Counter";
};

// Found by argument-dependent lookup, so that failures print the status by name.
namespace RTC {
// There is no default case: a value outside the three names leaves the switch and is printed as
// its number.
void PrintTo(FlowStatus status, std::ostream* out) {
  switch (status) {
    case FlowStatus::NO_DATA: *out << "NO_DATA"; return;
    case FlowStatus::OLD_DATA: *out << "OLD_DATA"; return;
    case FlowStatus::NEW_DATA: *out << "NEW_DATA"; return;
  }
  *out << "FlowStatus(" << static_cast<int>(status) << ")";
}
}  // namespace RTC

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// The time stamp is set to zero so that both of its fields have a defined value; a test that
// checks time sets its own.
RTC::TimedString sample(const char* text) {
  RTC::TimedString value;
  value.tm.sec = 0;
  value.tm.nsec = 0;
  value.data = text;
  return value;
}

// An input port with its bound variable.
struct Receiver {
  // The port is bound to value, which is declared first and so is constructed before the port and
  // destroyed after it.
  explicit Receiver(std::size_t length = RTC::RingBuffer<RTC::TimedString>::kDefaultLength)
      : port("in", value, length) {}

  // Reads until the port has nothing new.
  std::vector<std::string> readAll() {
    // Each text becomes a std::string before the next read replaces value. The loop ends on
    // NO_DATA as well as on OLD_DATA, so an input port that never received anything gives an empty
    // list.
    std::vector<std::string> texts;
    while (port.read() == RTC::FlowStatus::NEW_DATA) texts.emplace_back(value.data);
    return texts;
  }

  RTC::TimedString value;
  RTC::InPort<RTC::TimedString> port;
};

struct Sender {
  Sender() : port("out", value) {}
  RTC::TimedString value;
  RTC::OutPort<RTC::TimedString> port;
};

TEST(Ports, ReadReportsNoDataThenNewDataThenOldData) {
  Sender sender;
  Receiver receiver;
  sender.port.connect(receiver.port);

  EXPECT_EQ(receiver.port.read(), RTC::FlowStatus::NO_DATA);
  EXPECT_FALSE(receiver.port.isNew());

  sender.port.write(sample("first"));
  EXPECT_TRUE(receiver.port.isNew());
  EXPECT_EQ(receiver.port.read(), RTC::FlowStatus::NEW_DATA);
  EXPECT_STREQ(receiver.value.data, "first");

  // The only sample was consumed by the read above, so this one finds nothing new; having received
  // data before, the port reports OLD_DATA and not NO_DATA.
  EXPECT_EQ(receiver.port.read(), RTC::FlowStatus::OLD_DATA);
  EXPECT_STREQ(receiver.value.data, "first") << "an old read keeps the last sample";
}

TEST(Ports, WriteWithoutArgumentPublishesTheBoundVariable) {
  Sender sender;
  Receiver receiver;
  sender.port.connect(receiver.port);
  sender.value = sample("bound");
  sender.value.tm.sec = 7;
  sender.value.tm.nsec = 8000;

  EXPECT_TRUE(sender.port.write());

  ASSERT_EQ(receiver.port.read(), RTC::FlowStatus::NEW_DATA);
  EXPECT_STREQ(receiver.value.data, "bound");
  EXPECT_EQ(receiver.value.tm.sec, 7u);
  EXPECT_EQ(receiver.value.tm.nsec, 8000u);
}

TEST(Ports, EveryConnectionGetsEveryWriteInOrder) {
  Sender sender;
  Receiver first;
  Receiver second;
  sender.port.connect(first.port);
  sender.port.connect(second.port);

  for (const char* text : {"a", "b", "c"}) sender.port.write(sample(text));

  EXPECT_THAT(first.readAll(), ElementsAre("a", "b", "c"));
  EXPECT_THAT(second.readAll(), ElementsAre("a", "b", "c"));
}

TEST(Ports, DisconnectEndsDeliveryToThatConnectionOnly) {
  Sender sender;
  Receiver kept;
  Receiver dropped;
  sender.port.connect(kept.port);
  const RTC::ConnectionId id = sender.port.connect(dropped.port);

  // This sample is still unread in both inputs when one connection ends, so the test also shows
  // that disconnecting leaves delivered samples readable.
  sender.port.write(sample("before"));
  EXPECT_TRUE(sender.port.disconnect(id));
  EXPECT_FALSE(sender.port.disconnect(id)) << "a connection ends once";
  sender.port.write(sample("after"));

  EXPECT_THAT(kept.readAll(), ElementsAre("before", "after"));
  EXPECT_THAT(dropped.readAll(), ElementsAre("before"));
}

TEST(Ports, AFullInputPortDropsTheOldestUnread) {
  Sender sender;
  // With room for two samples, writing 1, 2, 3, 4 pushes out 1 and then 2: the overwritten count
  // is 2, and 3 and 4 remain.
  Receiver receiver(2);
  sender.port.connect(receiver.port);

  for (const char* text : {"1", "2", "3", "4"}) sender.port.write(sample(text));

  EXPECT_EQ(receiver.port.overwritten(), 2u);
  EXPECT_THAT(receiver.readAll(), ElementsAre("3", "4"));
}

TEST(Ports, OutputPortKeepsTheNewestEightInItsOwnBuffer) {
  Sender sender;
  // No input is connected. Ten writes, 0 to 9, go into eight places, so 0 and 1 are overwritten
  // and 2 is the oldest left.
  for (int i = 0; i < 10; ++i) sender.port.write(sample(std::to_string(i).c_str()));

  RTC::RingBuffer<RTC::TimedString>& buffer = sender.port.buffer();
  EXPECT_EQ(buffer.readable(), 8u);
  EXPECT_EQ(buffer.overwritten(), 2u);
  RTC::TimedString oldest;
  ASSERT_TRUE(buffer.read(oldest));
  EXPECT_STREQ(oldest.data, "2");
}

TEST(Ports, ConnectingDifferentDataTypesIsRefusedNamingPortsAndTypes) {
  Counter count;
  RTC::OutPort<Counter> counterOut("CountOut", count);
  Receiver receiver;

  try {
    counterOut.connect(receiver.port);
    FAIL() << "a Counter port was connected to a TimedString port";
  } catch (const std::invalid_argument& error) {
    // The input's name is looked for with its quotes, because a bare "in" would already match
    // inside "TimedString".
    for (const char* part : {"CountOut", "Counter", "'in'", "TimedString"}) {
      EXPECT_THAT(error.what(), HasSubstr(part));
    }
  }
  // The refused connect must not leave a partial connection behind: a write afterwards still gives
  // the receiver nothing.
  counterOut.write(Counter{1});
  EXPECT_EQ(receiver.port.read(), RTC::FlowStatus::NO_DATA);
}

TEST(Ports, PortObjectsReportTheTypeOfThePortTheyRegister) {
  Sender sender;
  Receiver receiver;
  RTC::Properties settings;
  settings.setProperty("buffer.length", "8");

  RTC::DataOutPort out("OutString", sender.port, settings);
  RTC::DataInPort in("InString", receiver.port, settings);

  EXPECT_EQ(out.getName(), "OutString");
  EXPECT_STREQ(out.getDataTypeName(), "TimedString");
  // Comparing addresses shows that the object refers to the very port it was given and not to a
  // copy.
  EXPECT_EQ(&out.outPort(), &sender.port);
  EXPECT_EQ(out.getProperties().getProperty("buffer.length"), "8");
  EXPECT_EQ(in.getName(), "InString");
  EXPECT_STREQ(in.getDataTypeName(), "TimedString");
  EXPECT_EQ(&in.inPort(), &receiver.port);
}

}  // namespace
