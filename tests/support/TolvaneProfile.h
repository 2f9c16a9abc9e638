#ifndef TESTS_SUPPORT_TOLVANE_PROFILE_H
#define TESTS_SUPPORT_TOLVANE_PROFILE_H

#include <string>
#include <utility>
#include <vector>

namespace testsupport {

using KeyValues = std::vector<std::pair<std::string, std::string>>;

// The profile the Tolvane module registers, in its order, as a user of it expects it.
inline const KeyValues& expectedTolvaneProfile() {
  static const KeyValues profile = {
      {"implementation_id", "Tolvane"},
      {"type_name", "Tolvane"},
      {"description", "Console input component for TimedString data"},
      {"version", "1.0.0"},
      {"vendor", "Zorvatek"},
      {"category", "generic"},
      {"activity_type", "SPORADIC"},
      {"kind", "DataFlowComponent"},
      {"max_instance", "10"},
      {"language", "C++"},
      {"lang_type", "compile"},
      {"exec_cxt.periodic.rate", "1.0"},
  };
  return profile;
}

}  // namespace testsupport

#endif
