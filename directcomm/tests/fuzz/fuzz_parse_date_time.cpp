// Date and time texts from arbitrary bytes in every format: no read beyond the text, a record that either
// formats back or holds 1 January 1601 after a failure.
#include <cstdlib>
#include <string>

#include "FuzzInput.h"
#include "attributes/DateTime.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput input(data, size);
  const int format = static_cast<int>(input.Byte() % 8);
  const std::vector<uint8_t> rest = input.Rest();
  const std::string text(rest.begin(), rest.end());  // terminated, embedded zeros cut it
  OaDateTime record{};
  const int code = oa_ParseDateTime(&record, text.c_str(), format);
  char formatted[64];
  if (code == kDateTimeOk && oa_FormatDateTime(formatted, sizeof formatted, &record, format) != kDateTimeOk)
    std::abort();
  if (code != kDateTimeOk && record.year != 1601) std::abort();
  BYTE ltime[8], dateAndTime[6];
  oa_ParseLTime(ltime, text.c_str(), format, 1972);
  oa_ParseDateAndTime(dateAndTime, text.c_str(), format, 1970);
  return 0;
}
