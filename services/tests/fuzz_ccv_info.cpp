// The configuration-change record's text form on arbitrary text (the bytes taken two to a UTF-16 unit, low byte
// first): a text either reads, and then is written back in a form that reads to the same record, or fails and
// leaves the record cleared.
#include <cstdint>
#include <string>

#include "PVComponents/TraceLog.h"
#include "model/CcvInfo.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::u16string text;
  for (size_t i = 0; i + 1 < size; i += 2) text += static_cast<char16_t>(data[i] | (data[i + 1] << 8));
  CcvInfo record;
  record.m_nChannel2Value = 77;
  if (record.Parse(CString(text.data(), static_cast<int>(text.size()))) == 1) {
    CcvInfo again;
    if (again.Parse(record.ToText()) != 1 || !(again == record)) __builtin_trap();
  } else if (!(record == CcvInfo())) {
    __builtin_trap();
  }
  return 0;
}
