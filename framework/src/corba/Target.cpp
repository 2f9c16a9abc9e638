/*
 * Turns the text a user gives for a remote port into a CORBA object reference and a port name. The
 * constructor only parses: it splits off the port and leaves either an object URL, or a naming
 * service's address with a path to resolve or a bare name to search for. Resolving then makes the
 * remote calls, and can be repeated, since it changes nothing in the target. Its answer separates
 * what may still appear from what a running manager says it does not serve, while exceptions are
 * for targets that waiting cannot mend.
 */
#include "Target.h"

#include <omniORB4/Naming.hh>

#include "CorbaError.h"
#include "EndpointProbe.h"
#include "NamingBinder.h"

#include "NamingSearch.h"
#include "TargetError.h"
#include "TlsTransport.h"

namespace RTC {
namespace {

const std::string kCorbaloc = "corbaloc:";
const std::string kCorbaname = "corbaname:";
const std::string kIor = "IOR:";

bool startsWith(const std::string& text, const std::string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

std::string hostOfAddress(const std::string& address) {
  // The last ':' is the one before the port, so "[::1]:2810" gives "[::1]".
  return address.substr(0, address.rfind(':'));
}

// Cuts ":<port>" off text when its last ':' lies at or after from.
std::string cutPort(std::string& text, std::string::size_type from) {
  const std::string::size_type colon = text.rfind(':');
  // The bound keeps a colon of the address from being taken for the port's: in
  // "corbaloc::h:2810/Tolvane0" the last ':' comes before the '/', so nothing is cut.
  if (colon == std::string::npos || colon < from) return "";
  std::string port = text.substr(colon + 1);
  text.erase(colon);
  return port;
}

// "corbaloc::HOST:PORT" or "corbaloc:iiop:HOST:PORT" of a corbaname URL's address part.
std::string namingRootOf(const std::string& address) {
  // An address that already carries a key keeps it; otherwise the usual key NameService is added.
  return kCorbaloc + address + (address.find('/') == std::string::npos ? "/NameService" : "");
}

// HOST:PORT of corbaloc::HOST:PORT, corbaloc:iiop:HOST:PORT (a key after it left out).
std::string addressOfLocation(const std::string& location) {
  std::string::size_type at = location.find("::");
  // In "corbaloc::h:2810/K" the "::" is at 8, so the address starts at 10; in
  // "corbaloc:iiop:h:2810/K" "iiop:" is at 9, so it starts at 14.
  at = at == std::string::npos ? location.find("iiop:") + 5 : at + 2;
  return location.substr(at, location.find('/', at) - at);
}

// The largest port number of an address.
constexpr unsigned long kLargestPort = 65535;

bool isPortNumber(const std::string& port) {
  // The length is checked first, so stoul never sees a number too large for it. The "0" in front
  // lets an empty port, as in "h:", count as 0 where stoul would throw.
  return port.size() <= 5 && port.find_first_not_of("0123456789") == std::string::npos &&
         std::stoul("0" + port) <= kLargestPort;
}

// What is wrong with one address of a corbaloc URL (":HOST:PORT" or "iiop:HOST:PORT", a
// version "1.2@" before the host, the port left out or not), or empty when nothing is seen.
std::string addressFault(const std::string& address) {
  std::string rest;
  if (startsWith(address, ":")) {
    rest = address.substr(1);
  } else if (startsWith(address, "iiop:")) {
    rest = address.substr(5);
  } else {
    return "'" + address + "' is not an address of the form :HOST:PORT or iiop:HOST:PORT";
  }
  // Without an '@', find gives npos, and npos + 1 wraps to 0, so nothing is erased.
  rest.erase(0, rest.find('@') + 1);
  std::string::size_type hostEnd = rest.find(':');
  if (startsWith(rest, "[")) {
    // The colons inside an IPv6 address are not the port's, so the search for it begins after the
    // ']'.
    hostEnd = rest.find(']');
    if (hostEnd == std::string::npos) return "the '[' of its IPv6 address is not closed";
    ++hostEnd;
  }
  // No port was given, or something other than a port follows the host; neither is reported here.
  if (hostEnd >= rest.size() || rest[hostEnd] != ':') return "";
  const std::string port = rest.substr(hostEnd + 1);
  if (isPortNumber(port)) return "";
  return "its port '" + port + "' is not a number from 0 to " + std::to_string(kLargestPort);
}

// What is wrong with a URL or IOR that omniORB refused to read, as far as can be told.
std::string urlFault(const std::string& url) {
  if (startsWith(url, kIor)) return "it is no IOR that omniORB can decode";
  const std::string::size_type slash = url.find('/', kCorbaloc.size());
  const std::string addresses = url.substr(kCorbaloc.size(), slash - kCorbaloc.size());
  if (addresses.empty()) return "it names no address before its '/'";
  std::string::size_type from = 0;
  for (;;) {
    const std::string::size_type comma = addresses.find(',', from);
    const std::string fault = addressFault(addresses.substr(from, comma - from));
    if (!fault.empty()) return fault;
    // Each address in the comma-separated list has passed, so only the general form is left to
    // show.
    if (comma == std::string::npos) return "it takes the form corbaloc::HOST:PORT/<key>";
    from = comma + 1;
  }
}

bool isNamePath(const std::string& text) {
  // A ".rtc" ending marks a path even without a '/': "Tolvane0.rtc" is one, "Tolvane0.OutString"
  // is not, nor is ".rtc" alone.
  return text.find('/') != std::string::npos ||
         (text.size() > 4 && text.compare(text.size() - 4, 4, ".rtc") == 0);
}

}  // namespace

Target::Target(const std::string& text, const std::string& naming) : m_text(text) {
  std::string rest = text;
  if (startsWith(rest, kCorbaloc)) {
    const std::string::size_type slash = rest.find('/', kCorbaloc.size());
    if (slash == std::string::npos) {
      throw TargetSyntaxError("'" + text + "' names no object: corbaloc::HOST:PORT/<instance>");
    }
    m_port = cutPort(rest, slash);
    // The search starts at the '/', past the dots of an address such as 127.0.0.1. A port given
    // after ':' wins, and the key then keeps its dots: "/Tolvane0.OutString" splits,
    // "/Tolvane0:OutString" was already cut above.
    const std::string::size_type dot = rest.find('.', slash);
    if (m_port.empty() && dot != std::string::npos) {
      m_port = rest.substr(dot + 1);
      rest.erase(dot);
    }
    m_url = rest;
  } else if (startsWith(rest, kCorbaname)) {
    const std::string::size_type hash = rest.find('#');
    if (hash == std::string::npos || hash + 1 == rest.size()) {
      throw TargetSyntaxError("'" + text + "' names no object: corbaname::HOST:PORT#<name>");
    }
    m_port = cutPort(rest, hash);
    m_form = Form::NAMING_PATH;
    const std::string address = rest.substr(kCorbaname.size(), hash - kCorbaname.size());
    m_namingRoot = namingRootOf(address);
    m_naming = addressOfLocation(m_namingRoot);
    m_name = rest.substr(hash + 1);
  } else if (startsWith(rest, kIor)) {
    // The colon of "IOR:" is at 3, below the bound of 4, so only a later one can mark a port.
    m_port = cutPort(rest, kIor.size());
    m_url = rest;
  } else if (naming.empty()) {
    throw TargetSyntaxError("'" + text +
                            "' is no object URL (corbaloc:, corbaname:, IOR:); a name in a "
                            "naming service needs --naming HOST:PORT");
  } else {
    m_naming = naming;
    m_namingRoot = kCorbaloc + ":" + naming + "/NameService";
    m_port = cutPort(rest, 0);
    // Decided after the port is cut, or "Tolvane0.rtc:OutString" would not end in ".rtc" and would
    // be searched for as a bare name.
    m_form = isNamePath(rest) ? Form::NAMING_PATH : Form::NAMING_SEARCH;
    const std::string::size_type dot = rest.find('.');
    // Only a bare name is split at its dot; in a path, dots separate a name's id from its kind.
    if (m_form == Form::NAMING_SEARCH && m_port.empty() && dot != std::string::npos) {
      m_port = rest.substr(dot + 1);
      rest.erase(dot);
    }
    m_name = rest;
  }
}

void Target::checkAddress(CORBA::ORB_ptr orb) const {
  // Only the parsing matters: the temporary releases the reference at once, and a bad address
  // shows as the exception from objectAt().
  CORBA::Object_var(objectAt(orb, m_form == Form::URL ? m_url : m_namingRoot));
}

// The caller owns the reference returned and puts it in a _var.
CORBA::Object_ptr Target::objectAt(CORBA::ORB_ptr orb, const std::string& url) const {
  try {
    return orb->string_to_object(url.c_str());
  } catch (const CORBA::SystemException& error) {
    // Reading a URL or an IOR makes no call: what fails here fails whenever it is tried.
    throw TargetSyntaxError("'" + m_text + "' is not an address omniORB can read: " +
                            urlFault(url) + "; omniORB says " + describe(error));
  }
}

std::string Target::peerHost() const {
  // For a name this is the naming service's host, which need not be the component's. An IOR's host
  // is not read from it, so loopback stands in.
  if (!m_naming.empty()) return hostOfAddress(m_naming);
  if (!startsWith(m_url, kCorbaloc)) return "127.0.0.1";
  const std::string address = addressOfLocation(m_url);
  return address.empty() ? "127.0.0.1" : hostOfAddress(address);
}

Target::Found Target::resolve(CORBA::ORB_ptr orb, CORBA::Object_var& object,
                              std::string& reason) const {
  try {
    if (m_form != Form::URL) return resolveInNaming(orb, object, reason);
    object = objectAt(orb, TlsTransport::securedLocation(m_url));
    reason = EndpointProbe::refusal(orb, object);
    // Tested before _non_existent(), so that no CORBA request goes to an endpoint the probe has
    // turned down.
    if (!reason.empty()) return Found::NOT_YET;
    // A call that tells whether the manager serves the object at all.
    if (object->_non_existent()) {
      reason = "the manager serves no " + m_url;
      // The manager answered and has no such object, unlike a failed call, which raises a system
      // exception and ends as NOT_YET below.
      return Found::ABSENT;
    }
    return Found::YES;
  } catch (const CORBA::SystemException& error) {
    reason = describe(error);
  } catch (const CORBA::UserException& error) {
    // User exceptions from the naming service other than NotFound, such as CannotProceed, arrive
    // here and count as NOT_YET too.
    reason = describe(error);
  }
  return Found::NOT_YET;
}

Target::Found Target::resolveInNaming(CORBA::ORB_ptr orb, CORBA::Object_var& object,
                                      std::string& reason) const {
  CORBA::Object_var rootObject = objectAt(orb, m_namingRoot);
  CosNaming::NamingContext_var root = CosNaming::NamingContext::_narrow(rootObject);
  // Something answered but is no naming context, so this throws instead of returning NOT_YET,
  // which would keep the caller waiting.
  if (CORBA::is_nil(root)) throw TargetError(m_namingRoot + " is not a naming service");
  const std::string notBound =
      m_name + " is not bound in the naming service at " + m_naming + " yet";
  if (m_form == Form::NAMING_PATH) {
    try {
      object = root->resolve(RTC::NamingBinder::formatName(m_name, "", ""));
    } catch (const CosNaming::NamingContext::NotFound&) {
      reason = notBound;
      return Found::NOT_YET;
    }
  } else {
    forEachBoundObject(root, kComponentKind,
                       [&](const CosNaming::Name& name, CORBA::Object_ptr bound) {
                         // Compares the id of the last component alone, so "Tolvane0" matches in
                         // whichever context it is bound. True passes over this binding; false is
                         // returned once the object is found.
                         if (m_name != name[name.length() - 1].id.in()) return true;
                         // The _var releases what it holds, so it needs a reference of its own.
                         object = CORBA::Object::_duplicate(bound);
                         return false;
                       });
    if (CORBA::is_nil(object)) {
      reason = notBound;
      return Found::NOT_YET;
    }
  }
  // Anyone may bind a name: what it leads to must speak CORBA before it is asked anything.
  reason = EndpointProbe::refusal(orb, object);
  if (!reason.empty()) return Found::NOT_YET;
  // A binding left by a manager that is gone leads nowhere: waited on like a manager not up.
  if (object->_non_existent()) {
    reason = nameText(RTC::NamingBinder::formatName(m_name, "", "")) +
             " is bound to an object that is gone";
    return Found::NOT_YET;
  }
  return Found::YES;
}

}  // namespace RTC
