/*
 * Turns a path text into a fixed-size browse target record and reads such records back.
 * MakeTargetRecord splits the text, looks up the driver and encodes every hop before it touches
 * the output, so a refused path leaves the caller's vector as it was. ReadTargetRecord goes the
 * other way, after ReadTargetSize has accepted the tag. The generation is only stored and returned
 * here; comparing it is left to the caller. Integers are copied in host byte order at fixed
 * offsets, so the writing and reading sides must change together.
 */
#include "TargetRecords.h"

#include <cctype>
#include <cstring>

#include "Drivers.h"
#include "ErrorTexts.h"
#include "commserver/DtlLibrary.h"
#include "devicesim/Route.h"

namespace commserver {
namespace {

constexpr uint32_t kStatusBadDriverName = 158;
constexpr uint16_t kEthernetNetwork = 16;
// The generation takes the last four bytes, which the size field does not count. A copy therefore
// needs size + 4 bytes to stay usable.
constexpr uint32_t kGenerationOffset = dtl::kTargetRecordSize - 4;

// Returns at least one component, even for an empty text, so `parts[0]` can be indexed without a
// check. Two backslashes in a row give an empty component between them.
std::vector<std::string> SplitComponents(std::string_view text) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    const size_t slash = text.find('\\', start);
    parts.emplace_back(text.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start));
    if (slash == std::string_view::npos) return parts;
    start = slash + 1;
  }
}

bool SameText(std::string_view a, std::string_view b) {
  // Sizes are compared first because std::equal reads `b` as far as `a` reaches. The casts matter
  // because toupper is undefined for negative char values.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
         });
}

// "Backplane" is port 1; a port letter A to M ports 2 to 14; a decimal number that port. 0 when none.
int PortOfName(std::string_view name) {
  if (SameText(name, "Backplane")) return 1;
  if (name.size() == 1 && std::isalpha(static_cast<unsigned char>(name[0]))) {
    // 'A' gives 2 and 'M' gives 14; 'N' would give 15 and is turned into 0.
    const int port = std::toupper(static_cast<unsigned char>(name[0])) - 'A' + 2;
    return port <= 14 ? port : 0;
  }
  // Two digits at most, so the result cannot pass 99. The text "0" also gives 0, which the caller
  // takes as no port.
  if (name.empty() || name.size() > 2) return 0;
  int port = 0;
  for (const char c : name) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return 0;
    port = port * 10 + (c - '0');
  }
  return port;
}

bool AppendHop(int port, std::string_view address, Bytes& route) {
  const bool node = !address.empty() && std::all_of(address.begin(), address.end(), [](char c) {
    return std::isdigit(static_cast<unsigned char>(c)) != 0;
  });
  const std::string text =
      devicesim::PortSegmentText(port, node ? devicesim::LinkKind::Node : devicesim::LinkKind::Enet, address);
  if (text.empty()) return false;
  // The text is pairs of hex digits with one character between them, hence the step of three: "01
  // 00" is read at 0 and 3 and adds the bytes 01 and 00.
  for (size_t i = 0; i + 1 < text.size(); i += 3) route.push_back(static_cast<uint8_t>(std::stoi(text.substr(i, 2), nullptr, 16)));
  return true;
}

void PutText(std::vector<uint8_t>& record, uint32_t offset, uint32_t room, std::string_view text) {
  // Writes no terminator. It stops one byte short of the room and relies on the record having been
  // zeroed first.
  std::memcpy(record.data() + offset, text.data(), std::min<size_t>(text.size(), room - 1));
}

std::string GetText(const uint8_t* record, uint32_t offset, uint32_t room) {
  const char* text = reinterpret_cast<const char*>(record + offset);
  // Bounded by the field's room, since a record handed in by a caller may lack the terminating
  // zero.
  return std::string(text, strnlen(text, room));
}

}  // namespace

uint32_t MakeTargetRecord(std::string_view path, uint32_t generation, bool incomplete, std::vector<uint8_t>& record) {
  const size_t bang = path.find('!');
  if (bang == std::string_view::npos || path.size() >= dtl::kTargetPathTextRoom) return dtl::kBadPathToTarget;
  const std::string_view server = path.substr(0, bang);
  const auto parts = SplitComponents(path.substr(bang + 1));
  const Driver* driver = FindDriver(parts[0]);
  // The driver is judged before the number of components, so an unknown driver gives 158 even when
  // its address is missing too.
  if (driver == nullptr || parts[0].empty()) return kStatusBadDriverName;
  // The driver, the node on its network, then pairs of port and link address.
  if (parts.size() < 2 || parts.size() % 2 != 0 || server.size() >= dtl::kTargetServerRoom) return dtl::kBadPathToTarget;
  Bytes route;
  // The first hop leaves through port 2 on an Ethernet driver and port 1 on others: "ZT_PCIC-1\7"
  // starts its route with 01 07.
  const int firstPort = driver->networkType == kEthernetNetwork ? 2 : 1;
  if (!AppendHop(firstPort, parts[1], route)) return dtl::kBadPathToTarget;
  for (size_t i = 2; i + 1 < parts.size(); i += 2) {
    const int port = PortOfName(parts[i]);
    if (port == 0 || !AppendHop(port, parts[i + 1], route)) return dtl::kBadPathToTarget;
  }
  // ReadTargetRecord applies the same limit, so a route accepted here can be read back.
  if (route.size() > dtl::kDtsaMaxPath) return dtl::kBadPathToTarget;

  // The zeros terminate the texts PutText writes and leave the top path empty for an incomplete
  // target.
  record.assign(dtl::kTargetRecordSize, 0);
  const uint16_t size = dtl::kTargetRecordSize - 4;
  const uint32_t driverId = static_cast<uint32_t>(driver->handle);
  std::memcpy(record.data() + dtl::kTargetTagOffset, &kTargetTag, 2);
  std::memcpy(record.data() + dtl::kTargetSizeOffset, &size, 2);
  std::memcpy(record.data() + dtl::kTargetDriverOffset, &driverId, 4);
  PutText(record, dtl::kTargetServerOffset, dtl::kTargetServerRoom, server);
  PutText(record, dtl::kTargetDriverNameOffset, dtl::kTargetDriverRoom, driver->name);
  record[dtl::kTargetRouteLengthOffset] = static_cast<uint8_t>(route.size());
  std::memcpy(record.data() + dtl::kTargetRouteOffset, route.data(), route.size());
  if (!incomplete) PutText(record, dtl::kTargetPathTextOffset, dtl::kTargetPathTextRoom, path);
  std::memcpy(record.data() + kGenerationOffset, &generation, 4);
  return dtl::kOk;
}

bool ReadTargetSize(const void* target, uint16_t& size) {
  if (target == nullptr) return false;
  const auto* bytes = static_cast<const uint8_t*>(target);
  uint16_t tag = 0;
  std::memcpy(&tag, bytes + dtl::kTargetTagOffset, 2);
  if (tag != kTargetTag) return false;
  std::memcpy(&size, bytes + dtl::kTargetSizeOffset, 2);
  return true;
}

bool ReadTargetRecord(const void* target, TargetView& view) {
  uint16_t size = 0;
  if (!ReadTargetSize(target, size) || size != dtl::kTargetRecordSize - 4) return false;
  const auto* bytes = static_cast<const uint8_t*>(target);
  view.size = size;
  std::memcpy(&view.driver, bytes + dtl::kTargetDriverOffset, 4);
  view.server = GetText(bytes, dtl::kTargetServerOffset, dtl::kTargetServerRoom);
  view.driverName = GetText(bytes, dtl::kTargetDriverNameOffset, dtl::kTargetDriverRoom);
  view.topPath = GetText(bytes, dtl::kTargetPathTextOffset, dtl::kTargetPathTextRoom);
  const uint8_t routeLength = bytes[dtl::kTargetRouteLengthOffset];
  // Checked before the copy, which would otherwise run past the route. The texts in `view` are
  // already filled by then, so a caller must ignore `view` when this returns false.
  if (routeLength > dtl::kDtsaMaxPath) return false;
  view.route.assign(bytes + dtl::kTargetRouteOffset, bytes + dtl::kTargetRouteOffset + routeLength);
  std::memcpy(&view.generation, bytes + kGenerationOffset, 4);
  return true;
}

}  // namespace commserver
