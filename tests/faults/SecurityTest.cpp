// What a reader, or anyone who reaches the manager's port, can and cannot do: where the
// processes listen, which operations the remote objects offer, and what malformed, hostile
// or oversized requests get. The client side is this test process's own omniORB.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <corba/CorbaNode.h>
#include <sys/socket.h>
#include <unistd.h>

#include <rtc/idl/DataPort.hh>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <ostream>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "transport/Deployment.h"

namespace {

using namespace std::chrono_literals;
using testsupport::ChildProcess;
using testsupport::Deployment;

constexpr auto kArrivalWait = 10s;
constexpr auto kCloseWait = 5s;
constexpr int kDefaultPort = 2810;

// omniORB allows one ORB per process: every test in this process shares this one.
CORBA::ORB_ptr clientOrb() {
  // Built at the first call and kept until the process exits, so references made in one test do
  // not outlive their ORB.
  static RTC::CorbaNode node(RTC::Properties(), "127.0.0.1:");
  return node.orb();
}

CORBA::Object_ptr objectAt(int port, const std::string& key) {
  const std::string url = "corbaloc::127.0.0.1:" + std::to_string(port) + "/" + key;
  return clientOrb()->string_to_object(url.c_str());
}

// Sends a request and returns the name of the exception that came back; "" when none did.
std::string exceptionOf(CORBA::Request_ptr request) {
  // A dynamic request can report a failure in two ways: thrown out of invoke(), or stored in the
  // request's environment. Both are read, so callers need to compare just one name, such as
  // "BAD_OPERATION".
  try {
    request->invoke();
  } catch (const CORBA::Exception& error) {
    return error._name();
  }
  CORBA::Exception* error = request->env()->exception();
  return error != nullptr ? error->_name() : "";
}

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// The component is still active and the console goes on: a line typed now reaches reader.
void expectStillServing(Deployment& deployment, ChildProcess& reader, const std::string& line) {
  // This ASSERT leaves only this helper, not the test that called it. The line must differ from
  // those typed earlier in the same test, because the search covers all of the reader's output and
  // would otherwise find the old one.
  RTCRemote::RTObject_var component =
      RTCRemote::RTObject::_narrow(CORBA::Object_var(objectAt(deployment.port(), "Tolvane0")));
  ASSERT_FALSE(CORBA::is_nil(component));
  EXPECT_EQ(component->get_state(), RTCRemote::ACTIVE_STATE);
  deployment.manager().writeInput(line + "\n");
  // The tab before and the newline after make the match a whole payload rather than a piece of a
  // longer line.
  EXPECT_TRUE(deployment.waitUntil([&] { return contains(reader.output(), "\t" + line + "\n"); },
                                   kArrivalWait))
      << deployment.manager().errors();
}

// --- where the processes listen ---------------------------------------------------------

std::set<std::string> socketInodes(pid_t pid) {
  std::set<std::string> inodes;
  for (const auto& entry :
       std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd")) {
    // A descriptor may be closed between the listing and this read. The error code keeps that from
    // throwing; the target is then empty and is skipped.
    std::error_code error;
    const std::string target = std::filesystem::read_symlink(entry.path(), error).string();
    // "socket:[12345]" has 14 characters: dropping the 8 of the prefix and the closing bracket
    // leaves 14 - 9 = 5, "12345", the form in which the /proc/net tables give the inode.
    if (target.compare(0, 8, "socket:[") == 0) inodes.insert(target.substr(8, target.size() - 9));
  }
  return inodes;
}

// A /proc/net address "HEX:PORT" as "HOST:PORT"; the kernel prints the address as 32-bit words
// in host order.
std::string decodeAddress(const std::string& hex, bool six) {
  const std::string::size_type colon = hex.find(':');
  const std::string words = hex.substr(0, colon);
  unsigned char bytes[16] = {};
  for (std::size_t word = 0; word < words.size() / 8; ++word) {
    const auto value =
        static_cast<std::uint32_t>(std::stoul(words.substr(word * 8, 8), nullptr, 16));
    // Copying the value as it lies in memory undoes the kernel's host-order printing and leaves
    // the network order that inet_ntop expects.
    std::memcpy(bytes + word * 4, &value, 4);
  }
  char text[INET6_ADDRSTRLEN] = {};
  inet_ntop(six ? AF_INET6 : AF_INET, bytes, text, sizeof text);
  const std::string port = std::to_string(std::stoul(hex.substr(colon + 1), nullptr, 16));
  return six ? "[" + std::string(text) + "]:" + port : std::string(text) + ":" + port;
}

// Where a process listens for TCP connections or has UDP sockets bound, as "HOST:PORT".
std::vector<std::string> listeningAddresses(pid_t pid) {
  // The tables under /proc/<pid>/net list the sockets of the process's whole network namespace,
  // not just its own. The inodes of its open descriptors pick out those that belong to it.
  const std::set<std::string> inodes = socketInodes(pid);
  std::vector<std::string> addresses;
  for (const char* table : {"tcp", "tcp6", "udp", "udp6"}) {
    const bool tcp = table[0] == 't';
    const bool six = std::strchr(table, '6') != nullptr;
    std::ifstream file("/proc/" + std::to_string(pid) + "/net/" + table);
    std::string line;
    std::getline(file, line);  // the column names
    while (std::getline(file, line)) {
      std::istringstream fields(line);
      std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
      fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >>
          timeout >> inode;
      // State 0A is LISTEN, which leaves out established TCP connections. UDP has no such state,
      // so each UDP socket the process holds is counted.
      const bool listening = !tcp || state == "0A";
      if (listening && inodes.count(inode) != 0) addresses.push_back(decodeAddress(local, six));
    }
  }
  return addresses;
}

bool isLoopback(const std::string& address) {
  return address.compare(0, 4, "127.") == 0 || address.compare(0, 6, "[::1]:") == 0 ||
         address.compare(0, 13, "[::ffff:127.") == 0;
}

// Tries to bind the port and lets it go at once, so the manager can take it afterwards. A socket
// that cannot be made counts as a port in use.
bool loopbackPortIsFree(int port) {
  const int probe = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  const bool free =
      probe >= 0 && bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
  if (probe >= 0) close(probe);
  return free;
}

struct EndpointSetting {
  std::string label;
  bool leftAtDefault;  // no corba.endpoint given: the manager serves on 127.0.0.1:2810
};

std::ostream& operator<<(std::ostream& out, const EndpointSetting& setting) {
  return out << setting.label;
}

// Runs once with an endpoint the deployment sets and once with the manager's built-in default,
// since a default that listened more widely would go unnoticed if a setting were always given.
class ListeningSockets : public ::testing::TestWithParam<EndpointSetting> {};

TEST_P(ListeningSockets, OfTheManagerAndTheReaderAreOnLoopbackOnly) {
  Deployment::Site site;
  if (GetParam().leftAtDefault) {
    // Unlike the other case, this one cannot move to a free port, so a machine where something
    // already uses the port gets a skip rather than a failure.
    if (!loopbackPortIsFree(kDefaultPort)) {
      GTEST_SKIP() << "port " << kDefaultPort << " is in use, so the manager cannot be run at "
                   << "its default corba.endpoint here";
    }
    site.port = kDefaultPort;
    site.setsEndpoint = false;
  }
  Deployment deployment({}, site);
  deployment.startManager();
  ChildProcess& reader = deployment.startReader({});
  // The sockets are read only after the reader is connected, when both processes have opened the
  // ones they serve on.
  deployment.syncReaders({&reader});

  std::string figures;
  for (ChildProcess* process : {&deployment.manager(), &reader}) {
    const std::vector<std::string> addresses = listeningAddresses(process->pid());
    // Both serve CORBA objects, so each listens somewhere: an empty list would prove nothing.
    EXPECT_FALSE(addresses.empty());
    for (const std::string& address : addresses) EXPECT_TRUE(isLoopback(address)) << address;
    std::string joined;
    for (const std::string& address : addresses) joined += (joined.empty() ? "" : ", ") + address;
    figures += (figures.empty() ? "manager on " : "; reader on ") + joined;
  }
  // Compared as a whole list, so a second listener or a bound UDP socket in the manager fails the
  // test even if it is on loopback. The reader's port is not known here, so for the reader only
  // the host part is checked.
  const std::vector<std::string> managerAddresses = listeningAddresses(deployment.manager().pid());
  EXPECT_EQ(managerAddresses,
            std::vector<std::string>{"127.0.0.1:" + std::to_string(deployment.port())});
  std::cout << "security listening sockets (" << GetParam().label << "): " << figures
            << "; nothing on any other address" << std::endl;
}

// The label becomes part of the test's name, where GoogleTest takes only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Endpoints, ListeningSockets,
                         ::testing::Values(EndpointSetting{"free_loopback_port", false},
                                           EndpointSetting{"endpoint_left_at_default", true}),
                         [](const auto& info) { return info.param.label; });

// --- what the remote objects offer -------------------------------------------------------

TEST(RemoteOperations, NoneLoadsAModuleOpensAFileOrChangesALifeCycle) {
  Deployment deployment;
  deployment.startManager();
  ChildProcess& reader = deployment.startReader({});
  deployment.syncReaders({&reader});
  // A servant looks an operation up by name and the ORB answers BAD_OPERATION when the interface
  // has none. An operation added to one of the interfaces under such a name would give another
  // answer and fail the test.
  const std::vector<std::string> operations = {"load",
                                               "load_module",
                                               "open",
                                               "activate_component",
                                               "deactivate_component",
                                               "reset_component",
                                               "finalize",
                                               "exit",
                                               "shutdown",
                                               "create_component",
                                               "delete_component"};
  RTCRemote::OutPort_var port = RTCRemote::OutPort::_narrow(
      CORBA::Object_var(objectAt(deployment.port(), "Tolvane0.OutString")));
  ASSERT_FALSE(CORBA::is_nil(port));
  // A pull connection needs no consumer object of the client's, so nil will do. It is made only to
  // have a third kind of remote object to ask.
  RTCRemote::Connection_var connection =
      port->connect(RTCRemote::SampleConsumer::_nil(), "pull");
  // Each Object_var releases the reference it holds, and port and connection release theirs too.
  // Without _duplicate the same reference would be released twice.
  const std::vector<std::pair<std::string, CORBA::Object_var>> objects = {
      {"component", objectAt(deployment.port(), "Tolvane0")},
      {"port", CORBA::Object::_duplicate(port.in())},
      {"connection", CORBA::Object::_duplicate(connection.in())}};

  int refused = 0;
  for (const auto& object : objects) {
    for (const std::string& operation : operations) {
      SCOPED_TRACE(object.first + " " + operation);
      CORBA::Request_var request = object.second->_request(operation.c_str());
      // The path leads into the directory of the example module, so a loading operation, if there
      // were one, would be given a plausible argument. The other operations get the same argument,
      // as the name alone decides the refusal.
      request->add_in_arg() <<= TOLVANE_MODULE_DIR "/Tolvane.so";
      request->set_return_type(CORBA::_tc_void);
      const std::string answer = exceptionOf(request);
      EXPECT_EQ(answer, "BAD_OPERATION");
      // Adds 1 for a refusal; with 3 objects and 11 operations the printed count reaches 33 when
      // all are refused.
      refused += answer == "BAD_OPERATION";
    }
  }
  // The answers alone do not show that nothing happened, so the component's state and the flow of
  // data are looked at as well.
  expectStillServing(deployment, reader, "after the operations");
  std::cout << "security operations: " << refused << " of " << objects.size() * operations.size()
            << " requests (load, open, activate_component, exit, shutdown, ... on the component, "
            << "the port and a connection) answered BAD_OPERATION; Tolvane0 still ACTIVE, "
            << "console went on" << std::endl;
}

// --- malformed, hostile and oversized requests -------------------------------------------

// A TCP connection of its own to the manager, for bytes no ORB would send.
class RawConnection {
 public:
  // Does not throw when the connection fails: callers ask connected(). Close-on-exec keeps a child
  // process started meanwhile from holding the connection open.
  explicit RawConnection(int port) : m_fd(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    m_connected =
        m_fd >= 0 && connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
  }
  RawConnection(const RawConnection&) = delete;
  RawConnection& operator=(const RawConnection&) = delete;
  ~RawConnection() {
    if (m_fd >= 0) close(m_fd);
  }

  bool connected() const { return m_connected; }

  // Without MSG_NOSIGNAL, writing to a connection the manager has already closed would raise
  // SIGPIPE and end the whole test process.
  void send(const std::string& bytes) {
    // The manager may close before it has read all: what is left unsent does not matter.
    ssize_t ignored = ::send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    (void)ignored;
  }

  // Reads until the manager closes the connection or timeout passes; says how it ended:
  // "closed 3 ms later, after sending a GIOP MessageError", or "left open".
  std::string awaitClose(std::chrono::milliseconds timeout, bool& closed) {
    std::string received;
    closed = false;
    const auto start = std::chrono::steady_clock::now();
    // Waits in slices of at most 50 ms, so the timeout is noticed soon after it passes even when
    // nothing arrives. Data that does arrive is kept to describe the ending and does not count as
    // a close.
    while (!closed && std::chrono::steady_clock::now() - start < timeout) {
      pollfd readable = {m_fd, POLLIN, 0};
      if (poll(&readable, 1, 50) <= 0) continue;
      char buffer[4096];
      const ssize_t count = recv(m_fd, buffer, sizeof buffer, 0);
      if (count > 0) received.append(buffer, static_cast<std::size_t>(count));
      closed = count <= 0;  // end of stream, or reset
    }
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - start);
    return closed ? "closed " + std::to_string(took.count()) + " ms later, after sending " +
                        describeGiop(received)
                  : "left open " + std::to_string(took.count()) + " ms";
  }

 private:
  static std::string describeGiop(const std::string& bytes) {
    // In a GIOP header the first four bytes are the magic and the byte at offset 7 is the message
    // type: 5 is CloseConnection, 6 is MessageError. The size test must come first, as a shorter
    // answer has no such byte. Only the first message received is looked at.
    if (bytes.size() >= 8 && bytes.compare(0, 4, "GIOP") == 0 && bytes[7] == 5) {
      return "a GIOP CloseConnection";
    }
    if (bytes.size() >= 8 && bytes.compare(0, 4, "GIOP") == 0 && bytes[7] == 6) {
      return "a GIOP MessageError";
    }
    return bytes.empty() ? "nothing" : std::to_string(bytes.size()) + " bytes";
  }

  int m_fd;
  bool m_connected = false;
};

std::string connectWithWrongArgumentTypes(Deployment& deployment, ChildProcess&) {
  CORBA::Object_var object = objectAt(deployment.port(), "Tolvane0.OutString");
  // A dynamic request is not held to the IDL signature, unlike a generated stub, which would not
  // compile with these types. connect takes a consumer reference and a string; here it gets a long
  // and a double.
  CORBA::Request_var request = object->_request("connect");
  request->add_in_arg() <<= CORBA::Long(42);
  request->add_in_arg() <<= CORBA::Double(2.5);
  request->set_return_type(CORBA::_tc_Object);
  const std::string answer = exceptionOf(request);
  EXPECT_TRUE(answer == "MARSHAL" || answer == "BAD_PARAM") << answer;
  return answer;
}

std::string connectWithoutArguments(Deployment& deployment, ChildProcess&) {
  CORBA::Object_var object = objectAt(deployment.port(), "Tolvane0.OutString");
  // With no arguments added the request body ends where the manager expects the consumer
  // reference, so reading the arguments must fail.
  CORBA::Request_var request = object->_request("connect");
  request->set_return_type(CORBA::_tc_Object);
  const std::string answer = exceptionOf(request);
  EXPECT_TRUE(answer == "MARSHAL" || answer == "BAD_PARAM") << answer;
  return answer;
}

std::string garbageBytes(Deployment& deployment, ChildProcess&) {
  // The fixed seed yields the same 4096 bytes on each run, so a failure can be repeated.
  std::mt19937 generator(7);
  std::string garbage(4096, '\0');
  for (char& c : garbage) c = static_cast<char>(generator());
  RawConnection connection(deployment.port());
  // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in a
  // function that returns a string.
  EXPECT_TRUE(connection.connected());
  connection.send(garbage);
  bool closed = false;
  const std::string ending = connection.awaitClose(kCloseWait, closed);
  EXPECT_TRUE(closed) << ending;
  return ending;
}

// omniORB reads an announced size only as the bytes come: such a connection holds one of its
// threads until its idle scan ends it (inConScanPeriod, 180 s by default). Meanwhile the
// manager must go on serving everyone else.
std::string giopHeaderAnnouncingAHugeMessage(Deployment& deployment, ChildProcess& reader) {
  // GIOP 1.2, little-endian, a Request of 0xFFFFFFF0 bytes, of which none follows.
  const std::string header("GIOP\x01\x02\x01\x00\xf0\xff\xff\xff", 12);
  RawConnection connection(deployment.port());
  EXPECT_TRUE(connection.connected());
  // The explicit length of 12 given to header matters: the message type, Request, is a zero byte,
  // at which a plain C string would end.
  connection.send(header);
  // Must run while connection is still open and its message unfinished; after awaitClose the
  // manager might already have dropped it.
  expectStillServing(deployment, reader, "while a huge message is announced");
  bool closed = false;
  // Either ending is accepted here: closed is not checked, and the wait of one second serves only
  // to report what happened.
  return "manager served on while it was announced; connection " +
         connection.awaitClose(1s, closed);
}

// The manager stops reading a message once it is over corba.max_message_size and ends the
// connection, which the client sees as COMM_FAILURE (MARSHAL, had it been told why).
std::string expectRefusedAsTooLarge(CORBA::Request_ptr request) {
  const std::string answer = exceptionOf(request);
  EXPECT_TRUE(answer == "COMM_FAILURE" || answer == "MARSHAL") << answer;
  return answer;
}

std::string connectWithAStringOverTheMessageLimit(Deployment& deployment, ChildProcess&) {
  CORBA::Object_var object = objectAt(deployment.port(), "Tolvane0.OutString");
  CORBA::Request_var request = object->_request("connect");
  request->add_in_arg() <<= RTCRemote::SampleConsumer::_nil();
  // 1 << 20 is 1,048,576 characters, 16 times the 65,536 bytes that this case allows for a
  // message. The Any copies the string, so the temporary may go at the end of the line.
  request->add_in_arg() <<= std::string(1 << 20, 'q').c_str();
  request->set_return_type(CORBA::_tc_Object);
  return expectRefusedAsTooLarge(request);
}

std::string putBatchOverTheMessageLimit(Deployment& deployment, ChildProcess&) {
  CORBA::Object_var object = objectAt(deployment.port(), "Tolvane0.OutString");
  RTCRemote::EncodedSamples samples;
  samples.length(16);
  // 16 samples of 64 * 1024 bytes make 1,048,576 bytes, again 16 times the limit. One sample alone
  // already fills 65,536, so with its headers even that would be over.
  for (CORBA::ULong i = 0; i < samples.length(); ++i) samples[i].length(64 * 1024);
  CORBA::Request_var request = object->_request("put_batch");
  request->add_in_arg() <<= CORBA::ULongLong(0);
  request->add_in_arg() <<= samples;
  request->set_return_type(CORBA::_tc_ulonglong);
  return expectRefusedAsTooLarge(request);
}

// One case of the test below. To add one, write a function with the signature of send and list it
// under a label of its own; the label names the test and also goes into the line typed afterwards.
struct HostileRequest {
  std::string label;
  std::vector<std::string> managerOptions;
  // Sends the request to the deployment's manager, checks what came back and says what it
  // was; reader is the deployment's, connected.
  std::string (*send)(Deployment& deployment, ChildProcess& reader);
};

std::ostream& operator<<(std::ostream& out, const HostileRequest& request) {
  return out << request.label;
}

class HostileRequests : public ::testing::TestWithParam<HostileRequest> {};

TEST_P(HostileRequests, GetAnErrorAndLeaveTheManagerServing) {
  // Each case gets a manager of its own, so the effects of one request cannot carry over into the
  // next case.
  Deployment deployment(GetParam().managerOptions);
  deployment.startManager();
  ChildProcess& reader = deployment.startReader({});
  // The reader has to be connected before the request goes out, or a missing line afterwards could
  // not be blamed on the request.
  deployment.syncReaders({&reader});
  const std::string answer = GetParam().send(deployment, reader);
  expectStillServing(deployment, reader, "after " + GetParam().label);
  std::cout << "security request " << GetParam().label << ": " << answer
            << "; manager still serving, reader got the next line" << std::endl;
}

// A low limit lets a request of about 1 MiB go over it, so the two size cases need not send
// anything larger.
const std::vector<std::string> kSmallMessages = {"corba.max_message_size: 65536"};

INSTANTIATE_TEST_SUITE_P(
    Requests, HostileRequests,
    ::testing::Values(
        HostileRequest{"connect_with_wrong_argument_types", {}, connectWithWrongArgumentTypes},
        HostileRequest{"connect_without_arguments", {}, connectWithoutArguments},
        HostileRequest{"garbage_bytes", {}, garbageBytes},
        HostileRequest{
            "giop_header_announcing_a_huge_message", {}, giopHeaderAnnouncingAHugeMessage},
        HostileRequest{"connect_with_a_string_over_the_message_limit", kSmallMessages,
                       connectWithAStringOverTheMessageLimit},
        HostileRequest{"put_batch_over_the_message_limit", kSmallMessages,
                       putBatchOverTheMessageLimit}),
    [](const auto& info) { return info.param.label; });

}  // namespace
