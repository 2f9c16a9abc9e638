// rtc-reader: connects to an output port and prints the samples that arrive.

#include <signal.h>

#include <iostream>

#include <corba/ConsumerSlot.h>
#include <corba/CorbaError.h>
#include <corba/CorbaNode.h>
#include <corba/PortLocator.h>
#include <corba/ReaderSession.h>
#include <corba/Target.h>
#include <rtc/Log.h>
#include <rtc/ShutdownSignals.h>

#include "common/SignalsTaken.h"
#include "reader/LocalAddress.h"
#include "reader/ReaderOptions.h"
#include "reader/SampleSink.h"

namespace {

int read(const reader::ReaderOptions& options, RTC::ShutdownSignals& signals) {
  reader::SampleSink sink(options.format, options.count);
  signals.start([&sink] { sink.stop(); });
  const tools::SignalsTaken taken(signals);  // also when what follows throws
  // Listen only on the interface that faces the peer, on a port of the system's choosing.
  const std::string peer = RTC::PortLocator::peerHost(options.naming, options.target);
  RTC::Properties settings;
  // The manager's calls arrive on connections it opened; only it closes them when idle, so
  // that no close meets a sample on its way.
  settings.setProperty("corba.incoming_idle_timeout", "0");
  for (const auto& [key, value] : options.tls) settings.setProperty(key, value);
  // The naming service is reached over plain TCP (README.md, Securing a system).
  if (!options.naming.empty()) settings.setProperty("corba.nameservers", options.naming);
  RTC::CorbaNode node(settings, reader::localAddressFacing(peer) + ":");
  RTC::PortLocator locator(node.orb(), options.naming, options.target, options.timeout);
  RTC::ConsumerSlot consumers(node, sink);
  RTC::ReaderSession(locator, options.subscription == "pull" ? nullptr : &consumers,
                        options.subscription, options.target, sink, node.callTimeoutMs())
      .run();
  sink.reportTotals();
  return sink.outputFailed() ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  // From here SIGINT and SIGTERM end the reader, at once until it reads.
  RTC::ShutdownSignals signals;
  // A standard output whose reader has gone is a failed write, which ends the reader quietly,
  // not a signal that kills it before it disconnects.
  signal(SIGPIPE, SIG_IGN);
  reader::ReaderOptions options;
  try {
    options = reader::parseOptions(argc, argv);
    if (!options.help && !options.version) RTC::Target(options.target, options.naming);  // its syntax
  } catch (const std::exception& error) {
    RTC::logError(error.what());
    return 2;
  }
  if (options.help) {
    std::cout << reader::usage();
    return 0;
  }
  if (options.version) {
    std::cout << "rtc-reader " << TOLVANE_VERSION << "\n";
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
