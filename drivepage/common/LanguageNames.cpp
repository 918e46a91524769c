// The names the comparison engines show for the workstation's language.
#include "common/Utilities.h"

namespace {

struct LocaleLanguageName {
  LCID locale;
  UINT message;
};
constexpr UINT kEnglishLanguageName = 8222;
constexpr LocaleLanguageName kLocaleLanguageNames[] = {
    {1033, kEnglishLanguageName}, {1036, 8223}, {1034, 8224}, {1040, 8225}, {1031, 8226},
    {1046, 8227},                 {1041, 8228}, {1042, 8229}, {2052, 8230},
};

}  // namespace

// The whole locale identifier is compared, not just its primary language: 1036 gives message 8223,
// while 2060, another French locale, is not in the table and gives 8222.
UINT CUtilities::LanguageNameMessage(LCID locale) {
  for (const LocaleLanguageName& entry : kLocaleLanguageNames)
    if (entry.locale == locale) return entry.message;
  return kEnglishLanguageName;
}
