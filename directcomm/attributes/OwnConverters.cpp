// Dispatch of the attributes with converters of their own, in the four conversion modes.
#include "attributes/OwnConverters.h"

#include <cstring>

#include "attributes/AttributeConversion.h"
#include "attributes/AttributeLayout.h"
#include "attributes/SpecialAttributes.h"
#include "cip/ByteCursor.h"
#include "cip/CipConstants.h"
#include "cip/DebugStop.h"

namespace {

constexpr WORD kTimeSyncClass = 67;
constexpr WORD kIOMapClass = 105;
constexpr WORD kIOMapPathList = 29;
constexpr WORD kConnectionClass = 192;
constexpr WORD kConnectionTimeouts = 19;
constexpr WORD kPortPathList = 11;

enum class Family { None, Clock, Interface, PathList, Timeouts, Port };

// The order of the tests matters. Port data comes first because it is the one family that also
// covers class-level attributes, those of instance 0; all others need an instance. Class 105,
// attribute 29 is a path list for instance 1 but has no family for instance 0.
Family FamilyOf(WORD classId, WORD instance, WORD attribute) {
  const bool instanceLevel = instance != 0;
  if (classId == cip::class_id::kPort && oa_IsPortDataAttribute(!instanceLevel, attribute)) return Family::Port;
  if (!instanceLevel) return Family::None;
  if (classId == kTimeSyncClass && oa_IsClockDescriptionAttribute(attribute)) return Family::Clock;
  if (classId == cip::class_id::kTcpIpInterface && oa_IsInterfaceAttribute(attribute)) return Family::Interface;
  if ((classId == kIOMapClass && attribute == kIOMapPathList) ||
      (classId == cip::class_id::kPort && attribute == kPortPathList))
    return Family::PathList;
  if (classId == kConnectionClass && attribute == kConnectionTimeouts) return Family::Timeouts;
  return Family::None;
}

// Clock descriptions and TCP/IP interface attributes share the shape of their three mode entries.
struct Codec {
  // Wire to structure: answers the wire bytes taken, and the last argument receives the
  // structure's size.
  size_t (*store)(WORD, BYTE*, size_t, const BYTE*, size_t, size_t*);
  // Structure to wire: answers the wire bytes written, and the last argument again receives the
  // structure's size.
  size_t (*encode)(WORD, BYTE*, size_t, const BYTE*, size_t, size_t*);
  // Wire to wire: answers the bytes written, and here the last argument receives the bytes taken,
  // so the three entries are not interchangeable despite their equal types.
  size_t (*copy)(WORD, BYTE*, size_t, const BYTE*, size_t, size_t*);
};

// Translates each entry's answer into written and taken, whose meaning turns with the mode.
// Storing a host name of 5 characters takes 2 + 5 + 1 = 8 wire bytes and writes the size of
// OaHostName; encoding it reverses the two.
void ByCodec(const Codec& codec, WORD attribute, const BYTE* source, size_t sourceLength, BYTE* destination,
             size_t destinationSize, WORD mode, size_t& written, size_t& taken) {
  size_t structureSize = 0;
  switch (mode) {
    case kConvertToFlat:
      written = codec.copy(attribute, destination, destinationSize, source, sourceLength, &taken);
      break;
    case kConvertStore:
      taken = codec.store(attribute, destination, destinationSize, source, sourceLength, &structureSize);
      // The structure's size counts only when wire bytes were taken, so a failed store reports 0
      // for both.
      written = taken != 0 ? structureSize : 0;
      break;
    case kConvertEncode:
      written = codec.encode(attribute, destination, destinationSize, source, sourceLength, &structureSize);
      taken = written != 0 ? structureSize : 0;
      break;
    // Any other mode, a size request included, leaves both counts at 0.
    default: as_DebugStop(kStepShowCalls); break;
  }
}

// Lists of sized paths travel unchanged; their length must stay below the attribute's size in the OA
// structure.
void ByPathList(WORD classId, WORD attribute, const BYTE* source, size_t sourceLength, BYTE* destination,
                size_t destinationSize, WORD mode, size_t& written, size_t& taken) {
  if (mode == kConvertSize) {
    as_DebugStop(kStepShowCalls);
    return;
  }
  // The same steps serve the three remaining modes, since a path list has one form on the wire and
  // in the structure.
  const size_t limit = oa_GetAttributeDataSize(classId, kInstanceAttributeSet, attribute);
  const size_t length = classId == kIOMapClass ? oa_IOMapPathListLength(source, sourceLength, limit)
                                               : oa_PortPathListLength(source, sourceLength, limit);
  // A length of 0 ends the conversion quietly, with nothing copied and both counts 0.
  if (length == 0) return;
  ByteReader in(source, sourceLength);
  ByteWriter out(destination, destinationSize);
  if (!out.CopyFrom(in, length)) {
    as_DebugStop(kStepShowCalls);
    return;
  }
  written = taken = length;
}

// Leaving the switch by break in the store and encode modes means failure and reaches the debug
// stop at the end; their successful paths return directly. The flat mode also breaks, but has made
// its own check by then and is exempted below.
void ByTimeouts(const BYTE* source, size_t sourceLength, BYTE* destination, size_t destinationSize, WORD mode,
                size_t& written, size_t& taken) {
  OaConnectionTimeouts decoded{};
  switch (mode) {
    case kConvertToFlat:
      // Flat data is decoded and encoded again rather than copied, so both counts should agree; a
      // difference is reported and the counts are kept as they are.
      taken = oa_DecodeConnectionTimeouts(source, sourceLength, decoded);
      written = oa_EncodeConnectionTimeouts(destination, destinationSize, decoded);
      if (written != taken) as_DebugStop(kStepShowCalls);
      break;
    case kConvertStore:
      // The destination must hold the whole structure; otherwise nothing is decoded and both
      // counts stay 0.
      if (destination == nullptr || destinationSize < sizeof(decoded)) break;
      taken = oa_DecodeConnectionTimeouts(source, sourceLength, decoded);
      // Copied bytewise, so the destination needs no particular alignment. The copy is made even
      // when nothing was taken, in which case written is still 0.
      std::memcpy(destination, &decoded, sizeof(decoded));
      written = taken != 0 ? sizeof(decoded) : 0;
      return;
    case kConvertEncode:
      // Encoding needs a complete structure as its source; a shorter one is not read at all.
      if (source == nullptr || sourceLength < sizeof(decoded)) break;
      std::memcpy(&decoded, source, sizeof(decoded));
      written = oa_EncodeConnectionTimeouts(destination, destinationSize, decoded);
      taken = written != 0 ? sizeof(decoded) : 0;
      return;
    default: break;
  }
  if (mode != kConvertToFlat) as_DebugStop(kStepShowCalls);
}

void ByPortData(bool classLevel, WORD attribute, const BYTE* source, size_t sourceLength, BYTE* destination,
                size_t destinationSize, WORD mode, size_t& written, size_t& taken) {
  size_t structureSize = 0;
  switch (mode) {
    case kConvertToFlat: {
      // Intermediate structure between the two halves of the flat conversion. Its size is the room
      // given to the store, so a port attribute with a structure larger than OaWordPath would need
      // a bigger buffer.
      BYTE structure[sizeof(OaWordPath)] = {};
      taken =
          oa_StorePortData(classLevel, attribute, structure, sizeof(structure), source, sourceLength, &structureSize);
      written = oa_EncodePortData(classLevel, attribute, destination, destinationSize, structure, structureSize);
      if (written != taken) as_DebugStop(kStepShowCalls);
      break;
    }
    case kConvertStore:
      taken =
          oa_StorePortData(classLevel, attribute, destination, destinationSize, source, sourceLength, &structureSize);
      written = taken != 0 ? structureSize : 0;
      break;
    case kConvertEncode:
      written = oa_EncodePortData(classLevel, attribute, destination, destinationSize, source, sourceLength);
      // The port encoder reports no structure size, so it is worked out from the level and the
      // attribute: attribute 3 of an instance counts as an OaWordPath, attribute 7 as an
      // OaPortNodeAddress. The source length caps it, so no more is reported as taken than the
      // caller supplied.
      taken = written != 0 ? std::min(sourceLength, classLevel       ? kPortInstanceInfoBytes
                                                    : attribute == 3 ? sizeof(OaWordPath)
                                                    : attribute == 7 ? sizeof(OaPortNodeAddress)
                                                                     : kPortKeyBytes)
                           : 0;
      break;
    default: break;  // no size of its own, and no internal error
  }
}

}  // namespace

// Asks the same classification as oa_ConvertOwn, so the two agree on which attributes are handled.
bool oa_HasOwnConverter(WORD classId, WORD instance, WORD attribute) {
  return FamilyOf(classId, instance, attribute) != Family::None;
}

// Answers false, with written and taken untouched, for an attribute without a family. Otherwise
// both are set, so neither pointer may be null.
bool oa_ConvertOwn(WORD classId, WORD instance, WORD attribute, const BYTE* source, size_t sourceLength,
                   BYTE* destination, size_t destinationSize, WORD mode, size_t* written, size_t* taken) {
  size_t out = 0, in = 0;
  static constexpr Codec kClock{oa_StoreClockDescription, oa_EncodeClockDescription, oa_CopyClockDescription};
  static constexpr Codec kInterface{oa_StoreInterfaceAttribute, oa_EncodeInterfaceAttribute, oa_CopyInterfaceAttribute};
  switch (FamilyOf(classId, instance, attribute)) {
    case Family::None: return false;
    case Family::Clock:
      ByCodec(kClock, attribute, source, sourceLength, destination, destinationSize, mode, out, in);
      break;
    case Family::Interface:
      ByCodec(kInterface, attribute, source, sourceLength, destination, destinationSize, mode, out, in);
      break;
    case Family::PathList:
      ByPathList(classId, attribute, source, sourceLength, destination, destinationSize, mode, out, in);
      break;
    case Family::Timeouts: ByTimeouts(source, sourceLength, destination, destinationSize, mode, out, in); break;
    case Family::Port:
      // Instance 0 addresses the class itself, which selects the class-level layout.
      ByPortData(instance == 0, attribute, source, sourceLength, destination, destinationSize, mode, out, in);
      break;
  }
  *written = out;
  *taken = std::min(in, sourceLength);
  // True says only that a converter was responsible; a conversion that failed shows in the counts,
  // typically as 0.
  return true;
}
