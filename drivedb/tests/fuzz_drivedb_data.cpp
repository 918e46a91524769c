// The data loader and the drive file reader on arbitrary bytes: each either loads or fails with a message, never
// crashes or reads out of bounds; a loaded catalogue's lists can be built, a loaded drive file written again; a
// configuration container that decodes encodes to a text that decodes the same (its parts and values kept).
#include <cstdint>
#include <string_view>

#include "core/ConfigContainer.h"
#include "core/DataLoader.h"
#include "core/DriveFile.h"
#include "kpl/com.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool initialised = SUCCEEDED(CoInitialize(nullptr));
  (void)initialised;
  drivedb::Catalogue catalogue;
  std::string error;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (drivedb::LoadDataText(text, catalogue, error)) {
    for (const drivedb::DatabaseEntry& entry : catalogue.databases) {
      catalogue.RevisionList(entry.brand, entry.language, entry.family, entry.config);
      catalogue.ConfigCodeList(entry.brand, entry.language, entry.family, 0, entry.major, entry.minor);
    }
  } else if (error.empty()) {
    __builtin_trap();  // a failure always says why
  }
  drivedb::DriveFileData file;
  if (drivedb::ParseDriveFile(text, file, error)) {
    drivedb::DriveFileData again;
    if (!drivedb::ParseDriveFile(drivedb::FormatDriveFile(file), again, error)) __builtin_trap();
  } else if (error.empty()) {
    __builtin_trap();
  }
  const std::u16string containerText(text.begin(), text.end());
  if (const std::optional<drivedb::Container> container = drivedb::DecodeContainer(containerText)) {
    const std::optional<drivedb::Container> again = drivedb::DecodeContainer(drivedb::EncodeContainer(*container));
    if (!again || again->store.saNumber != container->store.saNumber ||
        again->assembly.has_value() != container->assembly.has_value() ||
        again->values.has_value() != container->values.has_value())
      __builtin_trap();
    if (container->values && (again->values->enableMask != container->values->enableMask ||
                              again->values->parameters != container->values->parameters ||
                              again->values->virtualParameters != container->values->virtualParameters ||
                              again->values->datalinkWidths != container->values->datalinkWidths))
      __builtin_trap();
  }
  return 0;
}
