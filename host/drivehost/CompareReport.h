// What drivehost compare tells of a run: the differences the server's compare report listed, one line each,
// and whether the drive found online is another than the project's.
#pragma once
#include <string>
#include <vector>

#include "devicesim/Device.h"
#include "drivedb/DriveDbTesting.h"
#include "services/IDriveModule.h"

namespace host::drivehost {

// The ports of the online tree whose instances a ";%d..." list names, as the drive model holds them: "0, 5".
std::string PortsOfOnlineInstances(IDriveModule* model, const std::string& list);

// One line per difference a ShowCompareReportList call listed: "port P: NAME: project X, drive Y".
std::vector<std::string> CompareReportLines(IDriveModule* model, const drivedb::test::CallRecord& call);

// How the drive on the network differs from the project's drive (as the model's working tree holds it) in
// family, configuration, revision or rating, as "family 20 in the project, 21 in the drive; ..."; empty when
// they agree or the model cannot tell.
std::string DriveIdentityDifference(IDriveModule* model, const devicesim::Identity& drive);

}  // namespace host::drivehost
