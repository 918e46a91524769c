#include "reg/names.h"

#include "kpl/base/errors.h"
#include "kpl/base/utf.h"
#include "kpl/reg/registry.h"

namespace kpl::reg {

char16_t FoldChar(char16_t c) {
  if (c < 0x80) return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 0x20) : c;
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<char16_t>(c - 0x20);  // Latin-1
  if (c == 0xFF) return 0x178;
  if (c >= 0x100 && c <= 0x17F) {  // Latin Extended-A: upper/lower pairs (dotted and dotless i are none)
    if (c == 0x130 || c == 0x131) return c;
    bool pairedEvenFirst = (c <= 0x137) || (c >= 0x14A && c <= 0x177);
    bool pairedOddFirst = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
    if (pairedEvenFirst && (c & 1) == 1) return static_cast<char16_t>(c - 1);
    if (pairedOddFirst && (c & 1) == 0) return static_cast<char16_t>(c - 1);
    return c;
  }
  if (c == 0x3C2) return 0x3A3;  // final sigma
  if (c >= 0x3B1 && c <= 0x3C9) return static_cast<char16_t>(c - 0x20);  // Greek
  if (c >= 0x430 && c <= 0x44F) return static_cast<char16_t>(c - 0x20);  // Cyrillic
  if (c >= 0x450 && c <= 0x45F) return static_cast<char16_t>(c - 0x50);
  return c;
}

std::u16string FoldName(std::u16string_view name) {
  std::u16string folded(name);
  for (char16_t& c : folded) c = FoldChar(c);
  return folded;
}

bool NamesEqual(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (FoldChar(a[i]) != FoldChar(b[i])) return false;
  return true;
}

LSTATUS SplitKeyPath(const WCHAR* path, std::vector<std::u16string_view>& components) {
  components.clear();
  std::u16string_view rest(path == nullptr ? u"" : path, WideLength(path));
  if (!rest.empty() && rest.front() == u'\\') rest.remove_prefix(1);
  if (!rest.empty() && rest.back() == u'\\') rest.remove_suffix(1);
  if (rest.empty()) return ERROR_SUCCESS;
  while (true) {
    size_t cut = rest.find(u'\\');
    std::u16string_view part = rest.substr(0, cut);
    if (part.empty() || part.size() > KPL_REG_MAX_KEY_NAME) {
      components.clear();
      return ERROR_INVALID_PARAMETER;
    }
    components.push_back(part);
    if (cut == std::u16string_view::npos) return ERROR_SUCCESS;
    rest.remove_prefix(cut + 1);
  }
}

LSTATUS CheckValueName(const WCHAR* name, std::u16string_view& out) {
  out = std::u16string_view(name == nullptr ? u"" : name, WideLength(name));
  return out.size() > KPL_REG_MAX_VALUE_NAME ? ERROR_INVALID_PARAMETER : ERROR_SUCCESS;
}

}  // namespace kpl::reg
