/*
 * Turns the names that callers hand in into a form the registry can compare and look up.
 * Comparison and folding both go through one single-character fold, so a folded copy and a direct
 * comparison agree about which names are equal. The path and value-name checks copy no text: the
 * views they give back point into the caller's string, which must outlive them.
 */
#include "reg/names.h"

#include "kpl/base/errors.h"
#include "kpl/base/utf.h"
#include "kpl/reg/registry.h"
#include "kpl/text/wcs.h"

namespace kpl::reg {

// ASCII letters, which make up nearly every key and value name, are folded without the C library's look-up,
// and as the registry folds them in every locale ('i' is always 'I').
char16_t FoldChar(char16_t c) {
  if (c < 0x80) return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - (u'a' - u'A')) : c;
  return static_cast<char16_t>(towupper(c));
}

std::u16string FoldName(std::u16string_view name) {
  std::u16string folded(name);
  for (char16_t& c : folded) c = FoldChar(c);
  return folded;
}

bool NamesEqual(std::u16string_view a, std::u16string_view b) {
  // Folding maps one unit to one unit, so names of different length cannot be equal.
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
    // An empty part comes from a doubled separator: "a\\b" is refused, while "\a\b\" gives "a" and
    // "b".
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
