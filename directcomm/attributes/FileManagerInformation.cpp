// The file manager's information replies: the stored program's controller information and the safety
// information.
#include <algorithm>
#include <string>

#include "attributes/FileManagerDisplay.h"
#include "attributes/FileManagerFields.h"
#include "attributes/WideText.h"
#include "cip/Output.h"
#include "cip/TextFormat.h"

using namespace file_manager;

void oa_DisplayFileManagerInformation(const BYTE* reply, size_t length) {
  ByteReader in(reply, length);
  DWORD controllerType = 0;
  WORD version = 0, option = 0, fileType = 0;
  // The fields before the name take 8 + 4 + 2 + 2 + 8 + 8 + 2 = 34 bytes. Each is shown before the
  // next one is read, so a short reply keeps the lines of what it did hold.
  if (!TimeDateStamp(in) || !Value(in, &controllerType)) return;
  as_OutputLineF("%-22s%s", "Controller Type", oa_ControllerTypeText(controllerType));
  if (!Value(in, &version)) return;
  // The major number is in the low byte and the minor one in the high byte: 0x0B14 shows as
  // R20.11.
  as_OutputLineF("%-22sR%d.%d", "Controller Version", version & 0xFF, version >> 8);
  if (!Value(in, &option)) return;
  as_OutputLineF("%-22s0x%04x  %s", "Restore Option", option, oa_RestoreOptionText(option));
  // The || stops at the first field that is missing, so the file type is not read from the place
  // of a size.
  if (!GroupedValue(in, "File Size") || !GroupedValue(in, "Uncompressed Size") || !Value(in, &fileType)) return;
  as_OutputLineF("%-22s0x%04x", "File Type", fileType);
  String(in, "File Name [%d]", Label::Padded);
}

void oa_DisplaySafetyInformation(const BYTE* reply, size_t length) {
  ByteReader in(reply, length);
  BYTE exists = 0, lockState = 0;
  WORD size = 0;
  if (!Value(in, &exists)) return;
  as_OutputLineF("%-25s0x%02x", "Safety App Exists", exists);
  if (!Value(in, &lockState)) return;
  as_OutputLineF("%-25s0x%02x", "Safety Lock State", lockState);
  if (!Value(in, &size)) return;
  as_OutputLineF("%-25s0x%04x", "Safety Signature Size", size);
  // The signature text: as many of its bytes as the reply holds, up to a terminator.
  const size_t present = std::min<size_t>(size, in.Remaining());
  std::string signature;
  // The bytes are copied only when there are some, so the reader's pointer is not used at the end
  // of the data.
  if (present != 0) signature.assign(reinterpret_cast<const char*>(in.Here()), present);
  // Without a terminator find gives npos, the largest size_t, and the minimum leaves the length as
  // it is. With one at index 2 the text is cut to 2 characters.
  signature.resize(std::min(signature.size(), signature.find('\0')));
  // The label shows the size the reply declares, which can be larger than the number of characters
  // that follow.
  as_OutputLineF("%-25s%s", FormatText("Safety Signature [%d]", size).c_str(),
                 oa_SafetySignatureText(signature).c_str());
}
