/*
 * Holds the table of settings the manager understands, with their defaults and help texts, and
 * rewrites relative module paths in a configuration so that they start from a given folder. The
 * rewriting has to come before the modules are loaded, since it changes the values that the search
 * reads.
 */
#include "rtc/ManagerSettings.h"

#include <functional>

#include "StringList.h"

namespace RTC {

namespace {

// With folder "/etc/app", "mods" becomes "/etc/app/mods"; an absolute or empty path is returned as
// it is.
std::string anchored(const std::string& path, const std::string& folder) {
  return path.empty() || path[0] == '/' ? path : folder + "/" + path;
}

// A module is FILE or FILE:ENTRY; FILE is a path only when it holds a '/'.
std::string anchoredModule(const std::string& module, const std::string& folder) {
  const std::string file = module.substr(0, module.find(':'));
  // A bare name is left for the search through the load path. With folder "/etc/app",
  // "sub/Tolvane.so:Start" becomes "/etc/app/sub/Tolvane.so:Start", its entry kept.
  if (file.find('/') == std::string::npos) return module;
  return anchored(file, folder) + module.substr(file.size());
}

void anchorList(Properties& config, const std::string& key,
                const std::function<std::string(const std::string&)>& anchor) {
  // A key that isn't set stays unset, rather than becoming an empty list.
  if (!config.hasKey(key)) return;
  std::string list;
  for (const std::string& item : splitList(config.getProperty(key))) {
    list += (list.empty() ? "" : ", ") + anchor(item);
  }
  config.setProperty(key, list);
}

}  // namespace

// The table is static because the manager keeps its address.
const std::vector<Setting>& managerSettings() {
  static const std::vector<Setting> settings = {
      {"manager.modules.load_path", "", "comma-separated folders searched for modules"},
      {"manager.modules.preload", "",
       "comma-separated modules to load: FILE (entry: FILE's name without extension, then "
       "Init) or FILE:ENTRY"},
      {"manager.components.precreate", "",
       "comma-separated component types to create and activate"},
      {"manager.shutdown_on_idle", "YES",
       "YES: exit once no component is active (one that run-time control deactivated or "
       "reset keeps it running), at once with status 1 when none was created; "
       "NO: run until SIGINT or SIGTERM (also yes/no, true/false, on/off, 1/0, in any case)"},
      {"exec_cxt.periodic.rate", "", "execution rate in Hz of every component, over its profile"},
      {"type.<TYPE>.<KEY>", "",
       "KEY for every component of type TYPE, over its profile; type.<TYPE>."
       "exec_cxt.periodic.rate also over exec_cxt.periodic.rate"},
      {"instance.<NAME>.<KEY>", "",
       "KEY for the one component named NAME (e.g. Tolvane0), over type.<TYPE>.<KEY>"},
      {"connections.<NAME>.output", "",
       "INSTANCE.PORT of an output port, connected to connections.<NAME>.input once every "
       "precreated component is created, before any is activated"},
      {"connections.<NAME>.input", "", "INSTANCE.PORT of an input port"},
      {"connections.<NAME>.subscription", "queue", "queue, the only one in process"},
  };
  return settings;
}

// An empty folder leaves the configuration untouched; otherwise "mods" would turn into "/mods".
void anchorRelativePaths(Properties& config, const std::string& folder) {
  if (folder.empty()) return;
  anchorList(config, "manager.modules.load_path",
             [&](const std::string& path) { return anchored(path, folder); });
  anchorList(config, "manager.modules.preload",
             [&](const std::string& module) { return anchoredModule(module, folder); });
}

}  // namespace RTC
