// Parameter blocks of the object-level request builders: the creation block CmCreateParams (create and
// delete) and the read/write data block CmRwData (reads and writes). Each optional item has a presence bit in
// one of two presence words; getters consume (clear the bit of) what they copy, so that a builder working on
// its private copy can tell which items it has not used. Blocks are copied whole; addresses inside them are
// pointer-sized.
#pragma once
#include <cstddef>

#include "kpl/base/types.h"

// Pseudo-items: presence word 1 and presence word 2 (of either block).
inline constexpr WORD kCmPresenceWord1 = 0x4000;
inline constexpr WORD kCmPresenceWord2 = 0x8000;

// The header both blocks begin with.
struct CmBlockHeader {
  WORD present1;
  WORD present2;
  WORD dataType;          // 0x0001: the data type code (create: for some classes an attribute value instead)
  DWORD objectOrAddress;  // 0x0002: create: object number; read/write: memory address of the data in the target
};

// Item 0x0008 of the creation block: a generic attribute list.
struct CmGenericList {
  WORD classId;
  const WORD* attributes;  // a 16-bit count followed by that many attribute numbers
  const void* values;      // the value structure the attributes are encoded from
  DWORD valuesSize;
};

struct CmCreateParams {
  CmBlockHeader header;           // 0x0001, 0x0002
  WORD attributeValue16;          // 0x0020: 16-bit attribute value (class-specific)
  DWORD dimensions[3];            // 0x0040: dimensions of a data table (two words for class 811)
  DWORD carriedValue;             // 0x0080: optional value, carried, not encoded (presence word 2)
  DWORD attributeValue32;         // 0x0100: 32-bit attribute value (class-specific)
  WORD ioMapAttribute;            // 0x0200: attribute value of class 105
  WORD ioConnectionAttribute;     // 0x0400: attribute value of class 126
  WORD attributeSelector;         // 0x1000: which attribute (class 114: 5 or 12) (presence word 2)
  DWORD optionalAttribute32;      // 0x2000: attribute value of class 177; 0xFFFFFFFF means not given
  CmGenericList attributeList;    // 0x0008: generic attribute list
};

struct CmRwData {
  CmBlockHeader header;     // 0x0001 data type, 0x0002 memory address
  DWORD andMask[3];         // 0x0010: AND mask of a masked write
  DWORD orMask[3];          // 0x0020: OR mask of a masked write
  DWORD length;             // 0x0040: elements (or bytes) to transfer
  DWORD offset;             // 0x0080: index of the first element (presence word 2)
  WORD offsetParameter;     // 0x2000: extra parameter of offset reads of classes 817 and 818 (presence word 2)
  const void* dataPointer;  // 0x0100: the write data in the caller's memory
  WORD spare16;             // 0x0200
  DWORD spare32;            // 0x0400
  DWORD bytesPerElement;    // 0x0800 (presence word 2)
  WORD readParameter;       // 0x1000: second parameter of class 172 reads
  BYTE writeMode;           // 0x0004: one-byte mode of a data table offset write
  BYTE trailingBlock[256];  // 0x0008: a 16-bit length and that many bytes, appended to offset writes
};

// ---- Either block ----
BOOL cm_HasRwItem0002(const CmBlockHeader* header);
BOOL cm_HasRwDataType(const CmBlockHeader* header);

// ---- CmCreateParams ----
// Copies the item into `out` (at least the item's size: 2 bytes for 16-bit items, 4 for 32-bit ones, 12 for
// item 0x0040, a CmGenericList for 0x0008) and consumes it; 1 when present and copied, 0 otherwise. An absent
// item 0x0008 yields a zeroed CmGenericList. The pseudo-items give a presence word and consume nothing.
BOOL cm_GetCreateItem(CmCreateParams* block, WORD item, void* out, size_t outSize);
// Presence word 1 (0 for a null block).
BOOL cm_GetCreatePresence(const CmCreateParams* block, WORD* out);
// Sets a 16- or 32-bit item (the value cut to the item's width) and its presence bit. Item 0x0008 stores the
// class and clears the list, values and size.
BOOL cm_SetCreateItem(CmCreateParams* block, WORD item, DWORD value);
BOOL cm_SetCreateWords(CmCreateParams* block, DWORD first, DWORD second, DWORD third);  // item 0x0040
BOOL cm_SetCreateAttributeList(CmCreateParams* block, WORD classId, const WORD* attributes, const void* values,
                               DWORD valuesSize);  // item 0x0008
CmCreateParams* cm_CopyCreateParams(const CmCreateParams* block);
void cm_FreeCreateParams(CmCreateParams* block);

// ---- CmRwData ----
// Copies the item into `out`, whose width is the item's (DWORD[3] for the masks, const void* for 0x0100,
// const BYTE* for 0x0008, which is handed out by address) and consumes it; a null `out` only tests presence.
BOOL cm_GetRwItem(CmRwData* block, WORD item, void* out);
// The item widened to 32 bits in the range getters: 0x10000 or more is refused with a warning and 0.
BOOL cm_GetLength(CmRwData* block, WORD* out);
BOOL cm_GetOffset(CmRwData* block, WORD* out);
BOOL cm_GetBytesPerElement(CmRwData* block, WORD* out);
inline BOOL cm_GetRwDataType(CmRwData* block, WORD* out) { return cm_GetRwItem(block, 0x0001, out); }
inline BOOL cm_GetRwMemoryAddress(CmRwData* block, DWORD* out) { return cm_GetRwItem(block, 0x0002, out); }
inline BOOL cm_GetRwAndMask(CmRwData* block, DWORD (*out)[3]) { return cm_GetRwItem(block, 0x0010, out); }
inline BOOL cm_GetRwOrMask(CmRwData* block, DWORD (*out)[3]) { return cm_GetRwItem(block, 0x0020, out); }
inline BOOL cm_GetRwLength32(CmRwData* block, DWORD* out) { return cm_GetRwItem(block, 0x0040, out); }
inline BOOL cm_GetRwOffset32(CmRwData* block, DWORD* out) { return cm_GetRwItem(block, 0x0080, out); }
inline BOOL cm_GetRwDataPointer(CmRwData* block, const void** out) { return cm_GetRwItem(block, 0x0100, out); }
inline BOOL cm_GetRwReadParameter(CmRwData* block, WORD* out) { return cm_GetRwItem(block, 0x1000, out); }
inline BOOL cm_GetRwOffsetParameter(CmRwData* block, WORD* out) { return cm_GetRwItem(block, 0x2000, out); }
inline BOOL cm_GetRwWriteMode(CmRwData* block, BYTE* out) { return cm_GetRwItem(block, 0x0004, out); }
inline BOOL cm_GetRwTrailingBlock(CmRwData* block, const BYTE** out) { return cm_GetRwItem(block, 0x0008, out); }
// Stores the item (from a value of the item's width) and sets its presence bit.
BOOL cm_SetRwItem(CmRwData* block, WORD item, const void* value);
BOOL cm_SetRwItem0002(CmRwData* block, DWORD address);
BOOL cm_SetRwItem0040(CmRwData* block, WORD length);  // widened to 32 bits
BOOL cm_SetRwItem0080(CmRwData* block, DWORD offset);
BOOL cm_SetRwItem0100(CmRwData* block, const void* data);  // the address itself is stored
BOOL cm_HasRwTypeDescriptor(const CmRwData* block);          // item 0x0800
BOOL cm_HasRwItem0040(const CmRwData* block);
BOOL cm_HasRwItem0080(const CmRwData* block);
BOOL cm_HasRwItem0100(const CmRwData* block);
CmRwData* cm_CopyRwData(const CmRwData* block);
void cm_FreeRwData(CmRwData* block);

// ---- Item rules ----
inline constexpr WORD kCmCreateBlock = 0;
inline constexpr WORD kCmRwBlock = 1;
// The required (or optional) items of a class and service; 0 when no rule names them.
WORD cm_GetRequiredItems(WORD classId, WORD service);
WORD cm_GetOptionalItems(WORD classId, WORD service);
// Compares the required items with presence word 1 (items of presence word 2 never take part): 0 when equal,
// else 0x201 when a required item is missing, else 0x202 when an item is present that is not required.
WORD cm_CheckItems(WORD blockKind, WORD required, WORD present);
