#ifndef RTC_NAMING_BINDER_H
#define RTC_NAMING_BINDER_H

#include <omniORB4/CORBA.h>
#include <omniORB4/Naming.hh>

#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace RTC {

// Keeps components bound in naming services, under names formatted from naming.formats
// ("%h.host_cxt/%n.rtc": %h the host name, %n the instance name; each part "id.kind").
// A thread of its own binds and re-binds every few seconds, so that a naming service that is
// down at start, or restarts, gets the bindings when it is up; it says once on standard
// error when one is unreachable. Nothing here runs on an execution context's thread.
// Calls to a naming service have short timeouts of their own (1 s to bind, 0.5 s to unbind),
// and a service found unreachable is not unbound from, so that a frozen one holds up
// unbind(), and shutdown, about a second at most.
// A name that leads to a live object of another manager is not taken over, nor unbound: the
// binder says so once on standard error (that it is held by another, or that a binding of its
// own was changed to another's), and binds the name when the other is gone. It tells the other
// manager nothing: what a manager prints comes from what it reads itself, never from a caller.
class NamingBinder {
 public:
  NamingBinder(CORBA::ORB_ptr orb, std::vector<std::string> servers, std::string format);
  NamingBinder(const NamingBinder&) = delete;
  NamingBinder& operator=(const NamingBinder&) = delete;
  ~NamingBinder();

  void bind(const std::string& instanceName, CORBA::Object_ptr object);
  void unbind(const std::string& instanceName);

  // The name parts "%h.host_cxt/%n.rtc" gives for instance on host, as (id, kind) pairs.
  static CosNaming::Name formatName(const std::string& format, const std::string& host,
                                    const std::string& instance);

 private:
  struct Server {
    std::string address;
    bool reachable = true;
    std::set<std::string> bound;      // instances this binder has bound there
    std::set<std::string> contested;  // instances bound there by another live manager
  };

  void run();
  void bindAll(Server& server);
  // Binds instanceName there unless another live manager holds the name.
  void bindUncontested(Server& server, CosNaming::NamingContext_ptr root,
                       const std::string& instanceName, CORBA::Object_ptr object);
  CosNaming::NamingContext_ptr rootContext(const Server& server, CORBA::ULong callTimeoutMs);
  void unbindEverywhere(const std::string& instanceName, CORBA::Object_ptr object);
  bool stopping();

  CORBA::ORB_var m_orb;
  const std::string m_format;
  const std::string m_host;
  std::mutex m_mutex;  // guards m_bindings, m_changed and m_stopping
  std::condition_variable m_wake;
  std::map<std::string, CORBA::Object_var> m_bindings;
  std::vector<Server> m_servers;  // used by the binder's thread, and by unbind
  std::mutex m_serversMutex;      // held for the calls to one service; taken before m_mutex
  bool m_changed = false;
  bool m_stopping = false;
  std::thread m_thread;
};

}  // namespace RTC

#endif
