// The reads a splice makes of the node at the packet server's current path: its identity, its Port object
// (entry port, port number and type, associated objects), its IP address.
#include <cstdio>
#include <cstring>
#include <vector>

#include "cip/ByteCursor.h"
#include "cip/CipConstants.h"
#include "cip/Output.h"
#include "messaging/AttributeReplies.h"
#include "messaging/MsgHandle.h"
#include "messaging/ObjectId.h"
#include "messaging/PacketServer.h"
#include "messaging/ResultCodes.h"
#include "messaging/SpliceDevices.h"
#include "messaging/SpliceReads.h"

namespace {

constexpr BYTE kSpliceConnectionFailure = 0x01;
constexpr WORD kSpliceAddressToSelf = 0x0318;
// The bytes ReadSpliceIdentity consumes: three words (6), 4 skipped bytes and the 4-byte serial
// number.
constexpr size_t kSpliceIdentityMinimum = 14;
constexpr size_t kSpliceIdentityRoom = 90;
constexpr WORD kSplicePortClass = 0xF4;
constexpr WORD kSpliceTcpIpClass = 0xF5;
constexpr WORD kSpliceVendorAddressClass = 0xAA;
constexpr WORD kSpliceEntryPortAttribute = 8;
constexpr WORD kSplicePortNumberAttribute = 2;
constexpr WORD kSplicePortTypeAttribute = 1;
constexpr WORD kSpliceAssociatedAttribute = 11;
constexpr WORD kSpliceIpAddressAttribute = 5;
constexpr BYTE kSpliceNotFound = 0x05;
constexpr BYTE kSpliceNoAttribute = 0x14;

// Reads one attribute of the node with Get Attribute Single; the reply data in `data`.
HRESULT ReadNodeAttribute(TzASAPacketServer* server, WORD classId, DWORD instance, WORD attribute,
                          std::vector<BYTE>* data, BYTE* generalStatus = nullptr) {
  TzMsgHandle* handle = nullptr;
  HRESULT result = CreateMsgHandle(&handle);
  if (result != S_OK) return result;
  TzASAInternalObjectID* objectId = nullptr;
  result = CreateObjectID(&objectId);
  if (result == S_OK) result = objectId->SetClass(classId);
  if (result == S_OK) result = objectId->SetInstance(instance);
  if (result == S_OK) result = server->GetAttributeSingle(handle, objectId, attribute, false);
  // A CIP error fills `data` as well, so a caller must look at the result before it uses the
  // bytes.
  if (result == S_OK || result == TzE_COMM_CIPERROR) *data = ReplyDataOf(handle);
  // Has to be read while the handle is still held. When no handle could be made the function has
  // returned already and the caller's status is untouched, which is why callers preset it to 0.
  if (generalStatus != nullptr) {
    BYTE general = 0;
    handle->GetGeneralStatus(&general);
    *generalStatus = general;
  }
  // Reached after a failed step too; deleting a null identifier does nothing.
  delete objectId;
  handle->Release();
  return result;
}

// A 16-bit value of exactly 2 bytes, not 0.
HRESULT ReadPortWord(TzASAPacketServer* server, DWORD instance, WORD attribute, WORD* value) {
  std::vector<BYTE> data;
  const HRESULT result = ReadNodeAttribute(server, kSplicePortClass, instance, attribute, &data);
  if (result != S_OK) return result;
  // The length is checked before both bytes are read. The word comes low byte first: 02 00 is 2.
  if (data.size() != 2) return TzE_BADREPLY;
  *value = static_cast<WORD>(data[0] | data[1] << 8);
  // A zero has already been stored in `*value` when this reports the bad reply, so the result
  // decides, not the value.
  return *value == 0 ? TzE_BADREPLY : S_OK;
}

}  // namespace

// The serial number is what tells two modules of the same product apart; the other three fields
// are equal for both.
bool operator==(const TzPathSpliceIdentityInfo& a, const TzPathSpliceIdentityInfo& b) {
  return a.vendorId == b.vendorId && a.deviceType == b.deviceType && a.productCode == b.productCode &&
         a.serialNumber == b.serialNumber;
}

// Shared by the identity, vendor and legacy router checks. Each of them passes an empty vector and
// presets both status values to 0, because a failure to make the handle returns before they are
// cleared here.
HRESULT ReadIdentityRecord(TzASAPacketServer* server, std::vector<BYTE>* data, BYTE* general, WORD* extended) {
  TzMsgHandle* handle = nullptr;
  HRESULT result = CreateMsgHandle(&handle);
  if (result != S_OK) return result;
  result = server->SendServiceRequest(handle, cip::service::kGetAttributesAll, 0, nullptr, 1, 1);
  *general = 0;
  *extended = 0;
  if (result == S_OK) {
    BYTE bytes[kSpliceIdentityRoom] = {};
    DWORD size = sizeof bytes;
    // When the reply data can't be fetched, `data` stays as it was while the result is still S_OK.
    // Callers therefore compare the size with kSpliceIdentityMinimum before they index the bytes.
    if (handle->GetReplyData(bytes, &size) == S_OK) data->assign(bytes, bytes + size);
  } else if (result == TzE_COMM_CIPERROR) {
    handle->GetGeneralStatus(general);
    BYTE words[2] = {};
    DWORD size = sizeof words;
    // Low byte first: 18 03 gives 0x0318. With fewer than 2 bytes the extended status stays 0.
    if (handle->GetExtendedStatus(words, &size, false) == S_OK && size >= 2)
      *extended = static_cast<WORD>(words[0] | words[1] << 8);
  }
  handle->Release();
  return result;
}

// Fills `identity` from the module at the server's current path. A CIP error is narrowed to two
// results: general status 0x01 with extended status 0x0318 means the path leads back to the
// sender, and every other pair is reported as a bad path. Other failures pass through unchanged,
// and in all failing cases `identity` is not written.
HRESULT ReadSpliceIdentity(TzASAPacketServer* server, TzPathSpliceIdentityInfo* identity) {
  as_OutputLine("\nPath-splicing reading identity of module");
  std::vector<BYTE> data;
  BYTE general = 0;
  WORD extended = 0;
  HRESULT result = ReadIdentityRecord(server, &data, &general, &extended);
  if (result == TzE_COMM_CIPERROR)
    return general == kSpliceConnectionFailure && extended == kSpliceAddressToSelf ? TzE_COMM_ADDRESSTOSELF
                                                                                   : TzE_COMM_BADPATH;
  if (result != S_OK) return result;
  ByteReader reader(data.data(), data.size());
  // This check covers all the reads below, so their own results are not looked at.
  if (data.size() < kSpliceIdentityMinimum) return TzE_BADREPLY;
  reader.U16(identity->vendorId);
  reader.U16(identity->deviceType);
  reader.U16(identity->productCode);
  // Moves from offset 6 to 10; the serial number then ends at 14, the minimum length.
  reader.Skip(4);
  reader.U32(identity->serialNumber);
  return S_OK;
}

HRESULT ReadEntryPortInstance(TzASAPacketServer* server, WORD* instance) {
  as_OutputLine("\nPath-splicing reading Incoming Port Instance");
  // Instance 0 addresses the class itself, not one of its ports.
  return ReadPortWord(server, 0, kSpliceEntryPortAttribute, instance);
}

// Two requests in a row: the first finds the entry port's instance, the second asks that instance
// for its number. `*entryInstance` stays valid when only the second one fails.
HRESULT ReadIncomingPortNumber(TzASAPacketServer* server, WORD* entryInstance, WORD* port) {
  const HRESULT entry = ReadEntryPortInstance(server, entryInstance);
  if (entry != S_OK) return entry;
  as_OutputLine("\nPath-splicing read Incoming Port Number");
  return ReadPortWord(server, *entryInstance, kSplicePortNumberAttribute, port);
}

HRESULT ReadPortType(TzASAPacketServer* server, WORD entryInstance, WORD* type) {
  std::vector<BYTE> data;
  const HRESULT result = ReadNodeAttribute(server, kSplicePortClass, entryInstance, kSplicePortTypeAttribute, &data);
  if (result != S_OK) return result;
  // Unlike ReadPortWord, this accepts 0 as a value, so the word is decoded here.
  if (data.size() != 2) return TzE_BADREPLY;
  *type = static_cast<WORD>(data[0] | data[1] << 8);
  return S_OK;
}

HRESULT ReadTcpIpInstance(TzASAPacketServer* server, WORD entryInstance, DWORD* instance) {
  *instance = 1;
  // Without a port instance there is nothing to ask, and the preset instance 1 is the answer.
  if (entryInstance == 0) {
    as_OutputLineF("\nTCP/IP Instance %u is associated with Port Instance %u", 1u, 0u);
    return S_OK;
  }
  as_OutputLine("\nPath-splicing reading Associated Communication Objects Port object attribute");
  std::vector<BYTE> data;
  BYTE general = 0;
  HRESULT result =
      ReadNodeAttribute(server, kSplicePortClass, entryInstance, kSpliceAssociatedAttribute, &data, &general);
  if (result == TzE_COMM_CIPERROR && (general == kSpliceNoAttribute || general == kSpliceNotFound)) {
    result = S_OK;  // no list of associated objects: the first TCP/IP instance
  } else if (result == S_OK) {
    // S_FALSE means "still searching" from here on. The loop tests it before it reads data[0], so
    // an empty reply never reaches that index.
    result = data.empty() ? TzE_BADREPLY : S_FALSE;
    size_t at = 1;  // the count byte
    // Example: 01 02 20 F5 24 03 has one entry. The byte 02 is stepped over, 20 F5 decodes to
    // class 0xF5 and 24 03 to instance 3, so `*instance` becomes 3. The first TCP/IP entry ends
    // the loop. An entry that is cut short, or whose class number exceeds 16 bits, makes the whole
    // reply bad.
    for (BYTE entry = 0; result == S_FALSE && entry < data[0]; ++entry) {
      DWORD classId = 0, found = 0;
      ++at;  // one byte before each entry's segments
      if (at > data.size() ||
          DecodeLogicalSegment(data.data(), data.size(), at, cip::logical::kClassId, classId) != S_OK ||
          DecodeLogicalSegment(data.data(), data.size(), at, cip::logical::kInstanceId, found) != S_OK ||
          classId > 0xFFFF) {
        result = TzE_BADREPLY;
      } else if (classId == kSpliceTcpIpClass) {
        *instance = found;
        result = S_OK;
      }
    }
    if (result == S_FALSE) result = S_OK;  // no TCP/IP object listed: the first instance
  }
  if (result == S_OK)
    as_OutputLineF("\nTCP/IP Instance %u is associated with Port Instance %u", static_cast<unsigned>(*instance),
                   unsigned{entryInstance});
  else
    as_OutputLineF("\nError getting TCP/IP instance associated with Port Instance %u: 0x%08X",
                   unsigned{entryInstance}, static_cast<unsigned>(result));
  return result;
}

// The class and attribute are parameters because ReadNodeIpAddress tries two different objects.
// The first four bytes are taken low byte first and any further ones ignored: 04 03 02 01 becomes
// 0x01020304 and is traced as 1.2.3.4. `*address` is written on success alone.
HRESULT ReadIpAddressAttribute(TzASAPacketServer* server, WORD classId, DWORD instance, WORD attribute,
                               DWORD* address) {
  as_OutputLine("\nPath-splicing reading IP Address from open TCP/IP object");
  std::vector<BYTE> data;
  HRESULT result = ReadNodeAttribute(server, classId, instance, attribute, &data);
  // Only a reply that holds the 4 bytes of an address is read.
  if (result == S_OK && data.size() < 4) result = TzE_BADREPLY;
  if (result != S_OK) {
    as_OutputLineF("\nError reading IP address: 0x%08X", static_cast<unsigned>(result));
    return result;
  }
  *address = DWORD{data[0]} | DWORD{data[1]} << 8 | DWORD{data[2]} << 16 | DWORD{data[3]} << 24;
  as_OutputLineF("\nIP Address read was %u.%u.%u.%u", unsigned{data[3]}, unsigned{data[2]}, unsigned{data[1]},
                 unsigned{data[0]});
  return S_OK;
}

HRESULT IsVendorOneDevice(TzASAPacketServer* server, bool* vendorOne) {
  as_OutputLine("\nPath-splicing check for Corvane vendor ID 1 device");
  *vendorOne = false;
  std::vector<BYTE> data;
  BYTE general = 0;
  WORD extended = 0;
  HRESULT result = ReadIdentityRecord(server, &data, &general, &extended);
  // An S_OK read may still have left `data` short or empty, so this has to come before the vendor
  // id is taken from its first two bytes.
  if (result == S_OK && data.size() < kSpliceIdentityMinimum) result = TzE_BADREPLY;
  if (result != S_OK) {
    as_OutputLineF("\nError determining if device is a Corvane device: 0x%08X", static_cast<unsigned>(result));
    return result;
  }
  *vendorOne = (data[0] | data[1] << 8) == 1;
  as_OutputLine(*vendorOne ? "\nPath-splicing device is a Corvane vendor ID 1 device"
                           : "\nPath-splicing device is not a Corvane vendor ID 1 device");
  return S_OK;
}

// Has three outcomes: S_OK with `*known` true, S_OK with `*known` false, and a failure. `*address`
// may be used in the first case only. The order is the TCP/IP object first, then, for a vendor 1
// device, that vendor's own object.
HRESULT ReadNodeIpAddress(TzASAPacketServer* server, WORD entryInstance, DWORD* address, bool* known) {
  *known = false;
  DWORD instance = 1;
  HRESULT result = ReadTcpIpInstance(server, entryInstance, &instance);
  if (result != S_OK) return result;
  // Any failure of this read, not just a CIP error, leads to the vendor check, and its code is not
  // passed on.
  if (ReadIpAddressAttribute(server, kSpliceTcpIpClass, instance, kSpliceIpAddressAttribute, address) == S_OK) {
    *known = true;
    return S_OK;
  }
  bool vendorOne = false;
  result = IsVendorOneDevice(server, &vendorOne);
  if (result != S_OK) return result;
  if (!vendorOne) return S_OK;  // the address stays unknown
  // The last source, so its failure is returned to the caller.
  result = ReadIpAddressAttribute(server, kSpliceVendorAddressClass, 1, 1, address);
  *known = result == S_OK;
  return result;
}

// Both answers, 0 and 1, are success codes, so SUCCEEDED can't tell them apart; a caller has to
// compare the value.
HRESULT IsLegacyRouter(TzASAPacketServer* server, const PathSegList& toNode) {
  as_OutputLine("\nPath-splicing check for legacy EtherNet/IP CIP router");
  // A last segment on port 1 settles the question without a request. An empty list goes on to the
  // identity read.
  if (!toNode.Empty() && toNode.Last().port == 1) {
    as_OutputLine("\nPath-splicing not a legacy EtherNet/IP CIP router because port type is backplane");
    return 1;
  }
  std::vector<BYTE> data;
  BYTE general = 0;
  WORD extended = 0;
  HRESULT result = ReadIdentityRecord(server, &data, &general, &extended);
  if (result == S_OK && data.size() < kSpliceIdentityMinimum) result = TzE_BADREPLY;
  if (result != S_OK) {
    as_OutputLineF("\nError determining if device is a legacy EtherNet/IP CIP router: 0x%08X",
                   static_cast<unsigned>(result));
    return result;
  }
  // The three words sit at offsets 0, 2 and 4, low byte first: 01 00 0C 00 3A 00 is vendor 1, type
  // 12, product 58, which matches.
  const WORD vendor = static_cast<WORD>(data[0] | data[1] << 8);
  const WORD type = static_cast<WORD>(data[2] | data[3] << 8);
  const WORD product = static_cast<WORD>(data[4] | data[5] << 8);
  if (vendor == 1 && type == 12 && (product == 20 || product == 58)) {
    as_OutputLineF("\nPath-splicing device is a legacy EtherNet/IP bridge (vendor 1, device type 12, product code %u)",
                   unsigned{product});
    return 0;
  }
  as_OutputLine("\nPath-splicing device is not a legacy EtherNet/IP bridge (vendor 1, device type 12, product code "
                "20 or 58)");
  return 1;
}

bool IsDottedIpAddress(const char* text, size_t length, DWORD* address) {
  if (text == nullptr) return false;
  DWORD value = 0;
  size_t at = 0;
  for (int part = 0; part < 4; ++part) {
    if (part > 0) {
      if (at >= length || text[at] != '.') return false;
      ++at;
    }
    unsigned number = 0;
    size_t digits = 0;
    // Stops after four digits, which keeps `number` at 9999 or less; a fourth digit is then
    // refused below. Leading zeros are decimal: "010" is 10.
    while (at < length && text[at] >= '0' && text[at] <= '9' && digits < 4) {
      number = number * 10 + static_cast<unsigned>(text[at] - '0');
      ++at;
      ++digits;
    }
    if (digits == 0 || digits > 3 || number > 255) return false;
    value = value << 8 | number;
  }
  // Refuses text after the fourth part, such as a port or a fifth number.
  if (at != length) return false;
  if (address != nullptr) *address = value;
  return true;
}
