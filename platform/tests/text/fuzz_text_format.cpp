// Arbitrary format texts (as resources could hold them) against a fixed set of arguments: the checked
// formatter, FormatMessage and swscanf must never read an argument as what it is not, nor run past a text.
#include <cstdint>
#include <string>
#include <vector>

#include "kpl/win32.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  uint8_t mode = data[0];
  std::u16string wide;
  for (size_t i = 1; i + 1 < size; i += 2) wide += static_cast<char16_t>(data[i] | (data[i + 1] << 8));
  std::string narrow(reinterpret_cast<const char*>(data + 1), size - 1);
  const char16_t* format = wide.c_str();
  const char* narrowFormat = narrow.c_str();
  int number = 42;
  LONGLONG big = -5;
  CString text = u"text";

  switch (mode % 5) {
    case 0: {
      CString s;
      s.Format(format, number, text, 2.5, "narrow", big, &number, u'c');
      break;
    }
    case 1: {
      CStringA s;
      s.Format(narrowFormat, number, "narrow", text, 2.5, big);
      break;
    }
    case 2: {
      CString s;
      s.FormatMessage(format, text, number, "narrow", big);
      break;
    }
    case 3: {
      // Every word is a pointer to a text that reads safely both as wide and as narrow text.
      static const char16_t word[] = u"w";
      std::vector<DWORD_PTR> args(99, reinterpret_cast<DWORD_PTR>(word));
      LPWSTR out = nullptr;
      DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_ARGUMENT_ARRAY | FORMAT_MESSAGE_ALLOCATE_BUFFER,
                               format, 0, 0, reinterpret_cast<LPWSTR>(&out), 0, reinterpret_cast<va_list*>(args.data()));
      if ((n == 0) != (out == nullptr)) __builtin_trap();  // memory exactly when there is a result
      LocalFree(out);
      break;
    }
    case 4: {
      int i = 0;
      unsigned u = 0;
      double d = 0;
      float f = 0;
      LONGLONG ll = 0;
      char16_t buffer[64];  // %s takes one word of the input below
      swscanf(u"12 -3 0x1F 4.5e2 word 77 8", format, &i, &u, &d, &f, &ll, buffer);
      break;
    }
  }
  return 0;
}
