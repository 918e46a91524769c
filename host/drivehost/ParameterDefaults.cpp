/*
 * Looks up a parameter's default and sign in the drive database and remembers the answer. Of and
 * Signed share one lookup in Look: it asks the drive model which schema instance the port holds,
 * reads the ordinary or the virtual table for that instance, and stores the result in known_.
 */
#include "ParameterDefaults.h"

#include <utility>

#include "drivedb/DriveDbIds.h"
#include "services/DriveModuleCodes.h"

namespace host::drivehost {
namespace {

// The default and the sign of a parameter of the database's instance `instance`; nothing when not known.
template <class Parameters>
std::optional<std::pair<int32_t, bool>> DefaultIn(Parameters* parameters, LONG instance, int32_t number) {
  if (parameters == nullptr) return std::nullopt;
  CComBSTR name, units, description, defaultText;
  LONG value = 0, minimum = 0, decimals = 0, multiplier = 0, access = 0, dataType = 0;
  ULONG maximum = 0;
  if (FAILED(parameters->GetParameterAttributesFull(instance, number, &name, &units, &description, &defaultText,
                                                    &value, &minimum, &maximum, &decimals, &multiplier, &access,
                                                    &dataType)))
    return std::nullopt;
  // The sign comes from the minimum: -1 gives true, 0 gives false.
  return std::make_pair(static_cast<int32_t>(value), minimum < 0);
}

}  // namespace

ParameterDefaults::ParameterDefaults(IDriveModule* model) : model_(model) {
  if (model_ == nullptr) return;
  // Without the server's objects no default is known, and every value one side lacks is told as it is.
  parameters_.CoCreateInstance(CLSID_QXDriveParameter);
  virtualParameters_.CoCreateInstance(CLSID_QXDriveVirtualParameter);
}

const ParameterDefaults::Known& ParameterDefaults::Look(int port, bool isVirtual, int32_t number) {
  const auto key = std::make_tuple(port, isVirtual, number);
  if (const auto found = known_.find(key); found != known_.end()) return found->second;
  // Starts as no default and signed, which is what remains when the model is null, the port has no
  // instance above 0 or the table gives no answer.
  Known known;
  int instance = 0;
  if (model_ != nullptr &&
      SUCCEEDED(model_->GetModuleAttribute(drive_module::kModuleWorking, drive_module::kAttrPortSchemaInstance, port,
                                           &instance)) &&
      instance > 0) {
    const auto found =
        isVirtual ? DefaultIn(virtualParameters_.p, instance, number) : DefaultIn(parameters_.p, instance, number);
    if (found) known = {found->first, found->second};
  }
  // A failed lookup is stored too, so a key is looked up once. The returned reference stays valid
  // as later keys are added, since std::map does not move its elements.
  return known_[key] = known;
}

std::optional<int32_t> ParameterDefaults::Of(int port, bool isVirtual, int32_t number) {
  return Look(port, isVirtual, number).value;
}

bool ParameterDefaults::Signed(int port, bool isVirtual, int32_t number) {
  return Look(port, isVirtual, number).isSigned;
}

}  // namespace host::drivehost
