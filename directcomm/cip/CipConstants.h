// The CIP codes the layer speaks: segment types and logical segment formats of EPATHs, general status codes,
// the common services and the common class ids. One home for each; the names follow the CIP documents.
#pragma once
#include "kpl/base/types.h"

namespace cip {

// The segment type: the top three bits of a segment's first byte.
namespace segment {
inline constexpr BYTE kTypeMask = 0xE0;
inline constexpr BYTE kPort = 0x00;
inline constexpr BYTE kLogical = 0x20;
inline constexpr BYTE kNetwork = 0x40;
inline constexpr BYTE kSymbolic = 0x60;
inline constexpr BYTE kData = 0x80;
}  // namespace segment

// A port segment's first byte: the port identifier in the low four bits (15: a 16-bit port follows) and the
// extended link address size flag.
namespace port_segment {
inline constexpr BYTE kPortIdentifierMask = 0x0F;
inline constexpr BYTE kExtendedPortIdentifier = 0x0F;
inline constexpr BYTE kExtendedLinkAddressSize = 0x10;
}  // namespace port_segment

// A logical segment's first byte: segment type, logical type (bits 2-4) and logical format (bits 0-1).
namespace logical {
inline constexpr BYTE kTypeMask = 0x1C;
inline constexpr BYTE kClassId = 0x00;
inline constexpr BYTE kInstanceId = 0x04;
inline constexpr BYTE kMemberId = 0x08;
inline constexpr BYTE kConnectionPoint = 0x0C;
inline constexpr BYTE kAttributeId = 0x10;
inline constexpr BYTE kSpecial = 0x14;

inline constexpr BYTE kFormatMask = 0x03;
inline constexpr BYTE k8BitFormat = 0x00;
inline constexpr BYTE k16BitFormat = 0x01;  // a pad byte, then the value
inline constexpr BYTE k32BitFormat = 0x02;  // a pad byte, then the value

// The special logical segment of format 0: the electronic key, and its key format with its 8 bytes of data.
inline constexpr BYTE kElectronicKey = segment::kLogical | kSpecial;
inline constexpr BYTE kElectronicKeyFormat = 0x04;
}  // namespace logical

// Data segment subtypes (the whole first byte).
namespace data_segment {
inline constexpr BYTE kSimpleData = 0x80;
inline constexpr BYTE kAnsiExtendedSymbol = 0x91;
}  // namespace data_segment

// General status codes of a reply.
namespace status {
inline constexpr BYTE kSuccess = 0x00;
inline constexpr BYTE kConnectionFailure = 0x01;
inline constexpr BYTE kResourceUnavailable = 0x02;
inline constexpr BYTE kInvalidParameterValue = 0x03;
inline constexpr BYTE kPathSegmentError = 0x04;
inline constexpr BYTE kPathDestinationUnknown = 0x05;
inline constexpr BYTE kPartialTransfer = 0x06;
inline constexpr BYTE kConnectionLost = 0x07;
inline constexpr BYTE kServiceNotSupported = 0x08;
inline constexpr BYTE kInvalidAttributeValue = 0x09;
inline constexpr BYTE kAttributeListError = 0x0A;
inline constexpr BYTE kAlreadyInRequestedMode = 0x0B;
inline constexpr BYTE kObjectStateConflict = 0x0C;
inline constexpr BYTE kObjectAlreadyExists = 0x0D;
inline constexpr BYTE kAttributeNotSettable = 0x0E;
inline constexpr BYTE kPrivilegeViolation = 0x0F;
inline constexpr BYTE kDeviceStateConflict = 0x10;
inline constexpr BYTE kReplyDataTooLarge = 0x11;
inline constexpr BYTE kFragmentationOfPrimitiveValue = 0x12;
inline constexpr BYTE kNotEnoughData = 0x13;
inline constexpr BYTE kAttributeNotSupported = 0x14;
inline constexpr BYTE kTooMuchData = 0x15;
inline constexpr BYTE kObjectDoesNotExist = 0x16;
inline constexpr BYTE kInvalidAttributeValueList = 0x1D;
inline constexpr BYTE kEmbeddedServiceError = 0x1E;
inline constexpr BYTE kVendorSpecificError = 0x1F;
inline constexpr BYTE kInvalidParameter = 0x20;
inline constexpr BYTE kInvalidReplyReceived = 0x22;
}  // namespace status

// Services. A reply carries its request's service code with the reply bit set.
namespace service {
inline constexpr BYTE kReplyBit = 0x80;
inline constexpr BYTE kCodeMask = 0x7F;
inline constexpr BYTE kGetAttributesAll = 0x01;
inline constexpr BYTE kSetAttributesAll = 0x02;
inline constexpr BYTE kGetAttributeList = 0x03;
inline constexpr BYTE kSetAttributeList = 0x04;
inline constexpr BYTE kReset = 0x05;
inline constexpr BYTE kStart = 0x06;
inline constexpr BYTE kStop = 0x07;
inline constexpr BYTE kCreate = 0x08;
inline constexpr BYTE kDelete = 0x09;
inline constexpr BYTE kMultipleServicePacket = 0x0A;
inline constexpr BYTE kGetAttributeSingle = 0x0E;
inline constexpr BYTE kSetAttributeSingle = 0x10;
// Connection Manager
inline constexpr BYTE kForwardClose = 0x4E;
inline constexpr BYTE kUnconnectedSend = 0x52;
inline constexpr BYTE kForwardOpen = 0x54;
}  // namespace service

// Class ids of the common objects.
namespace class_id {
inline constexpr WORD kIdentity = 0x01;
inline constexpr WORD kMessageRouter = 0x02;
inline constexpr WORD kConnectionManager = 0x06;
inline constexpr WORD kPort = 0xF4;
inline constexpr WORD kTcpIpInterface = 0xF5;
}  // namespace class_id

}  // namespace cip
