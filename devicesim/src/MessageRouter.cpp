// The Message Router of a node: the attribute services on the node's CIP objects, the scripted statuses and
// reply limits, and the Port object's entry port, which depends on the way the request came in.
#include "NetworkImpl.h"

namespace devicesim {
namespace {

using namespace cip_code;

CipAnswer Failure(uint8_t generalStatus) { return CipAnswer{generalStatus, {}, {}}; }

void MessageRouterAppendWord(Bytes& out, uint16_t value) {
  out.push_back(static_cast<uint8_t>(value & 0xFF));
  out.push_back(static_cast<uint8_t>(value >> 8));
}

// Relies on the map being ordered by class, then instance, then attribute: the first key at or
// after (class, 0, 0) belongs to the class if any key does.
bool HasClass(const CipMap& map, uint16_t classId) {
  const auto it = map.attributes.lower_bound(CipAddress{classId, 0, 0});
  return it != map.attributes.end() && it->first.classId == classId;
}

bool HasInstance(const CipMap& map, uint16_t classId, uint32_t instance) {
  const auto it = map.attributes.lower_bound(CipAddress{classId, instance, 0});
  return it != map.attributes.end() && it->first.classId == classId && it->first.instance == instance;
}

// One attribute's value: the entry port of the Port object is the instance the request came in by; the rest
// is stored. nullopt with the status when the node lacks it.
std::optional<Bytes> AttributeValue(const CipMap& map, const CipAddress& address, int entryPort, uint8_t& status) {
  // The entry port is made up per request and needs no stored value, but only a node that holds
  // some attribute of the Port class answers it.
  if (address.classId == kPortClass && address.instance == 0 && address.attribute == kEntryPortAttribute &&
      HasClass(map, kPortClass)) {
    Bytes value;
    MessageRouterAppendWord(value, static_cast<uint16_t>(entryPort));
    return value;
  }
  const auto stored = map.attributes.find(address);
  if (stored != map.attributes.end()) return stored->second;
  // Only the class is looked up here, so a missing instance of a known class also gives the
  // attribute status.
  status = HasClass(map, address.classId) ? kCipAttributeNotSupported : kCipPathDestinationUnknown;
  return std::nullopt;
}

CipAnswer GetAttributesAll(const CipMap& map, const CipRequest& request, std::optional<size_t> limit) {
  if (!HasInstance(map, request.classId, request.instance)) return Failure(kCipPathDestinationUnknown);
  CipAnswer answer;
  // The values are joined in ascending attribute order without ids or lengths, so the client must
  // know the layout. Only stored attributes take part; the entry port is not added.
  for (auto it = map.attributes.lower_bound(CipAddress{request.classId, request.instance, 0});
       it != map.attributes.end() && it->first.classId == request.classId && it->first.instance == request.instance;
       ++it) {
    answer.data.insert(answer.data.end(), it->second.begin(), it->second.end());
  }
  // The limit is all or nothing here: one byte too many drops the whole data, unlike
  // GetAttributeList, which returns the entries that fit.
  if (limit && answer.data.size() > *limit) return Failure(kReplyDataTooLarge);
  return answer;
}

// Request data: a u16 count, then the attribute ids. Reply: the count, then per attribute id, status and, when
// the status is 0, the value. Entries that would pass the limit are left out (0x06).
CipAnswer GetAttributeList(const CipMap& map, const CipRequest& request, int entryPort, std::optional<size_t> limit) {
  const Bytes& data = request.data;
  if (data.size() < 2) return Failure(kNotEnoughData);
  const size_t count = data[0] | data[1] << 8;
  // Each id takes two bytes after the two of the count: a count of 3 needs at least 8 bytes. This
  // check is what allows the loop to index the data without further tests.
  if (data.size() < 2 + 2 * count) return Failure(kNotEnoughData);
  CipAnswer answer;
  // Holds the place of the count, which is known only after the loop. These two bytes also count
  // toward the limit.
  MessageRouterAppendWord(answer.data, 0);
  uint16_t answered = 0;
  for (size_t i = 0; i < count; ++i) {
    const uint16_t id = static_cast<uint16_t>(data[2 + 2 * i] | data[3 + 2 * i] << 8);
    uint8_t status = 0;
    const auto value = AttributeValue(map, CipAddress{request.classId, request.instance, id}, entryPort, status);
    Bytes entry;
    MessageRouterAppendWord(entry, id);
    MessageRouterAppendWord(entry, status);
    if (value) entry.insert(entry.end(), value->begin(), value->end());
    // With a limit of 10 and two-byte values, the first entry takes 6 bytes and brings the data to
    // 8; the second would make 14, so the loop ends with one entry answered. The partial status
    // replaces a list error set by an earlier entry.
    if (limit && answer.data.size() + entry.size() > *limit) {
      answer.generalStatus = kPartialTransfer;
      break;
    }
    // A failed attribute does not end the list: its entry carries the id and status without a
    // value, and the reply as a whole reports the list error.
    if (!value && answer.generalStatus == 0) answer.generalStatus = kAttributeListError;
    answer.data.insert(answer.data.end(), entry.begin(), entry.end());
    ++answered;
  }
  answer.data[0] = static_cast<uint8_t>(answered & 0xFF);
  answer.data[1] = static_cast<uint8_t>(answered >> 8);
  return answer;
}

}  // namespace

CipAnswer Network::Execute(std::string_view path, int entryPort, const CipRequest& request) {
  CipAnswer answer;
  const Status status = impl_->WhenOnline(path, [&](Device& device) {
    const CipServiceKey key{request.classId, request.instance, request.service};
    // A scripted status comes before everything else, so a test can make a service fail even where
    // the object would answer. Nothing is read or written in that case.
    if (const auto scripted = device.serviceStatuses.find(key); scripted != device.serviceStatuses.end()) {
      answer = Failure(scripted->second);
      return Status::Ok;
    }
    // Objects answered by AnswerObjectBytes leave here, before the reply limit is looked up, so a
    // scripted limit does not touch their replies.
    if (auto stored = AnswerObjectBytes(device, request)) {
      answer = std::move(*stored);
      return Status::Ok;
    }
    std::optional<size_t> limit;
    if (const auto set = device.replyLimits.find(key); set != device.replyLimits.end()) limit = set->second;
    CipMap& map = device.Cip(CipChannel::First);
    const CipAddress address{request.classId, request.instance, request.attribute};
    uint8_t failure = 0;
    switch (request.service) {
      case kGetAttributeSingle:
        if (!request.hasAttribute) {
          answer = Failure(kPathSegmentError);
        } else if (auto value = AttributeValue(map, address, entryPort, failure)) {
          answer.data = std::move(*value);
          if (limit && answer.data.size() > *limit) answer = Failure(kReplyDataTooLarge);
        } else {
          answer = Failure(failure);
        }
        break;
      case kGetAttributesAll: answer = GetAttributesAll(map, request, limit); break;
      case kGetAttributeList: answer = GetAttributeList(map, request, entryPort, limit); break;
      case kSetAttributeSingle: {
        if (!request.hasAttribute) {
          answer = Failure(kPathSegmentError);
          break;
        }
        // A set replaces the whole value, including its length, and only for an attribute already
        // stored; it never creates one. A refused set leaves the old value in place.
        const auto stored = map.attributes.find(address);
        if (stored == map.attributes.end()) {
          answer = Failure(HasClass(map, request.classId) ? kCipAttributeNotSupported : kCipPathDestinationUnknown);
        } else if (request.data.size() > kMaxCipSetBytes) {
          answer = Failure(kCipTooMuchData);
        } else {
          stored->second = request.data;
        }
        break;
      }
      default:
        // An unknown service is reported as such only when the node has the class; otherwise the
        // path is at fault.
        answer = Failure(HasClass(map, request.classId) ? kServiceNotSupported : kCipPathDestinationUnknown);
    }
    return Status::Ok;
  });
  // The function above returns Ok on every way out, so another status means the node was not
  // reached. The client sees the same timeout for an unknown path as for a lost device.
  if (status != Status::Ok) return CipAnswer{kConnectionFailure, {kExtUnconnectedTimeout}, {}};
  return answer;
}

Status Network::ScriptServiceStatus(std::string_view path, const CipServiceKey& key, uint8_t generalStatus) {
  return Modify(path, [&](Device& device) {
    // Status 0 removes the script and gives the service back to the node's own objects, so a
    // success cannot be scripted this way.
    if (generalStatus == 0) {
      device.serviceStatuses.erase(key);
    } else {
      device.serviceStatuses[key] = generalStatus;
    }
  });
}

Status Network::ScriptReplyLimit(std::string_view path, const CipServiceKey& key, size_t bytes) {
  // The limit counts reply data bytes and stays until set again. With 0, a single or
  // all-attributes read that has data fails, and a list read returns a count of 0 with the partial
  // status.
  return Modify(path, [&](Device& device) { device.replyLimits[key] = bytes; });
}

}  // namespace devicesim
