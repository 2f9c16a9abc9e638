// rtc-reader: connects to an output port of TimedString samples and prints what arrives.

#include <iostream>

#include <rtc/CorbaError.h>
#include <rtc/CorbaNode.h>
#include <rtc/Log.h>
#include <rtc/ShutdownSignals.h>

#include "reader/ConsumerServant.h"
#include "reader/LocalAddress.h"
#include "reader/PortLocator.h"
#include "reader/ReaderOptions.h"
#include "reader/ReaderSession.h"
#include "reader/SampleSink.h"

namespace {

int read(const reader::ReaderOptions& options, RTC::ShutdownSignals& signals) {
  reader::SampleSink sink(options.format, options.count);
  signals.start([&sink] { sink.stop(); });
  // Listen only on the interface that faces the peer, on a port of the system's choosing.
  const std::string peer = reader::PortLocator::peerHost(options.naming, options.target);
  RTC::CorbaNode node(RTC::Properties(), reader::localAddressFacing(peer) + ":");
  reader::PortLocator locator(node.orb(), options.naming, options.target);
  RTCRemote::TimedStringConsumer_var consumer;
  if (options.subscription != "pull") {
    PortableServer::Servant_var<reader::ConsumerServant> servant(
        new reader::ConsumerServant(sink));
    CORBA::Object_var object = node.activate(servant.in());
    consumer = RTCRemote::TimedStringConsumer::_narrow(object);
  }
  reader::ReaderSession(locator, consumer, options.subscription, options.target, sink).run();
  signals.stop();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  RTC::ShutdownSignals signals;
  reader::ReaderOptions options;
  try {
    options = reader::parseOptions(argc, argv);
  } catch (const std::exception& error) {
    RTC::logError(error.what());
    return 2;
  }
  if (options.help) {
    std::cout << reader::kUsage;
    return 0;
  }
  try {
    return read(options, signals);
  } catch (const std::exception& error) {
    RTC::logError(error.what());
  } catch (const CORBA::Exception& error) {
    RTC::logError(RTC::describe(error));
  }
  return 1;
}
