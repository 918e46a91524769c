// What the drive database server and the communication server ask of devices online: every operation
// answers for the device as the drive's reachability allows.
#include <algorithm>

#include "NetworkImpl.h"

namespace devicesim {
namespace {

using Found = Network::Impl::Found;

// The general status for an attribute the map lacks: "not supported" when its instance has others, else
// "path destination unknown".
uint8_t MissingAttributeStatus(const CipMap& map, const CipAddress& address) {
  // The search starts at attribute 0, the lowest possible, so it lands on the instance's first
  // attribute if it has one; this relies on addresses sorting by class, then instance, then
  // attribute. If the map holds only class 1, instance 1, attributes 1 and 7, asking for attribute
  // 3 there finds attribute 1 and gives "not supported", while asking for instance 2 runs to the
  // end and gives "path destination unknown".
  const auto next = map.attributes.lower_bound(CipAddress{address.classId, address.instance, 0});
  const bool instanceExists =
      next != map.attributes.end() && next->first.classId == address.classId && next->first.instance == address.instance;
  return instanceExists ? kCipAttributeNotSupported : kCipPathDestinationUnknown;
}

}  // namespace

Status Network::Reach(std::string_view path) const {
  std::lock_guard<std::mutex> guard(impl_->lock);
  const Found found = impl_->Find(path);
  return found ? Impl::OnlineStatus(found) : Status::NotFound;
}

Status Network::ReadIdentity(std::string_view path, Identity& identity) const {
  return impl_->WhenOnline(path, [&](const Device& device) {
    identity = device.identity;
    return Status::Ok;
  });
}

// Does its own lookup under the lock instead of going through WhenOnline, because a device whose
// communication is lost still gets an answer here: its word with the lost flag added.
Status Network::ReadStatusWord(std::string_view path, uint32_t& statusWord) const {
  std::lock_guard<std::mutex> guard(impl_->lock);
  const Found found = impl_->Find(path);
  if (!found) return Status::NotFound;
  const Status status = Impl::OnlineStatus(found);
  if (status == Status::Unreachable) return status;
  // A port device's communication state is its drive's.
  statusWord = found.device->statusWord;
  // The flag goes into the caller's copy only. The device's stored word is untouched, so the bit
  // is gone from the next read once the status is no longer CommunicationLost.
  if (status == Status::CommunicationLost) statusWord |= kStatusCommunicationLost;
  return Status::Ok;
}

namespace {

// A number the table lacks gives NoValue and leaves the caller's value as it was, which keeps
// "nothing held" distinct from a held 0.
Status ReadTable(const std::map<int, int32_t>& table, int number, int32_t& value) {
  const auto it = table.find(number);
  if (it == table.end()) return Status::NoValue;
  value = it->second;
  return Status::Ok;
}

// Sets a value of the device's configuration; one that changes is a change of its configuration.
template <class Value>
void SetConfiguration(Device& device, Value& held, Value value) {
  // Must compare before assigning: writing the value already held returns here, so repeated writes
  // don't count as configuration changes.
  if (held == value) return;
  held = value;
  device.NoteConfigurationChange();
}

// A parameter the device holds no value for runs with its default, which the device does not know: a first
// value written is taken as a change.
void SetParameter(Device& device, std::map<int, int32_t>& table, int number, int32_t value) {
  // try_emplace leaves an existing entry alone, so the old value is still there for
  // SetConfiguration to compare. On an empty table, writing 5 adds it and notes a change, writing
  // 5 again does nothing, and writing 7 replaces it and notes another.
  const auto [it, added] = table.try_emplace(number, value);
  if (added) device.NoteConfigurationChange();
  else SetConfiguration(device, it->second, value);
}

}  // namespace

Status Network::ReadParameter(std::string_view path, int number, int32_t& value) const {
  return impl_->WhenOnline(path, [&](const Device& device) { return ReadTable(device.parameters, number, value); });
}

Status Network::WriteParameter(std::string_view path, int number, int32_t value) {
  return impl_->WhenOnline(path, [&](Device& device) {
    SetParameter(device, device.parameters, number, value);
    return Status::Ok;
  });
}

Status Network::ReadDiagnosticItem(std::string_view path, int item, int32_t& value) const {
  return impl_->WhenOnline(path, [&](const Device& device) { return ReadTable(device.diagnosticItems, item, value); });
}

Status Network::ReadAttribute(std::string_view path, int attribute, int32_t& value) const {
  return impl_->WhenOnline(path, [&](const Device& device) { return ReadTable(device.attributes, attribute, value); });
}

Status Network::WriteAttribute(std::string_view path, int attribute, int32_t value) {
  return impl_->WhenOnline(path, [&](Device& device) {
    // The configuration-change attributes are handed to the device's own setter. Other attributes
    // are stored as they come, added if absent, and unlike parameters they note no configuration
    // change.
    if (std::find(std::begin(kConfigurationChangeAttributes), std::end(kConfigurationChangeAttributes), attribute) !=
        std::end(kConfigurationChangeAttributes))
      device.SetConfigurationChangeValue(attribute, value);
    else
      device.attributes[attribute] = value;
    return Status::Ok;
  });
}

Status Network::ReadVirtualParameter(std::string_view path, int number, int32_t& value) const {
  return impl_->WhenOnline(path, [&](const Device& device) {
    return ReadTable(device.virtualParameters, number, value);
  });
}

// Virtual parameters have their own table, so a number used here is independent of the same number
// in WriteParameter, though a changed value notes a configuration change in the same way.
Status Network::WriteVirtualParameter(std::string_view path, int number, int32_t value) {
  return impl_->WhenOnline(path, [&](Device& device) {
    SetParameter(device, device.virtualParameters, number, value);
    return Status::Ok;
  });
}

// A datalink list holds parameter numbers, not values; each number is looked up in the parameter
// table at read time, so later parameter writes show through.
Status Network::ReadDatalinkList(std::string_view path, int list, std::vector<int32_t>& values) const {
  return impl_->WhenOnline(path, [&](const Device& device) {
    const auto it = device.datalinkLists.find(list);
    // Returns before the clear, so on an unknown list the caller's vector keeps its contents.
    if (it == device.datalinkLists.end()) return Status::NoValue;
    values.clear();
    for (const int parameter : it->second) {
      const auto value = device.parameters.find(parameter);
      // The 0 for a parameter without a value keeps results aligned with the list: for parameters
      // 10, 11 and 12, with 10 holding 5 and 12 holding 7, the result is 5, 0, 7.
      values.push_back(value != device.parameters.end() ? value->second : 0);
    }
    return Status::Ok;
  });
}

Status Network::WriteDatalinkList(std::string_view path, int list, std::span<const int32_t> values) {
  return impl_->WhenOnline(path, [&](Device& device) {
    const auto it = device.datalinkLists.find(list);
    if (it == device.datalinkLists.end()) return Status::NoValue;
    // The shorter side decides. Five values for a list of three write the first three and drop the
    // rest; two values leave the third parameter as it was. Both return Ok.
    const size_t count = std::min(values.size(), it->second.size());
    for (size_t i = 0; i < count; ++i) SetParameter(device, device.parameters, it->second[i], values[i]);
    return Status::Ok;
  });
}

Status Network::ReadEnables(std::string_view path, DatalinkEnables& enables) const {
  return impl_->WhenOnline(path, [&](const Device& device) {
    enables = device.enables;
    return Status::Ok;
  });
}

Status Network::WriteConfiguredEnables(std::string_view path, uint8_t configured) {
  return impl_->WhenOnline(path, [&](Device& device) {
    SetConfiguration(device, device.enables.configured, configured);
    return Status::Ok;
  });
}

Status Network::WriteLanguage(std::string_view path, int language) {
  return impl_->WhenOnline(path, [&](Device& device) {
    // Checked before anything is modified, so a refused language leaves the identity and text 24
    // intact. A device with no languages listed refuses every one.
    if (std::find(device.languages.begin(), device.languages.end(), language) == device.languages.end())
      return Status::InvalidArgument;
    // The language is no value of the configuration a project takes from the device: its configuration-change
    // values stay.
    device.identity.language = language;
    // Text 24 is the device's own name of the language it spoke; whoever reads it now names the new one.
    device.texts.erase(kLanguageNameText);
    return Status::Ok;
  });
}

Status Network::ReadStaticAssembly(std::string_view path, StaticAssembly& assembly) const {
  return impl_->WhenOnline(path, [&](const Device& device) {
    assembly = device.staticAssembly;
    return Status::Ok;
  });
}

Status Network::WriteActiveStaticAssembly(std::string_view path, int number) {
  return impl_->WhenOnline(path, [&](Device& device) {
    SetConfiguration(device, device.staticAssembly.active, number);
    return Status::Ok;
  });
}

Status Network::WriteStaticAssemblyLinks(std::string_view path, int number, bool outputs,
                                         std::span<const int32_t> links) {
  return impl_->WhenOnline(path, [&](Device& device) {
    // An assembly number not yet in the map gets an entry here.
    StaticAssemblyLinks& stored = device.staticAssembly.links[number];
    // This is a copy, not a reference. The new list is built aside so that SetConfiguration can
    // still compare it with the stored one; editing in place would make the two equal and no
    // change would be noted.
    auto list = outputs ? stored.outputs : stored.inputs;
    // Positions beyond the links given become 0 rather than keeping their old link: links 4 and 9
    // give 4, 9, 0 and so on. Links beyond the list's size are dropped.
    list.fill(0);
    for (size_t i = 0; i < links.size() && i < list.size(); ++i) list[i] = links[i];
    SetConfiguration(device, outputs ? stored.outputs : stored.inputs, list);
    return Status::Ok;
  });
}

Status Network::CipGet(std::string_view path, CipChannel channel, const CipAddress& address,
                       std::span<const uint8_t> request, CipReply& reply) const {
  return impl_->WhenOnline(path, [&](const Device& device) {
    const CipMap& map = device.Cip(channel);
    // A scripted reply needs the same address and exactly the same request bytes, and wins over
    // the stored attribute. A request that matches no script falls through to the attribute, and
    // its bytes then play no part.
    if (!request.empty()) {
      const auto scripted = map.scriptedReplies.find({address, Bytes(request.begin(), request.end())});
      if (scripted != map.scriptedReplies.end()) {
        reply = scripted->second;
        // A script may stand for a refusal: the reply is filled in either way, and the returned
        // status follows its general status.
        return reply.generalStatus == 0 ? Status::Ok : Status::CipError;
      }
    }
    const auto stored = map.attributes.find(address);
    if (stored == map.attributes.end()) {
      reply = CipReply{MissingAttributeStatus(map, address), {}};
      return Status::CipError;
    }
    reply = CipReply{0, stored->second};
    return Status::Ok;
  });
}

Status Network::CipSet(std::string_view path, CipChannel channel, const CipAddress& address,
                       std::span<const uint8_t> data, uint8_t& generalStatus) {
  return impl_->WhenOnline(path, [&](Device& device) {
    CipMap& map = device.Cip(channel);
    // A set replaces the value of an attribute the map already holds and never creates one.
    // Existence is checked before size, so too much data for a missing attribute reports the
    // missing attribute.
    const auto stored = map.attributes.find(address);
    if (stored == map.attributes.end()) {
      generalStatus = MissingAttributeStatus(map, address);
      return Status::CipError;
    }
    if (data.size() > kMaxCipSetBytes) {
      generalStatus = kCipTooMuchData;
      return Status::CipError;
    }
    // The new bytes replace the whole value, length included; empty data leaves the attribute
    // present with no bytes.
    stored->second.assign(data.begin(), data.end());
    generalStatus = 0;
    return Status::Ok;
  });
}

Status Network::CipInstanceAttributes(std::string_view path, CipChannel channel, uint16_t classId, uint32_t instance,
                                      std::vector<std::pair<uint16_t, Bytes>>& attributes) const {
  return impl_->WhenOnline(path, [&](const Device& device) {
    const CipMap& map = device.Cip(channel);
    attributes.clear();
    // Attributes of one instance sit next to each other in the map, so the walk stops at the first
    // entry of another instance or class and yields them in ascending order. An instance with none
    // gives an empty list and Ok, where CipGet would return CipError.
    for (auto it = map.attributes.lower_bound(CipAddress{classId, instance, 0});
         it != map.attributes.end() && it->first.classId == classId && it->first.instance == instance; ++it) {
      attributes.emplace_back(it->first.attribute, it->second);
    }
    return Status::Ok;
  });
}

}  // namespace devicesim
