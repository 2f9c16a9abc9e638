#ifndef RTC_TOOLS_INSTALLED_MODULE_FOLDER_H
#define RTC_TOOLS_INSTALLED_MODULE_FOLDER_H

#include <string>

// The module folder of the installation the running program belongs to: the program's own
// folder (/proc/self/exe) joined with the install's relative path from its programs to its
// modules, so that a prefix moved as a whole still finds its modules. Empty when there is no
// such folder, as in the build tree.
std::string installedModuleFolder();

#endif
