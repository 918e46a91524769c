// Request paths (CIP EPATHs) as chains of AsIOI nodes. Each node is one level of the path and holds at most
// one segment of each kind; the chain records the order in which its segments were added or received, so
// that it can be encoded again in that order (sequential encoding) or in the library's fixed order.
//
// Chains are made by the creation functions and returned with as_FreeIOI; nodes and their symbol and data
// buffers are counted memory. Structural breaches are counted through as_DebugStop and processing goes on.
#pragma once
#include <cstddef>

#include "kpl/base/types.h"

// Segment kinds (bits of a node's kind word).
enum AsIoiKind : WORD {
  kIoiClass = 0x0001,
  kIoiInstance = 0x0002,
  kIoiMember = 0x0004,
  kIoiSymbol = 0x0008,
  kIoiConnectionPoint = 0x0010,
  kIoiAttribute = 0x0020,
  kIoiPort = 0x0040,
  kIoiNetwork = 0x0080,
  kIoiData = 0x0100,
  kIoiKey = 0x0200,
};

// Node selectors of the chain-wide getters and setters.
inline constexpr WORD kIoiLastNode = 7;         // the last node of the chain
inline constexpr WORD kIoiLastHolding = 3;      // the last node that holds the kind
inline constexpr WORD kIoiFirstHolding = 1;     // the first node that holds the kind

inline constexpr size_t kIoiLinkAddressMax = 60;  // bytes of a port segment's link address
inline constexpr WORD kIoiSymbolBuffer1 = 254;    // symbol buffer for 1-byte characters
inline constexpr WORD kIoiSymbolBuffer2 = 508;    // symbol buffer for 2-byte characters
inline constexpr int kIoiMaxNodes = 10;           // more nodes are reported (and still counted)
inline constexpr int kIoiMaxSegments = 255;       // the 8-bit segment count and order bytes
inline constexpr int kIoiOrderSlots = 10;

// as_EncodeIOI / as_ParseIOI flags: bit 0 set = one size byte, clear = a 16-bit size (in 16-bit words).
inline constexpr WORD kIoiByteSize = 0x0001;

struct AsIOI {
  AsIOI* previous;
  AsIOI* next;
  WORD kinds;  // the AsIoiKind bits present
  WORD classId;
  WORD instance;
  DWORD member;
  WORD connectionPoint;
  WORD attribute;
  // Electronic key.
  WORD vendor;
  WORD deviceType;
  WORD productCode;
  BYTE majorRevision;
  BYTE minorRevision;
  // Symbol: `symbolLength` characters of `symbolWidth` bytes, zero-terminated in its buffer.
  BYTE* symbol;
  WORD symbolSize;
  WORD symbolLength;
  WORD symbolWidth;
  // Port.
  BYTE port;
  BYTE linkAddressSize;
  BYTE linkAddress[kIoiLinkAddressMax];
  // Data: the word-count byte followed by the data words.
  BYTE* data;
  WORD dataSize;
  WORD dataLength;
  // Network: written after the segment bytes 0x40 0x00.
  BYTE network8[2];
  WORD network16[2];
  BYTE segmentCount;                 // segments in the whole chain, equal in every node
  BYTE order[kIoiOrderSlots];        // per kind index 1-10: 1-based position in the chain, 0 = none
  WORD sequential;                   // non-zero: encode in recorded order
};

// The order index (1-10) of a kind; any other kind counts an internal error and gives 0.
int as_IoiOrderIndex(WORD kind);

// ---- Construction and release ----
// A new node appended after `previous` (taking its sequential flag and segment count), or a new first node
// (sequential when the default configuration's verbose flags have bit 0x2000). Null without memory.
AsIOI* as_NewIOI(AsIOI* previous);
// A one-node chain with one logical segment (class, instance, member, connection point or attribute).
AsIOI* as_CreateLogicalIOI(DWORD value, WORD kind);
AsIOI* as_CreateKeyIOI(WORD vendor, WORD deviceType, WORD productCode, BYTE major, BYTE minor);
// A chain with one port segment. A size of 0 gives a 1-byte link address (the first byte, or 0 without
// bytes). A link address longer than 60 bytes is refused: trace, internal error, null.
AsIOI* as_CreatePortIOI(BYTE port, const BYTE* linkAddress, WORD size);
// A deep copy of the chain (which must start at a first node), segment order and count kept.
AsIOI* as_CopyIOI(const AsIOI* first);
// Frees each node with its buffers; answers 0.
int as_FreeIOI(AsIOI* first);

// ---- Adding and setting ----
// The node that takes a new segment of the kind: the first node from `node` on that lacks it, or a new
// node appended at the end. Its order byte becomes count + 1 and every node's count grows. Null when the
// chain already holds 255 segments or there is no memory.
AsIOI* as_AddIOISegment(AsIOI* node, WORD kind);
AsIOI* as_SetIOIValue(AsIOI* node, WORD value, WORD kind);
AsIOI* as_SetIOIValue32(AsIOI* node, DWORD value, WORD kind);
// Selector 7: the last node (a new segment there when it has none, else overwritten); 3: the last node that
// holds the kind; 1: the first that holds it (overwritten). Answers the node set, null when none was.
AsIOI* as_SetIOIMember(AsIOI* chain, DWORD value, WORD selector);
AsIOI* as_SetIOIAttribute(AsIOI* chain, WORD value, WORD selector);
AsIOI* as_SetIOITargetClass(AsIOI* chain, WORD classId);
AsIOI* as_CheckIOILevel(AsIOI* node, WORD classId, const char* functionName, BOOL nextLevelExpected);
AsIOI* as_CheckIOITwoLevels(AsIOI* chain, WORD classLevel1, WORD classLevel2, const char* functionName,
                            BOOL nextLevelExpected);

// ---- Reading ----
int as_NumberofIOIs(const AsIOI* node, AsIOI** last);
AsIOI* as_GetLastIOI(AsIOI* node);
int as_NextIOI(AsIOI* node, AsIOI** next);
AsIOI* as_FindIOISegment(AsIOI* node, WORD kind);
int as_GetIOIValue(const AsIOI* node, WORD* value, WORD kind);
int as_GetIOIValue32(const AsIOI* node, DWORD* value, WORD kind);
WORD as_GetIOIClass(const AsIOI* chain, WORD selector);
WORD as_GetIOIInstance(const AsIOI* chain, WORD selector);
DWORD as_GetIOIMember(const AsIOI* chain, WORD selector);
void as_GetIOITarget(const AsIOI* chain, WORD* classId, WORD* instance);
// The symbol's length in characters; its bytes (terminated) into the buffer as far as they fit.
WORD as_GetIOISymbol(const AsIOI* node, char* buffer, WORD size);

// ---- Taking segments out ----
WORD as_TakeIOIValue(AsIOI* chain, WORD kind);
DWORD as_TakeIOIValue32(AsIOI* chain, WORD kind);
int as_TakeIOIKey(AsIOI* chain, WORD* vendor, WORD* deviceType, WORD* productCode, BYTE* major, BYTE* minor);
// Answers 3, or 0 with *size 0 when the chain has no port segment. *size: in, the buffer's room; out, the
// link address size (at most the room is copied).
int as_TakeIOIPort(AsIOI* chain, BYTE* port, BYTE* linkAddress, WORD* size);

// ---- Encoding and decoding ----
// Bytes the encoding takes (size field included); 0 when the chain cannot be encoded.
size_t as_MeasureIOI(const AsIOI* first, WORD flags);
// Writes the size field and the path; answers the bytes written. When `outputSize` is smaller than the
// measured length nothing is written and 0 is answered (the buffer-too-small case of the builders).
size_t as_EncodeIOI(BYTE* output, size_t outputSize, const AsIOI* first, WORD flags);
// Reads a size field and the path from `length` bytes into a fresh first node; answers the bytes consumed
// (size field included), or 0 when the path is refused: a segment type none of the kinds know, a path that
// runs past `length` or past its own size, a link address longer than 60 bytes, a symbol longer than its
// buffer, or more than 255 segments. Nothing beyond `length` is read.
size_t as_ParseIOI(AsIOI* first, const BYTE* input, size_t length, WORD flags);
// One port segment; the bytes consumed, 0 when refused.
size_t as_ParsePortSegment(AsIOI* node, const BYTE* input, size_t length);
// The request path of a CIP request (service, path size, path) as a new chain; null for a reply, an empty
// path or a path that does not parse.
AsIOI* as_ParseIOIFromASA(const BYTE* request, size_t length);
// The class, instance and attribute a request addresses (the last node holding each wins); inside an
// Unconnected Send to the Connection Manager, those of the embedded request, and then 1 is answered.
int as_GetRequestTargetEx(const BYTE* request, size_t length, WORD* classId, WORD* instance, WORD* attribute);
int as_GetRequestTarget(const BYTE* request, size_t length, WORD* classId, WORD* instance);
