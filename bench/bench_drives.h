// The drive the benchmarks add to their projects: the default network's drive (Drive1, the one a comparison
// compares), the standard drive, type 123 with code 276, at 192.168.1.20, added without its definition dialog.
#pragma once

#include "DriveHost.h"

namespace kpl::bench {

inline host::AddOptions DefaultDrive() {
  host::AddOptions drive;
  drive.productType = 123;
  drive.productCode = 276;
  drive.name = u"Drive1";
  drive.address = u"192.168.1.20";
  drive.define = false;
  return drive;
}

}  // namespace kpl::bench
