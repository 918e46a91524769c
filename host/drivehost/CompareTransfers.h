// What a comparison run moved between the project and the drive: the values the project's module and its port
// modules carry, and those the simulated drive and its port devices hold, before and after the run.
#pragma once
#include <map>
#include <string>
#include <vector>

#include "CarriedValues.h"
#include "Module.h"
#include "ParameterDefaults.h"

namespace host::drivehost {

struct TransferSnapshot {
  std::map<int, CarriedValues> project;  // by port, as ProjectLayersByPort gives the project's layers
  std::map<int, CarriedValues> drive;    // by port: the drive's (0) and its port devices'
  std::map<int, int> driveLanguages;     // by port: the language index each device of the drive speaks
  // By port: the datalink enables each device of the drive runs with, which an adapter's reset alone changes (to
  // those it is configured with).
  std::map<int, uint32_t> driveActiveEnables;
  // By port, the project's layers without their values and their record of the drive's change values: what a
  // run takes into the project besides values (a device, a revision, a rating code) changes these.
  std::map<int, host::ModuleLayer> projectDevices;
  // By port, the UId of the host module that stands for it (the drive module's own for its port): a module the run
  // moved to another port (the communication module taken to the drive's) is the same module there.
  std::map<int, LONG> projectModules;
};

// The layer of the project's drive that stands for each port of the drive: the module's own stands for the drive
// itself (port 0), or, where the drive's network connection runs through a connected communication module (a
// multi-drive module), for that module's port, the drive's being the port module at address 0; each port module
// for the port its address names.
std::map<int, const host::ModuleLayer*> ProjectLayersByPort(const host::Module& module,
                                                             std::map<int, LONG>* modules = nullptr);

// The values as they are now; a drive the simulated network does not hold at `drivePath` gives none.
TransferSnapshot TakeTransferSnapshot(const host::Module& module, const std::string& drivePath);

// One line per port whose values moved in meaning, "upload into the project, port 0: parameter 1: 0 -> 500; ..."
// or "download into the drive, port 5: DL Enables Config: 0x01 -> 0x00" (a device's language as "language: 4 -> 0"):
// a parameter one side holds none of moved only when the other holds a value other than its default (as `defaults`
// gives it for the port). A host module the run moved to another port is judged against what it carried at the port
// it left, and a module new at a port against none.
// After them, one line per port whose device runs with other datalink enables than before, which an adapter's reset
// did: "adapter reset, port 2: DL Enables Active: 0x03 -> 0x01".
std::vector<std::string> MovedValueLines(const TransferSnapshot& before, const TransferSnapshot& after,
                                         ParameterDefaults& defaults);

}  // namespace host::drivehost
