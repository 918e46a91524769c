// The decoding of a module's stored property texts on arbitrary input (the bytes taken two to a UTF-16 unit,
// low byte first, and cut at each '\n' into a number, a help size, help blocks, a CCV value and a definition
// key): each decoder reads only its text, fails cleanly, and what it accepts reads back the same.
#include <cstdint>
#include <string>
#include <vector>

#include "PVComponents/DriveIdentity.h"
#include "PVComponents/TraceLog.h"
#include "model/StoredProperties.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::u16string> fields(1);
  for (size_t i = 0; i + 1 < size; i += 2) {
    const auto unit = static_cast<char16_t>(data[i] | (data[i + 1] << 8));
    if (unit == u'\n' && fields.size() < 5)
      fields.emplace_back();
    else
      fields.back() += unit;
  }
  fields.resize(5);
  auto text = [](const std::u16string& field) { return CString(field.data(), static_cast<int>(field.size())); };
  const CString name(u"Port0HLP_Size");

  // A number read is one a save writes back as a text that reads the same; one refused says why.
  int number = 0;
  CString problem;
  if (drive_model::ReadStoredNumber(text(fields[0]), drive_model::kStoredAnyNumber, &number, problem)) {
    int again = 0;
    if (!drive_model::ReadStoredNumber(drive_model::StoredNumberText(number), drive_model::kStoredAnyNumber, &again,
                                       problem) ||
        again != number)
      __builtin_trap();
  } else if (problem.IsEmpty() || number != 0) {
    __builtin_trap();
  }

  int storedSize = 0;
  int helpSize = -1;
  CString bytes;
  if (!drive_model::ReadStoredNumber(text(fields[1]), drive_model::kStoredCount, &storedSize, problem)) storedSize = 0;
  if (drive_model::DecodeStoredHelp(storedSize, text(fields[2]), name, &helpSize, bytes)) {
    if (helpSize <= 0 || bytes.GetLength() != (helpSize + 1) / 2) __builtin_trap();
  } else if (helpSize != -1 || !bytes.IsEmpty()) {
    __builtin_trap();
  }
  for (const CString& block : drive_model::CutHelpBlocks(text(fields[2])))
    if (block.IsEmpty() || block.GetLength() > drive_model::kHelpBlockLength) __builtin_trap();

  int ccvValue = 0;
  if (!drive_model::ReadStoredNumber(text(fields[3]), drive_model::kStoredAnyNumber, &ccvValue, problem)) ccvValue = 0;
  const CcvInfo ccv = drive_model::CcvFromStoredValue(ccvValue);
  CcvInfo again;
  if (again.Parse(ccv.ToText()) != 1 || !(again == ccv)) __builtin_trap();

  // An accepted key reads again, in the language asked for.
  CString key;
  if (drive_model::KeyInLanguage(text(fields[4]), number & 0xFFFF, key)) {
    DriveIdentityRecord record;
    if (ParseDriveIdentity(key, &record) != 1 || record.nLanguageCode != (number & 0xFFFF)) __builtin_trap();
  }
  return 0;
}
