// Reads of a bound instance that answer its device's current state: the status word, the comm module port,
// the port security mask, the CCV values and words, the state flags, the status and language texts and the
// languages the drive offers, its process display entries. A test may change the device between two reads and
// sees the change.
#include <algorithm>

#include "core/Model.h"
#include "core/Text.h"
#include "online/DeviceAccess.h"

namespace drivedb {
namespace {

// Attributes a device reports itself (107 is read apart: it answers while communication is lost).
constexpr LONG kDeviceAttributes[] = {23, 24, 25, 202, 503};
// Flag 120 tells whether the device's first channel reports its configuration-change value.
constexpr LONG kDeviceFlags[] = {3, 17, 25, 120, 2013, 2023, 2026};
// The CCV flags words of generic data 1058/1059 are the device's attributes of those numbers, the 1060 text
// its text 1060.
constexpr LONG kCcvWords[] = {1058, 1059};
constexpr LONG kCcvText = 1060;
// The first channel's configuration-change value while the value is not enabled, and the CCV support bit of the
// channel's flags word.
constexpr LONG kAttrCcvValueWhileDisabled = 23;
// The configuration-change values: the first channel's while not enabled (23) and enabled (24), the second's (25).
constexpr LONG kCcvValues[] = {23, 24, 25};
constexpr LONG kCcvSupportedBit = 0x4;

// Whether the device's database gives its first channel configuration-change support.
bool DatabaseSupportsCcv(const Template& templ) {
  const auto word = templ.generic.find(kCcvWords[0]);
  return word != templ.generic.end() && (word->second.value & kCcvSupportedBit) != 0;
}

template <size_t N>
bool IsOneOf(const LONG (&ids)[N], LONG id) {
  return std::find(std::begin(ids), std::end(ids), id) != std::end(ids);
}

// Runs `read` on the device of a bound instance while its drive answers data requests.
template <class Read>
HRESULT ReadDevice(const devicesim::Network& network, const std::string& path, Read read) {
  if (HRESULT hr = DeviceResult(network.Reach(path)); FAILED(hr)) return hr;
  return DeviceResult(network.Inspect(path, read));
}

template <class Value>
std::optional<HRESULT> Answer(HRESULT hr, const std::optional<Value>& held, Value* out) {
  if (FAILED(hr)) return hr;
  if (!held) return std::nullopt;
  *out = *held;
  return S_OK;
}

}  // namespace

std::optional<LONG> Model::DatabaseCcvValue(const Template& templ, LONG id, uint32_t configurationChanges) {
  // A device without a value of its own reports its database's: the one its database names, else, while the
  // value is not enabled, 0 when its channel supports configuration-change values. That value has moved on with
  // every change of the device's configuration, as one of its own does.
  if (!IsOneOf(kCcvValues, id)) return std::nullopt;
  std::optional<LONG> given;
  if (auto named = templ.attributes.find(id); named != templ.attributes.end()) given = named->second;
  else if (id == kAttrCcvValueWhileDisabled && DatabaseSupportsCcv(templ)) given = 0;
  if (!given) return std::nullopt;
  return static_cast<LONG>(static_cast<uint32_t>(*given) + configurationChanges);
}

bool Model::IsBound(const SchemaInstance& instance) const {
  return Network() != nullptr && !instance.binding.empty();
}

std::optional<HRESULT> Model::DeviceAttribute(const SchemaInstance& instance, LONG id, LONG* value) const {
  if (!IsBound(instance)) return std::nullopt;
  if (id == 107) {
    uint32_t word = 0;
    if (HRESULT hr = DeviceResult(Network()->ReadStatusWord(instance.binding, word)); FAILED(hr)) return hr;
    *value = static_cast<LONG>(word);
    return S_OK;
  }
  if (!IsOneOf(kDeviceAttributes, id)) return std::nullopt;
  std::optional<LONG> held;
  bool lacked = false;
  uint32_t configurationChanges = 0;
  const HRESULT hr = ReadDevice(*Network(), instance.binding, [&](const devicesim::Device& device) {
    if (auto it = device.attributes.find(id); it != device.attributes.end()) held = it->second;
    lacked = device.lackedAttributes.count(static_cast<int>(id)) != 0;
    configurationChanges = device.configurationChanges;
  });
  if (SUCCEEDED(hr) && lacked) return E_INVALIDARG;
  const Template& templ = instance.Templ();
  if (SUCCEEDED(hr) && !held && (configurationChanges != 0 || templ.attributes.count(id) == 0))
    held = DatabaseCcvValue(templ, id, configurationChanges);
  return Answer(hr, held, value);
}

std::optional<HRESULT> Model::DeviceFlag(const SchemaInstance& instance, LONG id, LONG* value) const {
  if (!IsBound(instance) || !IsOneOf(kDeviceFlags, id)) return std::nullopt;
  std::optional<LONG> held;
  const HRESULT hr = ReadDevice(*Network(), instance.binding, [&](const devicesim::Device& device) {
    if (auto it = device.flags.find(id); it != device.flags.end()) held = it->second ? 1 : 0;
  });
  return Answer(hr, held, value);
}

std::optional<HRESULT> Model::DeviceText(const SchemaInstance& instance, LONG id, std::u16string* text) const {
  if (!IsBound(instance) || (id != 16 && id != 24)) return std::nullopt;
  std::optional<std::u16string> held;
  const HRESULT hr = ReadDevice(*Network(), instance.binding, [&](const devicesim::Device& device) {
    // The drive names its own language; an instance built in another language (1054) names that one.
    if (id == 24 && device.identity.language != instance.identity.language) return;
    if (auto it = device.texts.find(id); it != device.texts.end()) held = it->second;
  });
  return Answer(hr, held, text);
}

std::optional<HRESULT> Model::DeviceGeneric(const SchemaInstance& instance, LONG type, std::u16string* text,
                                            LONG* value) const {
  if (!IsBound(instance) || (type != 1055 && type != kCcvText && !IsOneOf(kCcvWords, type))) return std::nullopt;
  std::optional<std::u16string> heldText;
  std::optional<LONG> heldValue;
  const HRESULT hr = ReadDevice(*Network(), instance.binding, [&](const devicesim::Device& device) {
    if (type == 1055) {
      if (!device.languages.empty()) heldText = device.LanguageListText(), heldValue = 0;
    } else if (type == kCcvText) {
      if (auto it = device.texts.find(type); it != device.texts.end()) heldText = it->second, heldValue = 0;
    } else if (auto it = device.attributes.find(type); it != device.attributes.end()) {
      heldText = std::u16string(), heldValue = it->second;
    }
  });
  if (FAILED(hr)) return hr;
  if (!heldText) return std::nullopt;
  *text = *heldText;
  *value = *heldValue;
  return S_OK;
}

std::optional<HRESULT> Model::DeviceProcessDisplay(const SchemaInstance& instance, LONG entry,
                                                  ProcessDisplayEntry* out) const {
  if (!IsBound(instance)) return std::nullopt;
  std::optional<ProcessDisplayEntry> held;
  const HRESULT hr = ReadDevice(*Network(), instance.binding, [&](const devicesim::Device& device) {
    if (auto it = device.processDisplay.find(static_cast<int>(entry)); it != device.processDisplay.end())
      held = ProcessDisplayEntry{it->second.a, it->second.b, it->second.text};
  });
  return Answer(hr, held, out);
}

}  // namespace drivedb
