/*
 * Writes sample attribute values, little-endian and at fixed offsets, into class and instance
 * structures. The fillers for single classes write the instance record only if the structure can
 * hold all of it, then pass the class structure to the standard class filler, and answer true when
 * either part was written. The class header draws on a running number shared by all callers.
 * oa_LocateServedText stands apart: it finds where a text attribute's length and characters lie in
 * an instance structure.
 */
#include "attributes/SampleData.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "attributes/AttributeConversion.h"
#include "attributes/AttributeLayout.h"
#include "attributes/ClassRegistrars.h"
#include "attributes/ControllerModels.h"
#include "attributes/DateTime.h"
#include "cip/ByteCursor.h"
#include "cip/ClassRevisions.h"

namespace {

// Byte offsets in the class header: a 2-byte revision, then three 4-byte values, 14 bytes when all
// four are present.
constexpr size_t kRevisionAt = 0;
constexpr size_t kMaximumInstanceAt = 2;
constexpr size_t kInstanceCountAt = 6;
constexpr size_t kRunningNumberAt = 10;
constexpr WORD kMostHeaderValues = 4;

// Atomic, so two fills running at once do not get the same number. fetch_add returns the value
// before the step, so the first header gets kFirstRunningNumber itself.
std::atomic<DWORD> g_runningNumber{kFirstRunningNumber};

// Writes a value of `width` bytes at `at` when the structure holds it.
bool StoreWithin(BYTE* structure, size_t size, size_t at, ULONGLONG value, size_t width) {
  // `at` is compared first so that `size - at` cannot wrap around. Four bytes at offset 2 fit a
  // size of 6 (6 - 2 = 4) but not a size of 5.
  if (structure == nullptr || at > size || size - at < width) return false;
  StoreLittleEndian(structure + at, value, width);
  return true;
}

// The identity record: vendor, device type, product code, revision, status, serial number, then the product
// name as a short text.
constexpr size_t kVendorAt = 0, kDeviceTypeAt = 2, kProductCodeAt = 4, kMajorAt = 6, kMinorAt = 7, kStatusAt = 8,
                 kSerialAt = 10, kNameLengthAt = 14, kNameAt = 15;
// The name starts at byte 15, so the longest one ends at byte 46, and kIdentityRecordBytes has to
// cover that.
constexpr size_t kMostNameCharacters = 31;
constexpr WORD kSampleVendor = 1;
constexpr WORD kIdentityClass = 1;

constexpr WORD kTimeClass = 178;
constexpr WORD kTimeAttribute = 9;
constexpr WORD kBase1972Flag = 0x80;
constexpr int kLTimeTextFormat = 2;
constexpr WORD kFileManagerClass = 794;
constexpr DWORD kFileManagerValues[] = {1, 1, 0, 0, 0x7FFFFFFF, 0};

}  // namespace

// `count` tells how many of the four values the class has, and the later ones are written only
// from their own count on. A revision already present is kept; only a zero is replaced by 1.
void oa_FillClassHeader(BYTE* classStructure, size_t classSize, WORD count) {
  if (classStructure == nullptr || count == 0) return;
  if (classSize >= 2 && LoadU16(classStructure + kRevisionAt) == 0) StoreU16(classStructure + kRevisionAt, 1);
  if (count >= 2) StoreWithin(classStructure, classSize, kMaximumInstanceAt, 1, 4);
  if (count >= 3) StoreWithin(classStructure, classSize, kInstanceCountAt, 1, 4);
  // The size is tested before the call because the argument takes a number as soon as it is
  // evaluated; a structure that is too small uses none up.
  if (count >= kMostHeaderValues && classSize >= kRunningNumberAt + 4)
    StoreWithin(classStructure, classSize, kRunningNumberAt, g_runningNumber.fetch_add(1), 4);
}

bool oa_FillStandardClassAttributes(BYTE* classStructure, size_t classSize, WORD classId) {
  if (classStructure == nullptr) return false;
  std::vector<WORD> list;
  const WORD count = oa_ListAttributes(classId, kClassAttributeSet, list);
  if (count == 0) return false;
  // Has to come before the header call, which puts 1 in a revision that is still 0 and would
  // otherwise be overwritten here.
  StoreWithin(classStructure, classSize, kRevisionAt, as_GetEnabledClassRevision(classId, TRUE), 2);
  // A class with more than four attributes gets only its revision, since its further attributes
  // need not follow the common header.
  if (count <= kMostHeaderValues) oa_FillClassHeader(classStructure, classSize, count);
  return classSize >= 2;
}

bool oa_FillIdentitySample(BYTE* classStructure, size_t classSize, BYTE* instanceStructure, size_t instanceSize,
                           WORD /*instance*/) {
  bool wrote = false;
  if (instanceStructure != nullptr && instanceSize >= kIdentityRecordBytes) {
    const std::string modelText = oa_GetKeptModelText();
    const OaControllerModel& model = oa_FindControllerModel(modelText.c_str());
    // Clears the record so that the bytes behind a short name are zero and not left over from
    // earlier content.
    std::memset(instanceStructure, 0, kIdentityRecordBytes);
    StoreU16(instanceStructure + kVendorAt, kSampleVendor);
    StoreU16(instanceStructure + kDeviceTypeAt, model.deviceType);
    StoreU16(instanceStructure + kProductCodeAt, model.productCode);
    instanceStructure[kMajorAt] = oa_GetSampleMajorRevision();
    instanceStructure[kMinorAt] = oa_GetSampleMinorRevision();
    StoreU16(instanceStructure + kStatusAt, 0);
    StoreLittleEndian(instanceStructure + kSerialAt, model.serialNumber, 4);
    const size_t nameLength = strnlen(model.productName, kMostNameCharacters);
    instanceStructure[kNameLengthAt] = static_cast<BYTE>(nameLength);
    std::memcpy(instanceStructure + kNameAt, model.productName, nameLength);
    wrote = true;
  }
  // The call stands to the left of || on purpose: with `wrote` first, a written instance would
  // skip filling the class structure. The other fillers end the same way.
  return oa_FillStandardClassAttributes(classStructure, classSize, kIdentityClass) || wrote;
}

bool oa_FillClass178Sample(BYTE* classStructure, size_t classSize, BYTE* instanceStructure, size_t instanceSize,
                           WORD /*instance*/) {
  constexpr size_t kTimeBytes = 8, kZeroBytes = 4;
  // Adds up the whole record before anything is written: the listed members, an 8-byte time and 4
  // zero bytes. A structure that is too small is left untouched, not filled in part.
  size_t needed = kTimeBytes + kZeroBytes;
  for (const OaSampleMember& member : kClass178Members) needed += member.bytes;
  bool wrote = false;
  if (instanceStructure != nullptr && instanceSize >= needed) {
    size_t at = 0;
    for (const OaSampleMember& member : kClass178Members) {
      StoreLittleEndian(instanceStructure + at, member.value, member.bytes);
      at += member.bytes;
    }
    // The base year handed to the parser follows the flag registered for the attribute: 1972 when
    // the bit is set, otherwise 1970.
    const int baseYear = (oa_GetAttributeProperties(kTimeClass, 1, kTimeAttribute) & kBase1972Flag) != 0 ? 1972 : 1970;
    oa_ParseLTime(instanceStructure + at, kClass178Time, kLTimeTextFormat, baseYear);
    StoreLittleEndian(instanceStructure + at + kTimeBytes, 0, kZeroBytes);
    wrote = true;
  }
  return oa_FillStandardClassAttributes(classStructure, classSize, kTimeClass) || wrote;
}

bool oa_FillClass794Sample(BYTE* classStructure, size_t classSize, BYTE* instanceStructure, size_t instanceSize,
                           WORD /*instance*/) {
  bool wrote = false;
  // The record is the table itself, six values of 4 bytes, so 24 bytes are needed.
  if (instanceStructure != nullptr && instanceSize >= sizeof kFileManagerValues) {
    for (size_t i = 0; i < std::size(kFileManagerValues); ++i)
      StoreLittleEndian(instanceStructure + 4 * i, kFileManagerValues[i], 4);
    wrote = true;
  }
  return oa_FillStandardClassAttributes(classStructure, classSize, kFileManagerClass) || wrote;
}

// Sets both pointers or neither: they are cleared at the start and filled only after the last
// check, so a null means the text was not found. The attribute must be in `texts`, and its class
// must be registered.
void oa_LocateServedText(WORD classId, WORD attribute, BYTE* structure, const OaServedText* texts, size_t count,
                         BYTE** lengthField, BYTE** text) {
  *lengthField = nullptr;
  *text = nullptr;
  if (structure == nullptr || texts == nullptr) return;
  const OaServedText* served = std::find_if(texts, texts + count, [&](const OaServedText& t) {
    return t.attribute == attribute;
  });
  if (served == texts + count) return;
  WORD classSize = 0, instanceSize = 0;
  if (oa_GetRegisteredStructureSizes(classId, &classSize, &instanceSize) != 0) return;
  // Only an attribute the template knows is looked for: the layout counts an unknown one as an internal error.
  if (oa_FindAttributeDescriptor(classId, kInstanceAttributeSet, attribute) == nullptr) return;
  // Starts as the registered instance size and is read after the call as the bytes left from
  // `place` on; the length field has to fit in them.
  LONG remaining = instanceSize;
  BYTE* place = oa_LocateAttributeElement(structure, &remaining, classId, kInstanceAttributeSet, 0, attribute);
  if (place == nullptr || remaining < static_cast<LONG>(served->lengthBytes)) return;
  *lengthField = place;
  *text = place + served->lengthBytes;
}
