#ifndef RTC_KNOWN_KEYS_H
#define RTC_KNOWN_KEYS_H

#include <string>
#include <vector>

#include "rtc/Setting.h"

namespace RTC {

class Properties;

// The keys a manager's configuration may hold, to tell the user of a key nobody reads:
//
//   - the keys of the settings tables; a part <NAME> of a table's key stands for any one
//     name (connections.<NAME>.input takes connections.print.input);
//   - below type.<TYPE>. and instance.<NAME>., for a type loaded and an instance created,
//     the keys its type's profile declares; a type that declares none beyond the standard
//     profile keys (type_name, max_instance, exec_cxt.periodic.rate, ...) takes any key.
//
// A key none of these knows is told with the nearest known key by edit distance, when one
// is close enough to be a slip (at most a sixth of the key's length away, at least 1).
class KnownKeys {
 public:
  void addSettings(const std::vector<Setting>& table);
  void addType(const Properties& profile);
  void addInstance(const std::string& instanceName, const std::string& typeName);

  // One line for each key of config that is not known, in config's order, e.g.
  // "unknown key 'manager.modules.preloadd' (did you mean 'manager.modules.preload'?)".
  std::vector<std::string> warningsFor(const Properties& config) const;

 private:
  struct Type {
    std::string name;
    std::vector<std::string> keys;  // of its profile
    bool takesAnyKey;               // it declares no key beyond the standard ones
  };
  struct Instance {
    std::string name;
    std::string typeName;
  };

  const Type* findType(const std::string& name) const;
  const Instance* findInstance(const std::string& name) const;
  // Whether key is known; when not, reason says why beyond that (or stays empty).
  bool isKnown(const std::string& key, std::string& reason) const;
  static bool typeTakes(const Type& type, const std::string& key);
  std::vector<std::string> candidatesFor(const std::string& key) const;

  std::vector<std::string> m_keys;      // of the tables, <NAME> parts as they are
  std::vector<Type> m_types;
  std::vector<Instance> m_instances;
};

}  // namespace RTC

#endif
