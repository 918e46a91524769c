// The rules the comparison's transfers share: the request flags of an upload and a download, the copy of a
// device's help data beside its configuration, the ports the detailed dialogs offer, and the pairing of a
// single-port run with the drive's port that holds the project's device, and the port whose values an upload
// cannot give the project.
#pragma once
#include <array>
#include <functional>

#include "common/CorrelationRecords.h"
#include "drivedb/DriveDbCodes.h"
#include "drivedb/DriveDbCore.h"

namespace transfer_rules {

// The profile section and entries that allow configuration objects in transfers (1 when absent).
inline constexpr const WCHAR* kProfileSection = u"Settings";
inline constexpr const WCHAR* kAllowUploadEntry = u"AllowConfigObjectUpload";
inline constexpr const WCHAR* kAllowDownloadEntry = u"AllowConfigObjectDownload";

// The profile's allow value of `entry`, read now (default 1).
BOOL AllowConfigObjects(const WCHAR* entry);

// An upload of a device of `family` (online): with its configuration object when allowed and the family
// carries one; kRequestExtra added for a project device with the extra-request flag.
LONG UploadRequestFlags(LONG family, BOOL allowProfile, BOOL extraRequest);
// A download: with its configuration object when the profile allows it and the drive's channels accept one.
LONG DownloadRequestFlags(BOOL allowProfile, BOOL channelsAllow, BOOL extraRequest);
// A transfer's reply: completed and not cancelled.
inline BOOL TransferCompleted(LONG reply) {
  return (reply & drivedb_codes::kReplyCancelled) == 0 && (reply & drivedb_codes::kReplyCompleted) != 0;
}

// Whether a drive's channel accepts configuration objects, from its support word read by `read` (an HRESULT,
// filling the value and the status); a busy answer is read once more when `askAgainWhenBusy`. FALSE when the
// read fails.
BOOL ReadChannelAllows(const std::function<HRESULT(LONG* value, LONG* status)>& read, bool askAgainWhenBusy,
                       BOOL& allows);

// The help data of device `from` stored into device `to` when device `flagSi` has the help-data flag; FALSE
// when a read or the store fails.
BOOL CopyHelpData(IQXDriveSchemaManager* server, LONG flagSi, LONG from, LONG to);

// Whether a port is offered by a detailed dialog: it differs (devices or configuration data), the project
// holds a device there and, for a download, the drive holds the same kind of device.
BOOL IsDetailedCandidate(int portDifferences, int ccvDifferences, BOOL download);

// The drive's port that holds the project's device of `port` in a single-port run: the port itself when port
// 0 or the codes match there, else the highest of ports 1 to 14 whose drive codes equal the project's codes
// of `port`; -1 when none does.
int PairedOnlinePort(const std::array<CorrelationPortInfo, kCorrelationPortCount>& ports, int port);

// The port whose values an upload cannot give the project: where the module's format keeps no configuration of
// its safety card's port (`cardPortKeepsNothing`), the project's first port holding the card or, where the
// project holds none, the drive's first port holding one (the card taken from there lands at that port and
// becomes the project's card); -1 otherwise. Both uploads leave it out.
int PortTheUploadCannotKeep(const std::array<CorrelationPortInfo, kCorrelationPortCount>& ports,
                            bool cardPortKeepsNothing);

}  // namespace transfer_rules
