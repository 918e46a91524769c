// Request path chains: nodes, adding, setting, reading and taking segments.
#include <cstring>

#include "cip/ConfigBlock.h"
#include "cip/CountedMemory.h"
#include "cip/DebugStop.h"
#include "cip/Output.h"
#include "cip/RequestPath.h"

namespace {

// Follows the previous links back to the head, so a caller may pass a node from the middle of a
// chain; null gives null.
AsIOI* FirstOf(AsIOI* node) {
  while (node != nullptr && node->previous != nullptr) node = node->previous;
  return node;
}

// These five kinds hold a single number. Key, symbol, port, network and data segments do not, so
// the value functions turn them away.
bool IsLogical(WORD kind) {
  return kind == kIoiClass || kind == kIoiInstance || kind == kIoiMember || kind == kIoiConnectionPoint ||
         kind == kIoiAttribute;
}

// The 32-bit value of a logical segment (16-bit kinds widened).
DWORD LogicalValue(const AsIOI& node, WORD kind) {
  switch (kind) {
    case kIoiClass: return node.classId;
    case kIoiInstance: return node.instance;
    case kIoiMember: return node.member;
    case kIoiConnectionPoint: return node.connectionPoint;
    case kIoiAttribute: return node.attribute;
    default: return 0;
  }
}

// Only a member keeps all 32 bits; instance 0x12345 is stored as 0x2345. The kinds and order
// fields stay untouched, so recording the segment is the caller's job.
void StoreLogical(AsIOI& node, WORD kind, DWORD value) {
  switch (kind) {
    case kIoiClass: node.classId = static_cast<WORD>(value); break;
    case kIoiInstance: node.instance = static_cast<WORD>(value); break;
    case kIoiMember: node.member = value; break;
    case kIoiConnectionPoint: node.connectionPoint = static_cast<WORD>(value); break;
    case kIoiAttribute: node.attribute = static_cast<WORD>(value); break;
    default: as_DebugStop(kStepShowCalls); break;
  }
}

// The buffers go back with the sizes recorded for them, so symbolSize and dataSize must match what
// was allocated. Links in neighbouring nodes are not mended here.
void FreeNode(AsIOI* node) {
  if (node->symbol != nullptr) as_Free(node->symbol, node->symbolSize);
  if (node->data != nullptr) as_Free(node->data, node->dataSize);
  as_Free(node, sizeof(AsIOI));
}

// Copies no more than fits: 11 source bytes with a size of 40 fill the first 11 bytes of the new
// buffer. Null when the allocation fails.
BYTE* CopyBuffer(const BYTE* source, WORD sourceBytes, WORD size) {
  BYTE* copy = static_cast<BYTE*>(as_Alloc(size));
  if (copy != nullptr && source != nullptr) std::memcpy(copy, source, sourceBytes < size ? sourceBytes : size);
  return copy;
}

// The node a selector picks for a kind: the last node (7), the last (3) or the first (1) node holding it.
const AsIOI* NodeBySelector(const AsIOI* chain, WORD kind, WORD selector) {
  // If nodes 1 and 2 of three hold the kind, last is node 3, lastHolding is node 2 and
  // firstHolding is node 1. Only the last node can come back without the kind, so callers using
  // that selector must test kinds before reading the value.
  const AsIOI* last = nullptr;
  const AsIOI* lastHolding = nullptr;
  const AsIOI* firstHolding = nullptr;
  for (const AsIOI* node = chain; node != nullptr; node = node->next) {
    last = node;
    if ((node->kinds & kind) != 0) {
      lastHolding = node;
      if (firstHolding == nullptr) firstHolding = node;
    }
  }
  switch (selector) {
    case kIoiLastNode: return last;
    case kIoiLastHolding: return lastHolding;
    case kIoiFirstHolding: return firstHolding;
    default: return nullptr;
  }
}

AsIOI* SetBySelector(AsIOI* chain, WORD kind, DWORD value, WORD selector) {
  if (chain == nullptr) return nullptr;
  AsIOI* node = const_cast<AsIOI*>(NodeBySelector(chain, kind, selector));
  if (node == nullptr) return nullptr;
  // The other selectors return a node that already holds the kind, so they only overwrite and the
  // recorded position stays. The last node may lack it; having no successor, it is then the node
  // that as_AddIOISegment fills. A full chain gives null and nothing is stored.
  if (selector == kIoiLastNode && (node->kinds & kind) == 0) node = as_AddIOISegment(node, kind);
  if (node != nullptr) StoreLogical(*node, kind, value);
  return node;
}

// Removes the first segment of the kind from the chain: its bit and order byte are cleared, the later
// positions move up by one so that the positions stay 1 to count, and every node's count shrinks.
AsIOI* RemoveSegment(AsIOI* chain, WORD kind) {
  const int index = as_IoiOrderIndex(kind);
  AsIOI* first = FirstOf(chain);
  // as_FindIOISegment only looks forward, so the search has to begin at the head.
  AsIOI* holder = index == 0 ? nullptr : as_FindIOISegment(first, kind);
  if (holder == nullptr) {
    as_DebugStop(kStepShowCalls);
    return nullptr;
  }
  // Read before the byte is cleared, as the loop compares against it. With class at 1, instance at
  // 2 and attribute at 3, removing the instance moves the attribute to 2 and leaves a count of 2.
  const BYTE position = holder->order[index - 1];
  holder->kinds = static_cast<WORD>(holder->kinds & ~kind);
  holder->order[index - 1] = 0;
  for (AsIOI* node = first; node != nullptr; node = node->next) {
    for (BYTE& order : node->order)
      if (order > position) --order;
    if (node->segmentCount > 0) --node->segmentCount;
  }
  // The value fields are still in the node, and the Take functions read them from this result. The
  // node stays in the chain even if it holds no segment any more.
  return holder;
}

}  // namespace

int as_IoiOrderIndex(WORD kind) {
  switch (kind) {
    case kIoiClass: return 1;
    case kIoiInstance: return 2;
    case kIoiMember: return 3;
    case kIoiConnectionPoint: return 4;
    case kIoiAttribute: return 5;
    case kIoiKey: return 6;
    case kIoiSymbol: return 7;
    case kIoiPort: return 8;
    case kIoiNetwork: return 9;
    case kIoiData: return 10;
    default: as_DebugStop(kStepShowCalls); return 0;
  }
}

AsIOI* as_NewIOI(AsIOI* previous) {
  // Fields not set below, such as kinds, order and next, are expected to be zero in the memory
  // that as_Alloc returns.
  AsIOI* node = static_cast<AsIOI*>(as_Alloc(sizeof(AsIOI)));
  if (node == nullptr) return nullptr;
  if (previous != nullptr) {
    // This replaces previous->next, so previous must be the last node; otherwise the nodes behind
    // it drop out of the chain.
    previous->next = node;
    node->previous = previous;
    node->sequential = previous->sequential;
    node->segmentCount = previous->segmentCount;
  } else {
    // The head takes its order mode from the verbose setting and later nodes inherit it, so a
    // change of the setting does not reach chains that already exist.
    node->sequential = static_cast<WORD>(as_GetVerbose(nullptr) & kVerboseSequentialIoi);
  }
  return node;
}

AsIOI* as_CreateLogicalIOI(DWORD value, WORD kind) {
  AsIOI* chain = as_NewIOI(nullptr);
  if (chain == nullptr) return nullptr;
  // An unsuitable kind yields an empty chain, not null, and the caller still has to free it.
  if (!IsLogical(kind)) {
    as_DebugStop(kStepShowCalls);
    return chain;
  }
  as_SetIOIValue32(chain, value, kind);
  return chain;
}

AsIOI* as_CreateKeyIOI(WORD vendor, WORD deviceType, WORD productCode, BYTE major, BYTE minor) {
  AsIOI* chain = as_NewIOI(nullptr);
  AsIOI* node = chain == nullptr ? nullptr : as_AddIOISegment(chain, kIoiKey);
  if (node == nullptr) return chain;
  node->vendor = vendor;
  node->deviceType = deviceType;
  node->productCode = productCode;
  node->majorRevision = major;
  node->minorRevision = minor;
  return chain;
}

AsIOI* as_CreatePortIOI(BYTE port, const BYTE* linkAddress, WORD size) {
  // Only the low byte counts: 0x0102 is taken as 2, and 0x0100 as 0, which leads to the one-byte
  // address below.
  size &= 0xFF;
  if (size > kIoiLinkAddressMax) {
    as_OutputLineF("IOI ERROR: Link Address of %u bytes is longer than %zu bytes!", static_cast<unsigned>(size),
                   kIoiLinkAddressMax);
    as_DebugStop(kStepShowCalls);
    return nullptr;
  }
  AsIOI* chain = as_NewIOI(nullptr);
  AsIOI* node = chain == nullptr ? nullptr : as_AddIOISegment(chain, kIoiPort);
  if (node == nullptr) return chain;
  node->port = port;
  // The stored length is at least 1 because the encoder refuses an empty link address. Size 0 with
  // a non-null pointer still reads one byte; a null pointer gives the single byte 0, whatever the
  // size.
  if (size == 0 || linkAddress == nullptr) {
    node->linkAddressSize = 1;
    node->linkAddress[0] = linkAddress != nullptr ? linkAddress[0] : 0;
  } else {
    node->linkAddressSize = static_cast<BYTE>(size);
    std::memcpy(node->linkAddress, linkAddress, size);
  }
  return chain;
}

// Makes a deep copy and accepts only the head of a chain. If a node cannot be allocated, the part
// copied so far is freed and null returned; if only a buffer cannot, the copy goes on with that
// buffer null and its size 0.
AsIOI* as_CopyIOI(const AsIOI* first) {
  if (first == nullptr) return nullptr;
  if (first->previous != nullptr) {
    as_DebugStop(kStepShowCalls);
    return nullptr;
  }
  AsIOI* copyFirst = nullptr;
  AsIOI* previous = nullptr;
  for (const AsIOI* node = first; node != nullptr; node = node->next) {
    AsIOI* copy = as_NewIOI(previous);
    if (copy == nullptr) {
      as_FreeIOI(copyFirst);
      return nullptr;
    }
    if (copyFirst == nullptr) copyFirst = copy;
    // The structure assignment overwrites both links with those of the source chain, so the copy's
    // own are saved first and put back after it.
    AsIOI* const links[2] = {copy->previous, copy->next};
    *copy = *node;
    copy->previous = links[0];
    copy->next = links[1];
    // The assignment also copied the buffer pointers. Clearing them keeps the two chains from
    // owning, and later freeing, the same memory.
    copy->symbol = nullptr;
    copy->data = nullptr;
    // Data: a buffer of twice the word count plus one, at least 40 bytes.
    if (node->data != nullptr) {
      if (node->dataLength >= 256) as_DebugStop(kStepShowCalls);
      // The first data byte is the word count: 30 words give 61 bytes, while 5 words give 11,
      // raised to 40. The last test keeps the buffer at least as long as the data when the count
      // understates it.
      const WORD words = node->dataLength != 0 ? node->data[0] : 0;
      WORD size = static_cast<WORD>(2 * words + 1);
      if (size < 40) size = 40;
      if (size < node->dataLength) size = node->dataLength;
      copy->data = CopyBuffer(node->data, node->dataLength, size);
      copy->dataSize = copy->data != nullptr ? size : 0;
    }
    // Symbols are copied as they are, in their character width.
    if (node->symbol != nullptr) {
      copy->symbol = CopyBuffer(node->symbol, node->symbolSize, node->symbolSize);
      copy->symbolSize = copy->symbol != nullptr ? node->symbolSize : 0;
    }
    previous = copy;
  }
  return copyFirst;
}

int as_FreeIOI(AsIOI* first) {
  if (first == nullptr) return 0;
  if (first->previous != nullptr) {
    as_DebugStop(kStepShowCalls);
    // Cuts the tail off before freeing it, so that the nodes in front do not keep a pointer to
    // released memory.
    first->previous->next = nullptr;
  }
  for (AsIOI* node = first; node != nullptr;) {
    AsIOI* next = node->next;
    FreeNode(node);
    node = next;
  }
  return 0;
}

// Records a segment in the first node, from the given one onward, that lacks the kind, and appends
// a node if all of them hold it. Adding class, instance and class again therefore gives two nodes,
// the second class at position 3. The value is left for the caller to store in the returned node,
// which may not be the one passed in.
AsIOI* as_AddIOISegment(AsIOI* node, WORD kind) {
  const int index = as_IoiOrderIndex(kind);
  if (node == nullptr || index == 0) return nullptr;
  AsIOI* first = FirstOf(node);
  const int count = first->segmentCount;
  // Positions and counts are kept in bytes where 0 means absent, so the chain cannot grow past
  // this limit.
  if (count >= kIoiMaxSegments) {
    as_OutputLine("IOI ERROR: More than 255 Segments!");
    as_DebugStop(kStepShowCalls);
    return nullptr;
  }
  AsIOI* target = node;
  while ((target->kinds & kind) != 0 && target->next != nullptr) target = target->next;
  if ((target->kinds & kind) != 0) {
    target = as_NewIOI(target);
    if (target == nullptr) return nullptr;
  }
  target->kinds = static_cast<WORD>(target->kinds | kind);
  target->order[index - 1] = static_cast<BYTE>(count + 1);
  // Each node carries the total of the whole chain, so the update starts at the head and not at
  // the node passed in.
  for (AsIOI* each = first; each != nullptr; each = each->next) each->segmentCount = static_cast<BYTE>(count + 1);
  return target;
}

AsIOI* as_SetIOIValue(AsIOI* node, WORD value, WORD kind) { return as_SetIOIValue32(node, value, kind); }

// Adds a segment and does not replace one: setting class 1 and then class 2 on the same node puts
// the 2 into a later node. as_SetIOIMember and as_SetIOIAttribute can change a value in place.
AsIOI* as_SetIOIValue32(AsIOI* node, DWORD value, WORD kind) {
  AsIOI* target = as_AddIOISegment(node, kind);
  if (target != nullptr) StoreLogical(*target, kind, value);
  return target;
}

AsIOI* as_SetIOIMember(AsIOI* chain, DWORD value, WORD selector) {
  return SetBySelector(chain, kIoiMember, value, selector);
}

AsIOI* as_SetIOIAttribute(AsIOI* chain, WORD value, WORD selector) {
  return SetBySelector(chain, kIoiAttribute, value, selector);
}

// Starting from the last node means the level check cannot fail, so the result is null only for a
// null chain.
AsIOI* as_SetIOITargetClass(AsIOI* chain, WORD classId) {
  return as_CheckIOILevel(as_GetLastIOI(chain), classId, nullptr, FALSE);
}

// Fills in a missing class, or reports a different one, then checks whether another node follows.
// A class mismatch is only reported: the node keeps its class and the result depends on the level
// check alone. Returns the next node if one is expected, else the node itself, and null when the
// depth is wrong.
AsIOI* as_CheckIOILevel(AsIOI* node, WORD classId, const char* functionName, BOOL nextLevelExpected) {
  if (node == nullptr) return nullptr;
  if ((node->kinds & kIoiClass) == 0) {
    as_SetIOIValue(node, classId, kIoiClass);
  } else if (node->classId != classId) {
    if (functionName != nullptr) {
      as_OutputLineF("IOI ERROR: This Class should be %d for %s()!", classId, functionName);
      as_DebugIfLoaded("DebugIfLoaded");
    } else {
      as_OutputLineF("IOI ERROR: Target Class (%d) does not match current Class (%d)!", classId, node->classId);
      as_OutputLine("           Class not set in Target IOI!");
    }
  }
  if (nextLevelExpected) {
    if (node->next != nullptr) return node->next;
    if (functionName != nullptr) as_OutputLineF("IOI ERROR: Expecting Next Level for %s()!", functionName);
    as_DebugIfLoaded("DebugIfLoaded");
    return nullptr;
  }
  if (node->next != nullptr) {
    if (functionName != nullptr) as_OutputLineF("IOI ERROR: NOT Expecting Next Level for %s()!", functionName);
    as_DebugIfLoaded("DebugIfLoaded");
    return nullptr;
  }
  return node;
}

AsIOI* as_CheckIOITwoLevels(AsIOI* chain, WORD classLevel1, WORD classLevel2, const char* functionName,
                            BOOL nextLevelExpected) {
  // A missing class is written into the first node before its depth is checked, so the chain may
  // have changed even if the result is null. On success the caller gets the first node back, not
  // the second.
  AsIOI* second = as_CheckIOILevel(chain, classLevel1, functionName, TRUE);
  if (second == nullptr) return nullptr;
  return as_CheckIOILevel(second, classLevel2, functionName, nextLevelExpected) != nullptr ? chain : nullptr;
}

int as_NumberofIOIs(const AsIOI* node, AsIOI** last) {
  if (last != nullptr) *last = nullptr;
  if (node == nullptr) return 0;
  if (node->previous != nullptr) as_OutputLine("INFO: previous IOI found in as_NumberofIOIs()!");
  int count = 0;
  for (const AsIOI* each = node; each != nullptr; each = each->next) {
    // Testing for equality reports an overlong chain once, when the limit is first passed;
    // counting goes on and the full number is returned.
    if (++count == kIoiMaxNodes + 1) {
      as_OutputLine("IOI ERROR: Maximum Number Exceeded");
      as_DebugIfLoaded("DebugIfLoaded");
    }
    if (last != nullptr) *last = const_cast<AsIOI*>(each);
  }
  return count;
}

AsIOI* as_GetLastIOI(AsIOI* node) {
  while (node != nullptr && node->next != nullptr) node = node->next;
  return node;
}

int as_NextIOI(AsIOI* node, AsIOI** next) {
  AsIOI* found = node != nullptr ? node->next : nullptr;
  if (next != nullptr) *next = found;
  return found != nullptr ? 1 : 0;
}

// Tests the order byte and not kinds; adding and removing a segment change both together. Nodes
// before the given one are not searched.
AsIOI* as_FindIOISegment(AsIOI* node, WORD kind) {
  const int index = as_IoiOrderIndex(kind);
  if (index == 0) return nullptr;
  for (; node != nullptr; node = node->next)
    if (node->order[index - 1] != 0) return node;
  return nullptr;
}

// Narrows the 32-bit result, so member 0x10002 comes back as 2. When 0 is returned, *value is
// unchanged.
int as_GetIOIValue(const AsIOI* node, WORD* value, WORD kind) {
  DWORD wide = 0;
  if (!as_GetIOIValue32(node, &wide, kind)) return 0;
  if (value != nullptr) *value = static_cast<WORD>(wide);
  return 1;
}

int as_GetIOIValue32(const AsIOI* node, DWORD* value, WORD kind) {
  if (!IsLogical(kind)) {
    as_DebugStop(kStepShowCalls);
    return 0;
  }
  // Looks at this node alone, not along the chain.
  if (node == nullptr || (node->kinds & kind) == 0) return 0;
  if (value != nullptr) *value = LogicalValue(*node, kind);
  return 1;
}

WORD as_GetIOIClass(const AsIOI* chain, WORD selector) {
  const AsIOI* node = NodeBySelector(chain, kIoiClass, selector);
  // The kinds test is needed for the last-node selector. A result of 0 can mean a missing class as
  // well as a stored 0.
  return node != nullptr && (node->kinds & kIoiClass) != 0 ? node->classId : 0;
}

WORD as_GetIOIInstance(const AsIOI* chain, WORD selector) {
  const AsIOI* node = NodeBySelector(chain, kIoiInstance, selector);
  return node != nullptr && (node->kinds & kIoiInstance) != 0 ? node->instance : 0;
}

DWORD as_GetIOIMember(const AsIOI* chain, WORD selector) {
  const AsIOI* node = NodeBySelector(chain, kIoiMember, selector);
  return node != nullptr && (node->kinds & kIoiMember) != 0 ? node->member : 0;
}

// Class and instance are each taken from the last node that holds them, which may be two different
// nodes. With class 1, instance 1 in the first node and only class 2 in the second, the result is
// class 2, instance 1; the last node has no instance, so the debug stop is reached, but the values
// are still delivered.
void as_GetIOITarget(const AsIOI* chain, WORD* classId, WORD* instance) {
  WORD foundClass = 0, foundInstance = 0;
  for (const AsIOI* node = chain; node != nullptr; node = node->next) {
    if ((node->kinds & kIoiClass) != 0) foundClass = node->classId;
    if ((node->kinds & kIoiInstance) != 0) foundInstance = node->instance;
  }
  if (foundClass != as_GetIOIClass(chain, kIoiLastNode)) as_DebugStop(kStepShowCalls);
  if (foundInstance != as_GetIOIInstance(chain, kIoiLastNode)) as_DebugStop(kStepShowCalls);
  if (foundClass != as_GetIOIClass(chain, kIoiLastHolding)) as_DebugStop(kStepShowCalls);
  if (foundInstance != as_GetIOIInstance(chain, kIoiLastHolding)) as_DebugStop(kStepShowCalls);
  if (classId != nullptr) *classId = foundClass;
  if (instance != nullptr) *instance = foundInstance;
}

WORD as_GetIOISymbol(const AsIOI* node, char* buffer, WORD size) {
  if (buffer != nullptr && size != 0) buffer[0] = '\0';
  if (node == nullptr || (node->kinds & kIoiSymbol) == 0 || node->symbol == nullptr) return 0;
  if (buffer != nullptr && size != 0) {
    // symbolLength counts characters, so the width turns it into bytes. A 12-character single-byte
    // symbol with a size of 8 gives 7 characters and the terminator, yet 12 is returned, which
    // lets the caller notice the cut.
    size_t bytes = static_cast<size_t>(node->symbolLength) * node->symbolWidth;
    if (bytes > node->symbolSize) bytes = node->symbolSize;
    if (bytes > static_cast<size_t>(size - 1)) bytes = size - 1;
    std::memcpy(buffer, node->symbol, bytes);
    buffer[bytes] = '\0';
  }
  return node->symbolLength;
}

WORD as_TakeIOIValue(AsIOI* chain, WORD kind) { return static_cast<WORD>(as_TakeIOIValue32(chain, kind)); }

DWORD as_TakeIOIValue32(AsIOI* chain, WORD kind) {
  if (!IsLogical(kind)) {
    as_DebugStop(kStepShowCalls);
    return 0;
  }
  // Removal comes first but leaves the number in the node; it is read next and then zeroed. A
  // result of 0 can mean a missing segment or a stored 0.
  AsIOI* holder = RemoveSegment(chain, kind);
  if (holder == nullptr) return 0;
  const DWORD value = LogicalValue(*holder, kind);
  StoreLogical(*holder, kind, 0);
  return value;
}

// The result is 5 whenever a key was found, even if some pointers are null, and 0 otherwise. The
// outputs are untouched when there is no key.
int as_TakeIOIKey(AsIOI* chain, WORD* vendor, WORD* deviceType, WORD* productCode, BYTE* major, BYTE* minor) {
  AsIOI* holder = RemoveSegment(chain, kIoiKey);
  if (holder == nullptr) return 0;
  if (vendor != nullptr) *vendor = holder->vendor;
  if (deviceType != nullptr) *deviceType = holder->deviceType;
  if (productCode != nullptr) *productCode = holder->productCode;
  if (major != nullptr) *major = holder->majorRevision;
  if (minor != nullptr) *minor = holder->minorRevision;
  return 5;
}

int as_TakeIOIPort(AsIOI* chain, BYTE* port, BYTE* linkAddress, WORD* size) {
  // *size is the room on entry and the full address length on return. With room for 4 and a 6-byte
  // address, 4 bytes are copied and *size becomes 6. The segment is removed all the same, so a
  // second call cannot fetch the rest. A null size means no room, and no address is copied.
  const WORD room = size != nullptr ? *size : 0;
  if (size != nullptr) *size = 0;
  AsIOI* holder = RemoveSegment(chain, kIoiPort);
  if (holder == nullptr) return 0;
  if (port != nullptr) *port = holder->port;
  const WORD copied = holder->linkAddressSize < room ? holder->linkAddressSize : room;
  if (linkAddress != nullptr && copied != 0) std::memcpy(linkAddress, holder->linkAddress, copied);
  if (size != nullptr) *size = holder->linkAddressSize;
  return 3;
}
