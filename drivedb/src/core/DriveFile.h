// Drive files: a drive's tree saved by the server (SaveUserDataFile) and loaded as a new tree (CreateSchemaInstance
// kind 5). XML, root <DriveFile version="1" drivePath="...">, one <Device> for the drive and one <Port n="1..14">
// per peripheral, each with its identity, optional configuration container and written parameter values:
//   <Device brand="1" language="0" family="20" config="1" customCode="0" rev="3.1" rating="0" ratingOptions="0"
//           userText="..." container="5158434F...">
//     <Param n="1" value="500"/>
//   </Device>
// A drive file is outside input: anything malformed fails the whole file with a message.
#pragma once
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/Instance.h"

namespace drivedb {

struct DriveFileDevice {
  LONG port = 0;  // 0 the drive, 1-14 its peripherals
  Identity identity;
  std::u16string container;  // "" = the database's defaults
  std::u16string userText;
  bool hasUserText = false;
  std::map<LONG, LONG> parameters;
};

struct DriveFileData {
  std::u16string drivePath;  // the path of the drive the data came from ("" none)
  std::vector<DriveFileDevice> devices;  // the drive first, then its ports in ascending order
};

bool ParseDriveFile(std::string_view xml, DriveFileData& data, std::string& error);
std::string FormatDriveFile(const DriveFileData& data);

}  // namespace drivedb
