// Generic data: the server's dialog flags (instance 0), tree marks, the configuration store and the values
// written under one id and read back under another.
#include "core/ConfigCarriage.h"
#include "core/ConfigContainer.h"
#include "core/Model.h"
#include "core/Text.h"

namespace drivedb {
namespace {

// Written under the first id, read back under the second.
constexpr std::pair<LONG, LONG> kRoundTrips[] = {{3023, 3036}, {3025, 3037}, {3031, 3030}, {3033, 3032}, {3039, 3038}};

LONG ReadIdOf(LONG writeId) {
  for (const auto& [write, read] : kRoundTrips)
    if (write == writeId) return read;
  return 0;
}

bool IsReadId(LONG id) {
  for (const auto& [write, read] : kRoundTrips)
    if (read == id) return true;
  return false;
}

// What a device answers before anything was written.
GenericDefault BuiltInDefault(LONG id) {
  switch (id) {
    case 3038: return {u"1,0,0,0,0,0,0,0,0,", 0};
    case 1060: return {u"0,0,0,0", 0};
    default: return {u"", 0};
  }
}

// A channel padded with zero bytes to whole 66-byte records.
std::u16string PadToRecords(std::u16string units) {
  while (units.size() % 33 != 0) units += u'\0';
  return units;
}

}  // namespace

Container Model::ContainerOf(const SchemaInstance& instance) const {
  Container container{instance.identity.brand, instance.identity.family, instance.identity.config,
                      instance.identity.major,  instance.identity.minor,  instance.config,
                      std::nullopt,             std::nullopt};
  // A drive with static assemblies carries the one it runs and its links, so that a copy runs the same; the
  // number it records is the one it runs, not the one it was created with.
  if (!instance.Templ().staticAssemblies.empty()) {
    container.assembly = ContainerAssembly{instance.activeSA, instance.saOutputs, instance.saInputs};
    container.store.saNumber = instance.activeSA;
  }
  // The datalinks and their enables, so that a copy or a reopened project is set up the same. What a device
  // reports of its own state (an address in use, the enables it runs with) is no part of its configuration: the
  // container of an instance bound to a device leaves those parameters out, so that a copy takes none of them.
  container.values = ContainerValues{instance.enableMask, instance.parameters, instance.virtualParameters,
                                     instance.datalinkWidths};
  if (IsBound(instance))
    for (const bool virtualTable : {false, true})
      std::erase_if(virtualTable ? container.values->virtualParameters : container.values->parameters,
                    [&instance, virtualTable](const auto& entry) {
                      return instance.Templ().IsStateParameter(instance.identity.config, virtualTable, entry.first);
                    });
  return container;
}

std::u16string Model::ContainerText(const SchemaInstance& instance) const {
  return EncodeContainer(ContainerOf(instance));
}

std::vector<uint8_t> Model::CarriedParts(const SchemaInstance& instance) const {
  Container container = ContainerOf(instance);
  // A device nothing was written to carries nothing, so that its bytes stay what they always were.
  const ContainerValues& values = *container.values;
  if (values.enableMask == instance.Templ().datalinks.DefaultEnableMask() && values.parameters.empty() &&
      values.virtualParameters.empty() &&
      values.datalinkWidths.empty())
    container.values.reset();
  return EncodeCarriedParts(container);
}

LONG Model::WriteContainer(SchemaInstance& instance, std::u16string_view text) {
  const std::optional<Container> container = DecodeContainer(text);
  LONG verdict =
      container ? ContainerVerdict(*container, instance.identity, instance.config, !instance.database->IsPeripheral())
                : 2;
  if (scriptedVerdict) {
    verdict = *scriptedVerdict;
    scriptedVerdict.reset();
  }
  if (container && (verdict == 0 || verdict == 1)) {
    instance.config.channel[0] = PadToRecords(container->store.channel[0]);
    instance.config.channel[1] = PadToRecords(container->store.channel[1]);
    instance.config.stream[0] = container->store.stream[0];
    instance.config.stream[1] = container->store.stream[1];
    instance.config.saNumber = RecordedSANumber(instance, *container);
    TakeCarriedParts(instance, *container);
  }
  return verdict;
}

LONG Model::RecordedSANumber(const SchemaInstance& instance, const Container& container) {
  if (container.assembly && instance.Templ().staticAssemblies.count(container.assembly->active) != 0)
    return container.assembly->active;
  return container.store.saNumber;
}

void Model::TakeCarriedParts(SchemaInstance& instance, const Container& carried) {
  // A device offline takes them over; one bound to a device keeps the device's.
  if (IsBound(instance)) return;
  if (carried.assembly) {
    if (instance.Templ().staticAssemblies.count(carried.assembly->active) != 0)
      instance.activeSA = carried.assembly->active;
    TakeContainerLinks(instance, *carried.assembly);
  }
  if (carried.values) TakeContainerValues(instance, *carried.values);
}

void Model::WriteCarryingText(SchemaInstance& instance, bool configObject, std::u16string_view text) {
  const CarriedText split =
      SplitCarriedParts(configObject ? CarriageForm::kConfigObject : CarriageForm::kSingleMessages, text);
  (configObject ? instance.config.channel[0] : instance.config.stream[0]) = split.stored;
  if (split.carried) TakeCarriedParts(instance, *DecodeCarriedParts(split.parts));
}

void Model::TakeContainerValues(SchemaInstance& instance, const ContainerValues& values) {
  const Template& templ = instance.Templ();
  auto keep = [](std::map<LONG, LONG>& into, const std::map<LONG, LONG>& carried, auto known) {
    into.clear();
    for (const auto& [number, value] : carried)
      if (known(number)) into[number] = value;
  };
  keep(instance.parameters, values.parameters, [&](LONG n) { return templ.parameters.count(n) != 0; });
  keep(instance.virtualParameters, values.virtualParameters,
       [&](LONG n) { return templ.virtualParameters.count(n) != 0; });
  // A width is the project's own (how many entries it wrote with a list); a device keeps none, so the copy of a
  // bound instance names none and a list it does not name keeps the width the instance has.
  for (const auto& [list, width] : values.datalinkWidths)
    if (templ.datalinks.lists.count(list) != 0) instance.datalinkWidths[list] = width;
  // The parameters the configured enables show in came with the values; a device's configuration names no
  // active ones, so the instance shows the configured ones as those it runs with, as an instance offline does.
  instance.enableMask = values.enableMask & 0x1F;
  if (values.parameters.count(templ.datalinks.activeEnableParameter) == 0) ShowEnables(instance);
}

void Model::TakeContainerLinks(SchemaInstance& instance, const ContainerAssembly& assembly) {
  const auto& assemblies = instance.Templ().staticAssemblies;
  for (auto [links, carried] : {std::pair{&instance.saOutputs, &assembly.outputs},
                                std::pair{&instance.saInputs, &assembly.inputs}}) {
    links->clear();
    for (const auto& [number, words] : *carried)
      if (assemblies.count(number) != 0) (*links)[number] = words;
  }
}

HRESULT Model::GetGeneric(LONG si, LONG type, std::u16string* text, LONG* value, LONG* status) const {
  if (si == 0) {
    switch (type) {
      case 1041:
      case 1042: *value = suppressErrors; break;
      case 1043: *value = assumeDefault; break;
      default: return E_INVALIDARG;
    }
    text->clear();
    *status = 0;
    return S_OK;
  }
  const SchemaInstance* instance = Find(si);
  if (instance == nullptr) return E_INVALIDARG;
  const Template& templ = instance->Templ();
  const LONG channels = templ.DataChannels();
  *status = 0;
  if (std::optional<HRESULT> online = DeviceGeneric(*instance, type, text, value)) return *online;
  switch (type) {
    case 3011:
    case 3013:
      *text = ContainerText(*instance);
      *value = static_cast<LONG>(text->size());
      return S_OK;
    case 3017:
    case 3018:
      if (type == 3018 && channels == 1) return E_INVALIDARG;
      // The first channel's ids (the only channel's, on a device with one) carry the rest of the configuration.
      *text = type == 3017
                  ? CarryParts(CarriageForm::kConfigObject, instance->config.channel[0], CarriedParts(*instance))
                  : instance->config.channel[1];
      *value = static_cast<LONG>(text->size() * 2);
      return S_OK;
    case 3041:
    case 3042:
      if (type == 3042 && channels == 1) return E_INVALIDARG;
      *text = type == 3041
                  ? CarryParts(CarriageForm::kSingleMessages, instance->config.stream[0], CarriedParts(*instance))
                  : instance->config.stream[1];
      *value = static_cast<LONG>(text->size() * 2);
      return S_OK;
    case 1055: {
      std::u16string list = u",";
      for (LONG language : catalogue_.Languages(instance->identity.Codes())) list += Number16(language) + u",";
      *text = list;
      *value = 0;
      return S_OK;
    }
    case 3040: {
      const RatingDef* rating = templ.FindRating(instance->identity.ratingCode);
      if (rating == nullptr) return E_INVALIDARG;
      *text = rating->voltage + u";" + rating->duties;
      *value = 0;
      return S_OK;
    }
    default: break;
  }
  if (auto written = instance->generic.find(type); written != instance->generic.end()) {
    *text = written->second.text;
    *value = written->second.value;
    return S_OK;
  }
  if (auto given = templ.generic.find(type); given != templ.generic.end()) {
    *text = given->second.text;
    *value = given->second.value;
    *status = given->second.status;
    return S_OK;
  }
  if (IsReadId(type) || type == 1058 || type == 1059 || type == 1060 || type == 3024) {
    const GenericDefault fallback = BuiltInDefault(type);
    *text = fallback.text;
    *value = fallback.value;
    return S_OK;
  }
  return E_INVALIDARG;
}

HRESULT Model::SetGeneric(LONG si, LONG type, std::u16string_view text, LONG value, LONG* status) {
  *status = 0;
  if (si == 0) {
    switch (type) {
      case 1020: comparisons = value != 0 ? comparisons + 1 : (comparisons > 0 ? comparisons - 1 : 0); return S_OK;
      case 1041: suppressErrors = value; return S_OK;
      case 1043: assumeDefault = value; return S_OK;
      default: return E_INVALIDARG;
    }
  }
  SchemaInstance* instance = Find(si);
  if (instance == nullptr) return E_INVALIDARG;
  const LONG channels = instance->Templ().DataChannels();
  switch (type) {
    case 1020:
    case 1041:
    case 1042:
    case 1043:
      return E_INVALIDARG;  // server-wide values live on instance 0
    case 1045:
      Detach(*instance);
      instance->detachedMark = true;
      return S_OK;
    case 1051:
      return Delete(si);
    case 1052:
      if (IsBound(*instance)) return TakeDeviceSANumber(*instance);
      if (instance->config.saNumber != 0) instance->activeSA = instance->config.saNumber;
      return S_OK;
    case 1054:
      return SetPendingLanguage(*instance, value);
    case 3012:
    case 3014:
      *status = WriteContainer(*instance, text);
      return S_OK;
    case 3019:
    case 3020:
      if (type == 3020 && channels == 1) return E_INVALIDARG;
      if (type == 3019)
        WriteCarryingText(*instance, true, text);
      else
        instance->config.channel[1] = std::u16string(text);
      return S_OK;
    case 3043:
    case 3044:
      if (type == 3044 && channels == 1) return E_INVALIDARG;
      if (type == 3043)
        WriteCarryingText(*instance, false, text);
      else
        instance->config.stream[1] = std::u16string(text);
      return S_OK;
    default: break;
  }
  const LONG readId = ReadIdOf(type);
  instance->generic[readId != 0 ? readId : type] = GenericDefault{std::u16string(text), value};
  return S_OK;
}

}  // namespace drivedb
