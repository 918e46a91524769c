// Changes the server makes to a tree by itself (a device moved to another port, or replaced by a new instance),
// as a test scripts them, and the port-change list that the port validation reports for them.
#include "core/Model.h"
#include "core/Text.h"

namespace drivedb {
namespace {

std::u16string Element(const char16_t* name, LONG value) {
  return std::u16string(u"<") + name + u">" + Number16(value) + u"</" + name + u">";
}

}  // namespace

// A null identity gives an end with only its Port element, which is how a place without a device
// is written, for example port -1 for a device that is not attached yet.
std::u16string PortEndXml(const char16_t* name, LONG port, const Identity* identity) {
  std::u16string xml = std::u16string(u"<") + name + u">";
  xml += Element(u"Port", port);
  if (identity != nullptr) {
    xml += Element(u"VendorID", identity->brand);
    xml += Element(u"Language", identity->language);
    xml += Element(u"FamilyCode", identity->family);
    xml += Element(u"ConfigCode", identity->config);
    xml += Element(u"MajorRev", identity->major);
    xml += Element(u"MinorRev", identity->minor);
  }
  xml += std::u16string(u"</") + name + u">";
  return xml;
}

// The target port must be empty, so a move to the device's own port also ends in E_FAIL. The old
// port needs no clearing here, because AddAdapterPort detaches the device from it first.
HRESULT Model::MovePortDevice(LONG hostSi, LONG fromPort, LONG toPort) {
  SchemaInstance* host = Find(hostSi);
  if (host == nullptr || fromPort < 1 || fromPort > 14 || toPort < 1 || toPort > 14) return E_INVALIDARG;
  const LONG device = host->ports[fromPort];
  if (device <= 0 || host->ports[toPort] != 0) return E_FAIL;
  const HRESULT hr = AddAdapterPort(hostSi, toPort, device);
  if (FAILED(hr)) return hr;
  // Queued only once the move has succeeded; a move from 3 to 5 is stored as {3, 5, identity}.
  portChanges_[hostSi].push_back({fromPort, toPort, Find(device)->identity});
  return S_OK;
}

// Puts a new instance with the same codes and rating at the port. The old instance is not deleted:
// it stays in the model as the root of its own tree, with whatever hangs below it.
HRESULT Model::ReplacePortDevice(LONG hostSi, LONG port, LONG* newSi) {
  SchemaInstance* host = Find(hostSi);
  if (host == nullptr || newSi == nullptr || port < 1 || port > 14) return E_INVALIDARG;
  const SchemaInstance* old = Find(host->ports[port]);
  if (old == nullptr) return E_FAIL;
  const Identity identity = old->identity;
  LONG made = 0;
  HRESULT hr = CreateFromCodes(identity.Codes(), identity.ratingCode, identity.ratingOptions, 0, &made);
  if (FAILED(hr)) return hr;
  // The port has to be emptied first, since AddAdapterPort refuses one that holds another device.
  RemoveAdapterPort(hostSi, port);
  hr = AddAdapterPort(hostSi, port, made);
  if (FAILED(hr)) return hr;
  portChanges_[hostSi].push_back({port, port, identity});
  *newSi = made;
  return S_OK;
}

// Port 0 and an empty port count as valid; only a peripheral whose database does not suit the host
// gives 0. A scripted answer stays in force for later calls.
HRESULT Model::IsPortValidForHost(LONG hostSi, LONG port, LONG* valid) const {
  const SchemaInstance* host = Find(hostSi);
  if (host == nullptr || valid == nullptr || port < 0 || port > 14) return E_INVALIDARG;
  if (auto scripted = scriptedPortValidity.find({hostSi, port}); scripted != scriptedPortValidity.end()) {
    *valid = scripted->second;
    return S_OK;
  }
  const SchemaInstance* device = port == 0 ? nullptr : Find(host->ports[port]);
  *valid = device == nullptr || !device->IsPeripheral() ||
                   device->database->SuitsHost(host->identity.family, host->identity.major, host->identity.minor)
               ? 1
               : 0;
  return S_OK;
}

// Reading consumes the list, so a second call returns an empty text until something changes again.
// A scripted list goes out first and leaves the recorded changes for the next call.
HRESULT Model::PortChangeDescription(LONG hostSi, std::u16string* xml) {
  if (Find(hostSi) == nullptr) return E_INVALIDARG;
  xml->clear();
  if (scriptedPortChanges) {
    *xml = *scriptedPortChanges;
    scriptedPortChanges.reset();
    return S_OK;
  }
  auto changes = portChanges_.find(hostSi);
  if (changes == portChanges_.end() || changes->second.empty()) return S_OK;
  *xml = u"<PortChanges>";
  for (const PortChange& change : changes->second) {
    *xml += u"<DisplacedPort><PrimaryAction>";
    *xml += PortEndXml(u"OriginalPort", change.fromPort, &change.identity);
    *xml += PortEndXml(u"ReplacementPort", change.toPort, &change.identity);
    *xml += u"</PrimaryAction></DisplacedPort>";
  }
  *xml += u"</PortChanges>";
  portChanges_.erase(changes);
  return S_OK;
}

}  // namespace drivedb
