// Downloads: an instance's values written into the device its network path names.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/Model.h"
#include "core/Text.h"
#include "devicesim/Network.h"
#include "devicesim/PathKey.h"
#include "online/DeviceAccess.h"

namespace drivedb {
namespace {

constexpr LONG kStoredCcvRecord = 3038;
constexpr int kCcvValueWhileDisabled = 23;
constexpr int kCcvValueWhileEnabled = 24;

// The first channel of a stored configuration-change record ("1,r1,s1,e1,v1,r2,s2,e2,v2,"): whether it was
// read from a device that supports it, whether it is enabled, and its value. Nothing for a record that is not
// in that form.
struct StoredCcvChannel {
  bool enabled = false;
  int32_t value = 0;
};
std::optional<StoredCcvChannel> FirstCcvChannel(const std::u16string& record) {
  std::vector<int64_t> fields;
  for (const std::string& item : drivedb::Split(drivedb::Utf8(record), ",")) {
    const std::optional<int64_t> number = drivedb::ParseNumber(item);
    if (!number) return std::nullopt;
    fields.push_back(*number);
  }
  if (fields.size() < 5 || fields[0] != 1 || fields[1] == 0 || fields[2] == 0) return std::nullopt;
  if (fields[4] < INT32_MIN || fields[4] > INT32_MAX) return std::nullopt;
  return StoredCcvChannel{fields[3] != 0, static_cast<int32_t>(fields[4])};
}

}  // namespace

HRESULT Model::Download(LONG si, LONG requestFlags, bool* configObject) {
  constexpr LONG kWithConfigObject = 0x2000;
  constexpr LONG kConfigObjectAllowed = 0x4;
  SchemaInstance* instance = Find(si);
  if (instance == nullptr) return E_INVALIDARG;
  std::string path;
  if (instance->paths[1]) path = Utf8(*instance->paths[1]);
  else path = instance->binding;
  if (path.empty() || Network() == nullptr) return E_FAIL;
  if (HRESULT hr = DeviceResult(Network()->Reach(path)); FAILED(hr)) return hr;

  // The device's own support word when it reports one, else its database's.
  LONG support = 0;
  bool reported = false;
  if (HRESULT hr = DeviceResult(Network()->Inspect(path, [&](const devicesim::Device& device) {
        if (auto it = device.attributes.find(1058); it != device.attributes.end()) support = it->second, reported = true;
      }));
      FAILED(hr))
    return hr;
  if (!reported) {
    std::u16string text;
    LONG status = 0;
    GetGeneric(si, 1058, &text, &support, &status);
  }
  *configObject = (requestFlags & kWithConfigObject) != 0 && (support & kConfigObjectAllowed) != 0;

  // The configuration-change value the instance keeps goes first: the device reports it again, unless the
  // values written after it change the device's configuration, which moves its value on past every project's.
  std::u16string record;
  LONG ignored = 0, recordStatus = 0;
  if (SUCCEEDED(GetGeneric(si, kStoredCcvRecord, &record, &ignored, &recordStatus))) {
    if (const std::optional<StoredCcvChannel> channel = FirstCcvChannel(record)) {
      const int attribute = channel->enabled ? kCcvValueWhileEnabled : kCcvValueWhileDisabled;
      // The value the device reports from its database is one it reported too: the device holds it first, so
      // that a later change moves past it as well.
      std::optional<LONG> reported;
      Network()->Inspect(path, [&](const devicesim::Device& device) {
        if (device.attributes.count(attribute) == 0 && device.lackedAttributes.count(attribute) == 0)
          reported = DatabaseCcvValue(instance->Templ(), attribute, device.configurationChanges);
      });
      if (reported)
        if (HRESULT hr = DeviceResult(Network()->WriteAttribute(path, attribute, *reported)); FAILED(hr)) return hr;
      if (HRESULT hr = DeviceResult(Network()->WriteAttribute(path, attribute, channel->value)); FAILED(hr)) return hr;
    }
  }
  // An adapter's configured datalink enables are no parameters of the device: they go as the enables it takes
  // over at its next reset, below, and are not written again as parameters it never held.
  const DatalinkDef& datalinks = instance->Templ().datalinks;
  for (bool virtualTable : {false, true}) {
    const std::map<LONG, ParameterDef>* table = Table(*instance, virtualTable);
    if (table == nullptr) continue;
    for (const auto& [number, def] : *table) {
      LONG value = 0;
      if (!virtualTable && datalinks.IsConfiguredEnable(number)) continue;
      if (instance->Templ().IsStateParameter(instance->identity.config, virtualTable, number) ||
          FAILED(ParameterValue(si, virtualTable, number, &value)))
        continue;
      // Only what differs is written: a value the device holds none of is its database default.
      int32_t held = 0;
      const devicesim::Status read = virtualTable ? Network()->ReadVirtualParameter(path, number, held)
                                                  : Network()->ReadParameter(path, number, held);
      if (read == devicesim::Status::NoValue) held = def.defaultValue;
      else if (HRESULT hr = DeviceResult(read); FAILED(hr)) return hr;
      if (held == value) continue;
      const devicesim::Status written = virtualTable ? Network()->WriteVirtualParameter(path, number, value)
                                                     : Network()->WriteParameter(path, number, value);
      if (HRESULT hr = DeviceResult(written); FAILED(hr)) return hr;
    }
  }
  if (datalinks.enableBase != 0)
    if (HRESULT hr = DeviceResult(Network()->WriteConfiguredEnables(path, static_cast<uint8_t>(instance->enableMask)));
        FAILED(hr))
      return hr;
  // Every instance bound to the device now shows what it holds.
  const std::string key = devicesim::CanonicalPathKey(path);
  std::vector<LONG> bound;
  for (const auto& [number, candidate] : instances_)
    if (!candidate->binding.empty() && devicesim::CanonicalPathKey(candidate->binding) == key) bound.push_back(number);
  for (LONG number : bound)
    if (HRESULT hr = RefreshFromDevice(number); FAILED(hr)) return hr;
  return S_OK;
}

}  // namespace drivedb
