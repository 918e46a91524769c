/*
 * Holds the behaviour of one simulated device: deep copying, reachability over time, the Identity
 * object's stored bytes, and the counters that tell a host its configuration changed. Time is
 * passed in by the caller, so the reachability and status word of a lost device follow from its
 * stored deadline without any timer. The identity fields are turned into attribute bytes once, on
 * request; later edits of those fields do not reach the attribute map until
 * ApplyIdentityAttributes runs again with replace set.
 */
#include "devicesim/Device.h"

#include <algorithm>
#include <limits>
#include <string>

#include "kpl/base/utf.h"
#include "kpl/text/codepage.h"

namespace devicesim {
namespace {

void PutWord(Bytes& bytes, uint16_t value) {
  bytes.push_back(static_cast<uint8_t>(value));
  bytes.push_back(static_cast<uint8_t>(value >> 8));
}

Bytes WordBytes(uint16_t value) {
  Bytes bytes;
  PutWord(bytes, value);
  return bytes;
}

// Low word first and low byte first within each: 0x12345678 becomes 78 56 34 12.
Bytes SerialBytes(uint32_t serial) {
  Bytes bytes;
  PutWord(bytes, static_cast<uint16_t>(serial));
  PutWord(bytes, static_cast<uint16_t>(serial >> 16));
  return bytes;
}

// A CIP SHORT_STRING: one length byte and at most 255 characters of a byte each, in the code page the host reads
// them with (the text is UTF-8).
Bytes ShortString(const std::string& text) {
  const std::string bytes = kpl::text::AnsiFromWide(kpl::Utf16FromUtf8(text));
  // The limit is applied after the conversion, because the length byte counts converted bytes, not
  // UTF-8 ones.
  const size_t length = std::min<size_t>(bytes.size(), 255);
  Bytes shortString{static_cast<uint8_t>(length)};
  shortString.insert(shortString.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length));
  return shortString;
}

}  // namespace

// Written out because the port devices are held by unique_ptr and need copies of their own. A new
// field must be added to this list too, or copies silently get its default. Every port pointer
// must be non-null, since each is dereferenced.
Device::Device(const Device& other)
    : kind(other.kind),
      name(other.name),
      path(other.path),
      aliases(other.aliases),
      identity(other.identity),
      networkPort(other.networkPort),
      linkAddress(other.linkAddress),
      hostName(other.hostName),
      bridge(other.bridge),
      parameters(other.parameters),
      virtualParameters(other.virtualParameters),
      diagnosticItems(other.diagnosticItems),
      datalinkLists(other.datalinkLists),
      enables(other.enables),
      staticAssembly(other.staticAssembly),
      statusWord(other.statusWord),
      attributes(other.attributes),
      configurationChanges(other.configurationChanges),
      configurationChangeHighest(other.configurationChangeHighest),
      lackedAttributes(other.lackedAttributes),
      flags(other.flags),
      texts(other.texts),
      languages(other.languages),
      feedbackText(other.feedbackText),
      linkSources(other.linkSources),
      processDisplay(other.processDisplay),
      cip{other.cip[0], other.cip[1]},
      serviceStatuses(other.serviceStatuses),
      replyLimits(other.replyLimits),
      links(other.links),
      refusesSelfHop(other.refusesSelfHop),
      reachability(other.reachability),
      communicationLostUntil(other.communicationLostUntil) {
  for (const auto& [port, device] : other.ports) ports.emplace(port, std::make_unique<Device>(*device));
}

Device& Device::operator=(const Device& other) {
  // The copy is complete before this object changes, so a throwing copy leaves it intact. The
  // temporary has to be taken by a move assignment; a copy assignment here would call itself
  // without end.
  if (this != &other) *this = Device(other);
  return *this;
}

Reachability Device::ReachabilityAt(uint64_t now) const {
  // The deadline itself already counts as online: with a deadline of 5000 the device is lost at
  // 4999 and back at 5000. The stored state is not reset.
  if (reachability == Reachability::CommunicationLost && now >= communicationLostUntil) return Reachability::Online;
  return reachability;
}

uint32_t Device::EffectiveStatusWord(uint64_t now) const {
  return ReachabilityAt(now) == Reachability::CommunicationLost ? statusWord | kStatusCommunicationLost : statusWord;
}

void Device::ApplyIdentityAttributes(bool replace) {
  // The position sets the attribute number: entry 0 is attribute 1, entry 6 is attribute 7, so the
  // order must not change.
  const Bytes values[] = {
      WordBytes(identity.vendorId),
      WordBytes(identity.deviceType),
      WordBytes(identity.productCode),
      Bytes{identity.majorRevision, identity.minorRevision},
      WordBytes(0),  // Identity object status
      SerialBytes(identity.serialNumber),
      ShortString(identity.productName),
  };
  auto& map = Cip(CipChannel::First).attributes;
  for (uint16_t attribute = 1; attribute <= 7; ++attribute) {
    const CipAddress address{kIdentityClass, kIdentityInstance, attribute};
    if (replace) {
      map[address] = values[attribute - 1];
    } else {
      // Leaves an attribute alone that the map already holds, so values given explicitly win over
      // those derived from the identity.
      map.try_emplace(address, values[attribute - 1]);
    }
  }
}

void Device::NoteConfigurationChange() {
  for (const int attribute : kConfigurationChangeAttributes) {
    const auto held = attributes.find(attribute);
    if (held == attributes.end()) continue;
    // Counts from the highest value ever held, not the current one. If the value was set to 9 and
    // then back to 5, the next change reports 10, a number not seen before. Attributes the device
    // does not hold are skipped, not created.
    int32_t& highest = configurationChangeHighest.try_emplace(attribute, held->second).first->second;
    highest = std::max(highest, held->second);
    // The values count on as the signed numbers the device reports; at the top they stay there rather than
    // wrap to a value below every one it has reported.
    if (highest < std::numeric_limits<int32_t>::max()) ++highest;
    held->second = highest;
  }
  ++configurationChanges;
}

// Sets the value as given, even below the earlier one, and creates the attribute if it is missing.
// The highest value only rises, so NoteConfigurationChange still goes on above everything reported
// before.
void Device::SetConfigurationChangeValue(int attribute, int32_t value) {
  const auto held = attributes.find(attribute);
  int32_t& highest =
      configurationChangeHighest.try_emplace(attribute, held != attributes.end() ? held->second : value).first->second;
  if (held != attributes.end()) highest = std::max(highest, held->second);
  highest = std::max(highest, value);
  attributes[attribute] = value;
}

std::u16string Device::LanguageListText() const {
  if (languages.empty()) return {};
  // Each number has a comma on both sides, as in ",1033,1031,", so a search for ",1033," can match
  // only a whole number.
  std::string text = ",";
  for (const int language : languages) text += std::to_string(language) + ",";
  return std::u16string(text.begin(), text.end());
}

}  // namespace devicesim
