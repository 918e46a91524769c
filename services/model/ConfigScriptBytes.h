// The bytes of a port's configuration-script messages, free of host and server objects: the texts that carry
// bytes two to a UTF-16 code unit, the walk over a single-message stream, the object type to CIP class tables,
// and the request paths of every script the model writes.
#pragma once
#include <cstddef>
#include <vector>

#include "kpl/afx.h"

namespace config_script {

// ---- Byte-carrying texts ----------------------------------------------------------------------------------
// The bytes of a text: each code unit gives its low byte, then its high byte.
std::vector<BYTE> BytesOfText(const CString& csText);
// The text of bytes, two to a code unit, low byte first; an odd last byte fills a code unit of its own.
CString TextOfBytes(const BYTE* pBytes, size_t nSize);
inline CString TextOfBytes(const std::vector<BYTE>& bytes) { return TextOfBytes(bytes.data(), bytes.size()); }

// Overwrites a buffer that held a secret, in a way the compiler keeps.
void ClearSecret(void* pBuffer, size_t nSize);
inline void ClearSecret(std::vector<BYTE>& bytes) {
  ClearSecret(bytes.data(), bytes.size());
  bytes.clear();
}

// ---- Single-message streams --------------------------------------------------------------------------------
// One record of a stream: the device's object type, the instance, the attribute and the data.
struct SingleMessageRecord {
  BYTE nObjectType = 0;
  BYTE nInstanceLow = 0;
  BYTE nInstanceHigh = 0;
  BYTE nAttribute = 0;
  std::vector<BYTE> data;
};

enum class StreamVerdict {
  kComplete,         // ended at its length, or with a single closing 0 byte
  kLengthIncorrect,  // 1 to 5 bytes left over that are not a single closing 0
  kRecordOverrun,    // a record whose data runs past the end of the stream
};

// Walks the stream from its first byte; the records are filled only for a complete stream. No byte beyond the
// stream's size is read.
StreamVerdict WalkSingleMessageStream(const std::vector<BYTE>& stream, std::vector<SingleMessageRecord>* pRecords);

// The size of a record's header: type, instance low and high, attribute, data length.
inline constexpr size_t kSingleMessageHeaderSize = 5;

// ---- Object types and CIP classes -------------------------------------------------------------------------
// The CIP class of a device object type on a channel (0 first, 1 second) for a module's product type; 0 for
// a type the table lacks.
int ScriptObjectClass(int nProductType, int nObjectType, int nChannel);
// The object type of a CIP class, the inverse of the table of the product type; 0 for an unknown class.
int ScriptObjectType(int nProductType, int nClass);

// ---- Scripts and messages -----------------------------------------------------------------------------------
inline constexpr LONG kScriptConfigObject = 10;    // + channel
inline constexpr LONG kScriptSingleMessages = 20;  // + channel
inline constexpr LONG kScriptSetPassword = 50;
inline constexpr LONG kScriptClearFault = 60;
inline constexpr LONG kScriptReset = 61;
inline constexpr LONG kScriptClearHostFault = 62;
inline constexpr LONG kScriptSetSignature = 101;
inline constexpr LONG kScriptSemaphore = 150;
inline constexpr LONG kSignatureId = 100;
inline constexpr LONG kSignatureBits = 128;
inline constexpr size_t kSignatureBytes = 16;

inline constexpr BYTE kServiceSetAttributeSingle = 0x10;
inline constexpr BYTE kServiceDeviceCommand = 0x4B;  // the devices' own service of these objects

// A config object goes out in pieces of this many bytes, one message each.
inline constexpr size_t kConfigObjectPieceSize = 66;
inline constexpr BYTE kConfigObjectClassChannel1 = 0x9E;
inline constexpr BYTE kConfigObjectClassChannel2 = 0xA0;

inline constexpr BYTE kClearFaultValue = 1;
inline constexpr BYTE kResetValue = 3;
inline constexpr LONG kResetDelayLongMs = 45000;
inline constexpr LONG kResetDelayShortMs = 15000;
inline constexpr int kSemaphoreHeld = 0xFFFF;

using Path = std::vector<BYTE>;

Path ConfigObjectPath(int nChannel);
Path SingleMessagePath(BYTE nClass, BYTE nInstanceLow, BYTE nInstanceHigh, BYTE nAttribute);
Path SetPasswordPath();       // the password itself
Path ApplyPasswordPath();     // the flag that makes the device take it
Path DeviceCommandPath();     // clear faults (1) and reset (3)
Path ClearHostFaultPath();
Path SetSignaturePath();
Path SemaphorePath();

}  // namespace config_script
