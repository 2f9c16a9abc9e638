/*
 * Builds the option table on the first call and returns a reference to that one object from then
 * on, so callers share it. A row holds the long name, the short letter or 0 for none, the
 * argument's name or nullptr for none, and the help text.
 */
#include "ManagerOptionTable.h"

const tools::OptionTable& managerOptionTable() {
  static const tools::OptionTable table({
      {"file", 'f', "FILE",
       "read configuration from FILE: 'key: value' lines; '#' at the start or after a blank "
       "starts a comment, '\\#' is a '#'; relative paths are from FILE's folder; a regular "
       "file of at most 1 MiB (1048576 bytes)"},
      {"option", 'o', "'KEY: VALUE'",
       "set one configuration property; wins over FILE (may be repeated)"},
      {"verbose", 'v', nullptr,
       "say on standard error what is served: each component with its ports, each naming "
       "binding, each connection made to or ended on a port"},
      {"quiet", 'q', nullptr, "say nothing on standard error but errors: no warnings"},
      {"help", 'h', nullptr, "show this help and exit"},
      {"version", 0, nullptr, "show the name and version and exit"},
  });
  return table;
}
