// The names the project gives the devices of a drive, kept through a synchronisation that rebuilt the module's
// cache from the drive online.
#pragma once

#include <functional>
#include <string>

#include "services/IDriveModule.h"

namespace sync_port_names {

constexpr int kPortCount = 15;  // port 0 (the drive) and ports 1 to 14

// The devices, names and descriptions the definition dialog shows at the ports: its cache before a
// synchronisation rebuilds it, holding what the user changed in this opening and has not applied yet (a device
// moved or exchanged there carries its texts along). A family or configuration below 0: no device, or one that
// cannot be read. `origins`: the port of the project (the working tree) each shown device came from, the port
// itself where it did not move.
struct ShownPortTexts {
  std::u16string names[kPortCount];
  std::u16string descriptions[kPortCount];
  bool devices[kPortCount] = {};
  int families[kPortCount] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
  int configs[kPortCount] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
  int origins[kPortCount] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14};
};

// `familyOf` and `configOf` as below. False where an instance or a text cannot be read.
bool ReadShownPortTexts(IDriveModule& module, const std::function<int(int)>& familyOf,
                        const std::function<int(int)>& configOf, ShownPortTexts* shown);

// The project's devices, names and descriptions are those `shown` holds, read before the rebuild, so that what the
// user sees in this opening is what is kept, each text with the device it is shown with. A rebuilt cache holds none of them: a multi-drive module's slot drives
// take the default names of their families, another drive's devices none. A port whose device online is of the
// family the project holds there (a peripheral: of its configuration too) keeps the name the project gives it,
// typed or default; a slot whose drive online is of another family keeps a name the user typed, and takes
// its new family's default in place of the old family's default. A project's device that is at no such
// port but online at another one, the only device of its family and configuration there that no project device
// kept, takes its name and description to that port. Any other port (a device of another kind, or no device
// online) keeps the cache's name, and describes no device the project described. Where a kept name is one the
// cache gave another port, that port takes a name the kept ports freed, so that no two ports share a name.
// Each device that stays, at its port or another, is recorded in the cache as the project's device it is, so that
// its child module (its keying and settings) follows it when the module takes the cache over.
// `familyOf` and `configOf` answer a schema instance's family and configuration, negative where it cannot be
// read. False, with nothing written, where a port's instances or texts cannot be read; false where a text cannot
// be written.
bool KeepProjectPortNames(IDriveModule& module, const ShownPortTexts& shown,
                          const std::function<int(int)>& familyOf, const std::function<int(int)>& configOf,
                          const WCHAR* method);

}  // namespace sync_port_names
