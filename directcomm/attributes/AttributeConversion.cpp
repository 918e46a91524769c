// The template-driven transfer of one attribute item between wire data and OA structures.
#include "attributes/AttributeConversion.h"

#include <algorithm>
#include <optional>

#include "attributes/AttributeLayout.h"
#include "attributes/OwnConverters.h"
#include "attributes/TemplateLoader.h"
#include "cip/ByteCursor.h"
#include "cip/DebugStop.h"
#include "cip/Locks.h"
#include "cip/Output.h"

namespace {

constexpr size_t kNoPlace = static_cast<size_t>(-1);
constexpr int kMaxGroupDepth = 16;
// Field transfers of one item at most: counted groups cannot run away on hostile counts.
constexpr size_t kStepBudget = size_t{1} << 20;
constexpr WORD kFormalFieldBytes = 256;

// Bytes of one element by the size bits; other sizes (the one-bit size among them) transfer nothing.
size_t ElementWidth(AdfTypeCode type) {
  switch (type & 0x0F) {
    case 1: return 1;
    case 2: return 2;
    case 3: return 4;
    case 4:
    case 14: return 8;
    default: return 0;
  }
}

size_t CapacityOf(WORD count) { return count != 0 ? count : 128; }

// Elementary data type codes: no type specification follows them.
bool IsElementaryType(ULONGLONG code) {
  return (code >= 0xC1 && code <= 0xC5) || code == 0xCA || code == 0xCB || (code >= 0xD1 && code <= 0xD3);
}

class Transfer {
 public:
  Transfer(WORD mode, const BYTE* source, size_t sourceLength, BYTE* destination, size_t destinationSize, WORD classId,
           WORD instanceFlag, WORD attribute)
      : mode_(mode),
        in_(source, sourceLength),
        // Sizing stores nothing: the OA side is only counted.
        out_(mode == kConvertSize ? ByteWriter::Measuring() : ByteWriter(destination, destinationSize)),
        classId_(classId),
        instanceFlag_(instanceFlag),
        attribute_(attribute),
        properties_(oa_GetAttributeProperties(classId, instanceFlag, attribute)) {}

  void Run(const OaFieldDescriptor* first) {
    if ((properties_ & kPropertyArrayList) != 0)
      ArrayList(first);
    else
      Level(first, 0, 0);
  }
  size_t written() const { return out_.Position(); }
  size_t taken() const { return in_.Position(); }

 private:
  struct Held {
    size_t width = 0;
    ULONGLONG value = 0;
    size_t place = kNoPlace;  // where it was written in the destination
  };

  bool OaSource() const { return mode_ == kConvertEncode || mode_ == kConvertSize; }
  bool OaDestination() const { return mode_ == kConvertStore || mode_ == kConvertSize; }
  bool Writes() const { return mode_ != kConvertSize && !discard_; }
  size_t OaPosition() const { return mode_ == kConvertEncode ? in_.Position() : out_.Position(); }
  bool Step() {
    if (++steps_ <= kStepBudget) return true;
    as_DebugStop(kStepShowCalls);
    stopped_ = true;
    return false;
  }

  // The fields of a chain, or of the rest of a chain after a group marker. Its first structure marker marks
  // the start; the next one starts a counted group that runs to the chain's end.
  void Level(const OaFieldDescriptor* first, size_t index, int depth) {
    bool startSeen = false;
    bool dataMoved = false;
    for (const OaFieldDescriptor* field = first; field != nullptr && !stopped_ && Step();
         field = field->next, ++index) {
      if ((field->type & kAdfStructure) != 0) {
        if (!startSeen) {
          startSeen = true;
          if (dataMoved && depth == 0) as_DebugStop(kStepShowCalls);
          continue;
        }
        Group(field, index, depth);
        return;
      }
      Field(*field, index);
      dataMoved = true;
    }
  }

  // A counted group: the rest of the chain, as many times as the element just moved says. In the OA
  // structure the group holds the marker's count of repetitions; in mode 1 repetitions beyond it are read and
  // dropped, and unused repetitions are passed over.
  void Group(const OaFieldDescriptor* marker, size_t index, int depth) {
    ULONGLONG repetitions = held_.width == 1 ? held_.value & 0xFF : held_.value & 0xFFFF;
    if ((properties_ & kPropertyCountPlusOne) != 0) ++repetitions;
    if (repetitions == 0) {
      stopped_ = true;
      return;
    }
    if (depth >= kMaxGroupDepth) {
      as_DebugStop(kStepShowCalls);
      stopped_ = true;
      return;
    }
    const Held count = held_;
    WORD ignored = 0;
    const size_t repetitionSize = oa_FieldChainSize(marker->next, &ignored);
    const size_t capacity = marker->count;
    const bool discarding = discard_;
    const size_t oaStart = OaPosition();
    size_t done = 0;
    while (done < repetitions && !stopped_) {
      if (done >= capacity && mode_ != kConvertToFlat) {
        if (mode_ != kConvertStore) {
          as_DebugStop(kStepShowCalls);
          break;
        }
        discard_ = true;
      }
      const size_t before = in_.Position() + out_.Position();
      Level(marker->next, index + 1, depth + 1);
      if (stopped_ || in_.Position() + out_.Position() == before) break;
      ++done;
    }
    discard_ = discarding;
    // Repetitions beyond the capacity were read and dropped: the stored count says what is held.
    if (mode_ == kConvertStore && repetitions > capacity && count.place != kNoPlace) {
      const ULONGLONG stored = capacity - ((properties_ & kPropertyCountPlusOne) != 0 && capacity != 0 ? 1 : 0);
      out_.UintAt(count.place, stored, count.width);
    }
    if (mode_ == kConvertToFlat || stopped_) return;
    const size_t kept = std::min(done, capacity);
    if (OaPosition() - oaStart != kept * repetitionSize) as_DebugStop(kStepShowCalls);
    if (kept < capacity) SkipOaSide((capacity - kept) * repetitionSize);
  }

  // An array list: a marker, a count field and slot fields, of which the counted ones travel.
  void ArrayList(const OaFieldDescriptor* first) {
    size_t index = 0;
    if (first != nullptr && (first->type & kAdfStructure) != 0) {
      first = first->next;
      ++index;
    }
    if (first == nullptr) return;
    Field(*first, index);
    std::vector<const OaFieldDescriptor*> slots;
    for (const OaFieldDescriptor* slot = first->next; slot != nullptr && Step(); slot = slot->next)
      slots.push_back(slot);
    if (stopped_) return;
    ULONGLONG present = held_.value;
    if (present > slots.size()) {
      as_DebugStop(kStepShowCalls);
      RewriteHeld(slots.size());
      if (!OaSource() && !slots.empty())
        SkipSource((present - slots.size()) * ElementWidth(slots[0]->type) * CapacityOf(slots[0]->count));
      present = slots.size();
    }
    for (size_t i = 0; i < slots.size() && !stopped_; ++i) {
      if (i < present)
        Field(*slots[i], index + 1 + i);
      else
        SkipOaSide(FieldOaBytes(*slots[i]));
    }
  }

  static size_t FieldOaBytes(const OaFieldDescriptor& field) {
    return (field.type & kAdfStructure) != 0 ? 0 : ElementWidth(field.type) * CapacityOf(field.count);
  }

  void Field(const OaFieldDescriptor& field, size_t index) {
    if ((field.type & kAdfFormal) != 0)
      Formal(field);
    else if ((field.type & kAdfArray) != 0)
      Array(field, index);
    else
      Plain(field);
  }

  void Plain(const OaFieldDescriptor& field) {
    const size_t width = ElementWidth(field.type);
    if (width == 0) return;
    for (size_t i = 0; i < CapacityOf(field.count) && Element(width); ++i) {
    }
  }

  void Array(const OaFieldDescriptor& field, size_t index) {
    const size_t width = ElementWidth(field.type);
    if (width == 0) return;
    const size_t capacityElements = CapacityOf(field.count);
    const size_t capacity = capacityElements * width;
    ULONGLONG elements = 0;
    bool fromHeld = false;
    if (field.type == kAdfString) {
      elements = held_.value & 0xFFFF;
      fromHeld = true;
    } else if (field.type == kAdfEpath) {
      // The path's size in words comes first; a zero second byte is a pad byte.
      BYTE words = 0, second = 0;
      if (!in_.U8At(in_.Position(), words) || !in_.U8At(in_.Position() + 1, second)) {
        stopped_ = true;
        return;
      }
      elements = 2ull * words + 1 + (second == 0 ? 1 : 0);
    } else {
      WORD rowCount = 0;
      if (oa_FindElementCount(classId_, instanceFlag_, attribute_, static_cast<WORD>(index), &rowCount)) {
        elements = held_.value;
        fromHeld = true;
        if (rowCount != field.count) as_DebugStop(kStepShowCalls);
      } else if ((properties_ & kPropertyCountInBits) != 0) {
        elements = (held_.value + 7) / 8;
        fromHeld = true;
      } else {
        elements = field.count;
      }
      if (elements == 0) {
        elements = held_.value;
        fromHeld = true;
      }
    }
    if (fromHeld && (properties_ & kPropertyFirstArrayCount) != 0) {
      if ((properties_ & kPropertyAllOnesIsZero) != 0 && elements == 0xFFFF) elements = 0;
      if (firstArrayCount_)
        elements = *firstArrayCount_;
      else
        firstArrayCount_ = elements;
    }
    const ULONGLONG total = std::min<ULONGLONG>(elements, 0xFFFFFFFFu) * width;
    if (total > capacity) {
      switch (mode_) {
        case kConvertStore:
          // Only the capacity is stored; the rest is read past, and a count held before is cut to match.
          CopyBytes(capacity, width);
          if (stopped_) return;
          SkipSource(total - capacity);
          if (fromHeld)
            RewriteHeld(capacityElements);
          else
            as_DebugStop(kStepShowCalls);
          return;
        case kConvertSize:
          as_DebugStop(kStepShowCalls);
          SkipOaSide(capacity);
          return;
        default: CopyBytes(total, width); return;
      }
    }
    CopyBytes(static_cast<size_t>(total), width);
    if (!stopped_) SkipOaSide(capacity - static_cast<size_t>(total));
  }

  // A formal type: the element just moved holds a data type code and the number of specification bytes
  // that follow (none for an elementary type); the field takes its count of bytes in the OA structure.
  void Formal(const OaFieldDescriptor& field) {
    if (field.count != kFormalFieldBytes) {
      as_OutputLine("ERROR: Bad Formal Type Array Size!");
      as_DebugStop(kStepShowCalls);
    }
    if (held_.width != 2) as_DebugStop(kStepShowCalls);
    const size_t specification = IsElementaryType(held_.value & 0xFF) ? 0 : (held_.value >> 8) & 0xFF;
    const size_t oaBytes = CapacityOf(field.count) * std::max<size_t>(ElementWidth(field.type), 1);
    CopyBytes(std::min(specification, oaBytes), 1);
    if (!stopped_) SkipOaSide(oaBytes - std::min(specification, oaBytes));
  }

  bool Element(size_t width) {
    if (!Step()) return false;
    if (!in_.Has(width) || (Writes() && out_.Remaining() < width)) {
      stopped_ = true;
      return false;
    }
    const size_t place = out_.Position();
    ULONGLONG value = 0;
    in_.Uint(value, width);
    if (Writes())
      out_.Uint(value, width);
    else if (!discard_)
      out_.Advance(width);
    held_ = {width, value, Writes() ? place : kNoPlace};
    return true;
  }

  // Whole elements only; a shortfall on either side ends the transfer.
  void CopyBytes(size_t bytes, size_t width) {
    size_t count = std::min(bytes, in_.Remaining());
    if (Writes()) count = std::min(count, out_.Remaining());
    count -= count % width;
    if (count < bytes) stopped_ = true;
    if (Writes()) {
      out_.CopyFrom(in_, count);
      return;
    }
    in_.Skip(count);
    if (!discard_) out_.Advance(count);
  }

  void SkipSource(size_t bytes) {
    if (!in_.Skip(bytes)) stopped_ = true;
  }
  void SkipDestination(size_t bytes) {
    if (discard_) return;
    if (out_.Advance(bytes)) return;
    out_.Advance(out_.Remaining());
    stopped_ = true;
  }
  void SkipOaSide(size_t bytes) {
    if (OaSource()) SkipSource(bytes);
    if (OaDestination()) SkipDestination(bytes);
  }

  void RewriteHeld(ULONGLONG value) {
    held_.value = value;
    if (held_.place != kNoPlace) out_.UintAt(held_.place, value, held_.width);
  }

  const WORD mode_;
  ByteReader in_;   // the wire data, or the OA structure when encoding or sizing
  ByteWriter out_;  // the OA structure, or the wire data when encoding
  const WORD classId_, instanceFlag_, attribute_, properties_;
  size_t steps_ = 0;
  bool stopped_ = false;
  bool discard_ = false;
  Held held_;
  std::optional<ULONGLONG> firstArrayCount_;
};

}  // namespace

size_t oa_ConvertAttributeData(WORD classId, WORD instance, WORD attribute, const BYTE* source, size_t sourceLength,
                               BYTE* destination, size_t destinationSize, size_t* taken, WORD mode) {
  if (taken != nullptr) *taken = 0;
  if (mode > kConvertSize) return 0;
  AsLockGuard logFile(AsLockGuard::Which::LogFile);
  if (!logFile.Held()) return 0;
  size_t written = 0, used = 0;
  if (oa_ConvertOwn(classId, instance, attribute, source, source != nullptr ? sourceLength : 0, destination,
                    destination != nullptr ? destinationSize : 0, mode, &written, &used)) {
    if (taken != nullptr) *taken = used;
    return written;
  }
  const WORD instanceFlag = instance != 0 ? 1 : 0;
  const OaFieldDescriptor* first = as_FindTemplateAttribute(classId, 0, instanceFlag, attribute);
  if (first == nullptr) return 0;
  Transfer transfer(mode, source, sourceLength, destination, destinationSize, classId, instanceFlag, attribute);
  transfer.Run(first);
  if (taken != nullptr) *taken = transfer.taken();
  return transfer.written();
}
