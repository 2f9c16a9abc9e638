// omni-line-server HOST:PORT: serves BenchLine::Sink at corbaloc::HOST:PORT/Sink and prints
// the text of every line it is sent on standard output, flushed at once. Runs until killed.
#include <omniORB4/CORBA.h>

#include <cstdio>
#include <string>

#include <BenchLine.hh>

namespace {

class PrintingSink : public POA_BenchLine::Sink {
 public:
  void push(const BenchLine::Line& line) override { print(line); }
  void call(const BenchLine::Line& line) override { print(line); }

 private:
  static void print(const BenchLine::Line& line) {
    std::fputs(line.text, stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: omni-line-server HOST:PORT\n");
    return 2;
  }
  const std::string endPoint = std::string("giop:tcp:") + argv[1];
  // One dispatching thread per connection, so that one-way calls are served in the order sent.
  const char* options[][2] = {{"endPoint", endPoint.c_str()},
                              {"maxServerThreadPerConnection", "1"},
                              {nullptr, nullptr}};
  try {
    int orbArgc = 0;
    CORBA::ORB_var orb = CORBA::ORB_init(orbArgc, nullptr, "omniORB4", options);
    CORBA::Object_var poaObject = orb->resolve_initial_references("omniINSPOA");
    PortableServer::POA_var poa = PortableServer::POA::_narrow(poaObject);
    PortableServer::Servant_var<PrintingSink> sink(new PrintingSink);
    PortableServer::ObjectId_var id = PortableServer::string_to_ObjectId("Sink");
    poa->activate_object_with_id(id, sink);
    PortableServer::POAManager_var manager = poa->the_POAManager();
    manager->activate();
    orb->run();
  } catch (const CORBA::Exception& error) {
    std::fprintf(stderr, "omni-line-server: %s\n", error._name());
    return 1;
  }
  return 0;
}
