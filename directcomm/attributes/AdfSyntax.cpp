/*
 * Translates the words of attribute template files into numbers and back, using constant tables
 * searched from the front. Lists of types or flags are split at "|", and the codes of their parts
 * are ORed together, so an unknown part adds nothing and reports no error. In the other direction,
 * display names and flag text are built from the bits of a code. Matching is exact and
 * case-sensitive. Nothing but the constant tables is shared, so the functions can be called in any
 * order.
 */
#include "attributes/AdfSyntax.h"

#include <array>
#include <string_view>

#include "cip/TextFormat.h"
#include "cip/ValueFormat.h"

namespace {

// clang-format off
// Views, so that matching a field measures no keyword: every field of every template line is matched.
constexpr std::array<std::string_view, 35> kKeywords = {
    "",            ".COMMENT",    "END",         ".ENDCA",         ".ENDIA",         "ENDSTRUCT",
    "=",           ".NAME",       "NEXT",        ".PREFIX",        ".SKIP",          ".NUMBER",
    "TYPEDEF",     ".TDNAME",     ".TDPREFIX",   ".ENDTYPEDEF",    ".ADFLITERAL",    ".CIALITERAL",
    ".DEFLITERAL", ".STRLITERAL", ".ENDLITERALADF", ".ENDLITERALCIA", ".ENDLITERALDEF", ".ENDLITERALSTR",
    ".BASEPREFIX", ".CLASS1",     ".CLASS2",     ".CLASS3",        ".CLASS4",        ".CLASS5",
    ".CLASS6",     ".CLASS7",     ".CLASS8",     ".CLASS9",        ".ASANAME",
};

struct TypeName {
  const char* name;
  AdfTypeCode code;
};

// Long and short spellings share a code, and a code may already combine several fields: REAL is
// 0x0063, FLOAT (0x60) with BITS32 (0x03), and STRING is 0x0151, ARRAY, ASCII and BITS8 together.
constexpr TypeName kTypeNames[] = {
    {"BITS1", 0x0007},      {"BITS8", 0x0001},     {"BITS16", 0x0002},    {"BITS32", 0x0003},
    {"BITS64", 0x0004},     {"BITSI64", 0x000E},   {"DECIMAL", 0x0010},   {"DEC", 0x0010},
    {"BINARY", 0x0020},     {"BIN", 0x0020},       {"OCTAL", 0x0030},     {"OCT", 0x0030},
    {"HEX", 0x0040},        {"ASCII", 0x0050},     {"ASC", 0x0050},       {"FLOAT", 0x0060},
    {"FLT", 0x0060},        {"ASDATETIME", 0x0070}, {"DATETIME", 0x0070}, {"ARRAY", 0x0100},
    {"ARR", 0x0100},        {"SIGNED", 0x0200},    {"SIGN", 0x0200},      {"STRUCTURE", 0x0400},
    {"STRUC", 0x0400},      {"POINTER", 0x0843},   {"PTR", 0x0843},       {"ACADDR", 0x0843},
    {"ASFORMAL", 0x2041},   {"FORMAL", 0x2041},    {"ASREAL", 0x0063},    {"REAL", 0x0063},
    {"ASLREAL", 0x0064},    {"LREAL", 0x0064},     {"ASDOUBLE", 0x0064},  {"DOUBLE", 0x0064},
    {"STRING", 0x0151},     {"STR", 0x0151},       {"ASEPATH", 0x01F1},   {"EPATH", 0x01F1},
};

struct FlagKey {
  const char* key;
  AdfOpsMask bit;
};

// In bit order: the flag text lists set bits from low to high.
constexpr FlagKey kFlagKeys[] = {
    {"GA", 0x1},     {"SO", 0x2},     {"NS", 0x4},      {"CS", 0x8},      {"PS", 0x10},    {"HR", 0x20},
    {"RR", 0x40},    {"HP", 0x80},    {"RP", 0x100},    {"FT", 0x200},    {"PA", 0x400},   {"UN", 0x800},
    {"GS", 0x1000},  {"DY", 0x2000},  {"SV", 0x4000},   {"OS", 0x8000},   {"OG", 0x10000}, {"ST", 0x20000},
};
// clang-format on

constexpr int kGroupShift = 24;
// The group takes bits 24 to 28 and the category bits 29 to 31. Both shifts must agree with
// kOpsGroupMask and kOpsCategoryMask.
constexpr int kCategoryShift = 29;

// A run of one to three decimal digits and nothing else, as a number; -1 otherwise.
int SmallDecimal(std::string_view digits) {
  // The limit of three digits keeps the value at 999 or less, so the sum below cannot overflow.
  // Leading zeros are accepted.
  if (digits.empty() || digits.size() > 3) return -1;
  int value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return -1;
    value = value * 10 + (c - '0');
  }
  return value;
}

// Calls `each` for every "|"-separated part of a text.
template <typename Each>
void ForEachPart(std::string_view text, Each each) {
  size_t start = 0;
  // With <=, an empty text or a trailing "|" still yields one empty part. The loop ends because
  // start passes the size after the last part.
  while (start <= text.size()) {
    size_t bar = text.find('|', start);
    if (bar == std::string_view::npos) bar = text.size();
    each(text.substr(start, bar - start));
    start = bar + 1;
  }
}

}  // namespace

int ap_KeywordNumber(std::string_view field) {
  // The index is the keyword number, so the table must keep the order of AdfKeyword. Entry 0 is a
  // placeholder, and an empty field gives kKwNone.
  for (size_t i = 1; i < kKeywords.size(); ++i)
    if (field == kKeywords[i]) return static_cast<int>(i);
  return kKwNone;
}

const char* ap_KeywordText(int keyword) {
  // data() can serve as a C string here because every view covers a whole string literal, which
  // ends in a zero.
  return keyword > 0 && keyword < static_cast<int>(kKeywords.size()) ? kKeywords[keyword].data() : "";
}

int ap_LiteralBeginKind(int keyword) {
  // Begin and end keywords list the kinds in the same order, so a block's two ends can be matched
  // by kind: .DEFLITERAL is 18 - 16 = 2 and .ENDLITERALDEF is 22 - 20 = 2.
  return keyword >= kKwAdfLiteral && keyword <= kKwStrLiteral ? keyword - kKwAdfLiteral : -1;
}

int ap_LiteralEndKind(int keyword) {
  return keyword >= kKwEndLiteralAdf && keyword <= kKwEndLiteralStr ? keyword - kKwEndLiteralAdf : -1;
}

const char* ap_LiteralKindName(int kind) {
  static constexpr const char* kNames[kLiteralKinds] = {"ADF", "CIA", "DEF", "STR"};
  return kind >= 0 && kind < kLiteralKinds ? kNames[kind] : "";
}

AdfTypeCode ap_TypeNameCode(std::string_view name) {
  for (const TypeName& entry : kTypeNames)
    if (name == entry.name) return entry.code;
  return 0;
}

AdfTypeCode ap_ParseTypeList(std::string_view text) {
  AdfTypeCode code = 0;
  // "BITS16|SIGNED|HEX" gives 0x0002 | 0x0200 | 0x0040 = 0x0242. Order and repeated names make no
  // difference.
  ForEachPart(text, [&](std::string_view part) { code |= ap_TypeNameCode(part); });
  return code;
}

AdfOpsMask ap_FlagKeyBits(std::string_view key) {
  for (const FlagKey& entry : kFlagKeys)
    if (key == entry.key) return entry.bit;
  // Reached only when the table has no such key, so GA, GS and CS keep their own bits. "G5"
  // becomes 5 << 24 = 0x05000000 and "C2" becomes 2 << 29 = 0x40000000. "G0" and "C0" give 0, just
  // like an unknown key.
  if (key.size() >= 2 && (key[0] == 'G' || key[0] == 'C')) {
    const int number = SmallDecimal(key.substr(1));
    if (key[0] == 'G' && number >= 0 && number <= 31) return static_cast<AdfOpsMask>(number) << kGroupShift;
    if (key[0] == 'C' && number >= 0 && number <= 7) return static_cast<AdfOpsMask>(number) << kCategoryShift;
  }
  return 0;
}

AdfOpsMask ap_ParseFlagList(std::string_view text) {
  AdfOpsMask mask = 0;
  ForEachPart(text, [&](std::string_view part) { mask |= ap_FlagKeyBits(part); });
  return mask;
}

std::string ap_FormatOpsMask(AdfOpsMask mask) {
  std::string text;
  auto append = [&text](const std::string& item) {
    if (!text.empty()) text += '|';
    text += item;
  };
  // Stops at bit 23 because the bits above hold numbers, not single flags. Set bits without a key,
  // 18 to 23, leave no text. For example, 0x45000005 becomes "GA|NS|G5|C2".
  for (AdfOpsMask bit = 0x1; bit <= 0x800000; bit <<= 1) {
    if ((mask & bit) == 0) continue;
    for (const FlagKey& entry : kFlagKeys)
      if (entry.bit == bit) append(entry.key);
  }
  if (const AdfOpsMask group = (mask & kOpsGroupMask) >> kGroupShift; group != 0)
    append(FormatText("G%u", static_cast<unsigned>(group)));
  if (const AdfOpsMask category = (mask & kOpsCategoryMask) >> kCategoryShift; category != 0)
    append(FormatText("C%u", static_cast<unsigned>(category)));
  return text;
}

const char* ap_TypeSizeName(AdfTypeCode type) {
  // Only the low four bits count. BITS1 (7) has no display name here and shows as "n/a".
  switch (type & 0x0F) {
    case 1: return "BITS8";
    case 2: return "BITS16";
    case 3: return "BITS32";
    case 4: return "BITS64";
    case 14: return "BITSI64";
    default: return "n/a";
  }
}

const char* ap_TypeBaseName(AdfTypeCode type) {
  WORD base = 0;
  as_DecodeValueFormat(type, nullptr, &base, nullptr);
  switch (base) {
    case 0x10: return "DECIMAL";
    case 0x20: return "BINARY";
    case 0x30: return "OCTAL";
    case 0x40: return "HEX";
    case 0x50: return "ASCII";
    case 0x60: return "FLOAT";
    case 0x70: return "DATETIME";
    case 0xF0: return "EPATH";
    default: return "n/a";
  }
}

const char* ap_TypeFlagName(AdfTypeCode type) {
  // The high byte is compared as a whole, so a combination without its own case, such as a signed
  // array (0x0300), gives an empty text. Only the exact code 0x0151 is shown as a string; other
  // arrays, EPATH included, are "ARRAY".
  switch (type & 0xFF00) {
    case 0x0100: return type == kAdfString ? "ARRAY/STRING" : "ARRAY";
    case 0x0200: return "SIGNED";
    case 0x0400: return "STRUCTURE";
    case 0x0500: return "STRUCTURE/ARRAY";
    case 0x0800: return "POINTER";
    case 0x2000: return "ASFORMAL";
    default: return "";
  }
}

// Made without the formatter: a layer start asks for the name of every class's template.
std::string ap_TemplateFileName(WORD classOrSet, WORD revision, bool classObject) {
  std::string name = classObject ? "CIP" : "CIPCL";
  AppendPaddedDecimal(name, classOrSet, classObject ? 3 : 1);
  // Outside 1 to 99 the whole revision part is left out, so class 1 at revision 0 is "CIP001" and
  // at revision 12 "CIP001r12v01".
  if (revision >= 1 && revision <= 99) {
    name += 'r';
    AppendPaddedDecimal(name, revision, 2);
    name += "v01";
  }
  return name;
}
