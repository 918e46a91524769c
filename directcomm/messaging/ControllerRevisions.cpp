/*
 * Extracts revision numbers from a raw attribute reply and decides from revisions and firmware
 * whether a controller has the new file system. The two functions do not call each other and keep
 * no state; they work only on their arguments. A sub-minor revision such as the first one finds is
 * an input of the second.
 */
#include "messaging/ControllerRevisions.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

#include "cip/ByteCursor.h"

namespace {

constexpr WORD kRevisionAttribute = 101;
constexpr WORD kSubMinorAttribute = 102;
constexpr WORD kFirstNewFileSystemRevision = 3;
constexpr BYTE kFirmwareAlwaysNew = 17;
constexpr BYTE kFirmwareSixteen = 16;
constexpr DWORD kSixteenBuildFrom = 50;
constexpr std::string_view kSixteenSpecialBuild = "INT_16_46";

}  // namespace

// Fields of out are written as they are found, so after a false return some may be changed and
// others not.
bool ReadHardwareRevisionReply(const BYTE* data, size_t length, TzHardwareRevision* out) {
  if (data == nullptr || out == nullptr) return false;
  ByteReader reader(data, std::min(length, kHardwareReplyWalkMax));
  WORD count = 0;
  if (!reader.U16(count)) return false;
  bool haveRevision = false, haveSubMinor = false;
  // The count comes from the reply itself, but a reader that runs out of bytes ends the loop
  // early.
  for (WORD i = 0; i < count; ++i) {
    WORD attribute = 0;
    BYTE status = 0, words = 0;
    if (!reader.U16(attribute) || !reader.U8(status) || !reader.U8(words)) break;
    // Additional status is counted in 16-bit words, so a size of 2 skips 4 bytes. An attribute
    // with a nonzero status ends the walk.
    if (!reader.Skip(2 * size_t{words}) || status != 0) break;
    if (attribute == kRevisionAttribute) {
      if (!reader.U8(out->major) || !reader.U8(out->minor)) break;
      haveRevision = true;
    } else if (attribute == kSubMinorAttribute) {
      if (!reader.U32(out->subMinor)) break;
      haveSubMinor = true;
    } else {
      break;  // a value of unknown size: nothing after it can be found
    }
  }
  return haveRevision && haveSubMinor;
}

bool DecideNewFileSystem(WORD fileManagerRevision, const TzDeviceIdentity& identity, DWORD subMinor,
                         std::string* firmwareText) {
  if (firmwareText != nullptr) firmwareText->clear();
  // Only revision 3 goes on to the firmware test; for the others the text stays empty.
  if (fileManagerRevision > kFirstNewFileSystemRevision) return true;
  if (fileManagerRevision < kFirstNewFileSystemRevision) return false;
  char text[96];
  std::snprintf(text, sizeof text, "but firmware revision is R%02u.%02u.%02u", unsigned{identity.majorRevision},
                unsigned{identity.minorRevision}, static_cast<unsigned>(subMinor));
  std::string said(text);
  bool newSystem = false;
  // The name is searched within its own length, never past it.
  const std::string_view name(identity.productName, std::min<size_t>(identity.productNameLength, kProductNameMax));
  if (identity.majorRevision >= kFirmwareAlwaysNew) {
    newSystem = true;
    said = "and firmware is R17.01.01 or later";
  } else if (identity.majorRevision == kFirmwareSixteen && subMinor >= kSixteenBuildFrom) {
    newSystem = true;
    said = "and firmware is R16.xx.50 or later";
  } else if (identity.majorRevision == kFirmwareSixteen && identity.minorRevision == 1 && subMinor == 1 &&
             name.find(kSixteenSpecialBuild) != std::string_view::npos) {
    newSystem = true;
    said = "and firmware is R16.01.01 build INT_16_46";
  }
  if (firmwareText != nullptr) *firmwareText = said;
  return newSystem;
}
