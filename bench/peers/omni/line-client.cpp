// omni-line-client oneway|twoway HOST:PORT: reads lines from standard input and sends each to
// the BenchLine::Sink at corbaloc::HOST:PORT/Sink, by a one-way or a two-way call. Exits 0 at
// end of input, 1 when a call fails.
#include <omniORB4/CORBA.h>

#include <time.h>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

#include <BenchLine.hh>

namespace {

CORBA::ULongLong monotonicNs() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<CORBA::ULongLong>(now.tv_sec) * 1000000000ULL + now.tv_nsec;
}

void sendLines(BenchLine::Sink_ptr sink, bool oneway) {
  std::ios::sync_with_stdio(false);
  BenchLine::Line line;
  std::string text;
  while (std::getline(std::cin, text)) {
    line.stamp_ns = monotonicNs();
    line.text = text.c_str();
    if (oneway) {
      sink->push(line);
    } else {
      sink->call(line);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  const bool oneway = argc == 3 && !std::strcmp(argv[1], "oneway");
  if (argc != 3 || (!oneway && std::strcmp(argv[1], "twoway") != 0)) {
    std::fprintf(stderr, "usage: omni-line-client oneway|twoway HOST:PORT\n");
    return 2;
  }
  const char* options[][2] = {{"clientCallTimeOutPeriod", "10000"}, {nullptr, nullptr}};
  int orbArgc = 0;
  CORBA::ORB_var orb = CORBA::ORB_init(orbArgc, nullptr, "omniORB4", options);
  int status = 0;
  try {
    const std::string url = std::string("corbaloc::") + argv[2] + "/Sink";
    CORBA::Object_var object = orb->string_to_object(url.c_str());
    BenchLine::Sink_var sink = BenchLine::Sink::_unchecked_narrow(object);
    sendLines(sink, oneway);
  } catch (const CORBA::Exception& error) {
    std::fprintf(stderr, "omni-line-client: %s\n", error._name());
    status = 1;
  }
  orb->destroy();
  return status;
}
