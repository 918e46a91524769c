// The default names a multi-drive module gives the drives in its slots: a prefix of the drive's family and a
// letter A to E, one letter per slot drive of that family. The services plug-in gives them; the module definition
// tells them from the names the user typed when it keeps a project's names through a synchronisation. One home,
// so that the two cannot disagree about which name is the user's.
#pragma once
#include <string_view>

namespace slot_names {

constexpr std::u16string_view DefaultPrefix(int family) {
  switch (family) {
    case 8: return u"VKM1_";
    case 9: return u"VKM2_";
    case 40: return u"VKM3_";
    case 41: return u"VKM4_";
    case 128: return u"VKM5_";
    case 129: return u"VKM6_";
    case 130: return u"VKM7_";
    case 132: return u"VKM8_";
    case 133: return u"VKM9_";
    default: return u"VK4_";
  }
}

inline constexpr char16_t kFirstLetter = u'A';
inline constexpr char16_t kLastLetter = u'E';

// Whether `name` is one of the default names of a slot drive of `family`.
constexpr bool IsDefault(int family, std::u16string_view name) {
  const std::u16string_view prefix = DefaultPrefix(family);
  return name.size() == prefix.size() + 1 && name.substr(0, prefix.size()) == prefix &&
         name.back() >= kFirstLetter && name.back() <= kLastLetter;
}

}  // namespace slot_names
