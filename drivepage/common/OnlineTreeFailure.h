// Why the drive model could not load the tree of a drive that answered at the drive path. The model reads every
// device's configuration-change value with the drive's configuration and gives up the whole tree when one of
// them does not answer; the user is told which device lacks it, instead of only that the comparison stopped.
#pragma once
#include <optional>

#include "drivedb/DriveDbCore.h"
#include "kpl/afx.h"

// The general reason: the comparison with the drive has stopped.
inline constexpr UINT kMsgOnlineTreeNotLoaded = 8148;
// "<device> at port <n> does not report its configuration-change value (device attribute <a>)".
inline constexpr UINT kMsgConfigChangeValueMissing = 8035;

// A device of the drive whose first channel is supported but does not report its value.
struct MissingConfigChangeValue {
  LONG port = 0;
  LONG attribute = 0;  // the device attribute the model reads: the value while not enabled, or while enabled
  CString device;      // the device's type name
};

// The first device of the drive at `hostSi` (port 0, then its ports in order) that does not report the value
// the model reads; none when every device reports it or a device cannot be asked.
std::optional<MissingConfigChangeValue> FindMissingConfigChangeValue(IQXDriveSchemaManager& server, LONG hostSi);

// The reason shown when the online tree of the drive at `hostSi` could not be loaded: the device and the value
// it lacks when that is the cause, else the general reason.
CString OnlineTreeFailureText(IQXDriveSchemaManager* server, LONG hostSi);
