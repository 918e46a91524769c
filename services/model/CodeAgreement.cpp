// The model names its trees and error codes for its own use (DriveInterface.h); callers pass and read the same
// numbers under the names the shared declarations give them (services/DriveModuleCodes.h). The two sets are the
// same numbers: a change to one that the other does not follow fails the build here.
#include "model/DriveInterface.h"
#include "services/DriveModuleCodes.h"

static_assert(static_cast<int>(drive_module::kModuleWorking) == kTreeWorking);
static_assert(static_cast<int>(drive_module::kModuleOnline) == kTreeOnline);
static_assert(static_cast<int>(drive_module::kModuleCache) == kTreeCache);
static_assert(static_cast<int>(drive_module::kModuleWorkingEnglish) == kTreeEnglish);
static_assert(static_cast<int>(drive_module::kModuleCacheEnglish) == kTreeEnglishCache);

static_assert(static_cast<int>(drive_module::kErrorNone) == kModelOK);
static_assert(static_cast<int>(drive_module::kErrorPeripheralNotCreated) == kErrorCreatingPeripheral);
static_assert(static_cast<int>(drive_module::kErrorPeripheralDatabaseMissing) == kErrorDatabaseFileMissing);
static_assert(static_cast<int>(drive_module::kErrorStoredValueRefused) == kErrorStoredValueRefused);
