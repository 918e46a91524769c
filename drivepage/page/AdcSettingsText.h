// The automatic device configuration settings text that the drive page hands to the auditor and reads back:
// one entry "port,enabled,shut-down-parent-on-fault,safety password;" per port. The text carries safety
// passwords: it is never traced, and what comes back is checked whole before any of it is applied.
#pragma once
#include <vector>

#include "kpl/afx.h"

namespace drivepage {

struct AdcPortSetting {
  int port = 0;
  LONG enabled = 1;
  LONG shutDownParentOnFault = 1;
  ULONG safetyPassword = 0;
};

// The entries in order, each "%d,%d,%d,%d;" (the password as an unsigned number).
CString FormatAdcSettings(const std::vector<AdcPortSetting>& settings);

// Why a returned text was refused.
enum class AdcSettingsFault {
  None,
  NotFourFields,       // an entry without exactly four fields, or a text not ending its last entry with ";"
  NotANumber,          // a field that is not plain decimal digits
  PortNotSent,         // a port that was not among those sent, or a port given twice
  FlagNotBoolean,      // enabled or shut-down flag other than 0 or 1
  PasswordOutOfRange,  // a password above the long range
};

// Reads a returned text into `settings` (emptied first). Every entry must have four plain decimal fields, a
// port among `sentPorts` (each at most once), flags 0 or 1 and a password from 0 to 2147483647; the first
// fault ends the reading with `settings` empty. An empty text is a valid text without entries.
AdcSettingsFault ParseAdcSettings(const CString& text, const std::vector<int>& sentPorts,
                                  std::vector<AdcPortSetting>& settings);

}  // namespace drivepage
