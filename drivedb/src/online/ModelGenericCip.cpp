// The generic CIP service of an online instance: gets and sets of any class, instance and attribute of the
// bound device, on its first channel or (the virtual requests) its second.
#include "core/Model.h"
#include "online/DeviceAccess.h"

namespace drivedb {
namespace {

devicesim::CipAddress Address(LONG cipClass, LONG instance, LONG attribute) {
  return devicesim::CipAddress{static_cast<uint16_t>(cipClass), static_cast<uint32_t>(instance),
                               static_cast<uint16_t>(attribute)};
}

bool InCipRange(LONG cipClass, LONG instance, LONG attribute) {
  return cipClass >= 0 && cipClass <= 0xFFFF && instance >= 0 && attribute >= 0 && attribute <= 0xFFFF;
}

}  // namespace

HRESULT Model::CipGet(LONG si, bool secondChannel, LONG cipClass, LONG instance, LONG attribute,
                      std::span<const uint8_t> request, std::vector<uint8_t>* reply) const {
  const SchemaInstance* found = Find(si);
  if (found == nullptr) return E_INVALIDARG;
  // Only an instance bound to a device online reaches one.
  if (!IsBound(*found) || !InCipRange(cipClass, instance, attribute)) return E_INVALIDARG;
  devicesim::CipReply answer;
  const HRESULT hr = DeviceResult(Network()->CipGet(
      found->binding, secondChannel ? devicesim::CipChannel::Second : devicesim::CipChannel::First,
      Address(cipClass, instance, attribute), request, answer));
  if (SUCCEEDED(hr)) *reply = std::move(answer.data);
  return hr;
}

HRESULT Model::CipSet(LONG si, bool secondChannel, LONG cipClass, LONG instance, LONG attribute,
                      std::span<const uint8_t> data) {
  const SchemaInstance* found = Find(si);
  if (found == nullptr) return E_INVALIDARG;
  if (!IsBound(*found) || !InCipRange(cipClass, instance, attribute)) return E_INVALIDARG;
  uint8_t generalStatus = 0;
  return DeviceResult(Network()->CipSet(found->binding,
                                       secondChannel ? devicesim::CipChannel::Second : devicesim::CipChannel::First,
                                       Address(cipClass, instance, attribute), data, generalStatus));
}

}  // namespace drivedb
