/*
 * Moves optional items in and out of two parameter blocks, one for create and delete requests and
 * one for reads and writes, and holds the table of items that a class and service need. A field
 * table per block maps an item's bit to its presence word, offset and width, so setters and
 * getters share one lookup. Setters store the bytes and then set the bit; getters copy the bytes
 * out and then clear it, so the bits still set name the items not yet used. The rule functions
 * return item masks, and the check compares such a mask with presence word 1.
 */
#include "cip/RequestParams.h"

#include <algorithm>
#include <cstring>

#include "cip/ByteCursor.h"
#include "cip/CountedMemory.h"
#include "cip/DebugStop.h"
#include "cip/LibraryStatus.h"
#include "cip/Output.h"

namespace {

// Where an item lives: its presence word (1 or 2) and its bytes in the block.
struct ItemField {
  // A single bit, unique across both presence words of its block; the same bit can name a
  // different item in the other block.
  WORD item;
  BYTE word;
  // Counted from the start of the block, not of the header; `size` is the exact number of bytes
  // copied.
  size_t offset;
  size_t size;
};

// Offsets within the header; the tables add the header's own offset in the block, so both tables
// can use them.
constexpr size_t kHeaderDataType = offsetof(CmBlockHeader, dataType);
constexpr size_t kHeaderObjectOrAddress = offsetof(CmBlockHeader, objectOrAddress);

constexpr ItemField kCreateFields[] = {
    {0x0001, 1, offsetof(CmCreateParams, header) + kHeaderDataType, sizeof(WORD)},
    {0x0002, 1, offsetof(CmCreateParams, header) + kHeaderObjectOrAddress, sizeof(DWORD)},
    {0x0020, 1, offsetof(CmCreateParams, attributeValue16), sizeof(WORD)},
    {0x0040, 1, offsetof(CmCreateParams, dimensions), 3 * sizeof(DWORD)},
    {0x0080, 2, offsetof(CmCreateParams, carriedValue), sizeof(DWORD)},
    {0x0100, 1, offsetof(CmCreateParams, attributeValue32), sizeof(DWORD)},
    {0x0200, 1, offsetof(CmCreateParams, ioMapAttribute), sizeof(WORD)},
    {0x0400, 1, offsetof(CmCreateParams, ioConnectionAttribute), sizeof(WORD)},
    {0x1000, 2, offsetof(CmCreateParams, attributeSelector), sizeof(WORD)},
    {0x2000, 1, offsetof(CmCreateParams, optionalAttribute32), sizeof(DWORD)},
    {0x0008, 1, offsetof(CmCreateParams, attributeList), sizeof(CmGenericList)},
};

constexpr ItemField kRwFields[] = {
    {0x0001, 1, offsetof(CmRwData, header) + kHeaderDataType, sizeof(WORD)},
    {0x0002, 1, offsetof(CmRwData, header) + kHeaderObjectOrAddress, sizeof(DWORD)},
    {0x0010, 1, offsetof(CmRwData, andMask), 3 * sizeof(DWORD)},
    {0x0020, 1, offsetof(CmRwData, orMask), 3 * sizeof(DWORD)},
    {0x0040, 1, offsetof(CmRwData, length), sizeof(DWORD)},
    {0x0080, 2, offsetof(CmRwData, offset), sizeof(DWORD)},
    {0x2000, 2, offsetof(CmRwData, offsetParameter), sizeof(WORD)},
    {0x0100, 1, offsetof(CmRwData, dataPointer), sizeof(const void*)},
    {0x0200, 1, offsetof(CmRwData, spare16), sizeof(WORD)},
    {0x0400, 1, offsetof(CmRwData, spare32), sizeof(DWORD)},
    {0x0800, 2, offsetof(CmRwData, bytesPerElement), sizeof(DWORD)},
    {0x1000, 1, offsetof(CmRwData, readParameter), sizeof(WORD)},
    {0x0004, 1, offsetof(CmRwData, writeMode), sizeof(BYTE)},
    {0x0008, 1, offsetof(CmRwData, trailingBlock), sizeof(CmRwData::trailingBlock)},
};

template <size_t N>
const ItemField* FindField(const ItemField (&fields)[N], WORD item) {
  // The match is exact, so a mask of several items, such as 0x0003, finds nothing. The
  // pseudo-items 0x4000 and 0x8000 are in neither table and have to be handled before this lookup.
  for (const ItemField& field : fields)
    if (field.item == item) return &field;
  as_DebugStop(kStepShowCalls);  // the block defines no such item
  return nullptr;
}

// Testing both words needs no table lookup and is unambiguous because no item bit is used twice
// within one block.
bool IsPresent(const CmBlockHeader& header, WORD item) {
  return (header.present1 & item) != 0 || (header.present2 & item) != 0;
}

// Clears only the bit; the item's bytes stay in the block until they are set again.
void Consume(CmBlockHeader& header, const ItemField& field) {
  WORD& word = field.word == 1 ? header.present1 : header.present2;
  word = static_cast<WORD>(word & ~field.item);
}

void MarkPresent(CmBlockHeader& header, const ItemField& field) {
  WORD& word = field.word == 1 ? header.present1 : header.present2;
  word = static_cast<WORD>(word | field.item);
}

// Stores a 16- or 32-bit value into an item of that width.
bool StoreScalar(BYTE* base, const ItemField& field, DWORD value) {
  if (field.size == sizeof(WORD)) {
    // Narrowing through a WORD keeps the low 16 bits whatever the byte order: 0x12345 is stored as
    // 0x2345.
    const WORD narrow = static_cast<WORD>(value);
    std::memcpy(base + field.offset, &narrow, sizeof narrow);
  } else if (field.size == sizeof(DWORD)) {
    std::memcpy(base + field.offset, &value, sizeof value);
  } else {
    // Reached for items of other widths, such as the 12-byte item 0x0040, which cm_SetCreateWords
    // sets instead.
    as_DebugStop(kStepShowCalls);
    return false;
  }
  return true;
}

// A shallow copy: the presence bits become independent, so consuming items from the copy leaves
// the original intact, but the attribute list, values and write data are still the caller's memory
// and must outlive the copy's use.
template <typename Block>
Block* CopyBlock(const Block* block) {
  if (block == nullptr) return nullptr;
  Block* copy = static_cast<Block*>(as_Alloc(sizeof(Block)));
  if (copy != nullptr) std::memcpy(static_cast<void*>(copy), block, sizeof(Block));
  return copy;
}

// Word-2 items never take part in the item check.
WORD PresenceWord2Items(WORD blockKind) {
  // Must agree with the `word` column of the field tables. The kind matters: 0x1000 belongs to
  // word 2 in the creation block but to word 1 in the read/write block, and 0x2000 the other way
  // round.
  switch (blockKind) {
    case kCmCreateBlock: return 0x0080 | 0x1000;
    case kCmRwBlock: return 0x0080 | 0x0800 | 0x2000;
    default: return 0;
  }
}

// Works only for 32-bit items, since the value is fetched into a DWORD. An absent item leaves
// `out` untouched, whereas one that is too large sets it to 0; both give FALSE.
BOOL RangeGetter(CmRwData* block, WORD item, WORD* out, const char* warning) {
  DWORD value = 0;
  if (!cm_GetRwItem(block, item, &value)) return FALSE;
  // The item is already consumed here, even when refused: a length of 70000 gives FALSE and a
  // second call finds it absent.
  if (value >= 0x10000) {
    if (out != nullptr) *out = 0;
    as_OutputLineF(warning, static_cast<int>(value));
    return FALSE;
  }
  if (out != nullptr) *out = static_cast<WORD>(value);
  return TRUE;
}

}  // namespace

BOOL cm_HasRwItem0002(const CmBlockHeader* header) {
  return header != nullptr && IsPresent(*header, 0x0002) ? TRUE : FALSE;
}

BOOL cm_HasRwDataType(const CmBlockHeader* header) {
  return header != nullptr && IsPresent(*header, 0x0001) ? TRUE : FALSE;
}

// ---- CmCreateParams ----

BOOL cm_GetCreateItem(CmCreateParams* block, WORD item, void* out, size_t outSize) {
  if (item == kCmPresenceWord1 || item == kCmPresenceWord2) {
    if (out == nullptr || outSize < sizeof(WORD)) return FALSE;
    // A null block yields the word 0 together with FALSE, so `out` is still defined.
    const WORD word = block == nullptr ? 0 : item == kCmPresenceWord1 ? block->header.present1 : block->header.present2;
    std::memcpy(out, &word, sizeof word);
    return block != nullptr ? TRUE : FALSE;
  }
  const ItemField* field = FindField(kCreateFields, item);
  if (field == nullptr || block == nullptr) return FALSE;
  // A refused buffer leaves the item present. A larger buffer is accepted, but only the item's own
  // bytes are written, so a caller that passes a DWORD for a 16-bit item has to clear it first.
  if (out == nullptr || outSize < field->size) {
    as_DebugStop(kStepShowCalls);
    return FALSE;
  }
  if (!IsPresent(block->header, item)) {
    if (item == 0x0008) std::memset(out, 0, field->size);
    return FALSE;
  }
  std::memcpy(out, reinterpret_cast<const BYTE*>(block) + field->offset, field->size);
  Consume(block->header, *field);
  return TRUE;
}

BOOL cm_GetCreatePresence(const CmCreateParams* block, WORD* out) {
  if (out != nullptr) *out = block != nullptr ? block->header.present1 : 0;
  return block != nullptr ? TRUE : FALSE;
}

BOOL cm_SetCreateItem(CmCreateParams* block, WORD item, DWORD value) {
  const ItemField* field = FindField(kCreateFields, item);
  if (field == nullptr || block == nullptr) return FALSE;
  if (item == 0x0008) {
    // Here `value` is the class number, cut to 16 bits; cm_SetCreateAttributeList supplies the
    // pointers as well.
    block->attributeList = CmGenericList{static_cast<WORD>(value), nullptr, nullptr, 0};
  } else if (!StoreScalar(reinterpret_cast<BYTE*>(block), *field, value)) {
    return FALSE;
  }
  // Reached only after the value is stored, so a refused item never appears as present.
  MarkPresent(block->header, *field);
  return TRUE;
}

BOOL cm_SetCreateWords(CmCreateParams* block, DWORD first, DWORD second, DWORD third) {
  if (block == nullptr) return FALSE;
  block->dimensions[0] = first;
  block->dimensions[1] = second;
  block->dimensions[2] = third;
  // Sets the bit directly, without the field table; it has to match the word and bit of the
  // `dimensions` entry there.
  block->header.present1 |= 0x0040;
  return TRUE;
}

BOOL cm_SetCreateAttributeList(CmCreateParams* block, WORD classId, const WORD* attributes, const void* values,
                               DWORD valuesSize) {
  if (block == nullptr) return FALSE;
  // Only the addresses are kept, so the attribute list and values must stay valid until the
  // request has been encoded.
  block->attributeList = CmGenericList{classId, attributes, values, valuesSize};
  block->header.present1 |= 0x0008;
  return TRUE;
}

CmCreateParams* cm_CopyCreateParams(const CmCreateParams* block) { return CopyBlock(block); }

void cm_FreeCreateParams(CmCreateParams* block) {
  // The size must equal the one CopyBlock allocated with, so this is for blocks made by
  // cm_CopyCreateParams.
  if (block != nullptr) as_Free(block, sizeof(CmCreateParams));
}

// ---- CmRwData ----

BOOL cm_GetRwItem(CmRwData* block, WORD item, void* out) {
  const ItemField* field = FindField(kRwFields, item);
  if (field == nullptr || block == nullptr || !IsPresent(block->header, item)) return FALSE;
  // A pure presence test: it returns before Consume, so the item can still be fetched.
  if (out == nullptr) return TRUE;
  if (item == 0x0008) {
    // The address points into the block itself, so it becomes invalid when the block is freed, and
    // setting the item again changes the bytes behind it.
    const BYTE* address = block->trailingBlock;
    std::memcpy(out, &address, sizeof address);
  } else {
    std::memcpy(out, reinterpret_cast<const BYTE*>(block) + field->offset, field->size);
  }
  Consume(block->header, *field);
  return TRUE;
}

BOOL cm_GetLength(CmRwData* block, WORD* out) {
  return RangeGetter(block, 0x0040, out, "WARNING: 16 bit Length value (%d) too large in cm_GetLength()!");
}

BOOL cm_GetOffset(CmRwData* block, WORD* out) {
  return RangeGetter(block, 0x0080, out, "WARNING: 16 bit Offset value (%d) too large in cm_GetOffset()!");
}

BOOL cm_GetBytesPerElement(CmRwData* block, WORD* out) {
  return RangeGetter(block, 0x0800, out, "WARNING: 16 bit Length value (%d) too large in cm_GetBytesPerElement()!");
}

BOOL cm_SetRwItem(CmRwData* block, WORD item, const void* value) {
  const ItemField* field = FindField(kRwFields, item);
  if (field == nullptr || block == nullptr || value == nullptr) return FALSE;
  if (item == 0x0008) {
    // A 16-bit length and that many bytes, as far as the block holds them.
    const WORD length = LoadU16(static_cast<const BYTE*>(value));
    // The sum is computed in more than 16 bits, so a length near 65535 cannot wrap.
    const size_t bytes = std::min<size_t>(2u + length, sizeof block->trailingBlock);
    std::memset(block->trailingBlock, 0, sizeof block->trailingBlock);
    std::memcpy(block->trailingBlock, value, bytes);
    // Keeps the stored length true to the bytes held: a length of 300 needs 302 bytes, 256 are
    // copied, and the length becomes 254.
    if (bytes < 2u + length) StoreU16(block->trailingBlock, static_cast<WORD>(bytes - 2));
  } else {
    std::memcpy(reinterpret_cast<BYTE*>(block) + field->offset, value, field->size);
  }
  MarkPresent(block->header, *field);
  return TRUE;
}

BOOL cm_SetRwItem0002(CmRwData* block, DWORD address) { return cm_SetRwItem(block, 0x0002, &address); }

BOOL cm_SetRwItem0040(CmRwData* block, WORD length) {
  // cm_SetRwItem copies four bytes for this item, so the 16-bit argument needs a DWORD behind the
  // pointer.
  const DWORD wide = length;
  return cm_SetRwItem(block, 0x0040, &wide);
}

BOOL cm_SetRwItem0080(CmRwData* block, DWORD offset) { return cm_SetRwItem(block, 0x0080, &offset); }

// Passes the address of the parameter because cm_SetRwItem copies what `value` points to, here the
// pointer itself.
BOOL cm_SetRwItem0100(CmRwData* block, const void* data) { return cm_SetRwItem(block, 0x0100, &data); }

// Like the tests below, it reads the bit without consuming it, and answers FALSE once a getter has
// taken the item.
BOOL cm_HasRwTypeDescriptor(const CmRwData* block) {
  return block != nullptr && IsPresent(block->header, 0x0800) ? TRUE : FALSE;
}
BOOL cm_HasRwItem0040(const CmRwData* block) {
  return block != nullptr && IsPresent(block->header, 0x0040) ? TRUE : FALSE;
}
BOOL cm_HasRwItem0080(const CmRwData* block) {
  return block != nullptr && IsPresent(block->header, 0x0080) ? TRUE : FALSE;
}
BOOL cm_HasRwItem0100(const CmRwData* block) {
  return block != nullptr && IsPresent(block->header, 0x0100) ? TRUE : FALSE;
}

CmRwData* cm_CopyRwData(const CmRwData* block) { return CopyBlock(block); }

void cm_FreeRwData(CmRwData* block) {
  if (block != nullptr) as_Free(block, sizeof(CmRwData));
}

// ---- Item rules ----

namespace {

struct ItemRule {
  WORD classId;
  WORD service;
  WORD required;
  WORD optional;
};

// Each class and service pair occurs once. Every optional mask holds only items of presence word 2
// of the block its service uses, which is why cm_CheckItems can demand equality with word 1 and
// still tolerate optional items.
constexpr ItemRule kItemRules[] = {
    {824, 0x08, 0x0020, 0},      {104, 0x08, 0x0020, 0},      {109, 0x08, 0, 0},
    {106, 0x08, 0x0061, 0x0080}, {112, 0x08, 0x0020, 0x0080}, {114, 0x08, 0x0100, 0x1000},
    {108, 0x08, 0x0100, 0},      {110, 0x08, 0x0100, 0},      {105, 0x08, 0x0200, 0},
    {126, 0x08, 0x0400, 0},      {172, 0x08, 0x0100, 0},      {141, 0x08, 0x0100, 0},
    {178, 0x08, 0x0101, 0},      {177, 0x08, 0x2021, 0},      {811, 0x08, 0x0140, 0},
    {114, 0x09, 0x0102, 0},      {874, 0x09, 0x0008, 0},      {106, 0x4C, 0x0040, 0x0880},
    {114, 0x4C, 0x0042, 0},      {109, 0x4C, 0x0240, 0},      {110, 0x4C, 0x0040, 0x0080},
    {108, 0x4C, 0x0040, 0x0080}, {172, 0x4C, 0x1000, 0x0080}, {172, 0x4B, 0x1000, 0x0080},
    {142, 0x4C, 0x0042, 0},      {106, 0x4D, 0x0141, 0x0880}, {114, 0x4D, 0x0142, 0},
    {110, 0x4D, 0x0140, 0x0080}, {108, 0x4D, 0x0140, 0x0080}, {142, 0x4D, 0x0142, 0},
    {106, 0x4E, 0x0070, 0},      {109, 0x4D, 0x0542, 0},      {109, 0x4E, 0x0640, 0},
    {109, 0x50, 0x0270, 0},      {106, 0x4F, 0x0040, 0x0080}, {794, 0x4F, 0x0040, 0x0080},
    {106, 0x50, 0x0140, 0x0080}, {794, 0x50, 0x0140, 0x0080}, {106, 0x51, 0x0070, 0},
    {114, 0x53, 0x0040, 0x0080}, {114, 0x54, 0x0140, 0x0080}, {817, 0x60, 0x0040, 0x2080},
    {818, 0x60, 0x0040, 0x2080}, {817, 0x61, 0x0140, 0x0080}, {818, 0x61, 0x0140, 0x0080},
};

const ItemRule* FindRule(WORD classId, WORD service) {
  for (const ItemRule& rule : kItemRules)
    if (rule.classId == classId && rule.service == service) return &rule;
  return nullptr;
}

}  // namespace

// A result of 0 does not prove that no rule exists: class 109 with service 0x08 has one that
// requires nothing.
WORD cm_GetRequiredItems(WORD classId, WORD service) {
  const ItemRule* rule = FindRule(classId, service);
  return rule != nullptr ? rule->required : 0;
}

WORD cm_GetOptionalItems(WORD classId, WORD service) {
  const ItemRule* rule = FindRule(classId, service);
  return rule != nullptr ? rule->optional : 0;
}

// `present` has to be read before getters consume items, or used items would count as missing.
WORD cm_CheckItems(WORD blockKind, WORD required, WORD present) {
  required = static_cast<WORD>(required & ~PresenceWord2Items(blockKind));
  if (required == present) return kCmOk;
  // A missing item takes precedence over an unexpected one. For required 0x0141, present 0x0103
  // lacks 0x0040 and gives kCmItemMissing despite the extra 0x0002; present 0x0143 lacks nothing
  // and gives kCmItemUnexpected.
  const WORD missing = static_cast<WORD>(required & ~present);
  return missing != 0 ? kCmItemMissing : kCmItemUnexpected;
}
