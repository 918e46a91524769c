// The database catalogue as files: one file per database below the database root, the registry value that
// names the root (HKCU "SOFTWARE\Corvane Zovuvorire\QXDrvDBMgr\Paths", "PrimaryDBPath"), and the
// device-information file of a database file.
#pragma once
#include <string>

#include "core/Catalogue.h"
#include "kpl/base/types.h"

namespace drivedb {

// Writes the files and the registry value; failures are journaled (the catalogue itself stays usable).
void MaterialiseDatabases(const Catalogue& catalogue);
// The path of a generated "<DeviceInformation><FamilyText>...</FamilyText></DeviceInformation>" file for a
// database file written by MaterialiseDatabases.
HRESULT DeviceInfoFile(const Catalogue& catalogue, const std::u16string& databaseFile, std::u16string* infoPath);

}  // namespace drivedb
