// The message router services of a packet server: construction with its fixed signing settings, the Block
// Command routing list, transfer limits, and the message counters with their packet log lines.
#include <cstdio>
#include <string>

#include "cip/ConfigBlock.h"
#include "cip/Output.h"
#include "messaging/AsaDiagnostics.h"
#include "messaging/LayerStart.h"
#include "messaging/ObjectId.h"
#include "messaging/ObjectTarget.h"
#include "messaging/PacketServer.h"
#include "messaging/ResultCodes.h"
#include "messaging/SigningContext.h"
#include "transport/Channel.h"

namespace {

// One rule for what goes through Block Commands. A 0 matches any class, attribute or service; a
// nonzero attribute matches only when the caller's attribute list contains it.
struct RoutingRow {
  WORD classId;
  WORD attribute;
  WORD service;
};

constexpr RoutingRow kRoutingTable1[] = {
    {177, 0, 1}, {177, 0, 2}, {176, 0, 1}, {176, 2, 2}, {176, 2, 5},
    {104, 32, 2}, {104, 32, 5}, {112, 1, 2}, {112, 1, 5},
};
constexpr RoutingRow kRoutingTable2[] = {
    {0, 0, 2}, {123, 0, 1}, {114, 0, 14}, {114, 0, 16}, {106, 0, 14}, {106, 0, 16}, {106, 0, 10},
    {106, 0, 12}, {794, 0, 10}, {794, 0, 12}, {172, 0, 14}, {0, 0, 18}, {0, 0, 19},
};
// Rows from this class number up are left out of the routing list.
constexpr WORD kFirstUnroutedClass = 1280;

// Counts are in four-byte elements: 16380 * 4 gives the 65520 transfer bytes below. The signed
// start is 4 elements, or 16 bytes, smaller.
constexpr DWORD kElementsStart = 16380;
constexpr DWORD kElementsStartSigned = 16376;
constexpr DWORD kTransferBytes = 65520;
constexpr WORD kDataTableClassId = 106;
constexpr WORD kMemoryClassId = 114;
constexpr WORD kTypeRawBit = 0x8000;
constexpr WORD kTypeCodeMask = 0x07FF;
constexpr WORD kTypeBool = 0xC1;
constexpr WORD kTypeSint = 0xC2;
constexpr WORD kTypeInt = 0xC3;
constexpr WORD kTypeLint = 0xC5;
constexpr WORD kTypeLreal = 0xCB;

// Classes whose elements are counted as single bytes when the caller gives no type.
bool UsesByteType(WORD classId) {
  switch (classId) {
    case 108: case 110: case 172: case 794: case 817: case 818: case 934: case 936: return true;
    default: return false;
  }
}

// Without a diagnostics object the line is dropped.
void WritePacketLogLine(const char* text) {
  if (TzASADiagnostics* log = GetDiagnostics()) log->WriteLine(text, true);
}

}  // namespace

TzMessageRouterServices::TzMessageRouterServices() { BuildRoutingList(); }

// The totals are written while the counters and histories still exist, as members are destroyed
// only after this body.
TzMessageRouterServices::~TzMessageRouterServices() { TraceTotalCounts(); }

// Starts from an empty list, so a rebuild does not double the entries. Selector 1 takes the first
// table, 3 takes both, and other values leave the list empty.
void TzMessageRouterServices::BuildRoutingList() {
  routingList_.clear();
  const auto add = [this](const auto& table) {
    for (const RoutingRow& row : table) {
      if ((row.classId == 0 && row.attribute == 0 && row.service == 0) || row.classId >= kFirstUnroutedClass)
        continue;
      // Class and attribute share one DWORD, class in the high half: class 104 with attribute 32
      // becomes 0x00680020.
      routingList_.push_back({(DWORD{row.classId} << 16) | row.attribute, row.service});
    }
  };
  if (routingSelector_ == 1 || routingSelector_ == 3) add(kRoutingTable1);
  if (routingSelector_ == 3) add(kRoutingTable2);
}

void TzMessageRouterServices::ResetFragmentation() {
  ExchangeFragmentLimit(0, 0);
}

void TzMessageRouterServices::SetSigningContext(ISigningContext* context) { signingContext_ = context; }

ISigningContext& TzMessageRouterServices::SigningContext() const {
  return signingContext_ != nullptr ? *signingContext_ : NoSigningContext();
}

// Needs an open channel and an active signing state first. Selector 0 then routes nothing and 2
// routes everything, while the others consult the list, where the first entry that fits decides. A
// null object or a path without a class is routed without consulting it.
bool TzMessageRouterServices::RoutesThroughBlockCommands(const TzASAInternalObjectID* objectId, BYTE service,
                                                         const WORD* attributeList) {
  if (channel_ == nullptr || !channel_->IsOpen()) return false;
  if (SigningContext().State() == SigningState::None || routingSelector_ == 0) return false;
  if (routingSelector_ == 2 || objectId == nullptr) return true;
  const TzObjectTarget target = ReadObjectTarget(objectId);
  if (target.attribute == 0 && attributeList != nullptr) return false;
  if (target.classId == 0) return true;
  for (const TzRoutingEntry& entry : routingList_) {
    const WORD entryClass = static_cast<WORD>(entry.classAndAttribute >> 16);
    const WORD entryAttribute = static_cast<WORD>(entry.classAndAttribute & 0xFFFF);
    const bool applies = (entryClass == 0 || entryClass == target.classId) &&
                         (entry.service == 0 || entry.service == service);
    if (!applies) continue;
    if (entryAttribute == 0) return true;
    if (attributeList != nullptr) {
      // The first word of the list is its count and the attribute numbers follow from index 1.
      const WORD count = attributeList[0];
      for (WORD i = 1; i <= count; ++i)
        if (attributeList[i] == entryAttribute) return true;
    }
  }
  return false;
}

// Turns the transfer size into a count of elements. A given element size takes precedence over
// class and type and rounds down: unsigned, 88 bytes give 65520 / 88 = 744. When the call fails,
// count is left unchanged.
HRESULT TzMessageRouterServices::GetMaxElements(DWORD* count, WORD classId, WORD typeWord, DWORD bytesPerElement) {
  if (count == nullptr) return E_INVALIDARG;
  const DWORD start = signingMode_ != 0 ? kElementsStartSigned : kElementsStart;
  if (bytesPerElement != 0) {
    *count = start * 4 / bytesPerElement;
    return S_OK;
  }
  DWORD elements = start;
  if (classId == 0) return E_INVALIDARG;
  // Memory is counted in four-byte elements whatever type is passed.
  if (classId == kMemoryClassId) {
    *count = elements;
    return S_OK;
  }
  if (classId == kDataTableClassId && typeWord == 0) {
    as_OutputLineF("BytesPerElement or RawTypeValue must be defined for CIP Object Class %u, Datatable", 106u);
    return E_INVALIDARG;
  }
  if (typeWord == 0) {
    if (UsesByteType(classId)) {
      typeWord = kTypeSint;
    } else {
      as_OutputLineF("Type Value is undefined for CIP Object Class %u. Using Default TYPE_INT8(%04x)",
                     static_cast<unsigned>(classId), 194u);
      *count = elements;
      return S_OK;
    }
  }
  // Scales the four-byte count to the type's width. From 16380, one-byte types give 65520,
  // two-byte types 32760 and eight-byte types 8190; other types keep 16380. The raw bit is tested
  // first and counts bytes.
  if ((typeWord & kTypeRawBit) != 0) {
    elements *= 4;
  } else {
    switch (typeWord & kTypeCodeMask) {
      case kTypeBool: case kTypeSint: elements *= 4; break;
      case kTypeInt: elements *= 2; break;
      case kTypeLint: case kTypeLreal: elements /= 2; break;
      default: break;
    }
  }
  *count = elements;
  return S_OK;
}

// Works out the class from the object's path and leaves the rest to GetMaxElements. Count is
// preset, so a caller that gets an error past the null check still finds 16380 in it.
HRESULT TzMessageRouterServices::GetTransferLimit(DWORD* count, const TzASAInternalObjectID* objectId,
                                                  WORD typeWord, DWORD bytesPerElement) {
  if (count == nullptr) return E_INVALIDARG;
  *count = kElementsStart;
  if (bytesPerElement != 0) {
    *count = kTransferBytes / bytesPerElement;
    return S_OK;
  }
  const TzObjectTarget target = ReadObjectTarget(objectId);
  if (!target.hasPath) return TzE_NOOBJECTPATH;
  // With a single class in the path the first one is used, otherwise the one in classId.
  const WORD classId = target.classCount > 1 ? target.classId : target.firstClassId;
  if (typeWord == 0) {
    if (classId == kDataTableClassId) {
      // The data table's type is read from the object; only a full packet server can ask it.
      auto* server = dynamic_cast<TzASAPacketServer*>(this);
      if (server == nullptr) return E_NOTIMPL;
      // Fills in the type because GetMaxElements refuses class 106 without one; a failed read is
      // passed on as it is.
      const HRESULT read = server->ReadDataTableType(objectId, &typeWord);
      if (read != S_OK) return read;
    }
    // Their data are bytes: the whole transfer's bytes are elements.
    if (UsesByteType(classId)) {
      *count = kTransferBytes;
      return S_OK;
    }
  }
  // The element size is 0 here, since any other value has already returned above.
  return GetMaxElements(count, classId, typeWord, 0);
}

std::string TzMessageRouterServices::FormatSignedShare(DWORD connected, DWORD signedCount) {
  // No connected message: nothing to share out.
  const double share =
      (signedCount == 0 || connected == 0) ? 0.0 : static_cast<double>(signedCount) / connected * 100.0;
  char text[64];
  std::snprintf(text, sizeof text, "%3.7f", share);
  std::string shown(text);
  // Seven decimals are printed and six characters cut, which truncates to one decimal instead of
  // rounding: 2 of 3 prints as 66.6666667 and is shown as 66.6%.
  shown.resize(shown.size() > 6 ? shown.size() - 6 : 0);
  return shown + "%";
}

void TzMessageRouterServices::TraceConnectionCounts(DWORD connectionId) {
  // Leaves before any formatting when there is no log to write to.
  if (GetDiagnostics() == nullptr) return;
  const DWORD connected = connectedCountOpen_ ? connectedMessages_ : 0;
  char line[160];
  std::snprintf(line, sizeof line, "\nConnection %08X Message Counts: Connected %9u | High Integrity %9u (%6s)",
                static_cast<unsigned>(connectionId), static_cast<unsigned>(connected),
                static_cast<unsigned>(sequenceCounter_), FormatSignedShare(connected, sequenceCounter_).c_str());
  WritePacketLogLine(line);
}

// Moves the running counts into the histories. Clearing the open flags keeps TraceTotalCounts from
// adding the same counters again; closing twice only appends zeros, which do not change the sums.
void TzMessageRouterServices::CloseConnectionCounts() {
  connectedHistory_.push_back(connectedCountOpen_ ? connectedMessages_ : 0);
  signedHistory_.push_back(signedCountOpen_ ? sequenceCounter_ : 0);
  connectedCountOpen_ = false;
  signedCountOpen_ = false;
}

// Adds the still open counts to those of closed connections. A server that sent neither connected
// nor unconnected messages writes no line.
void TzMessageRouterServices::TraceTotalCounts() {
  DWORD connected = connectedCountOpen_ ? connectedMessages_ : 0;
  DWORD signedTotal = signedCountOpen_ ? sequenceCounter_ : 0;
  for (const DWORD count : connectedHistory_) connected += count;
  for (const DWORD count : signedHistory_) signedTotal += count;
  if (unconnectedMessages_ == 0 && connected == 0) return;
  char counts[160];
  std::snprintf(counts, sizeof counts, "Connected %9u | High Integrity %9u (%6s) | Unconnected %9u",
                static_cast<unsigned>(connected), static_cast<unsigned>(signedTotal),
                FormatSignedShare(connected, signedTotal).c_str(), static_cast<unsigned>(unconnectedMessages_));
  char line[224];
  std::snprintf(line, sizeof line, "\nPacket Server Total Message Counts: %s", counts);
  WritePacketLogLine(line);
}
