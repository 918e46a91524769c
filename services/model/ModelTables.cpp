/*
 * Turns numbers that identify the host module into the model's own codes through three independent
 * switch lookups that share no state. The language and brand lookups always give an answer and
 * fall back to 0, while the adapter lookup reports an unmapped product type through its return
 * value.
 */
#include "model/ModelTables.h"

namespace drive_model {

// Matches the whole locale id, not its primary language: French (Canada), 3084, gets 0 although
// 1036 gets 1. A result of 0 therefore doesn't prove an English locale.
int LanguageCodeFromLocale(LCID nLocale) {
  switch (nLocale) {
    case 1033: return 0;   // English
    case 1036: return 1;   // French
    case 1034: return 2;   // Spanish
    case 1040: return 3;   // Italian
    case 1031: return 4;   // German
    case 1041: return 5;   // Japanese
    case 1046: return 6;   // Portuguese
    case 2052: return 7;   // Chinese
    case 1042: return 10;  // Korean
    default: return 0;
  }
}

int BrandCodeFromVendorId(int nVendorId) {
  switch (nVendorId) {
    case 1: return 1;
    case 5: return 2;
    case 625: return 5;
    case 829: return 4;
    default: return 0;
  }
}

bool CommAdapterFromProductType(int nProductType, int bUsesConnectedCommModule, int* pnFamilyCode,
                                int* pnConfigCode) {
  // Family stays 0 except for product types 140, 142 and 143. The flag matters only for 127 and
  // 136: type 127 gives config 133 with it and 132 without.
  int family = 0;
  int config = 0;
  switch (nProductType) {
    case 110: config = 3; break;
    case 120: config = 28; break;
    case 123: config = 32; break;
    case 127: config = bUsesConnectedCommModule ? 133 : 132; break;
    case 128: config = 9; break;
    case 129: config = 26; break;
    case 136: config = bUsesConnectedCommModule ? 140 : 139; break;
    case 140: family = 160; config = 228; break;
    case 142: family = 160; config = 225; break;
    case 143: family = 160; config = 128; break;
    case 152: config = 43; break;
    default: return false;
  }
  *pnFamilyCode = family;
  *pnConfigCode = config;
  return true;
}

}  // namespace drive_model
