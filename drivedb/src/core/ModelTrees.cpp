// Instances and their trees: creation from codes and keys, deletion, adapter ports, paths.
#include <algorithm>

#include "core/Model.h"
#include "core/Text.h"

namespace drivedb {

// Construction goes through Reset, so a new model and a reset one start from the same state.
Model::Model(Catalogue catalogue) { Reset(std::move(catalogue)); }

// The catalogue is replaced first, because the next number and the locale are read from it.
// Instances point at catalogue entries and so cannot be kept across the change. Numbering restarts
// too, so a number from before the reset may later name another device.
void Model::Reset(Catalogue catalogue) {
  catalogue_ = std::move(catalogue);
  instances_.clear();
  onlineTrees_.clear();
  nextSI_ = catalogue_.firstSI;
  locale = catalogue_.locale;
  suppressErrors = 0;
  assumeDefault = 0;
  comparisons = 0;
  scriptedVerdict.reset();
  scriptedPortChanges.reset();
  scriptedPortValidity.clear();
  portValidationScript = {};
  portChanges_.clear();
}

// Gives null for an unknown number, which callers use to detect both bad arguments and empty
// ports. Instances are held by unique_ptr, so the pointer stays good while others are added, until
// this instance is erased.
SchemaInstance* Model::Find(LONG si) {
  auto it = instances_.find(si);
  return it != instances_.end() ? it->second.get() : nullptr;
}

const SchemaInstance* Model::Find(LONG si) const {
  auto it = instances_.find(si);
  return it != instances_.end() ? it->second.get() : nullptr;
}

std::vector<const SchemaInstance*> Model::Instances() const {
  std::vector<const SchemaInstance*> all;
  for (const auto& [number, instance] : instances_) all.push_back(instance.get());
  return all;
}

// Two cases return nullopt and only *hr tells them apart: a number of 0 or less means no host and
// is S_OK, while a positive number without an instance is E_INVALIDARG.
std::optional<HostCodes> Model::HostOf(LONG hostSi, HRESULT* hr) const {
  *hr = S_OK;
  if (hostSi <= 0) return std::nullopt;
  const SchemaInstance* host = Find(hostSi);
  if (host == nullptr) {
    *hr = E_INVALIDARG;
    return std::nullopt;
  }
  return HostCodes{host->identity.family, host->identity.major, host->identity.minor};
}

// The host takes part in the catalogue lookup and is recorded on the instance, but the device is
// not attached to it; that takes a separate AddAdapterPort.
HRESULT Model::CreateFromCodes(const DeviceCodes& codes, LONG ratingCode, LONG ratingOptions, LONG hostSi,
                               LONG* si) {
  HRESULT hr = S_OK;
  const std::optional<HostCodes> host = HostOf(hostSi, &hr);
  if (FAILED(hr)) return hr;
  const DatabaseEntry* entry = catalogue_.Find(codes, host);
  if (entry == nullptr) return DDB_E_NO_DATABASE;
  return NewInstance(*entry, Origin::Codes, ratingCode, ratingOptions, hostSi, si);
}

HRESULT Model::CreateFromKey(std::u16string_view key, LONG hostSi, LONG* si) {
  const std::optional<Identity> identity = IdentityOfKey(key);
  if (!identity) return E_INVALIDARG;
  HRESULT hr = S_OK;
  const std::optional<HostCodes> host = HostOf(hostSi, &hr);
  if (FAILED(hr)) return hr;
  const DatabaseEntry* entry = catalogue_.Find(identity->Codes(), host);
  if (entry == nullptr) return DDB_E_NO_DATABASE;
  hr = NewInstance(*entry, Origin::Key, identity->ratingCode, identity->ratingOptions, hostSi, si);
  // NewInstance hands back only the number, so the instance is looked up again to keep the key it
  // came from.
  if (SUCCEEDED(hr)) Find(*si)->sourceKey = std::u16string(key);
  return hr;
}

// The rating is settled before a number is taken, so a refused creation uses up no number and
// leaves *si unchanged.
HRESULT Model::NewInstance(const DatabaseEntry& entry, Origin origin, LONG ratingCode, LONG ratingOptions,
                           LONG hostSi, LONG* si) {
  auto instance = std::make_unique<SchemaInstance>();
  const Template& templ = *entry.templ;
  if (!entry.ratings.empty()) {
    // Code 0 asks for the default: the database's first rating, with the options from the
    // template's table in place of those passed in. Any other code must be among the database's
    // ratings.
    if (ratingCode == 0) {
      ratingCode = entry.ratings.front();
      ratingOptions = templ.FindRating(ratingCode)->options;
    } else if (std::find(entry.ratings.begin(), entry.ratings.end(), ratingCode) == entry.ratings.end()) {
      return E_INVALIDARG;
    }
  } else {
    // A database without ratings drops a given code silently instead of refusing it.
    ratingCode = 0;
    ratingOptions = 0;
  }
  instance->number = nextSI_++;
  instance->origin = origin;
  instance->identity = Identity{entry.brand, entry.language, entry.family, entry.config, entry.customCode,
                                entry.major, entry.minor, ratingCode, ratingOptions};
  instance->database = &entry;
  instance->hostContext = hostSi;
  instance->config.channel[0] = templ.channel[0];
  instance->config.channel[1] = templ.channel[1];
  instance->config.saNumber = templ.saNumber;
  instance->activeSA = templ.saNumber;
  instance->fnk = templ.fnk;
  instance->fnkSize = templ.fnkSize;
  instance->enableMask = templ.datalinks.DefaultEnableMask();
  *si = instance->number;
  instances_[instance->number] = std::move(instance);
  return S_OK;
}

// Clears both sides of the link. The parent's slot is emptied only if it still names this
// instance, so another device there is left alone. The device's own ports are untouched, which
// lets a whole subtree move with it.
void Model::Detach(SchemaInstance& instance) {
  if (instance.parent > 0) {
    if (SchemaInstance* parent = Find(instance.parent); parent != nullptr && instance.port >= 1 &&
                                                        instance.port <= 14 &&
                                                        parent->ports[instance.port] == instance.number)
      parent->ports[instance.port] = 0;
  }
  instance.parent = 0;
  instance.port = -1;
}

// Deletes the instance and everything below it, depth first; the instance itself is erased last
// because the loop still reads its ports.
HRESULT Model::Delete(LONG si) {
  SchemaInstance* instance = Find(si);
  if (instance == nullptr) return E_INVALIDARG;
  Detach(*instance);
  for (LONG port = 1; port <= 14; ++port) {
    const LONG child = instance->ports[port];
    if (child <= 0) continue;
    instance->ports[port] = 0;
    if (SchemaInstance* attached = Find(child); attached != nullptr) {
      // With the link cut on both sides, the nested Delete finds a root and does not reach back
      // into this instance.
      attached->parent = 0;
      attached->port = -1;
      Delete(child);
    }
  }
  instances_.erase(si);
  return S_OK;
}

// Also serves to move a device, since it is detached from any earlier place. All checks come
// before the first change, so a failure leaves the tree as it was.
HRESULT Model::AddAdapterPort(LONG hostSi, LONG port, LONG si) {
  SchemaInstance* host = Find(hostSi);
  SchemaInstance* device = Find(si);
  if (host == nullptr || device == nullptr || port < 1 || port > 14 || hostSi == si) return E_INVALIDARG;
  // A device may not take a place below itself.
  for (const SchemaInstance* above = host; above != nullptr; above = Find(above->parent))
    if (above->parent == si) return E_INVALIDARG;
  // Adding a device where it already is succeeds; the occupied test below would refuse it.
  if (host->ports[port] == si) return S_OK;
  if (host->ports[port] != 0) return E_FAIL;
  Detach(*device);
  host->ports[port] = si;
  device->parent = hostSi;
  device->port = port;
  device->detachedMark = false;
  return S_OK;
}

// Only unlinks: the device lives on as the root of its own tree. An empty port gives S_FALSE,
// which still passes as success.
HRESULT Model::RemoveAdapterPort(LONG hostSi, LONG port) {
  SchemaInstance* host = Find(hostSi);
  if (host == nullptr || port < 1 || port > 14) return E_INVALIDARG;
  SchemaInstance* device = Find(host->ports[port]);
  if (device == nullptr) return S_FALSE;
  Detach(*device);
  return S_OK;
}

// Destroys the device at the port with its subtree, where RemoveAdapterPort would keep it. An
// empty port is E_FAIL here.
HRESULT Model::DeleteAdapterPort(LONG hostSi, LONG port) {
  SchemaInstance* host = Find(hostSi);
  if (host == nullptr || port < 1 || port > 14) return E_INVALIDARG;
  if (host->ports[port] <= 0) return E_FAIL;
  return Delete(host->ports[port]);
}

// Each occupied port adds a pair with a closing comma: instance 7 at port 2 and 9 at port 5 give
// "2,7,5,9,".
HRESULT Model::AdapterPortList(LONG hostSi, std::u16string* list) const {
  const SchemaInstance* host = Find(hostSi);
  if (host == nullptr) return E_INVALIDARG;
  list->clear();
  for (LONG port = 1; port <= 14; ++port)
    if (host->ports[port] > 0) *list += Number16(port) + u"," + Number16(host->ports[port]) + u",";
  return S_OK;
}

// Port 0 is the host itself; an empty port gives 0 with S_OK.
HRESULT Model::PortSchemaInstance(LONG hostSi, LONG port, LONG* si) const {
  const SchemaInstance* host = Find(hostSi);
  if (host == nullptr || port < 0 || port > 14) return E_INVALIDARG;
  *si = port == 0 ? hostSi : host->ports[port];
  return S_OK;
}

// A stored path wins over the binding, and E_FAIL means that neither exists.
HRESULT Model::GetPath(LONG si, LONG kind, std::u16string* path) const {
  const SchemaInstance* instance = Find(si);
  if (instance == nullptr || (kind != 1 && kind != 2)) return E_INVALIDARG;
  if (instance->paths[kind]) {
    *path = *instance->paths[kind];
    return S_OK;
  }
  // A connected offline device's network path is the device it is bound to.
  if (kind == 1 && !instance->binding.empty()) {
    *path = Utf16(instance->binding);
    return S_OK;
  }
  return E_FAIL;
}

// An empty path is stored as well, and GetPath then returns it instead of falling back to the
// binding.
HRESULT Model::SetPath(LONG si, LONG kind, std::u16string_view path) {
  SchemaInstance* instance = Find(si);
  if (instance == nullptr || (kind != 1 && kind != 2)) return E_INVALIDARG;
  instance->paths[kind] = std::u16string(path);
  return S_OK;
}

// Only roots with a stored path are considered, so a path that GetPath takes from the binding is
// not found. The comparison is exact, and 0 means no match.
LONG Model::FindByPath(std::u16string_view name, LONG kind) const {
  if (kind != 1 && kind != 2) return 0;
  for (const auto& [number, instance] : instances_)
    if (instance->parent == 0 && instance->paths[kind] && *instance->paths[kind] == name) return number;
  return 0;
}

}  // namespace drivedb
