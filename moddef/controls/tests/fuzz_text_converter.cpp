// Any text given to the integer converter: a refusal with one of its codes or E_FAIL, or S_OK with exactly the
// value the C library's strtoll reads from the trimmed text, which it reads whole.
//
// Input: bytes taken as UTF-16 code units one byte each.
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "controls/TextConverters.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::u16string text;
  std::string narrow;
  for (size_t i = 0; i < size; ++i) {
    text += static_cast<char16_t>(data[i]);
    narrow += static_cast<char>(data[i] == 0 ? 1 : data[i]);
  }
  LONGLONG value = 0;
  const HRESULT hr = CCnvTextToInteger::GetInstance().ConvertTextToValue(CString(std::u16string_view(text)), &value,
                                                                          nullptr);
  if (hr == S_OK) {
    if (text.find(u'\0') != std::u16string::npos) abort();
    errno = 0;
    char* end = nullptr;
    const long long expected = std::strtoll(narrow.c_str(), &end, 10);
    if (errno == ERANGE || expected != value) abort();
    for (; *end != 0; ++end)
      if (*end != ' ' && (*end < '\t' || *end > '\r')) abort();  // only trailing blanks are left over
    return 0;
  }
  if (hr != kCnvEmptyText && hr != kCnvNotANumber && hr != E_FAIL) abort();
  int narrowValue = 0;
  const HRESULT hr32 = CCnvTextToInteger::GetInstance().ConvertTextToInteger(CString(std::u16string_view(text)),
                                                                              &narrowValue, nullptr);
  if (hr32 != hr) abort();
  return 0;
}
