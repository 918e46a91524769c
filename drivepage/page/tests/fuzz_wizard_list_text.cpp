// Arbitrary wizard list texts as the drive tools could hand them over: reading must never crash or read out of
// bounds; an accepted list yields exactly the wizards it was asked for, a refused one a failure text.
#include <cstdint>
#include <cstdlib>

#include "WizardListText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // The first byte picks how many wizards are wanted; the rest is the text, one byte to a character, so that
  // the separator and digits are easy to reach.
  const int wanted = data[0] % 12;
  CString text;
  for (size_t i = 1; i < size; ++i) text.AppendChar(static_cast<WCHAR>(data[i]));
  const drivepage::WizardListParse parse = drivepage::ParseWizardList(text, wanted);
  if (parse.fault == drivepage::WizardListFault::None) {
    const int expected = parse.count < wanted ? parse.count : wanted;
    if (parse.count < 0 || static_cast<int>(parse.wizards.size()) != expected) std::abort();
  } else if (drivepage::WizardListFaultText(parse).IsEmpty()) {
    std::abort();
  }
  return 0;
}
