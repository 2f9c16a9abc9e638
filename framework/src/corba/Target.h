#ifndef RTC_TARGET_H
#define RTC_TARGET_H

#include <omniORB4/CORBA.h>

#include <string>

#include <rtc/idl/DataPort.hh>

namespace RTC {

// A component, or one of its ports, as a user names it, in one syntax for every tool:
//   corbaloc::HOST:PORT/<instance>          the component; .<port> or :<port> after it names a
//                                           port (corbaloc::HOST:PORT/<instance>.<port> is the
//                                           port's own object)
//   corbaname::HOST:PORT#<name>[:<port>]    <name> as the naming service at HOST:PORT shows it,
//                                           e.g. myhost.host_cxt/Tolvane0.rtc
//   IOR:<hex>[:<port>]                      a component's (or an output port's) IOR
// and with a naming service (naming is its HOST:PORT):
//   <name>[:<port>]                         a name with a '/' or the kind "rtc" as above
//   <instance>[.<port>|:<port>]             the binding "<instance>.rtc" in any of the
//                                           service's first levels of contexts
class Target {
 public:
  // Where a lookup stands.
  enum class Found {
    YES,
    NOT_YET,  // the manager or naming service does not answer, or the name isn't bound (yet)
    ABSENT    // the manager answers that it serves no such object
  };

  // Throws TargetSyntaxError when text is in none of the forms.
  Target(const std::string& text, const std::string& naming);

  // Throws TargetSyntaxError, saying what is wrong with the address, when omniORB cannot read
  // the URL or IOR that the target comes down to (a port past 65535, an unclosed '[', no
  // address at all): such a target can never be reached, however long it is waited for.
  void checkAddress(CORBA::ORB_ptr orb) const;

  const std::string& text() const { return m_text; }
  // The port named, or empty.
  const std::string& port() const { return m_port; }
  // The host that a peer of the target connects to: where the manager, or the naming
  // service, is; "127.0.0.1" when the target does not say.
  std::string peerHost() const;

  // The object named before the port: a component (or, by IOR or corbaloc key, an output
  // port), once its endpoint has answered as an ORB does (EndpointProbe) and the object is
  // there. Sets reason when the result is not YES.
  Found resolve(CORBA::ORB_ptr orb, CORBA::Object_var& object, std::string& reason) const;

 private:
  enum class Form { URL, NAMING_PATH, NAMING_SEARCH };

  Found resolveInNaming(CORBA::ORB_ptr orb, CORBA::Object_var& object,
                        std::string& reason) const;
  // The object of url, a corbaloc URL or an IOR, read without a call; throws as checkAddress.
  CORBA::Object_ptr objectAt(CORBA::ORB_ptr orb, const std::string& url) const;

  std::string m_text;
  Form m_form = Form::URL;
  std::string m_url;          // URL: corbaloc or IOR of the object before the port
  std::string m_naming;       // NAMING_*: HOST:PORT of the naming service
  std::string m_namingRoot;   // NAMING_*: its corbaloc URL
  std::string m_name;         // NAMING_PATH: the name; NAMING_SEARCH: the instance
  std::string m_port;
};

}  // namespace RTC

#endif
