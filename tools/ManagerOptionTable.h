#ifndef RTC_TOOLS_MANAGER_OPTION_TABLE_H
#define RTC_TOOLS_MANAGER_OPTION_TABLE_H

#include "common/OptionTable.h"

// rtc-manager's options, from which its command line is parsed and its help and the README's
// table of options come.
const tools::OptionTable& managerOptionTable();

#endif
