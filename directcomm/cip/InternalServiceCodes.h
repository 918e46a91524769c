// The layer's internal service codes (the service table's numbering) of the services its displays and
// builders name. Common services keep their CIP code; class-specific ones are numbered per service and class.
#pragma once
#include "kpl/base/types.h"

namespace internal_service {
// Common services.
inline constexpr WORD kGetAttributesAll = 0x01;
// Hexadecimal marks the codes that are CIP codes themselves; the decimal values of the later
// groups are table numbers, not service bytes for the wire.
inline constexpr WORD kGetAttributeList = 0x03;
inline constexpr WORD kSetAttributeList = 0x04;
inline constexpr WORD kReset = 0x05;
inline constexpr WORD kStart = 0x06;
inline constexpr WORD kCreate = 0x08;
inline constexpr WORD kMultipleServicePacket = 0x0A;
inline constexpr WORD kGetAttributeSingle = 0x0E;
inline constexpr WORD kSetAttributeSingle = 0x10;

// Message Router.
inline constexpr WORD kBlockCommand = 25;
inline constexpr WORD kLargeWrite = 57;
inline constexpr WORD kLargeRead = 89;
// The high-integrity codes are no fixed step away from the plain ones: the block command goes from
// 25 to 185 (160 more), the large write from 57 to 249 (192 more). Convert between them by name,
// not by adding.
inline constexpr WORD kHighIntegrityBlockCommand = 185;
inline constexpr WORD kHighIntegrityMultipleService = 217;
inline constexpr WORD kHighIntegrityLargeWrite = 249;
inline constexpr WORD kHighIntegrityLargeRead = 281;

// Connection Manager.
inline constexpr WORD kForwardClose = 409;
// Codes above 255 must stay in a WORD. Cut to a byte, 537 (0x219) becomes 0x19, which is 25, the
// value of kBlockCommand.
inline constexpr WORD kUnconnectedSend = 537;
inline constexpr WORD kNewForwardOpen = 601;

// Object-specific services.
inline constexpr WORD kRequestClockDescription = 121;
// 121 and 122 lie below 0x80, the range of CIP request codes, so the size of a value does not tell
// an internal number from a CIP code.
inline constexpr WORD kCreateUnicodeControllerLogEntry = 122;
inline constexpr WORD kGetInstancesList = 313;
inline constexpr WORD kAutoGenerateScanList = 320;
inline constexpr WORD kExpandedRead = 324;
inline constexpr WORD kRegisterRecord = 327;
inline constexpr WORD kRead = 346;
inline constexpr WORD kDirectCommandExecute = 350;
inline constexpr WORD kSaveProgram = 351;
inline constexpr WORD kDirectCommandPoll = 383;
inline constexpr WORD kSearch = 386;
inline constexpr WORD kAddDriverConfigure = 415;
inline constexpr WORD kGetInformation = 417;
inline constexpr WORD kModifyAkaCreate = 419;
inline constexpr WORD kExpandedSearch = 421;
inline constexpr WORD kAddTagMappingDataLog = 422;
inline constexpr WORD kOffsetRead = 444;
// A test for this constant alone misses the Attach of class 791, which has the code 453.
inline constexpr WORD kAttach = 449;
inline constexpr WORD kMetadataRead = 450;
inline constexpr WORD kAddValues = 451;
// One number stands for two services, so code that names or builds 453 has to look at the class
// too.
inline constexpr WORD kWriteWireList = 453;  // also Attach of class 791
inline constexpr WORD kSearchProgram = 473;
inline constexpr WORD kDetach = 480;
inline constexpr WORD kGetRegisteredTerminals = 483;
// 484 needs the class for the same reason, and kDetach (480) does not cover class 791.
inline constexpr WORD kReadWireList = 484;  // also Detach of class 791
inline constexpr WORD kGetFileDetails = 509;
inline constexpr WORD kQueryValueWithMuid = 512;
inline constexpr WORD kCreateFile = 541;
inline constexpr WORD kQueryValue = 544;
inline constexpr WORD kGetRungInformation = 569;
inline constexpr WORD kSeekFile = 570;
inline constexpr WORD kQueryFull = 573;
inline constexpr WORD kCloseFile = 602;
inline constexpr WORD kDeleteFile = 634;
inline constexpr WORD kTransactionStart = 636;
inline constexpr WORD kGetMemoryBlockAddress = 666;
inline constexpr WORD kAddTagMapping = 667;
inline constexpr WORD kCreateDirectory = 670;
inline constexpr WORD kDeleteTagMapping = 698;
inline constexpr WORD kMoveRename = 701;
inline constexpr WORD kGetTagMappingList = 731;
// The find services are 733, 763 and 793, with tag mapping and transaction codes in between, so a
// range test cannot pick them out.
inline constexpr WORD kFindFirst = 733;
inline constexpr WORD kModifyTagMapping = 761;
inline constexpr WORD kTransactionCommit = 762;
inline constexpr WORD kFindNext = 763;
inline constexpr WORD kFindClose = 793;
inline constexpr WORD kMount = 825;
inline constexpr WORD kDirectory = 857;
inline constexpr WORD kRegisterConnection = 859;
inline constexpr WORD kChangeDirectory = 889;
inline constexpr WORD kUnMount = 921;
inline constexpr WORD kCreateControllerLogEntry = 923;
inline constexpr WORD kLargeDataRead = 924;
inline constexpr WORD kAddControllerLogForce = 953;
inline constexpr WORD kGetSafetyInformation = 954;
inline constexpr WORD kLargeDataWrite = 955;
}  // namespace internal_service
