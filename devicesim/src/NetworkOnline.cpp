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
  std::lock_guard<std::mutex> guard(impl_->lock);
  const Found found = impl_->Find(path);
  if (!found) return Status::NotFound;
  const Status status = Impl::OnlineStatus(found);
  if (status == Status::Ok) identity = found.device->identity;
  return status;
}

Status Network::ReadStatusWord(std::string_view path, uint32_t& statusWord) const {
  std::lock_guard<std::mutex> guard(impl_->lock);
  const Found found = impl_->Find(path);
  if (!found) return Status::NotFound;
  const Status status = Impl::OnlineStatus(found);
  if (status == Status::Unreachable) return status;
  // A port device's communication state is its drive's.
  statusWord = found.device->statusWord;
  if (status == Status::CommunicationLost) statusWord |= kStatusCommunicationLost;
  return Status::Ok;
}

namespace {

Status ReadTable(const std::map<int, int32_t>& table, int number, int32_t& value) {
  const auto it = table.find(number);
  if (it == table.end()) return Status::NoValue;
  value = it->second;
  return Status::Ok;
}

}  // namespace

Status Network::ReadParameter(std::string_view path, int number, int32_t& value) const {
  std::lock_guard<std::mutex> guard(impl_->lock);
  const Found found = impl_->Find(path);
  if (!found) return Status::NotFound;
  const Status status = Impl::OnlineStatus(found);
  return status == Status::Ok ? ReadTable(found.device->parameters, number, value) : status;
}

Status Network::WriteParameter(std::string_view path, int number, int32_t value) {
  std::lock_guard<std::mutex> guard(impl_->lock);
  const Found found = impl_->Find(path);
  if (!found) return Status::NotFound;
  const Status status = Impl::OnlineStatus(found);
  if (status == Status::Ok) found.device->parameters[number] = value;
  return status;
}

Status Network::ReadVirtualParameter(std::string_view path, int number, int32_t& value) const {
  std::lock_guard<std::mutex> guard(impl_->lock);
  const Found found = impl_->Find(path);
  if (!found) return Status::NotFound;
  const Status status = Impl::OnlineStatus(found);
  return status == Status::Ok ? ReadTable(found.device->virtualParameters, number, value) : status;
}

Status Network::WriteVirtualParameter(std::string_view path, int number, int32_t value) {
  std::lock_guard<std::mutex> guard(impl_->lock);
  const Found found = impl_->Find(path);
  if (!found) return Status::NotFound;
  const Status status = Impl::OnlineStatus(found);
  if (status == Status::Ok) found.device->virtualParameters[number] = value;
  return status;
}

Status Network::ReadDatalinkList(std::string_view path, int list, std::vector<int32_t>& values) const {
  std::lock_guard<std::mutex> guard(impl_->lock);
  const Found found = impl_->Find(path);
  if (!found) return Status::NotFound;
  const Status status = Impl::OnlineStatus(found);
  if (status != Status::Ok) return status;
  const auto it = found.device->datalinkLists.find(list);
  if (it == found.device->datalinkLists.end()) return Status::NoValue;
  values.clear();
  for (const int parameter : it->second) {
    const auto value = found.device->parameters.find(parameter);
    values.push_back(value != found.device->parameters.end() ? value->second : 0);
  }
  return Status::Ok;
}

Status Network::WriteDatalinkList(std::string_view path, int list, std::span<const int32_t> values) {
  std::lock_guard<std::mutex> guard(impl_->lock);
  const Found found = impl_->Find(path);
  if (!found) return Status::NotFound;
  const Status status = Impl::OnlineStatus(found);
  if (status != Status::Ok) return status;
  const auto it = found.device->datalinkLists.find(list);
  if (it == found.device->datalinkLists.end()) return Status::NoValue;
  const size_t count = std::min(values.size(), it->second.size());
  for (size_t i = 0; i < count; ++i) found.device->parameters[it->second[i]] = values[i];
  return Status::Ok;
}

Status Network::ReadEnables(std::string_view path, DatalinkEnables& enables) const {
  std::lock_guard<std::mutex> guard(impl_->lock);
  const Found found = impl_->Find(path);
  if (!found) return Status::NotFound;
  const Status status = Impl::OnlineStatus(found);
  if (status == Status::Ok) enables = found.device->enables;
  return status;
}

Status Network::WriteConfiguredEnables(std::string_view path, uint8_t configured) {
  std::lock_guard<std::mutex> guard(impl_->lock);
  const Found found = impl_->Find(path);
  if (!found) return Status::NotFound;
  const Status status = Impl::OnlineStatus(found);
  if (status == Status::Ok) found.device->enables.configured = configured;
  return status;
}

Status Network::CipGet(std::string_view path, CipChannel channel, const CipAddress& address,
                       std::span<const uint8_t> request, CipReply& reply) const {
  std::lock_guard<std::mutex> guard(impl_->lock);
  const Found found = impl_->Find(path);
  if (!found) return Status::NotFound;
  if (const Status status = Impl::OnlineStatus(found); status != Status::Ok) return status;
  const CipMap& map = found.device->Cip(channel);
  if (!request.empty()) {
    const auto scripted = map.scriptedReplies.find({address, Bytes(request.begin(), request.end())});
    if (scripted != map.scriptedReplies.end()) {
      reply = scripted->second;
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
}

Status Network::CipSet(std::string_view path, CipChannel channel, const CipAddress& address,
                       std::span<const uint8_t> data, uint8_t& generalStatus) {
  std::lock_guard<std::mutex> guard(impl_->lock);
  const Found found = impl_->Find(path);
  if (!found) return Status::NotFound;
  if (const Status status = Impl::OnlineStatus(found); status != Status::Ok) return status;
  CipMap& map = found.device->Cip(channel);
  const auto stored = map.attributes.find(address);
  if (stored == map.attributes.end()) {
    generalStatus = MissingAttributeStatus(map, address);
    return Status::CipError;
  }
  if (data.size() > kMaxCipSetBytes) {
    generalStatus = kCipTooMuchData;
    return Status::CipError;
  }
  stored->second.assign(data.begin(), data.end());
  generalStatus = 0;
  return Status::Ok;
}

Status Network::CipInstanceAttributes(std::string_view path, CipChannel channel, uint16_t classId, uint32_t instance,
                                      std::vector<std::pair<uint16_t, Bytes>>& attributes) const {
  std::lock_guard<std::mutex> guard(impl_->lock);
  const Found found = impl_->Find(path);
  if (!found) return Status::NotFound;
  if (const Status status = Impl::OnlineStatus(found); status != Status::Ok) return status;
  const CipMap& map = found.device->Cip(channel);
  attributes.clear();
  for (auto it = map.attributes.lower_bound(CipAddress{classId, instance, 0});
       it != map.attributes.end() && it->first.classId == classId && it->first.instance == instance; ++it) {
    attributes.emplace_back(it->first.attribute, it->second);
  }
  return Status::Ok;
}

}  // namespace devicesim
