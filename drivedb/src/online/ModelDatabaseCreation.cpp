// Databases made from a drive on the network: the drive and the devices at its ports get an entry in each
// language asked for, so that creations and existence questions find them afterwards.
#include "core/Model.h"
#include "core/Text.h"
#include "devicesim/PathKey.h"
#include "kpl/base/journal.h"
#include "online/DeviceAccess.h"

namespace drivedb {
namespace {

// The entry the new database copies its device data from: the same device and revision in another language,
// else the same device at another revision, else the family's first entry.
const DatabaseEntry* ModelEntry(const Catalogue& catalogue, const DeviceCodes& codes) {
  const DatabaseEntry* sameDevice = nullptr;
  const DatabaseEntry* sameFamily = nullptr;
  for (const DatabaseEntry& entry : catalogue.databases) {
    if (entry.brand != codes.brand || entry.family != codes.family) continue;
    if (sameFamily == nullptr) sameFamily = &entry;
    if (entry.config != codes.config || entry.customCode != codes.customCode) continue;
    if (entry.major == codes.major && entry.minor == codes.minor) return &entry;
    if (sameDevice == nullptr) sameDevice = &entry;
  }
  return sameDevice != nullptr ? sameDevice : sameFamily;
}

}  // namespace

HRESULT Model::CreateDatabasesFromDrive(std::u16string_view path, const std::vector<LONG>& languages, int* added) {
  *added = 0;
  if (Network() == nullptr) return DDB_E_COMM;
  const std::optional<std::string> drivePath = Network()->PrimaryPath(path);
  if (!drivePath || devicesim::SplitPortDevicePath(*drivePath)) return DDB_E_COMM;
  HRESULT hr = S_OK;
  const std::optional<devicesim::Device> drive = ReachableDevice(*Network(), *drivePath, &hr);
  if (!drive) return hr;

  std::vector<DeviceCodes> devices{CodesOfDevice(drive->identity)};
  for (const auto& [port, device] : drive->ports) devices.push_back(CodesOfDevice(device->identity));
  for (const DeviceCodes& device : devices) {
    for (LONG language : languages) {
      DeviceCodes codes = device;
      codes.language = language;
      if (catalogue_.Find(codes) != nullptr) continue;
      const DatabaseEntry* model = ModelEntry(catalogue_, codes);
      if (model == nullptr) {
        kpl::Journal("drivedb", "database creation",
                     u"no device data known for family " + Utf16(std::to_string(codes.family)));
        continue;
      }
      DatabaseEntry entry = *model;
      entry.language = codes.language;
      entry.config = codes.config;
      entry.customCode = codes.customCode;
      entry.major = codes.major;
      entry.minor = codes.minor;
      catalogue_.databases.push_back(std::move(entry));
      ++*added;
    }
  }
  return S_OK;
}

}  // namespace drivedb
