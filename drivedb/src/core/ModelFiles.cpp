// Trees saved to and loaded from drive files.
#include "core/ConfigContainer.h"
#include "core/Model.h"

namespace drivedb {

// Turns the devices of a drive file into a tree of instances, and a tree back into such devices.
// Both directions put the host first, with port 0, and then the devices on its ports. Loading
// creates an instance, lays its container over it, then the user text and parameter values, and
// last attaches it to the host. A failure on the way goes through undo, which deletes what was
// made, and hostSi is written only on success.
HRESULT Model::LoadTree(const DriveFileData& data, std::u16string_view filePath, LONG* hostSi) {
  if (data.devices.empty() || data.devices.front().port != 0) return E_INVALIDARG;
  std::vector<LONG> made;
  auto undo = [&](HRESULT hr) {
    // Newest first, so the host goes last; a number that no longer exists is skipped.
    for (auto it = made.rbegin(); it != made.rend(); ++it)
      if (Find(*it) != nullptr) Delete(*it);
    return hr;
  };
  for (const DriveFileDevice& device : data.devices) {
    const Identity& id = device.identity;
    const LONG host = made.empty() ? 0 : made.front();
    LONG si = 0;
    HRESULT hr = CreateFromCodes(id.Codes(), id.ratingCode, id.ratingOptions, host, &si);
    if (FAILED(hr)) return undo(hr);
    made.push_back(si);
    SchemaInstance& instance = *Find(si);
    instance.origin = Origin::File;
    if (!device.container.empty()) {
      const std::optional<Container> container = DecodeContainer(device.container);
      // The file's configuration must be the device's own: another identity makes the file unusable.
      if (!container || ContainerVerdict(*container, instance.identity, instance.config) == 2) return undo(E_INVALIDARG);
      instance.config = container->store;
      // Has to follow the copy of the whole store, which would overwrite the number.
      instance.config.saNumber = RecordedSANumber(instance, *container);
      for (std::u16string& channel : instance.config.channel)
        while (channel.size() % 33 != 0) channel += u'\0';  // whole 66-byte records
      // A recorded number of 0 leaves the one the instance was created with.
      instance.activeSA = instance.config.saNumber != 0 ? instance.config.saNumber : instance.activeSA;
      if (container->assembly) TakeContainerLinks(instance, *container->assembly);
      if (container->values) TakeContainerValues(instance, *container->values);
    }
    if (device.hasUserText) instance.texts[14] = device.userText;
    // Must come after the container, because taking its values clears the instance's parameters
    // first.
    for (const auto& [number, value] : device.parameters) {
      hr = SetParameterValue(si, false, number, value);
      if (FAILED(hr)) return undo(hr);
    }
    if (device.port != 0) {
      hr = AddAdapterPort(made.front(), device.port, si);
      if (FAILED(hr)) return undo(hr);
    }
  }
  SchemaInstance& host = *Find(made.front());
  host.paths[2] = data.drivePath.empty() ? std::u16string(filePath) : data.drivePath;
  *hostSi = host.number;
  return S_OK;
}

HRESULT Model::TreeData(LONG hostSi, DriveFileData* data) const {
  const SchemaInstance* host = Find(hostSi);
  if (host == nullptr) return E_INVALIDARG;
  *data = DriveFileData{};
  if (host->paths[1]) data->drivePath = *host->paths[1];
  // hasUserText keeps an empty text apart from none at all.
  auto add = [&](const SchemaInstance& instance, LONG port) {
    DriveFileDevice device;
    device.port = port;
    device.identity = instance.identity;
    device.container = ContainerText(instance);
    if (auto text = instance.texts.find(14); text != instance.texts.end()) {
      device.userText = text->second;
      device.hasUserText = true;
    }
    device.parameters = instance.parameters;
    data->devices.push_back(std::move(device));
  };
  add(*host, 0);
  // Only the host's own ports are walked, in ascending order.
  for (LONG port = 1; port <= 14; ++port)
    if (const SchemaInstance* device = Find(host->ports[port]); device != nullptr) add(*device, port);
  return S_OK;
}

}  // namespace drivedb
