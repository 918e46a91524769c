// What a parameter that a configuration or a device does not hold runs with: its default in the drive database,
// read for the device the project's drive has at a port (the instances of the drive model's working tree).
#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <tuple>

#include "kpl/win32.h"

#include "drivedb/DriveDbCore.h"
#include "services/IDriveModule.h"

namespace host::drivehost {

class ParameterDefaults {
 public:
  // `model` may be null: then no default is known.
  explicit ParameterDefaults(IDriveModule* model);
  // The default of parameter `number` (of the virtual table when `isVirtual`) of the device at `port`; none when
  // the project's drive has no device there or the database does not know the parameter.
  std::optional<int32_t> Of(int port, bool isVirtual, int32_t number);
  // Whether the parameter takes negative values (its minimum below 0); a parameter the database does not know
  // counts as signed.
  bool Signed(int port, bool isVirtual, int32_t number);

 private:
  struct Known {
    std::optional<int32_t> value;
    bool isSigned = true;
  };
  const Known& Look(int port, bool isVirtual, int32_t number);

  CComPtr<IDriveModule> model_;
  CComPtr<IQXDriveParameter> parameters_;
  CComPtr<IQXDriveVirtualParameter> virtualParameters_;
  std::map<std::tuple<int, bool, int32_t>, Known> known_;
};

}  // namespace host::drivehost
