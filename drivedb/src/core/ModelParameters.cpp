// Parameters, data tables, process display, static assembly and help data of an instance.
#include "core/Model.h"
#include "core/Text.h"
#include "core/ValueText.h"

namespace drivedb {

// Serves an instance's parameters, comparisons, process display, static assembly number and help
// data. Definitions come from the template, while the instance holds the values that were set, so
// a read merges the two and falls back to the default. A parameter write passes the range check,
// then the device, then the instance's own store, and a refusal at one stage leaves the later ones
// untouched. Comparing, reporting and copying between two instances build on the same reads and
// writes.
const std::map<LONG, ParameterDef>* Model::Table(const SchemaInstance& instance, bool virtualTable) const {
  if (!virtualTable) return &instance.Templ().parameters;
  // Only devices with both channels (506 = 3) have a virtual table.
  if (instance.Templ().DataChannels() != 3) return nullptr;
  return &instance.Templ().virtualParameters;
}

// A missing instance, a missing virtual table and an unknown number all give E_INVALIDARG. The
// definition handed out still belongs to the template, so callers only look at it.
HRESULT Model::Parameter(LONG si, bool virtualTable, LONG number, const ParameterDef** def) const {
  const SchemaInstance* instance = Find(si);
  if (instance == nullptr) return E_INVALIDARG;
  const std::map<LONG, ParameterDef>* table = Table(*instance, virtualTable);
  if (table == nullptr) return E_INVALIDARG;
  auto it = table->find(number);
  if (it == table->end()) return E_INVALIDARG;
  *def = &it->second;
  return S_OK;
}

// A stored value wins over the default. Without a stored value, the active-enable parameter of an
// unbound instance reads enableMask, so a change of the enables shows here without a parameter
// write. On failure the caller's value is left as it was, which ParameterDifferences relies on.
HRESULT Model::ParameterValue(LONG si, bool virtualTable, LONG number, LONG* value) const {
  const ParameterDef* def = nullptr;
  if (HRESULT hr = Parameter(si, virtualTable, number, &def); FAILED(hr)) return hr;
  const SchemaInstance* instance = Find(si);
  const auto& values = virtualTable ? instance->virtualParameters : instance->parameters;
  auto it = values.find(number);
  *value = it != values.end() ? it->second : def->defaultValue;
  // Offline an adapter runs with the enables it is configured with.
  if (!virtualTable && it == values.end() && !IsBound(*instance) &&
      number == instance->Templ().datalinks.activeEnableParameter)
    *value = instance->enableMask;
  return S_OK;
}

HRESULT Model::SetParameterValue(LONG si, bool virtualTable, LONG number, LONG value) {
  const ParameterDef* def = nullptr;
  if (HRESULT hr = Parameter(si, virtualTable, number, &def); FAILED(hr)) return hr;
  // With a maximum of 4294967295, a value of -1 is read as 4294967295 and passes; with a range of
  // 0 to 100 it stays -1 and is refused. Unchecked parameters skip the test.
  if (!def->unchecked) {
    // A maximum beyond the signed range marks an unsigned 32-bit parameter.
    const int64_t v = def->maximum > 0x7FFFFFFFu ? static_cast<int64_t>(static_cast<ULONG>(value)) : value;
    if (v < def->minimum || v > static_cast<int64_t>(def->maximum)) return E_INVALIDARG;
  }
  SchemaInstance* instance = Find(si);
  // A configured-enable parameter is a view of the configured enables: writing it configures them, as the
  // enables' own calls do (a device holds them as its enables, not as a parameter), so that both views stay one
  // and the enables a project saves are those written.
  if (!virtualTable && ConfiguredEnableBits(*instance, number)) {
    // No mask means that the value cannot be turned into enables, and the write is refused. This
    // branch returns before KeepWrittenValue, so the number gets no entry of its own there.
    const std::optional<LONG> mask = EnablesWithParameter(*instance, number, value, instance->enableMask);
    return mask ? ConfigureEnables(*instance, *mask) : E_INVALIDARG;
  }
  // The device comes first: if it refuses the value, the instance keeps its old one.
  if (HRESULT hr = WriteParameterToDevice(*instance, virtualTable, number, value); FAILED(hr)) return hr;
  KeepWrittenValue(*instance, virtualTable, number, value);
  return S_OK;
}

void Model::KeepWrittenValue(SchemaInstance& instance, bool virtualTable, LONG number, LONG value) {
  auto& values = virtualTable ? instance.virtualParameters : instance.parameters;
  // The old entry must go before the read below, which then tells what the parameter answers when
  // unwritten. With a default of 10, writing 10 over 25 leaves no entry, and writing 12 stores 12.
  // If the read came first, writing 25 over 25 would match the old entry and the value would be
  // lost.
  values.erase(number);
  LONG unwritten = 0;
  if (SUCCEEDED(ParameterValue(instance.number, virtualTable, number, &unwritten)) && unwritten == value) return;
  values[number] = value;
}

HRESULT Model::ParameterEngineeringText(LONG si, bool virtualTable, LONG number, std::u16string* text) const {
  const ParameterDef* def = nullptr;
  LONG value = 0;
  if (HRESULT hr = ParameterValue(si, virtualTable, number, &value); FAILED(hr)) return hr;
  // The result needs no check, since ParameterValue has just passed the same lookup.
  Parameter(si, virtualTable, number, &def);
  *text = ParameterValueText(*def, value);
  return S_OK;
}

HRESULT Model::SetLinkSource(LONG si, LONG sink, LONG source) {
  const ParameterDef* def = nullptr;
  // Looked up only to make sure that the sink is a parameter of the main table; the source is
  // stored as given.
  if (HRESULT hr = Parameter(si, false, sink, &def); FAILED(hr)) return hr;
  Find(si)->linkSources[sink] = source;
  return S_OK;
}

// A drive with static assemblies runs the one of its active number with that number's links (unset links 0).
bool Model::SameRunningAssembly(const SchemaInstance& a, const SchemaInstance& b) {
  // If only one of the two has static assemblies, the comparison goes on to numbers and links.
  if (a.Templ().staticAssemblies.empty() && b.Templ().staticAssemblies.empty()) return true;
  if (a.activeSA != b.activeSA) return false;
  auto links = [](const std::map<LONG, std::array<LONG, 21>>& stored, LONG number) {
    auto found = stored.find(number);
    // Missing links count as 21 zeros, so a drive with no links set equals one whose links were
    // all written as 0.
    return found != stored.end() ? found->second : std::array<LONG, 21>{};
  };
  return links(a.saOutputs, a.activeSA) == links(b.saOutputs, b.activeSA) &&
         links(a.saInputs, a.activeSA) == links(b.saInputs, b.activeSA);
}

// A device's rating is part of what it is: two devices of other ratings differ, whatever their parameters say.
bool Model::SameRating(const SchemaInstance& a, const SchemaInstance& b) {
  return a.identity.ratingCode == b.identity.ratingCode && a.identity.ratingOptions == b.identity.ratingOptions;
}

HRESULT Model::Compare(LONG siA, LONG siB, LONG* differs) const {
  const SchemaInstance* a = Find(siA);
  const SchemaInstance* b = Find(siB);
  if (a == nullptr || b == nullptr) return E_INVALIDARG;
  // The templates are compared by address, so both instances must share one template object. The
  // parameter walk stands last and runs only if everything cheaper was equal.
  bool same = a->identity.brand == b->identity.brand && a->identity.family == b->identity.family &&
              a->identity.config == b->identity.config && SameRating(*a, *b) && &a->Templ() == &b->Templ() &&
              a->config.channel[0] == b->config.channel[0] && a->config.channel[1] == b->config.channel[1] &&
              a->config.stream[0] == b->config.stream[0] && a->config.stream[1] == b->config.stream[1] &&
              a->enableMask == b->enableMask && SameRunningAssembly(*a, *b) && ParameterDifferences(siA, siB).empty();
  *differs = same ? 0 : 1;
  return S_OK;
}

// "code" or "code/options" when the device has rating options.
std::u16string Model::RatingText(const SchemaInstance& instance) {
  std::u16string text = Number16(instance.identity.ratingCode);
  if (instance.identity.ratingOptions != 0) text += u"/" + Number16(instance.identity.ratingOptions);
  return text;
}

bool Model::RatingDifference(LONG siA, LONG siB, std::u16string* textA, std::u16string* textB) const {
  const SchemaInstance* a = Find(siA);
  const SchemaInstance* b = Find(siB);
  // False covers a missing instance as well as equal ratings, and the texts are then left alone.
  if (a == nullptr || b == nullptr || SameRating(*a, *b)) return false;
  *textA = RatingText(*a);
  *textB = RatingText(*b);
  return true;
}

// The order is fixed: rating, enables, then parameters by ascending number. Names come in A's
// language and both values are formatted with A's definition.
std::vector<Model::ReportedDifference> Model::ReportedDifferences(LONG siA, LONG siB) const {
  std::vector<ReportedDifference> reported;
  const SchemaInstance* a = Find(siA);
  const SchemaInstance* b = Find(siB);
  if (a == nullptr || b == nullptr) return reported;
  if (std::u16string ratingA, ratingB; RatingDifference(siA, siB, &ratingA, &ratingB))
    reported.push_back({u"Rating", ratingA, ratingB});
  const DatalinkDef& datalinks = a->Templ().datalinks;
  if (a->enableMask != b->enableMask) {
    // The enables are reported as one mask under the name of their base parameter, or under a
    // fixed name if A's template lacks it.
    const auto base = a->Templ().parameters.find(datalinks.enableBase);
    reported.push_back({base != a->Templ().parameters.end() ? base->second.NameIn(a->identity.language)
                                                             : std::u16string(u"DL Enables Config"),
                        Number16(a->enableMask),
                        Number16(b->enableMask)});
  }
  for (const ParameterDifference& difference : ParameterDifferences(siA, siB)) {
    // Already covered by the mask above; without this skip a changed enable would be listed twice.
    if (datalinks.IsConfiguredEnable(difference.number)) continue;
    // The number comes from a walk over this same table, so at() finds it.
    const ParameterDef& parameter = a->Templ().parameters.at(difference.number);
    reported.push_back({parameter.NameIn(a->identity.language), ParameterValueText(parameter, difference.valueA),
                        ParameterValueText(parameter, difference.valueB)});
  }
  return reported;
}

std::vector<Model::ParameterDifference> Model::ParameterDifferences(LONG siA, LONG siB) const {
  std::vector<ParameterDifference> differences;
  const SchemaInstance* a = Find(siA);
  if (a == nullptr || Find(siB) == nullptr) return differences;
  // Only A's parameters are walked, so one that only B has goes unnoticed and swapping the
  // arguments can change the result.
  for (const auto& entry : a->Templ().parameters) {
    // Values that report a device's own state are not configuration and do not count as a
    // difference.
    if (a->Templ().IsStateParameter(a->identity.config, false, entry.first)) continue;
    // If B lacks the parameter, its read fails and valueB stays 0: a value of 5 in A is then
    // listed as 5 against 0, a value of 0 is not listed.
    LONG valueA = 0, valueB = 0;
    ParameterValue(siA, false, entry.first, &valueA);
    ParameterValue(siB, false, entry.first, &valueB);
    if (valueA != valueB) differences.push_back({entry.first, valueA, valueB});
  }
  return differences;
}

HRESULT Model::CopyParameterDifferences(LONG siA, LONG siB) {
  if (Find(siA) == nullptr || Find(siB) == nullptr) return E_INVALIDARG;
  // The list is complete before the first write, so writes to B cannot disturb the walk.
  for (const ParameterDifference& difference : ParameterDifferences(siA, siB)) {
    const ParameterDef* def = nullptr;
    if (FAILED(Parameter(siB, false, difference.number, &def))) continue;  // B has no such parameter
    // Goes through the full write, so B's own range applies. The first refusal ends the copy, and
    // values written before it stay in B.
    if (HRESULT hr = SetParameterValue(siB, false, difference.number, difference.valueA); FAILED(hr)) return hr;
  }
  return S_OK;
}

// Tables 1 and 2 give the same answer. An unknown table, or 13 on a device without both channels,
// is no error but answers three zeros. Numbers may have gaps: parameters 1, 5 and 300 give first
// 1, last 300 and count 3.
HRESULT Model::TableStatistics(LONG si, LONG table, LONG* first, LONG* last, LONG* count) const {
  const SchemaInstance* instance = Find(si);
  if (instance == nullptr) return E_INVALIDARG;
  const std::map<LONG, ParameterDef>* parameters = nullptr;
  if (table == 1 || table == 2) parameters = &instance->Templ().parameters;
  if (table == 13 && instance->Templ().DataChannels() == 3) parameters = &instance->Templ().virtualParameters;
  if (parameters == nullptr || parameters->empty()) {
    *first = *last = *count = 0;
    return S_OK;
  }
  *first = parameters->begin()->first;
  *last = parameters->rbegin()->first;
  *count = static_cast<LONG>(parameters->size());
  return S_OK;
}

HRESULT Model::GetProcessDisplay(LONG si, LONG entry, ProcessDisplayEntry* out) const {
  const SchemaInstance* instance = Find(si);
  if (instance == nullptr || entry < 0) return E_INVALIDARG;
  // An answer from the device, even a failure, takes precedence over the stored entry; without
  // one, an entry never set reads as a blank one.
  if (std::optional<HRESULT> device = DeviceProcessDisplay(*instance, entry, out)) return *device;
  auto it = instance->processDisplay.find(entry);
  *out = it != instance->processDisplay.end() ? it->second : ProcessDisplayEntry{};
  return S_OK;
}

HRESULT Model::SetProcessDisplay(LONG si, LONG entry, const ProcessDisplayEntry& value) {
  SchemaInstance* instance = Find(si);
  if (instance == nullptr || entry < 0) return E_INVALIDARG;
  instance->processDisplay[entry] = value;
  return S_OK;
}

HRESULT Model::ActiveSANumber(LONG si, LONG* number) const {
  const SchemaInstance* instance = Find(si);
  if (instance == nullptr) return E_INVALIDARG;
  *number = instance->activeSA;
  return S_OK;
}

HRESULT Model::SetActiveSANumber(LONG si, LONG number) {
  SchemaInstance* instance = Find(si);
  if (instance == nullptr) return E_INVALIDARG;
  if (number != 16 && number != 17 && number != 18 && number != 19 && number != 32) return E_INVALIDARG;
  // Written to the device before the instance, so a failed write leaves activeSA as it was.
  if (HRESULT hr = WriteSANumberToDevice(*instance, number); FAILED(hr)) return hr;
  instance->activeSA = number;
  return S_OK;
}

HRESULT Model::GetHelpData(LONG si, LONG* size, std::u16string* data) const {
  const SchemaInstance* instance = Find(si);
  if (instance == nullptr) return E_INVALIDARG;
  // Starts at 0, so a flag that cannot be read counts as no help data.
  LONG flag = 0;
  Flag(si, 108, &flag);
  // Data written to a device without help data is kept, but such a device answers none.
  if (flag == 0) {
    *size = 0;
    data->clear();
    return S_OK;
  }
  *size = instance->fnkSize;
  *data = instance->fnk;
  return S_OK;
}

HRESULT Model::SetHelpData(LONG si, LONG size, std::u16string_view data) {
  SchemaInstance* instance = Find(si);
  if (instance == nullptr || size < 0) return E_INVALIDARG;
  // The size is kept as the caller gave it, not derived from the data.
  instance->fnkSize = size;
  instance->fnk = std::u16string(data);
  return S_OK;
}

}  // namespace drivedb

namespace drivedb {

HRESULT Model::ExportText(LONG si, std::string_view format, std::string* text) const {
  const SchemaInstance* instance = Find(si);
  if (instance == nullptr || text == nullptr) return E_INVALIDARG;
  std::string out(format);
  out += "\n";
  // The pointer needs no check here, as Table returns null only for the virtual table. Each
  // parameter becomes one line of number, name and value, such as "12,Speed,5", below the format
  // line.
  for (const auto& [number, def] : *Table(*instance, false)) {
    const auto it = instance->parameters.find(number);
    out += std::to_string(number) + "," + Utf8(def.name) + "," +
           std::to_string(it != instance->parameters.end() ? it->second : def.defaultValue) + "\n";
  }
  *text = std::move(out);
  return S_OK;
}

}  // namespace drivedb
