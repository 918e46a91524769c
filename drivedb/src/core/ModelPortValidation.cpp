// The port validation of new devices: the ports a listed device may take, whether it may be added, its
// addition, and the deletion of the device at a port, answered from the host's tree and the catalogue unless a
// test scripted the next answer.
#include <algorithm>
#include <cctype>

#include "core/Model.h"
#include "core/Text.h"
#include "core/XmlTree.h"

namespace drivedb {
namespace {

// Port numbers index the host's ports array directly, so every port from outside is checked
// against these bounds before it is used.
constexpr LONG kFirstPort = 1;
constexpr LONG kLastPort = 14;

// The four-iterator form of std::equal also compares lengths, so a prefix does not match. The
// casts are needed because tolower is undefined for negative char values.
bool SameName(const std::string& name, std::string_view wanted) {
  return std::equal(name.begin(), name.end(), wanted.begin(), wanted.end(),
                    [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) ==
                                                std::tolower(static_cast<unsigned char>(b)); });
}

// The first child of that name decides, even if its text is unusable: empty text, anything but a
// number, or a value outside 32 bits gives nullopt. A text of " 0x10 " gives 16.
std::optional<LONG> ChildNumber(const XmlElement& element, std::string_view name) {
  for (const XmlElement& child : element.children) {
    if (!SameName(child.name, name)) continue;
    std::string text = child.text;
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return std::nullopt;
    text = text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
    const std::optional<int64_t> value = ParseNumber(text);
    if (!value || *value < INT32_MIN || *value > INT32_MAX) return std::nullopt;
    return static_cast<LONG>(*value);
  }
  return std::nullopt;
}

// Looks only at children, so a root that is itself a DeviceIdentity is not collected. A
// DeviceIdentity is not searched for further ones inside it, and the depth limit bounds the
// recursion.
void CollectIdentities(const XmlElement& element, std::vector<DeviceCodes>& devices, int depth) {
  if (depth > 4) return;
  for (const XmlElement& child : element.children) {
    if (!SameName(child.name, "DeviceIdentity")) {
      CollectIdentities(child, devices, depth + 1);
      continue;
    }
    const std::optional<LONG> family = ChildNumber(child, "FamilyCode");
    const std::optional<LONG> config = ChildNumber(child, "ConfigCode");
    if (!family || !config) continue;  // a range or a missing code names no one device
    // A missing or unreadable VendorID counts as 1 and Language as 0. The three trailing zeros
    // have no effect on the match, as FittingDatabase compares only brand, language, family and
    // config.
    devices.push_back({ChildNumber(child, "VendorID").value_or(1), ChildNumber(child, "Language").value_or(0),
                       *family, *config, 0, 0, 0});
  }
}

// The devices of a list; nullopt for "" (any device). E_INVALIDARG for a text that is not XML.
HRESULT ReadDeviceList(std::u16string_view text, std::optional<std::vector<DeviceCodes>>* devices) {
  devices->reset();
  if (text.empty()) return S_OK;
  XmlElement root;
  std::string error;
  if (!ParseXmlTree(Utf8(text), root, error, true)) return E_INVALIDARG;
  std::vector<DeviceCodes> found;
  // XML that names no usable device leaves an empty vector, which is not the same as nullopt:
  // FittingDatabase then matches nothing, while nullopt matches any device.
  CollectIdentities(root, found, 0);
  *devices = std::move(found);
  return S_OK;
}

// The database of the first listed device (any device for no list) that may go under the host.
const DatabaseEntry* FittingDatabase(const Catalogue& catalogue, const SchemaInstance& host,
                                            const std::optional<std::vector<DeviceCodes>>& devices) {
  // The outer loop walks the catalogue, so with several listed devices the earliest fitting
  // database wins, whatever their order in the list.
  for (const DatabaseEntry& entry : catalogue.databases) {
    if (!entry.IsPeripheral() ||
        !entry.SuitsHost(host.identity.family, host.identity.major, host.identity.minor))
      continue;
    if (!devices) return &entry;
    for (const DeviceCodes& device : *devices)
      if (entry.brand == device.brand && entry.language == device.language && entry.family == device.family &&
          entry.config == device.config)
        return &entry;
  }
  return nullptr;
}

}  // namespace

// Writes one record for each free port, all for the same fitting device. The text is empty, with
// S_OK, when no database fits or no port is free. The list is parsed before the script is looked
// at, so a bad list fails without using up the scripted answer.
HRESULT Model::AvailablePorts(LONG hostSi, std::u16string_view deviceList, std::u16string* xml) {
  const SchemaInstance* host = Find(hostSi);
  if (host == nullptr) return E_INVALIDARG;
  std::optional<std::vector<DeviceCodes>> devices;
  if (HRESULT hr = ReadDeviceList(deviceList, &devices); FAILED(hr)) return hr;
  xml->clear();
  if (portValidationScript.availablePorts) {
    *xml = *portValidationScript.availablePorts;
    portValidationScript.availablePorts.reset();
    return S_OK;
  }
  const DatabaseEntry* entry = FittingDatabase(catalogue_, *host, devices);
  if (entry == nullptr) return S_OK;
  // The identity comes from the database found, not from the caller's list, whose entries carry no
  // revision.
  Identity identity;
  identity.brand = entry->brand;
  identity.language = entry->language;
  identity.family = entry->family;
  identity.config = entry->config;
  identity.major = entry->major;
  identity.minor = entry->minor;
  std::u16string records;
  for (LONG port = kFirstPort; port <= kLastPort; ++port) {
    if (host->ports[port] != 0) continue;
    records += u"<DisplacedPort><PrimaryAction>" + PortEndXml(u"OriginalPort", -1, nullptr) +
               PortEndXml(u"ReplacementPort", port, &identity) + u"</PrimaryAction></DisplacedPort>";
  }
  if (!records.empty()) *xml = u"<AvailablePorts>" + records + u"</AvailablePorts>";
  return S_OK;
}

// The first record is the device's present place, followed by one for each free port. With a
// device at port 3 and only 5 and 7 free, the records read 3 to 3, 3 to 5 and 3 to 7. An empty
// port is accepted too; its records then carry no identity.
HRESULT Model::LocationRestriction(LONG hostSi, LONG port, std::u16string* xml) {
  const SchemaInstance* host = Find(hostSi);
  if (host == nullptr || port < kFirstPort || port > kLastPort) return E_INVALIDARG;
  const SchemaInstance* device = host->ports[port] != 0 ? Find(host->ports[port]) : nullptr;
  const Identity* identity = device != nullptr ? &device->identity : nullptr;
  std::u16string records;
  auto addPlace = [&](LONG place) {
    records += u"<DisplacedPort><PrimaryAction>" + PortEndXml(u"OriginalPort", port, identity) +
               PortEndXml(u"ReplacementPort", place, identity) + u"</PrimaryAction></DisplacedPort>";
  };
  addPlace(port);
  for (LONG place = kFirstPort; place <= kLastPort; ++place)
    if (place != port && host->ports[place] == 0) addPlace(place);
  *xml = u"<LocationRestriction>" + records + u"</LocationRestriction>";
  return S_OK;
}

namespace {

// The first element named `name` at or below `element` (a few levels deep, as the place texts nest).
const XmlElement* FindPlaceElement(const XmlElement& element, std::string_view name, int depth) {
  // The name is tested before the depth, so an element at depth 5 can still match, but its
  // children are not visited.
  if (SameName(element.name, name)) return &element;
  if (depth > 4) return nullptr;
  for (const XmlElement& child : element.children)
    if (const XmlElement* found = FindPlaceElement(child, name, depth + 1)) return found;
  return nullptr;
}

// A missing end and an end without a readable Port both give nullopt, which ApplyPlaceMove
// rejects.
std::optional<LONG> PlaceEndPort(const XmlElement& action, std::string_view end) {
  for (const XmlElement& child : action.children)
    if (SameName(child.name, end)) return ChildNumber(child, "Port");
  return std::nullopt;
}

}  // namespace

// Takes a record of the form LocationRestriction writes and applies only the first PrimaryAction
// in it. Passing back a whole LocationRestriction answer therefore moves nothing, as its first
// record is the present place.
HRESULT Model::ApplyPlaceMove(LONG hostSi, std::u16string_view placeXml) {
  const SchemaInstance* host = Find(hostSi);
  if (host == nullptr) return E_INVALIDARG;
  XmlElement root;
  std::string error;
  if (placeXml.empty() || !ParseXmlTree(Utf8(placeXml), root, error, true)) return E_INVALIDARG;
  const XmlElement* action = FindPlaceElement(root, "PrimaryAction", 0);
  if (action == nullptr) return E_INVALIDARG;
  const std::optional<LONG> from = PlaceEndPort(*action, "OriginalPort");
  const std::optional<LONG> to = PlaceEndPort(*action, "ReplacementPort");
  if (!from || !to || *from < kFirstPort || *from > kLastPort || *to < kFirstPort || *to > kLastPort ||
      host->ports[*from] == 0)
    return E_INVALIDARG;
  // Must come before the occupied test: the device itself holds this port, so staying in place
  // would otherwise be refused.
  if (*from == *to) return S_OK;
  if (host->ports[*to] != 0) return E_INVALIDARG;
  return MovePortDevice(hostSi, *from, *to);
}

// Port -1 asks about any port. The answer is 1 only if such a port is free and a listed device
// fits the host. A scripted answer serves one call, and only after the arguments and the list have
// passed.
HRESULT Model::CanAddDevice(LONG hostSi, LONG port, std::u16string_view deviceList, LONG* canAdd) {
  const SchemaInstance* host = Find(hostSi);
  if (host == nullptr || port < -1 || port == 0 || port > kLastPort) return E_INVALIDARG;
  std::optional<std::vector<DeviceCodes>> devices;
  if (HRESULT hr = ReadDeviceList(deviceList, &devices); FAILED(hr)) return hr;
  if (portValidationScript.canAdd) {
    *canAdd = *portValidationScript.canAdd;
    portValidationScript.canAdd.reset();
    return S_OK;
  }
  bool free = false;
  for (LONG p = kFirstPort; p <= kLastPort; ++p)
    if ((port == -1 || p == port) && host->ports[p] == 0) free = true;
  *canAdd = free && FittingDatabase(catalogue_, *host, devices) != nullptr ? 1 : 0;
  return S_OK;
}

// Makes the scripted side move that accompanies an addition or deletion and returns its MovePort
// element for the caller's record. The result is empty when no move was scripted or the move
// failed, so callers can append it unconditionally.
std::u16string Model::ApplyScriptedMove(LONG hostSi) {
  const LONG from = portValidationScript.movedFrom;
  const LONG to = portValidationScript.movedTo;
  // Cleared before the checks, so a move that cannot be made is dropped and not tried again on the
  // next call.
  portValidationScript.movedFrom = portValidationScript.movedTo = 0;
  if (from == 0) return {};
  const SchemaInstance* host = Find(hostSi);
  if (host == nullptr || from < kFirstPort || from > kLastPort) return {};
  const SchemaInstance* device = Find(host->ports[from]);
  if (device == nullptr) return {};
  const Identity identity = device->identity;
  if (FAILED(MovePortDevice(hostSi, from, to))) return {};
  return u"<MovePort>" + PortEndXml(u"OriginalPort", from, &identity) +
         PortEndXml(u"ReplacementPort", to, &identity) + u"</MovePort>";
}

// Finds host and port from the device itself, so a root device is refused. Going through
// MovePortDevice also queues the move for PortChangeDescription.
HRESULT Model::MoveAttachedDevice(LONG si, LONG toPort, std::u16string* xml) {
  xml->clear();
  const SchemaInstance* device = Find(si);
  if (device == nullptr || device->parent == 0) return E_INVALIDARG;
  // Read before the move, which overwrites the device's port.
  const LONG hostSi = device->parent, from = device->port;
  const Identity identity = device->identity;
  if (HRESULT hr = MovePortDevice(hostSi, from, toPort); FAILED(hr)) return hr;
  *xml = u"<DisplacedPort><PrimaryAction>" + PortEndXml(u"OriginalPort", from, &identity) +
         PortEndXml(u"ReplacementPort", toPort, &identity) + u"</PrimaryAction></DisplacedPort>";
  return S_OK;
}

// Creates the device and attaches it at the given port, or at the lowest free one for -1. S_OK
// with an empty text means that nothing was added, because no database fitted or no port was free.
HRESULT Model::AddDevice(LONG hostSi, LONG port, std::u16string_view deviceList, std::u16string* xml) {
  const SchemaInstance* host = Find(hostSi);
  if (host == nullptr || port < -1 || port == 0 || port > kLastPort) return E_INVALIDARG;
  std::optional<std::vector<DeviceCodes>> devices;
  if (HRESULT hr = ReadDeviceList(deviceList, &devices); FAILED(hr)) return hr;
  xml->clear();
  // A scripted substitute replaces the requested list for one call with the databases of that
  // family and config. These still have to suit the host; if there are none, the list is empty and
  // nothing is added.
  if (portValidationScript.addInsteadFamily >= 0) {
    devices = std::vector<DeviceCodes>{};
    for (const DatabaseEntry& entry : catalogue_.databases)
      if (entry.family == portValidationScript.addInsteadFamily && entry.config == portValidationScript.addInsteadConfig)
        devices->push_back({entry.brand, entry.language, entry.family, entry.config, 0, 0, 0});
    portValidationScript.addInsteadFamily = portValidationScript.addInsteadConfig = -1;
  }
  const DatabaseEntry* entry = FittingDatabase(catalogue_, *host, devices);
  if (entry == nullptr) return S_OK;
  // The move comes first: it may free the port the device is to take.
  const std::u16string moved = ApplyScriptedMove(hostSi);
  host = Find(hostSi);
  LONG target = -1;
  // Looks at the ports as the scripted move left them. If port 2 was the first occupied one and
  // its device went to 6, port 2 can now be chosen.
  for (LONG p = kFirstPort; p <= kLastPort && target < 0; ++p)
    if ((port == -1 || p == port) && host->ports[p] == 0) target = p;
  if (target < 0) return S_OK;
  LONG si = 0;
  HRESULT hr = CreateFromCodes({entry->brand, entry->language, entry->family, entry->config, entry->customCode,
                                entry->major, entry->minor},
                               0, 0, hostSi, &si);
  if (FAILED(hr)) return hr;
  // Until this call the new instance hangs on no port, so a failure has to delete it or it would
  // stay in the model as a stray root.
  if (hr = AddAdapterPort(hostSi, target, si); FAILED(hr)) {
    Delete(si);
    return hr;
  }
  const Identity identity = Find(si)->identity;
  *xml = u"<DisplacedPort><PrimaryAction>" + PortEndXml(u"OriginalPort", -1, nullptr) +
         PortEndXml(u"ReplacementPort", target, &identity) + u"</PrimaryAction>" + moved + u"</DisplacedPort>";
  return S_OK;
}

// An empty port is not an error: the result is S_OK with an empty text, and a scripted move stays
// pending.
HRESULT Model::DeletePortDevice(LONG hostSi, LONG port, std::u16string* xml) {
  const SchemaInstance* host = Find(hostSi);
  if (host == nullptr || port < kFirstPort || port > kLastPort) return E_INVALIDARG;
  xml->clear();
  const SchemaInstance* device = Find(host->ports[port]);
  if (device == nullptr) return S_OK;
  // A copy is needed, because the deletion destroys the instance and the record is written
  // afterwards.
  const Identity identity = device->identity;
  if (HRESULT hr = DeleteAdapterPort(hostSi, port); FAILED(hr)) return hr;
  // Made after the deletion, so the scripted move may use the port just freed.
  const std::u16string moved = ApplyScriptedMove(hostSi);
  *xml = u"<DisplacedPort><PrimaryAction>" + PortEndXml(u"OriginalPort", port, &identity) +
         PortEndXml(u"ReplacementPort", -1, nullptr) + u"</PrimaryAction>" + moved + u"</DisplacedPort>";
  return S_OK;
}

}  // namespace drivedb
