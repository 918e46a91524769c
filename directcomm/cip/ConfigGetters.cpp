// The getters and predicates of the configuration block.
#include <algorithm>
#include <cstring>

#include "cip/ConfigAccess.h"

namespace {

// Reads single settings out of a configuration block. Read returns a plain field by value, CopyOut
// copies a text field and CopyBytes a counted byte field; a pointer to member tells each helper
// which field to use. They pass through WithConfig, which turns a null block into the default
// block and covers the access with the library data lock. as_GetVerbose is the exception and takes
// no lock. Predicates build on the getters, except where two fields must be read in one access.
template <class Field>
Field Read(AsConfigBlock* block, Field AsConfigBlock::*field) {
  return WithConfig(block, [&](AsConfigBlock& b) { return b.*field; });
}

// Copies a text field (cut to the buffer, terminated); the buffer stays untouched when the field is empty or
// its set-flag is clear. Answers the field's length (0 when not set).
template <size_t N>
size_t CopyOut(AsConfigBlock* block, char (AsConfigBlock::*field)[N], char* buffer, size_t size,
               WORD AsConfigBlock::*setFlag = nullptr) {
  // The return type is spelled out because the lambda returns both a literal 0 and size_t values,
  // which deduction would reject.
  return WithConfig(block, [&](AsConfigBlock& b) -> size_t {
    // The flag comes first, so text left in a field whose flag is clear is not reported.
    if (setFlag != nullptr && b.*setFlag == 0) return 0;
    // Bounded by the array size, so a field without a terminator gives N and is not read past its
    // end.
    const size_t length = strnlen(b.*field, N);
    // A null buffer or a size of 0 turns the call into a length query.
    if (length == 0 || buffer == nullptr || size == 0) return length;
    // Size is at least 1 here, so the subtraction cannot wrap. A 20-character text and a buffer of
    // 8 give 7 characters and the terminator, while 20 is returned; a result not below the buffer
    // size therefore means the text was cut.
    const size_t copied = std::min(length, size - 1);
    std::memcpy(buffer, b.*field, copied);
    buffer[copied] = '\0';
    return length;
  });
}

// With 12 stored bytes and room for 8, copies 8 and returns 12, so the caller must compare the
// result with its own size. A null buffer only asks for the count. The stored count must not
// exceed 510, since apart from it only the caller's size limits the copy.
WORD CopyBytes(AsConfigBlock* block, AsConfigBytes AsConfigBlock::*field, BYTE* buffer, size_t size) {
  return WithConfig(block, [&](AsConfigBlock& b) {
    const AsConfigBytes& bytes = b.*field;
    if (buffer != nullptr) std::memcpy(buffer, bytes.bytes, std::min<size_t>(bytes.count, size));
    return bytes.count;
  });
}

// Gives exactly 1 or 0 in the WORD that the predicates return.
WORD Is(bool condition) { return condition ? 1 : 0; }

}  // namespace

// Each getter is an access of its own. Two calls on the default block can see a change between
// them, so values that belong together need one WithConfig call or a private copy of the block.
DWORD as_GetCommType(AsConfigBlock* b) { return Read(b, &AsConfigBlock::commType); }
DWORD as_GetProtocol(AsConfigBlock* b) { return Read(b, &AsConfigBlock::protocol); }

// The path texts have no set flag; a result of 0 with an untouched buffer is the only sign of an
// empty path.
size_t as_GetCnetPathText(AsConfigBlock* b, char* s, size_t n) {
  return CopyOut(b, &AsConfigBlock::cnetPathText, s, n);
}
size_t as_GetDf1PathText(AsConfigBlock* b, char* s, size_t n) { return CopyOut(b, &AsConfigBlock::df1PathText, s, n); }
size_t as_GetDhpPathText(AsConfigBlock* b, char* s, size_t n) { return CopyOut(b, &AsConfigBlock::dhpPathText, s, n); }
size_t as_GetEnetPathText(AsConfigBlock* b, char* s, size_t n) {
  return CopyOut(b, &AsConfigBlock::enetPathText, s, n);
}
size_t as_GetOnetPathText(AsConfigBlock* b, char* s, size_t n) {
  return CopyOut(b, &AsConfigBlock::onetPathText, s, n);
}

// The path bytes are counted, not terminated, and may contain zeros, so the returned count is
// needed to use them.
WORD as_GetCnetPathBytes(AsConfigBlock* b, BYTE* s, size_t n) { return CopyBytes(b, &AsConfigBlock::cnetPath, s, n); }
WORD as_GetDf1PathBytes(AsConfigBlock* b, BYTE* s, size_t n) { return CopyBytes(b, &AsConfigBlock::df1Path, s, n); }
WORD as_GetDhpPathBytes(AsConfigBlock* b, BYTE* s, size_t n) { return CopyBytes(b, &AsConfigBlock::dhpPath, s, n); }
WORD as_GetEnetPathBytes(AsConfigBlock* b, BYTE* s, size_t n) { return CopyBytes(b, &AsConfigBlock::enetPath, s, n); }
WORD as_GetOnetPathBytes(AsConfigBlock* b, BYTE* s, size_t n) { return CopyBytes(b, &AsConfigBlock::onetPath, s, n); }

size_t as_GetCnetDriverName(AsConfigBlock* b, char* s, size_t n) {
  return CopyOut(b, &AsConfigBlock::cnetDriverName, s, n);
}
size_t as_GetDf1DriverName(AsConfigBlock* b, char* s, size_t n) {
  return CopyOut(b, &AsConfigBlock::df1DriverName, s, n);
}
size_t as_GetDhpDriverName(AsConfigBlock* b, char* s, size_t n) {
  return CopyOut(b, &AsConfigBlock::dhpDriverName, s, n);
}
size_t as_GetEnetDriverName(AsConfigBlock* b, char* s, size_t n) {
  return CopyOut(b, &AsConfigBlock::enetDriverName, s, n);
}
size_t as_GetOnetDriverName(AsConfigBlock* b, char* s, size_t n) {
  return CopyOut(b, &AsConfigBlock::onetDriverName, s, n);
}

WORD as_GetDtlStation(AsConfigBlock* b) { return Read(b, &AsConfigBlock::dtlStation); }
WORD as_GetDf1Comm(AsConfigBlock* b) { return Read(b, &AsConfigBlock::df1Comm); }
// Returns 0 and leaves the buffer alone while claNameSet is 0, whatever the field holds.
size_t as_GetClaFileName(AsConfigBlock* b, char* s, size_t n) {
  return CopyOut(b, &AsConfigBlock::claFileName, s, n, &AsConfigBlock::claNameSet);
}
DWORD as_GetAltMessageTimeOut(AsConfigBlock* b) { return Read(b, &AsConfigBlock::altMessageTimeOut); }
// Bypasses WithConfig so that frequent callers do not wait for the library data lock. For the
// default block, a change becomes visible here only after as_PublishDefaultVerbose has run.
WORD as_GetVerbose(AsConfigBlock* b) { return b != nullptr ? b->verbose : as_GetDefaultVerbose(); }
// Looks at the default block alone; flags in a packet server's own copy have no effect. 0x2040
// gives true, 0x2000 false.
bool as_IsDetailedLogging() { return (as_GetVerbose(nullptr) & kVerboseDetailedLogging) != 0; }
DWORD as_GetWaitDelay(AsConfigBlock* b) { return Read(b, &AsConfigBlock::waitDelay); }
WORD as_GetForwardOpenTimeOut(AsConfigBlock* b) { return Read(b, &AsConfigBlock::forwardOpenTimeOut); }
WORD as_GetChangeLogStartRecord(AsConfigBlock* b) { return Read(b, &AsConfigBlock::changeLogStartRecord); }
WORD as_GetChangeLogReadCount(AsConfigBlock* b) { return Read(b, &AsConfigBlock::changeLogReadCount); }
DWORD as_GetChangeLogAllocation(AsConfigBlock* b) { return Read(b, &AsConfigBlock::changeLogAllocation); }
WORD as_GetRevisionWarningCount(AsConfigBlock* b) { return Read(b, &AsConfigBlock::revisionWarningCount); }
size_t as_GetVolCommSetup(AsConfigBlock* b, char* s, size_t n) {
  return CopyOut(b, &AsConfigBlock::volCommSetup, s, n);
}
size_t as_GetAdfTemplatePath(AsConfigBlock* b, char* s, size_t n) {
  return CopyOut(b, &AsConfigBlock::adfTemplatePath, s, n, &AsConfigBlock::adfPathSet);
}
// Returns the stored word as it is, not reduced to 1 or 0, so callers should compare it with 0.
WORD as_IsAdfTemplatePathSet(AsConfigBlock* b) { return Read(b, &AsConfigBlock::adfPathSet); }
size_t as_GetLogFilePath(AsConfigBlock* b, char* s, size_t n) {
  return CopyOut(b, &AsConfigBlock::logFilePath, s, n, &AsConfigBlock::logPathSet);
}
WORD as_IsLogFilePathSet(AsConfigBlock* b) { return Read(b, &AsConfigBlock::logPathSet); }
WORD as_IsClaFileNameSet(AsConfigBlock* b) { return Read(b, &AsConfigBlock::claNameSet); }
// The plain field: debugOverride is not applied here, and a caller that honours it must combine
// the values itself.
DWORD as_GetMessageTimeOut(AsConfigBlock* b) { return Read(b, &AsConfigBlock::messageTimeOut); }
// Ignores connectionSizeOverride; as_GetEffectiveConnectionSize takes it into account.
DWORD as_GetConnectionSize(AsConfigBlock* b) { return Read(b, &AsConfigBlock::connectionSize); }
DWORD as_GetRequestedPacketInterval(AsConfigBlock* b) { return Read(b, &AsConfigBlock::requestedPacketInterval); }
DWORD as_GetTimeOutMultiplier(AsConfigBlock* b) { return Read(b, &AsConfigBlock::timeOutMultiplier); }
DWORD as_GetDebugOverride(AsConfigBlock* b) { return Read(b, &AsConfigBlock::debugOverride); }
DWORD as_GetDebugMessageTimeOut(AsConfigBlock* b) { return Read(b, &AsConfigBlock::debugMessageTimeOut); }
DWORD as_GetDebugRequestedPacketInterval(AsConfigBlock* b) {
  return Read(b, &AsConfigBlock::debugRequestedPacketInterval);
}
DWORD as_GetDebugTimeOutMultiplier(AsConfigBlock* b) { return Read(b, &AsConfigBlock::debugTimeOutMultiplier); }
// A dot for the local machine is returned unchanged; only the settings dump replaces it with
// words.
size_t as_GetPipeMachineName(AsConfigBlock* b, char* s, size_t n) {
  return CopyOut(b, &AsConfigBlock::pipeMachineName, s, n);
}
DWORD as_GetReadExecRungThreshold(AsConfigBlock* b) { return Read(b, &AsConfigBlock::readExecRungThreshold); }
DWORD as_GetLogFileMaximumSize(AsConfigBlock* b) { return Read(b, &AsConfigBlock::logFileMaximumSize); }

// All or nothing, unlike CopyBytes, because a record cut short would no longer match its own size
// field.
WORD as_GetScoutlistData(AsConfigBlock* block, BYTE* buffer, size_t* size) {
  return WithConfig(block, [&](AsConfigBlock& b) -> WORD {
    const WORD count = b.scoutlistData.count;
    // The room must be read before the next line overwrites *size with the stored count. A null
    // size counts as no room.
    const size_t room = size != nullptr ? *size : 0;
    if (size != nullptr) *size = count;
    // With room for 100 and 300 stored bytes, nothing is copied, 0 is returned and *size becomes
    // 300, so the caller can repeat the call with a larger buffer. An empty record also returns 0,
    // but then *size is 0 too.
    if (buffer == nullptr || room < count) return 0;
    std::memcpy(buffer, b.scoutlistData.bytes, count);
    return count;
  });
}

DWORD as_GetClearMemoryMessageTimeOut(AsConfigBlock* b) { return Read(b, &AsConfigBlock::clearMemoryMessageTimeOut); }
DWORD as_GetTransactionMessageTimeOut(AsConfigBlock* b) { return Read(b, &AsConfigBlock::transactionMessageTimeOut); }
WORD as_GetUsePing(AsConfigBlock* b) { return Read(b, &AsConfigBlock::usePing); }
DWORD as_GetDtlDiagnostics(AsConfigBlock* b) { return Read(b, &AsConfigBlock::dtlDiagnostics); }
DWORD as_GetConnectionSizeOverride(AsConfigBlock* b) { return Read(b, &AsConfigBlock::connectionSizeOverride); }

DWORD as_GetEffectiveConnectionSize(AsConfigBlock* block) {
  // Both fields are read in one access, so the override and the size belong to the same state.
  // Override 0 with size 500 gives 500; override 4000 gives 4000.
  return WithConfig(block, [](AsConfigBlock& b) {
    return b.connectionSizeOverride != 0 ? b.connectionSizeOverride : b.connectionSize;
  });
}

// The type predicates compare with one constant each, so a value outside 0 to 5 makes all six
// return 0.
WORD as_IsCommTypeDf1(AsConfigBlock* b) { return Is(as_GetCommType(b) == kCommTypeDf1); }
WORD as_IsCommTypeCnet(AsConfigBlock* b) { return Is(as_GetCommType(b) == kCommTypeCnet); }
WORD as_IsCommTypeDhp(AsConfigBlock* b) { return Is(as_GetCommType(b) == kCommTypeDhp); }
WORD as_IsCommTypeEnet(AsConfigBlock* b) { return Is(as_GetCommType(b) == kCommTypeEnet); }
WORD as_IsCommTypeOnet(AsConfigBlock* b) { return Is(as_GetCommType(b) == kCommTypeOnet); }
WORD as_IsCommTypeScoutlist(AsConfigBlock* b) { return Is(as_GetCommType(b) == kCommTypeScoutlist); }
WORD as_IsProtocolAsa(AsConfigBlock* b) { return Is(as_GetProtocol(b) == kProtocolAsa); }
WORD as_IsProtocolPccc(AsConfigBlock* b) {
  // Read once, so both comparisons see the same value even if the default block changes meanwhile.
  const DWORD protocol = as_GetProtocol(b);
  return Is(protocol == kProtocolPccc || protocol == kProtocolPcccNoFrag);
}
WORD as_IsProtocolPcccNoFrag(AsConfigBlock* b) { return Is(as_GetProtocol(b) == kProtocolPcccNoFrag); }
WORD as_IsScoutlistTarget(AsConfigBlock* block) {
  // Combining as_IsProtocolAsa and as_IsCommTypeScoutlist would take two accesses and could pair
  // an old protocol with a new type.
  return WithConfig(
      block, [](AsConfigBlock& b) { return Is(b.protocol == kProtocolAsa && b.commType == kCommTypeScoutlist); });
}
