// The identification of a browse target's device: Get Attributes All of its Identity object.
#include <cstring>

#include "cip/ByteCursor.h"
#include "transport/CachedTargets.h"
#include "transport/ControlNetChannel.h"
#include "transport/DtlForwarders.h"

namespace {

// PingTarget produces 25 and 24 itself, while 14 and 138 are statuses of the library's send that
// it singles out. All of them share one return value with the library's other codes.
constexpr DWORD kPingInvalidParameters = 25;
constexpr DWORD kPingNoDtsa = 24;
constexpr DWORD kPingNotAnswering = 14;
constexpr DWORD kPingBadPath = 138;
constexpr DWORD kPingTimeoutMs = 10000;
constexpr BYTE kGetAttributesAll = 0x01;
// Identity object (class 1), instance 1, with its size in words first.
constexpr BYTE kIdentityInstancePath[] = {0x02, 0x20, 0x01, 0x24, 0x01};
constexpr size_t kPingReplyRoom = 512;

std::string PingLibraryText(DWORD status) {
  char text[256];
  DtlErrorString(status, text, sizeof text);
  return text;
}

// The record is zeroed first and then filled in wire order up to the first field the reply does
// not hold. A 6-byte reply gives vendor, device type and product code and leaves the rest 0; the
// caller is not told that it was short.
void ReadIdentity(const BYTE* reply, size_t length, ScoutlistIdentity* identity) {
  std::memset(identity, 0, sizeof *identity);
  ByteReader in(reply, length);
  // Each field only when the reply holds it (read into aligned locals: the record is packed).
  WORD word = 0;
  BYTE byte = 0;
  DWORD serial = 0;
  if (!in.U16(word)) return;
  identity->vendorId = word;
  if (!in.U16(word)) return;
  identity->deviceType = word;
  if (!in.U16(word)) return;
  identity->productCode = word;
  if (!in.U8(byte)) return;
  identity->majorRevision = byte;
  if (!in.U8(byte)) return;
  identity->minorRevision = byte;
  if (!in.U16(word)) return;
  identity->status = word;
  if (!in.U32(serial)) return;
  identity->serialNumber = serial;
  BYTE nameLength = 0;
  // The whole announced name has to be present, or both the length and the name stay zero. A name
  // longer than kIdentityNameMax is cut, and the stored length is that of the kept part.
  if (!in.U8(nameLength) || !in.Has(nameLength)) return;
  const BYTE kept = nameLength < kIdentityNameMax ? nameLength : static_cast<BYTE>(kIdentityNameMax);
  identity->productNameLength = kept;
  in.Bytes(reinterpret_cast<BYTE*>(identity->productName), kept);
}

}  // namespace

// The low byte of the status picks the text, and the extended status counts only for 0x01.
// Extended 0x0204 gives "cip connection failure - 0x0204 UnConnected Message Timeout"; one outside
// the list gives the plain text without its number.
std::string PingCipErrorText(DWORD status, DWORD extendedStatus) {
  switch (status & 0xFF) {
    case 0x01: {
      const char* detail = nullptr;
      switch (extendedStatus) {
        case 0x0204: detail = "UnConnected Message Timeout"; break;
        case 0x0205: detail = "UnConnected Send Error"; break;
        case 0x0312: detail = "Link Address invalid; bad slot number"; break;
        case 0x0318: detail = "Path to self invalid"; break;
        default: return "cip connection failure";
      }
      char text[96];
      std::snprintf(text, sizeof text, "cip connection failure - 0x%04x %s", static_cast<unsigned>(extendedStatus),
                    detail);
      return text;
    }
    case 0x05: return "cip destination unknown";
    case 0x0A: return "cip attribute list error";
    default: return "cip error code unknown";
  }
}

DWORD PingTarget(void* target, ScoutlistIdentity* identity, std::string* errorText, DWORD* extendedStatus) {
  if (target == nullptr || identity == nullptr || errorText == nullptr || extendedStatus == nullptr) {
    if (errorText != nullptr) *errorText = "Invalid Parameters";
    if (extendedStatus != nullptr) *extendedStatus = 255;
    return kPingInvalidParameters;
  }
  uint32_t error = 0;
  void* dtsa = CreateDtsaFromTarget(target, &error);
  if (dtsa == nullptr) {
    *errorText = "DTL_CreateDtsaFromTarget() failed!";
    // A failure that comes without an error code becomes 24, because 0 would read as success.
    return error != 0 ? error : kPingNoDtsa;
  }
  BYTE reply[kPingReplyRoom];
  uint32_t replyLength = sizeof reply;
  uint32_t extended = 0;
  const uint32_t status = DtlCipMessageSendW(dtsa, kGetAttributesAll, kIdentityInstancePath, 0, 0, nullptr, 0, reply,
                                             &replyLength, &extended, kPingTimeoutMs);
  // The send has returned and the DTSA is not used again, so freeing it here covers each of the
  // returns below.
  FreeDtsa(dtsa);
  if (status != 0) {
    // These two statuses return before extendedStatus is written, so it keeps the caller's value,
    // as it does on success.
    if (status == kPingNotAnswering || status == kPingBadPath) {
      *errorText = PingLibraryText(status);
      return status;
    }
    *extendedStatus = extended & 0xFFFF;
    *errorText = (status & dtl::kCipErrorFlag) != 0 ? PingCipErrorText(status, *extendedStatus) : PingLibraryText(status);
    return status;
  }
  errorText->clear();
  // The length is capped at the 512 bytes of the buffer, so a larger reported length cannot make
  // the reader run past it.
  ReadIdentity(reply, replyLength < sizeof reply ? replyLength : sizeof reply, identity);
  return 0;
}
