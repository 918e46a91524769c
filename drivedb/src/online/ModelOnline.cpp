// The online trees: instances built from the simulated devices and bound to them, the binding of offline
// hosts (Connect/Disconnect), the refresh of a host from its drive, the pending language, mode-1 parameter
// reads and the write-through of a bound instance.
#include <algorithm>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "core/Model.h"
#include "core/Text.h"
#include "devicesim/PathKey.h"
#include "kpl/base/journal.h"
#include "online/DeviceAccess.h"

namespace drivedb {
namespace {

// The device's static-assembly links of the assemblies the database knows.
void CopyStaticAssemblyLinks(const devicesim::StaticAssembly& assembly, const Template& templ,
                             SchemaInstance& instance) {
  for (const auto& [number, links] : assembly.links) {
    if (templ.staticAssemblies.count(number) == 0) continue;
    std::copy(links.outputs.begin(), links.outputs.end(), instance.saOutputs[number].begin());
    std::copy(links.inputs.begin(), links.inputs.end(), instance.saInputs[number].begin());
  }
}

// The instance's copy of what the device holds: parameter values of the tables the database knows, the
// configured enables and the user text.
void CopyDeviceValues(const devicesim::Device& device, const Template& templ, SchemaInstance& instance) {
  for (const auto& [number, value] : device.parameters)
    if (templ.parameters.count(number) != 0) instance.parameters[number] = value;
  if (templ.DataChannels() == 3)
    for (const auto& [number, value] : device.virtualParameters)
      if (templ.virtualParameters.count(number) != 0) instance.virtualParameters[number] = value;
  // Only an adapter with enables has any; the others run command and status always.
  instance.enableMask = templ.datalinks.enableBase != 0 ? device.enables.configured & 0x1F : 0;
  if (const LONG active = templ.datalinks.activeEnableParameter; active != 0 && templ.parameters.count(active) != 0)
    instance.parameters[active] = device.enables.active;
  if (auto text = device.texts.find(14); text != device.texts.end()) instance.texts[14] = text->second;
  CopyStaticAssemblyLinks(device.staticAssembly, templ, instance);
}

// The rating options a device reports: its own where the network gives them, else those its database gives its
// rating.
LONG RatingOptionsOf(const DatabaseEntry& entry, const devicesim::Identity& identity) {
  if (identity.ratingOptions) return *identity.ratingOptions;
  const RatingDef* rating = entry.templ->FindRating(identity.rating);
  return rating != nullptr ? rating->options : 0;
}

}  // namespace

void Model::AttachNetwork(devicesim::Network* network) {
  network_ = network;
  networkSource_ = nullptr;
  // Trees of another network's drives are not handed out again (their instances stay valid).
  onlineTrees_.clear();
}

void Model::AttachNetworkSource(std::function<devicesim::Network*()> source) {
  AttachNetwork(nullptr);
  networkSource_ = std::move(source);
}

devicesim::Network* Model::Network() const {
  if (network_ == nullptr && networkSource_) {
    // Taken out first: the source may attach the network it makes.
    const std::function<devicesim::Network*()> source = std::exchange(networkSource_, nullptr);
    network_ = source();
  }
  return network_;
}

HRESULT Model::BuildOnlineTree(const std::string& drivePath, std::optional<LONG> language, LONG* hostSi) {
  HRESULT hr = S_OK;
  const std::optional<devicesim::Device> drive = ReachableDevice(*Network(), drivePath, &hr);
  if (!drive) return hr;
  DeviceCodes codes = CodesOfDevice(drive->identity);
  if (language) codes.language = *language;
  // Building the database of a drive that has none is the server's dialog; without it the creation fails.
  const DatabaseEntry* entry = catalogue_.Find(codes);
  if (entry == nullptr) return DDB_E_NO_DATABASE;
  LONG host = 0;
  hr = NewInstance(*entry, Origin::Online, drive->identity.rating, RatingOptionsOf(*entry, drive->identity), 0,
                   &host);
  if (FAILED(hr)) return hr;
  SchemaInstance& hostInstance = *Find(host);
  hostInstance.binding = drivePath;
  hostInstance.paths[1] = Utf16(drivePath);
  CopyDeviceValues(*drive, *entry->templ, hostInstance);
  if (drive->staticAssembly.active != 0) hostInstance.activeSA = drive->staticAssembly.active;
  ShowEnables(hostInstance);

  const HostCodes hostCodes{codes.family, codes.major, codes.minor};
  for (const auto& [port, device] : drive->ports) {
    DeviceCodes portCodes = CodesOfDevice(device->identity);
    if (language) portCodes.language = *language;
    const std::string portPath = devicesim::PortDevicePath(drivePath, port);
    const DatabaseEntry* portEntry = catalogue_.Find(portCodes, hostCodes);
    LONG si = 0;
    if (portEntry == nullptr ||
        FAILED(NewInstance(*portEntry, Origin::Online, device->identity.rating,
                           RatingOptionsOf(*portEntry, device->identity), host, &si))) {
      // Its port stays empty in the server; the device still needs its database.
      kpl::Journal("drivedb", "online", u"no database for the device at " + Utf16(portPath));
      continue;
    }
    SchemaInstance& portInstance = *Find(si);
    portInstance.parent = host;
    portInstance.port = port;
    portInstance.binding = portPath;
    portInstance.paths[1] = Utf16(portPath);
    Find(host)->ports[port] = si;
    CopyDeviceValues(*device, *portEntry->templ, portInstance);
    ShowEnables(portInstance);
  }
  *hostSi = host;
  return S_OK;
}

HRESULT Model::CreateOnline(std::u16string_view path, LONG* hostSi, LONG* alreadyExisted) {
  if (Network() == nullptr) return DDB_E_COMM;
  const std::optional<std::string> drivePath = Network()->PrimaryPath(path);
  if (!drivePath) return DDB_E_COMM;
  // An online tree is a drive's; its port devices come with it.
  if (devicesim::SplitPortDevicePath(*drivePath)) return E_INVALIDARG;
  if (HRESULT hr = DeviceResult(Network()->Reach(*drivePath)); FAILED(hr)) return hr;
  const std::string key = devicesim::CanonicalPathKey(*drivePath);
  if (auto tree = onlineTrees_.find(key); tree != onlineTrees_.end()) {
    SchemaInstance* host = Find(tree->second);
    if (host != nullptr && host->binding == *drivePath) {
      host->shared = 1;
      *hostSi = host->number;
      *alreadyExisted = 1;
      return S_OK;
    }
  }
  LONG host = 0;
  if (HRESULT hr = BuildOnlineTree(*drivePath, std::nullopt, &host); FAILED(hr)) return hr;
  onlineTrees_[key] = host;
  *hostSi = host;
  *alreadyExisted = 0;
  return S_OK;
}

HRESULT Model::Connect(LONG hostSi, std::u16string_view path, LONG* wasConnected) {
  SchemaInstance* host = Find(hostSi);
  if (host == nullptr) return E_INVALIDARG;
  if (Network() == nullptr) return DDB_E_COMM;
  const std::optional<std::string> drivePath = Network()->PrimaryPath(path);
  if (!drivePath) return DDB_E_COMM;
  HRESULT hr = S_OK;
  const std::optional<devicesim::Device> drive = ReachableDevice(*Network(), *drivePath, &hr);
  if (!drive) return hr;
  // An online instance belongs to its own device.
  if (host->origin == Origin::Online && !host->binding.empty() && host->binding != *drivePath) return E_FAIL;
  *wasConnected = host->binding == *drivePath ? 1 : 0;
  host->binding = *drivePath;
  for (LONG port = 1; port <= 14; ++port) {
    SchemaInstance* device = Find(host->ports[port]);
    if (device == nullptr) continue;
    device->binding = drive->ports.count(port) != 0 ? devicesim::PortDevicePath(*drivePath, port) : std::string();
  }
  return S_OK;
}

HRESULT Model::Disconnect(LONG si, LONG* wasBound) {
  SchemaInstance* instance = Find(si);
  if (instance == nullptr) return E_INVALIDARG;
  *wasBound = instance->binding.empty() ? 0 : 1;
  instance->binding.clear();
  for (LONG port = 1; port <= 14; ++port) {
    LONG below = 0;
    if (instance->ports[port] > 0) Disconnect(instance->ports[port], &below);
  }
  return S_OK;
}

HRESULT Model::RefreshNodeData(LONG hostSi, LONG* newHostSi) {
  SchemaInstance* host = Find(hostSi);
  if (host == nullptr) return E_INVALIDARG;
  if (!IsBound(*host) || devicesim::SplitPortDevicePath(host->binding)) return E_FAIL;
  const std::string drivePath = host->binding;
  const std::optional<LONG> language = host->pendingLanguage;
  // The node is loaded again in the language the drive was asked to speak: the drive itself speaks it from now
  // on, so that whoever reads the drive afterwards (a tree built anew from it, a message to it) finds it.
  if (language)
    if (HRESULT hr = WriteLanguageToDevices(drivePath, *language); FAILED(hr)) return hr;
  LONG fresh = 0;
  if (HRESULT hr = BuildOnlineTree(drivePath, language, &fresh); FAILED(hr)) return hr;
  // The drive's online tree is the new one from now on when the old host was it.
  const std::string key = devicesim::CanonicalPathKey(drivePath);
  if (auto tree = onlineTrees_.find(key); tree != onlineTrees_.end() && tree->second == hostSi) tree->second = fresh;
  *newHostSi = fresh;
  return S_OK;
}

HRESULT Model::SetPendingLanguage(SchemaInstance& instance, LONG language) {
  if (!IsBound(instance)) return E_FAIL;
  if (HRESULT hr = DeviceResult(Network()->Reach(instance.binding)); FAILED(hr)) return hr;
  bool offered = false;
  const HRESULT hr = DeviceResult(Network()->Inspect(instance.binding, [&](const devicesim::Device& device) {
    offered = std::find(device.languages.begin(), device.languages.end(), language) != device.languages.end();
  }));
  if (FAILED(hr)) return hr;
  if (!offered) return E_INVALIDARG;
  instance.pendingLanguage = language;
  return S_OK;
}

HRESULT Model::WriteLanguageToDevices(const std::string& drivePath, LONG language) {
  if (HRESULT hr = DeviceResult(Network()->WriteLanguage(drivePath, language)); FAILED(hr)) return hr;
  std::vector<int> ports;
  Network()->Inspect(drivePath, [&](const devicesim::Device& drive) {
    for (const auto& [port, device] : drive.ports)
      if (device && std::find(device->languages.begin(), device->languages.end(), language) != device->languages.end())
        ports.push_back(port);
  });
  for (const int port : ports)
    if (HRESULT hr = DeviceResult(Network()->WriteLanguage(devicesim::PortDevicePath(drivePath, port), language));
        FAILED(hr))
      return hr;
  return S_OK;
}

HRESULT Model::ReadParameterFromDevice(LONG si, bool virtualTable, LONG number, LONG* value) {
  const ParameterDef* def = nullptr;
  if (HRESULT hr = Parameter(si, virtualTable, number, &def); FAILED(hr)) return hr;
  SchemaInstance& instance = *Find(si);
  if (!IsBound(instance)) return ParameterValue(si, virtualTable, number, value);
  int32_t read = 0;
  // The adapter's enable parameters show the enables the device holds: the active-enable parameter those it
  // runs with, the configured-enable parameters those it takes over at its next reset.
  const bool activeEnables = !virtualTable && number == instance.Templ().datalinks.activeEnableParameter;
  const bool configuredEnables = !virtualTable && ConfiguredEnableValue(instance, number, 0).has_value();
  devicesim::DatalinkEnables enables;
  const devicesim::Status status = activeEnables || configuredEnables
                                       ? Network()->ReadEnables(instance.binding, enables)
                                   : virtualTable ? Network()->ReadVirtualParameter(instance.binding, number, read)
                                                  : Network()->ReadParameter(instance.binding, number, read);
  if (activeEnables && status == devicesim::Status::Ok) read = enables.active;
  if (configuredEnables && status == devicesim::Status::Ok) {
    instance.enableMask = enables.configured & 0x1F;
    ShowEnables(instance);
    read = *ConfiguredEnableValue(instance, number, instance.enableMask);
  }
  // A device reports only the values it holds; for the others it runs with the database default.
  if (status == devicesim::Status::NoValue) read = def->defaultValue;
  else if (HRESULT hr = DeviceResult(status); FAILED(hr)) return hr;
  (virtualTable ? instance.virtualParameters : instance.parameters)[number] = read;
  *value = read;
  return S_OK;
}

bool Model::IsBoundInstance(LONG si) const {
  const SchemaInstance* instance = Find(si);
  return instance != nullptr && IsBound(*instance);
}

HRESULT Model::RefreshFromDevice(LONG si) {
  SchemaInstance* instance = Find(si);
  if (instance == nullptr) return E_INVALIDARG;
  if (!IsBound(*instance)) return S_OK;
  if (HRESULT hr = DeviceResult(Network()->Reach(instance->binding)); FAILED(hr)) return hr;
  for (bool virtualTable : {false, true}) {
    const std::map<LONG, ParameterDef>* table = Table(*instance, virtualTable);
    if (table == nullptr) continue;
    for (const auto& entry : *table) {
      LONG value = 0;
      if (HRESULT hr = ReadParameterFromDevice(si, virtualTable, entry.first, &value); FAILED(hr)) return hr;
    }
  }
  devicesim::StaticAssembly assembly;
  if (HRESULT hr = DeviceResult(Network()->ReadStaticAssembly(instance->binding, assembly)); FAILED(hr)) return hr;
  CopyStaticAssemblyLinks(assembly, instance->Templ(), *instance);
  return S_OK;
}

HRESULT Model::ResetAdapter(LONG si, int64_t communicationLossMs) {
  const SchemaInstance* instance = Find(si);
  if (instance == nullptr || !IsBound(*instance)) return E_INVALIDARG;
  if (HRESULT hr = DeviceResult(Network()->Reach(instance->binding)); FAILED(hr)) return hr;
  devicesim::DatalinkEnables enables;
  if (HRESULT hr = DeviceResult(Network()->ReadEnables(instance->binding, enables)); FAILED(hr)) return hr;
  // While the drive is away nothing of the adapter can be read, so the new enables may be taken over now.
  enables.active = enables.configured;
  Network()->ScriptEnables(instance->binding, enables);
  const std::string drivePath = instance->binding.substr(0, instance->binding.find('#'));
  const devicesim::Status lost =
      communicationLossMs == kAdapterNeverBack
          ? Network()->LoseCommunicationUntil(drivePath, std::numeric_limits<uint64_t>::max())
          : Network()->LoseCommunicationFor(drivePath, static_cast<uint64_t>(communicationLossMs));
  return DeviceResult(lost);
}

HRESULT Model::DiagnosticItemValue(LONG si, LONG item, LONG online, LONG* value) {
  const SchemaInstance* instance = Find(si);
  if (instance == nullptr) return E_INVALIDARG;
  const auto& items = instance->Templ().diagnosticItems;
  auto it = items.find(item);
  if (it == items.end()) return E_INVALIDARG;
  if (online != 1 || !IsBound(*instance)) {
    *value = it->second;
    return S_OK;
  }
  int32_t read = 0;
  const devicesim::Status status = Network()->ReadDiagnosticItem(instance->binding, item, read);
  if (status == devicesim::Status::NoValue) read = it->second;
  else if (HRESULT hr = DeviceResult(status); FAILED(hr)) return hr;
  *value = read;
  return S_OK;
}

HRESULT Model::WriteParameterToDevice(const SchemaInstance& instance, bool virtualTable, LONG number, LONG value) {
  if (!IsBound(instance)) return S_OK;
  return DeviceResult(virtualTable ? Network()->WriteVirtualParameter(instance.binding, number, value)
                                   : Network()->WriteParameter(instance.binding, number, value));
}

HRESULT Model::WriteEnablesToDevice(const SchemaInstance& instance, LONG mask) {
  if (!IsBound(instance)) return S_OK;
  return DeviceResult(Network()->WriteConfiguredEnables(instance.binding, static_cast<uint8_t>(mask)));
}

HRESULT Model::WriteTextToDevice(const SchemaInstance& instance, LONG id, std::u16string_view text) {
  if (!IsBound(instance)) return S_OK;
  if (HRESULT hr = DeviceResult(Network()->Reach(instance.binding)); FAILED(hr)) return hr;
  return DeviceResult(
      Network()->Modify(instance.binding, [&](devicesim::Device& device) { device.texts[id] = std::u16string(text); }));
}

HRESULT Model::WriteSANumberToDevice(const SchemaInstance& instance, LONG number) {
  if (!IsBound(instance)) return S_OK;
  return DeviceResult(Network()->WriteActiveStaticAssembly(instance.binding, number));
}

HRESULT Model::WriteSALinksToDevice(const SchemaInstance& instance, LONG number, bool outputs,
                                    const std::array<LONG, 21>& links) {
  if (!IsBound(instance)) return S_OK;
  const std::vector<int32_t> values(links.begin(), links.end());
  return DeviceResult(Network()->WriteStaticAssemblyLinks(instance.binding, number, outputs, values));
}

HRESULT Model::TakeDeviceSANumber(SchemaInstance& instance) {
  devicesim::StaticAssembly assembly;
  if (HRESULT hr = DeviceResult(Network()->ReadStaticAssembly(instance.binding, assembly)); FAILED(hr)) return hr;
  if (assembly.active != 0) instance.activeSA = assembly.active;
  return S_OK;
}

}  // namespace drivedb
