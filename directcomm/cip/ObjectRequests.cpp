// Create and Delete requests from a creation parameter block, with the creation data of the controller's
// object classes.
#include <vector>

#include "cip/AttributeCodec.h"
#include "cip/ByteCursor.h"
#include "cip/CipConstants.h"
#include "cip/ClassRevisions.h"
#include "cip/DebugStop.h"
#include "cip/PathCopy.h"
#include "cip/RequestBuilders.h"
#include "cip/RequestParams.h"
#include "cip/RequestPath.h"

namespace {

constexpr BYTE kClassSpecificWrite = 0x4D;
constexpr WORD kCreatedInstance = 1;        // creation data is laid out as the new instance's attributes
constexpr size_t kCreationListRoom = 1022;  // of a 1,024-byte work area
constexpr DWORD kNotGiven = 0xFFFFFFFF;     // item 0x2000 of class 177
constexpr WORD kGenericItem = 0x0008;

// The creation data: an attribute list (a 16-bit count, then number and value of each attribute).
class CreationList {
 public:
  CreationList() : data_(kCreationListRoom), length_(2) {}

  // Appends one attribute with the given value bytes. False when the attribute could not be encoded (no
  // attribute library, no template, no room): a Create is not sent without an attribute it was given.
  bool Append(WORD classId, WORD attribute, const BYTE* value, size_t size) {
    const CmAttributeCodec& codec = cm_GetAttributeCodec();
    if (codec.appendAttributeValue == nullptr) return false;
    const size_t grown = codec.appendAttributeValue(classId, kCreatedInstance, attribute, value, size, data_.data(),
                                                    length_, data_.size());
    if (grown <= length_ || grown > data_.size()) {
      as_DebugStop(kStepShowCalls);
      return false;
    }
    length_ = grown;
    return true;
  }
  bool Append(WORD classId, WORD attribute, DWORD value, size_t size) {
    BYTE bytes[4];
    ByteWriter(bytes, sizeof bytes).U32(value);
    return Append(classId, attribute, bytes, size);
  }
  // The generic form: the listed attributes encoded from the value structure; an empty list without them.
  bool EncodeGeneric(const CmGenericList& generic) {
    if (generic.attributes == nullptr || generic.values == nullptr) return true;
    const CmAttributeCodec& codec = cm_GetAttributeCodec();
    if (codec.encodeAttributeList == nullptr) return false;
    const size_t length = codec.encodeAttributeList(generic.classId, kCreatedInstance, generic.attributes,
                                                    generic.values, generic.valuesSize, data_.data(), data_.size());
    if (length < 2 || length > data_.size()) return false;
    length_ = length;
    return true;
  }
  const BYTE* data() const { return data_.data(); }
  size_t length() const { return length_; }

 private:
  std::vector<BYTE> data_;  // zeroed: the count starts at 0
  size_t length_;
};

// A private copy of the caller's block; items are consumed as they are read.
class CreateItems {
 public:
  explicit CreateItems(const CmCreateParams* block) : block_(block != nullptr ? *block : CmCreateParams{}) {}
  bool Has(WORD item) const { return ((block_.header.present1 | block_.header.present2) & item) != 0; }
  // A 16- or 32-bit item, widened.
  bool Get(WORD item, DWORD& value) {
    value = 0;
    if (item == 0x0001 || item == 0x0020 || item == 0x0200 || item == 0x0400 || item == 0x1000) {
      WORD narrow = 0;
      const bool present = cm_GetCreateItem(&block_, item, &narrow, sizeof narrow) != FALSE;
      value = narrow;
      return present;
    }
    return cm_GetCreateItem(&block_, item, &value, sizeof value) != FALSE;
  }
  bool GetWords(DWORD (&words)[3]) { return cm_GetCreateItem(&block_, 0x0040, words, sizeof words) != FALSE; }
  bool GetGeneric(CmGenericList& generic) {
    return cm_GetCreateItem(&block_, kGenericItem, &generic, sizeof generic) != FALSE;
  }
  WORD present1() const { return block_.header.present1; }

 private:
  CmCreateParams block_;
};

// What a class encoder works with.
struct CreateJob {
  CreateJob(AsIOI* framedPath, WORD createdClass, const CmCreateParams* block)
      : path(framedPath), classId(createdClass), items(block) {}
  AsIOI* path;  // the private copy that is framed
  WORD classId;
  CreateItems items;
  bool genericRead = false;
  CmGenericList generic{};
  CreationList list;
};

// The last level of the path must name the class being created (set when it names none; a mismatch is
// traced and building goes on).
void CheckClassLevel(CreateJob& job, WORD classId, const char* encoder) {
  as_CheckIOILevel(as_GetLastIOI(job.path), classId, encoder, FALSE);
}

WORD Appended(bool ok) { return ok ? kCmOk : kCmAttributeEncodeFailed; }

WORD Generic(CreateJob& job) {
  CheckClassLevel(job, job.generic.classId, "cm_Create_Generic");
  return Appended(job.list.EncodeGeneric(job.generic));
}

// An attribute taken from a required item; without it 0x201, or the generic form when item 0x0008 was read
// and the class allows it.
WORD Required(CreateJob& job, WORD attribute, WORD item, size_t size, bool genericAllowed = false) {
  DWORD value = 0;
  if (!job.items.Get(item, value)) return genericAllowed && job.genericRead ? Generic(job) : kCmItemMissing;
  return Appended(job.list.Append(job.classId, attribute, value, size));
}

// An attribute sent only when its item is present and not zero.
WORD NonZero(CreateJob& job, WORD attribute, WORD item, size_t size) {
  DWORD value = 0;
  if (!job.items.Get(item, value) || value == 0) return kCmOk;
  return Appended(job.list.Append(job.classId, attribute, value, size));
}

WORD CreateDataTable(CreateJob& job) {
  if (!job.items.Has(0x0020) || !job.items.Has(0x0001) || !job.items.Has(0x0040))
    return job.genericRead ? Generic(job) : kCmItemMissing;
  DWORD dimensionsType = 0, type = 0, words[3] = {};
  job.items.Get(0x0020, dimensionsType);
  job.items.Get(0x0001, type);
  job.items.GetWords(words);
  BYTE dimensions[12];
  ByteWriter out(dimensions, sizeof dimensions);
  for (DWORD word : words) out.U32(word);
  return Appended(job.list.Append(106, 6, dimensionsType, 2) && job.list.Append(106, 2, type, 2) &&
                  job.list.Append(106, 1, dimensions, sizeof dimensions));
}

WORD CreateUserMemory(CreateJob& job) {
  CheckClassLevel(job, 114, "cm_Create_UserMemory");
  DWORD selector = 5;
  if (job.items.Get(0x1000, selector) && selector != 5 && selector != 12) {
    as_DebugStop(kStepShowCalls);
    selector = 5;
  }
  return Required(job, static_cast<WORD>(selector), 0x0100, 4);
}

WORD CreateClass177(CreateJob& job) {
  CheckClassLevel(job, 177, "cm_Create_Class177");
  if (job.genericRead) return Generic(job);
  const WORD revision = as_GetClassRevision(177);
  DWORD value = 0;
  if (revision >= 4 && job.items.Has(0x0001)) {
    WORD status = NonZero(job, 9, 0x0020, 2);
    if (status == kCmOk) status = Required(job, 11, 0x0001, 2);
    if (status == kCmOk && job.items.Get(0x2000, value) && value != kNotGiven)
      status = Appended(job.list.Append(177, 14, value, 4));
    return status;
  }
  if (job.items.Has(0x0020) && revision >= 4) {
    WORD status = Required(job, 9, 0x0020, 2);
    if (status == kCmOk && job.items.Get(0x2000, value) && value != kNotGiven)
      status = Appended(job.list.Append(177, 14, value, 4));
    return status;
  }
  return kCmOk;  // an empty list
}

WORD CreateClass811(CreateJob& job) {
  CheckClassLevel(job, 811, "cm_Create_Class811");
  WORD status = NonZero(job, 5, 0x0100, 4);
  DWORD words[3] = {};
  if (status == kCmOk && job.items.GetWords(words)) {
    if (words[0] != 0) status = Appended(job.list.Append(811, 3, words[0], 4));
    if (status == kCmOk) status = Appended(job.list.Append(811, 10, words[1], 4));
  }
  return status;
}

WORD EncodeCreationData(CreateJob& job) {
  switch (job.classId) {
    case 104: return NonZero(job, 26, 0x0020, 2);
    case 105:
      CheckClassLevel(job, 105, "cm_Create_IOMap");
      return Required(job, 1, 0x0200, 2, true);
    case 106: return CreateDataTable(job);
    case 108:
      CheckClassLevel(job, 108, "cm_Create_UserTemplate");
      return Required(job, 4, 0x0100, 4);
    case 109: return kCmOk;
    case 110:
      CheckClassLevel(job, 110, "cm_Create_ERRD");
      return Required(job, 2, 0x0100, 4);
    case 112:
      CheckClassLevel(job, 112, "cm_Create_UserTask");
      return NonZero(job, 20, 0x0020, 2);
    case 114: return CreateUserMemory(job);
    case 126:
      as_CheckIOITwoLevels(job.path, 105, 126, "cm_Create_IOConnection", FALSE);
      return Required(job, 1, 0x0400, 2);
    case 141:
      CheckClassLevel(job, 141, "cm_Create_Message");
      return as_GetClassRevision(141) >= 3 ? kCmOk : Required(job, 25, 0x0100, 2);
    case 172:
      CheckClassLevel(job, 172, "cm_Create_Class172");
      return Required(job, 6, 0x0100, 2);
    case 176: return kCmOk;
    case 177: return CreateClass177(job);
    case 178: {
      CheckClassLevel(job, 178, "cm_Create_Class178");
      const WORD status = NonZero(job, 8, 0x0100, 4);
      return status == kCmOk ? NonZero(job, 3, 0x0001, 2) : status;
    }
    case 811: return CreateClass811(job);
    case 824: return job.genericRead ? Generic(job) : NonZero(job, 26, 0x0020, 2);
    default: return job.genericRead ? Generic(job) : kCmOk;
  }
}

// Items the check does not ask for in a class (present or not).
WORD ItemsLeftOutOfTheCheck(WORD classId) {
  switch (classId) {
    case 104: case 112: case 824: return 0x0020;
    case 141: return as_GetClassRevision(141) >= 3 ? 0x0100 : 0;
    case 177: return 0x0001 | 0x0020 | 0x2000;
    default: return 0;
  }
}

}  // namespace

WORD cm_CreateObject(const AsIOI* path, const CmCreateParams* block, BYTE* buffer, DWORD* inOutLength) {
  if (buffer == nullptr || inOutLength == nullptr) return kCmNullArgument;
  PathCopy copy(path);
  if (copy.get() == nullptr) return kCmNoMemory;
  CreateJob job(copy.get(), as_GetIOIClass(copy.get(), kIoiLastNode), block);
  // The adjustments serve the item check only: the encoders still read every item the caller gave.
  const WORD leftOut = ItemsLeftOutOfTheCheck(job.classId);
  const WORD required = static_cast<WORD>(cm_GetRequiredItems(job.classId, cip::service::kCreate) & ~leftOut);
  const WORD present = static_cast<WORD>(job.items.present1() & ~leftOut);
  if (present == kGenericItem && job.items.GetGeneric(job.generic)) {
    job.genericRead = true;
  } else if (job.classId != 178 && job.classId != 811) {
    const WORD status = cm_CheckItems(kCmCreateBlock, required, present);
    if (status != kCmOk) return status;
  }
  const WORD status = EncodeCreationData(job);
  if (status != kCmOk) return status;
  return cm_FrameRequest(cip::service::kCreate, job.path, job.list.data(), job.list.length(), buffer, inOutLength);
}

WORD cm_DeleteObject(const AsIOI* path, const CmCreateParams* block, BYTE* buffer, DWORD* inOutLength) {
  if (buffer == nullptr || inOutLength == nullptr) return kCmNullArgument;
  if (path == nullptr) return kCmNoMemory;
  const WORD classId = as_GetIOIClass(path, kIoiLastNode);
  CreateItems items(block);
  const WORD status = cm_CheckItems(kCmCreateBlock, cm_GetRequiredItems(classId, cip::service::kDelete), items.present1());
  if (status != kCmOk) return status;
  if (classId == 114) {
    // User memory is released by a class-specific write of the object number and the attribute value.
    DWORD objectNumber = 0, value = 0;
    if (!items.Get(0x0100, value) || !items.Get(0x0002, objectNumber)) return kCmItemMissing;
    BYTE data[8];
    ByteWriter out(data, sizeof data);
    out.U32(objectNumber);
    out.U32(value);
    return cm_FrameRequest(kClassSpecificWrite, path, data, sizeof data, buffer, inOutLength);
  }
  if (classId == 874) {
    // 16 bytes from the value structure, preceded by their count.
    constexpr size_t kKeyBytes = 16;
    CmGenericList generic{};
    if (!items.GetGeneric(generic) || generic.classId != 874 || generic.attributes == nullptr ||
        generic.attributes[0] == 0 || generic.values == nullptr || generic.valuesSize < kKeyBytes)
      return kCmItemMissing;
    BYTE data[2 + kKeyBytes];
    ByteWriter out(data, sizeof data);
    out.U16(kKeyBytes);
    out.Bytes(static_cast<const BYTE*>(generic.values), kKeyBytes);
    return cm_FrameRequest(cip::service::kDelete, path, data, sizeof data, buffer, inOutLength);
  }
  return cm_FrameRequest(cip::service::kDelete, path, nullptr, 0, buffer, inOutLength);
}
