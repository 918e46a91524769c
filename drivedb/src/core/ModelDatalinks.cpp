// Datalinks, datalink enables and static-assembly links of an instance.
#include <algorithm>
#include <cstdint>

#include "core/Model.h"
#include "core/Text.h"

namespace drivedb {
namespace {

bool IsStaticAssemblyList(LONG list) { return list == 1 || list == 2 || list == 5 || list == 6; }
bool IsOutputs(LONG list) { return list == 1 || list == 5; }
bool IsAdapterList(LONG list) { return list == 50 || list == 51; }

// "v1,v2,...," with empty items allowed; false for an item that is no number.
bool ParseValues(std::u16string_view text, std::vector<LONG>& values) {
  for (const std::string& item : Split(Utf8(text), ",")) {
    const std::optional<int64_t> value = ParseNumber(item);
    if (!value || *value < INT32_MIN || *value > UINT32_MAX) return false;
    values.push_back(static_cast<LONG>(*value));
  }
  return true;
}

std::u16string JoinValues(const std::vector<LONG>& values) {
  std::u16string text;
  for (LONG value : values) text += Number16(value) + u",";
  return text;
}

}  // namespace

HRESULT Model::GetDatalinks(LONG si, LONG list, bool parameterNumbers, LONG* n1, LONG* n2,
                            std::u16string* text) const {
  const SchemaInstance* instance = Find(si);
  if (instance == nullptr) return E_INVALIDARG;
  const Template& templ = instance->Templ();
  std::vector<LONG> values;
  if (IsStaticAssemblyList(list)) {
    auto assembly = templ.staticAssemblies.find(instance->activeSA);
    if (assembly == templ.staticAssemblies.end()) return E_INVALIDARG;
    if (parameterNumbers) {
      values = IsOutputs(list) ? assembly->second.outputs : assembly->second.inputs;
    } else {
      const auto& stored = IsOutputs(list) ? instance->saOutputs : instance->saInputs;
      auto it = stored.find(instance->activeSA);
      values = it != stored.end() ? std::vector<LONG>(it->second.begin(), it->second.end()) : std::vector<LONG>(21, 0);
    }
    *n1 = static_cast<LONG>(values.size());
    *n2 = 21;
    *text = JoinValues(values);
    return S_OK;
  }
  auto it = templ.datalinks.lists.find(list);
  if (it == templ.datalinks.lists.end()) return E_INVALIDARG;
  if (parameterNumbers || IsAdapterList(list)) {
    values = it->second;
  } else {
    for (LONG parameter : it->second) {
      LONG value = 0;
      ParameterValue(si, false, parameter, &value);
      values.push_back(value);
    }
  }
  auto width = instance->datalinkWidths.find(list);
  *n1 = static_cast<LONG>(values.size());
  *n2 = width != instance->datalinkWidths.end() ? width->second : static_cast<LONG>(it->second.size());
  *text = JoinValues(values);
  return S_OK;
}

HRESULT Model::SetDatalinks(LONG si, LONG list, LONG count, std::u16string_view text) {
  SchemaInstance* instance = Find(si);
  if (instance == nullptr) return E_INVALIDARG;
  std::vector<LONG> values;
  if (!ParseValues(text, values)) return E_INVALIDARG;
  const Template& templ = instance->Templ();
  if (IsStaticAssemblyList(list)) {
    if (templ.staticAssemblies.count(instance->activeSA) == 0) return E_INVALIDARG;
    std::array<LONG, 21> links{};
    for (size_t i = 0; i < values.size() && i < links.size(); ++i) links[i] = values[i];
    if (HRESULT hr = WriteSALinksToDevice(*instance, instance->activeSA, IsOutputs(list), links); FAILED(hr)) return hr;
    // Links written as zeros are those of a number never set (they read the same): kept as such, so that links set
    // and taken back leave the stored configuration as it was.
    auto& stored = IsOutputs(list) ? instance->saOutputs : instance->saInputs;
    if (std::all_of(links.begin(), links.end(), [](LONG link) { return link == 0; }))
      stored.erase(instance->activeSA);
    else
      stored[instance->activeSA] = links;
    return S_OK;
  }
  auto it = templ.datalinks.lists.find(list);
  if (it == templ.datalinks.lists.end()) return E_INVALIDARG;
  // Entries beyond the list's width are dropped; every value must suit its datalink parameter.
  for (size_t i = 0; i < values.size() && i < it->second.size(); ++i) {
    const ParameterDef* def = nullptr;
    if (FAILED(Parameter(si, false, it->second[i], &def))) return E_INVALIDARG;
    if (!def->unchecked) {
      const int64_t v = def->maximum > 0x7FFFFFFFu ? static_cast<int64_t>(static_cast<ULONG>(values[i])) : values[i];
      if (v < def->minimum || v > static_cast<int64_t>(def->maximum)) return E_INVALIDARG;
    }
  }
  for (size_t i = 0; i < values.size() && i < it->second.size(); ++i)
    if (HRESULT hr = WriteParameterToDevice(*instance, false, it->second[i], values[i]); FAILED(hr)) return hr;
  // A value written back to what the parameter reads unwritten, and the list's own width, are stored as never
  // written (they read the same), so that a list ticked and unticked again leaves the stored configuration as it was.
  for (size_t i = 0; i < values.size() && i < it->second.size(); ++i)
    KeepWrittenValue(*instance, false, it->second[i], values[i]);
  if (count == static_cast<LONG>(it->second.size()))
    instance->datalinkWidths.erase(list);
  else
    instance->datalinkWidths[list] = count;
  return S_OK;
}

void Model::ShowEnables(SchemaInstance& instance) {
  const DatalinkDef& datalinks = instance.Templ().datalinks;
  // One back at its default is stored no more, so that a switch there and back leaves the stored values as they
  // were.
  for (LONG number = datalinks.enableBase; datalinks.enableBase != 0 && number <= datalinks.enableBase + 4; ++number)
    if (const std::optional<LONG> value = ConfiguredEnableValue(instance, number, instance.enableMask))
      KeepWrittenValue(instance, false, number, *value);
  // The active enables are the device's report of what it runs with, never part of a configuration: offline
  // they read as the configured ones (ParameterValue) without being stored.
}

std::optional<Model::EnableBits> Model::ConfiguredEnableBits(const SchemaInstance& instance, LONG number) const {
  const LONG base = instance.Templ().datalinks.enableBase;
  if (base == 0 || instance.Templ().parameters.count(number) == 0) return std::nullopt;
  // With a single enable its one parameter holds the whole mask; otherwise each of A-D has a parameter of its own.
  LONG single = 0;
  Flag(instance.number, 3002, &single);
  if (single != 0) return number == base ? std::optional<EnableBits>(EnableBits{0x1F, 0}) : std::nullopt;
  if (number < base + 1 || number > base + 4) return std::nullopt;
  return EnableBits{1 << (number - base), number - base};
}

std::optional<LONG> Model::ConfiguredEnableValue(const SchemaInstance& instance, LONG number, LONG mask) const {
  const std::optional<EnableBits> shown = ConfiguredEnableBits(instance, number);
  if (!shown) return std::nullopt;
  return (mask & shown->bits) >> shown->shift;
}

std::optional<LONG> Model::EnablesWithParameter(const SchemaInstance& instance, LONG number, LONG value,
                                                LONG mask) const {
  const std::optional<EnableBits> shown = ConfiguredEnableBits(instance, number);
  if (!shown || value < 0 || value > (shown->bits >> shown->shift)) return std::nullopt;
  return (mask & ~shown->bits) | (value << shown->shift);
}

HRESULT Model::ConfigureEnables(SchemaInstance& instance, LONG mask) {
  if (HRESULT hr = WriteEnablesToDevice(instance, mask); FAILED(hr)) return hr;
  instance.enableMask = mask;
  ShowEnables(instance);
  return S_OK;
}

HRESULT Model::GetEnables(LONG si, LONG* a, LONG* b, LONG* c, LONG* d) const {
  const SchemaInstance* instance = Find(si);
  if (instance == nullptr) return E_INVALIDARG;
  *a = (instance->enableMask >> 1) & 1;
  *b = (instance->enableMask >> 2) & 1;
  *c = (instance->enableMask >> 3) & 1;
  *d = (instance->enableMask >> 4) & 1;
  return S_OK;
}

HRESULT Model::SetEnables(LONG si, LONG a, LONG b, LONG c, LONG d) {
  SchemaInstance* instance = Find(si);
  if (instance == nullptr) return E_INVALIDARG;
  const LONG mask = (instance->enableMask & 0x01) | (a != 0 ? 0x02 : 0) | (b != 0 ? 0x04 : 0) |
                    (c != 0 ? 0x08 : 0) | (d != 0 ? 0x10 : 0);
  return ConfigureEnables(*instance, mask);
}

HRESULT Model::SetEnableItem(LONG si, LONG item, LONG value) {
  SchemaInstance* instance = Find(si);
  if (instance == nullptr || item != 100) return E_INVALIDARG;
  // An adapter without enables runs command and status always: there is nothing to switch.
  if (instance->Templ().datalinks.enableBase == 0) return S_OK;
  const LONG mask = value != 0 ? instance->enableMask | 0x01 : instance->enableMask & ~0x01;
  return ConfigureEnables(*instance, mask);
}

HRESULT Model::DatalinkTypeClass(LONG si, LONG* typeClass) const {
  const SchemaInstance* instance = Find(si);
  if (instance == nullptr) return E_INVALIDARG;
  *typeClass = instance->Templ().datalinks.typeClass;
  return S_OK;
}

HRESULT Model::EnableParameter(LONG si, LONG index, LONG* parameter) const {
  const SchemaInstance* instance = Find(si);
  if (instance == nullptr || index < 0 || index > 4) return E_INVALIDARG;
  const LONG base = instance->Templ().datalinks.enableBase;
  if (base == 0) return E_INVALIDARG;
  LONG single = 0;
  Flag(si, 3002, &single);
  *parameter = single != 0 ? base : base + index;
  return S_OK;
}

HRESULT Model::SaParameter(LONG si, LONG list, LONG index, LONG* parameter) const {
  const SchemaInstance* instance = Find(si);
  if (instance == nullptr || !IsStaticAssemblyList(list) || index < 0 || index >= 21) return E_INVALIDARG;
  auto assembly = instance->Templ().staticAssemblies.find(instance->activeSA);
  if (assembly == instance->Templ().staticAssemblies.end()) return E_INVALIDARG;
  *parameter = (IsOutputs(list) ? assembly->second.outputs : assembly->second.inputs)[static_cast<size_t>(index)];
  return S_OK;
}

}  // namespace drivedb
