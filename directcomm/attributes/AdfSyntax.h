// The vocabulary of attribute template files: keywords, type names and their codes, access flag keys, the
// display names of type codes, and the file name of a class's template.
#pragma once
#include <string>
#include <string_view>

#include "kpl/base/types.h"

// 16-bit type of a template field: bits 0-3 size, 4-7 number base, 0x100 array, 0x200 signed, 0x400 structure,
// 0x800 pointer, 0x2000 formal type (the value-format word of the request library).
using AdfTypeCode = WORD;
// 32-bit access flags of an attribute.
using AdfOpsMask = DWORD;

inline constexpr AdfTypeCode kAdfArray = 0x0100;
inline constexpr AdfTypeCode kAdfSigned = 0x0200;
inline constexpr AdfTypeCode kAdfStructure = 0x0400;
inline constexpr AdfTypeCode kAdfPointer = 0x0800;
inline constexpr AdfTypeCode kAdfFormal = 0x2000;
inline constexpr AdfTypeCode kAdfString = 0x0151;  // array of 8-bit characters
inline constexpr AdfTypeCode kAdfEpath = 0x01F1;   // encoded CIP path

inline constexpr AdfOpsMask kOpsNoGetAll = 0x1;     // GA
inline constexpr AdfOpsMask kOpsNotSettable = 0x4;  // NS
inline constexpr AdfOpsMask kOpsUnused = 0x800;     // UN
inline constexpr AdfOpsMask kOpsGroupMask = 0x1F000000;
inline constexpr AdfOpsMask kOpsCategoryMask = 0xE0000000;

// Keyword numbers, in the order the format numbers them.
enum AdfKeyword : int {
  kKwNone = 0,
  kKwComment = 1,
  kKwEnd = 2,
  kKwEndClassAttributes = 3,     // .ENDCA
  kKwEndInstanceAttributes = 4,  // .ENDIA
  kKwEndStruct = 5,
  kKwEquals = 6,
  kKwName = 7,
  kKwNext = 8,
  kKwPrefix = 9,
  kKwSkip = 10,
  kKwNumber = 11,
  kKwTypedef = 12,
  kKwTypedefName = 13,
  kKwTypedefPrefix = 14,
  kKwEndTypedef = 15,
  kKwAdfLiteral = 16,
  kKwCiaLiteral = 17,
  kKwDefLiteral = 18,
  kKwStrLiteral = 19,
  kKwEndLiteralAdf = 20,
  kKwEndLiteralCia = 21,
  kKwEndLiteralDef = 22,
  kKwEndLiteralStr = 23,
  kKwBasePrefix = 24,
  kKwClass1 = 25,  // .CLASS1 .. .CLASS9 are 25 .. 33
  kKwClass9 = 33,
  kKwAsaName = 34,
};

// The keyword number of a whole field (matched exactly, upper case), 0 when it is no keyword.
int ap_KeywordNumber(std::string_view field);
const char* ap_KeywordText(int keyword);

// The four kinds of literal block, by their begin keyword's distance from .ADFLITERAL.
inline constexpr int kLiteralKinds = 4;
// 0-3 for a literal begin keyword, -1 otherwise.
int ap_LiteralBeginKind(int keyword);
// 0-3 for a literal end keyword, -1 otherwise.
int ap_LiteralEndKind(int keyword);
// "ADF", "CIA", "DEF" or "STR".
const char* ap_LiteralKindName(int kind);

// The code of one type name (long or short spelling), 0 when it is no type name.
AdfTypeCode ap_TypeNameCode(std::string_view name);
// The codes of "|"-separated type names ORed; names that are no type names add nothing.
AdfTypeCode ap_ParseTypeList(std::string_view text);

// The bits of one flag key ("GA", "G5", "C2"), 0 for an unknown key or a group or category out of range.
AdfOpsMask ap_FlagKeyBits(std::string_view key);
// The bits of "|"-separated flag keys ORed.
AdfOpsMask ap_ParseFlagList(std::string_view text);
// The flag text of a mask: keys of the set bits from low to high, then "G<n>" and "C<n>", joined by "|".
std::string ap_FormatOpsMask(AdfOpsMask mask);

// Display names of a type code: size ("BITS16", or "n/a"), number base ("HEX", or "n/a") and flags
// ("ARRAY", "ARRAY/STRING", ..., or empty).
const char* ap_TypeSizeName(AdfTypeCode type);
const char* ap_TypeBaseName(AdfTypeCode type);
const char* ap_TypeFlagName(AdfTypeCode type);

// The file name of a template without its extension: "CIP001r01v01" for class 1 at revision 1 (the revision
// part only for revisions 1 to 99), or "CIPCL3r01v01" for class-only set 3 (classObject false).
std::string ap_TemplateFileName(WORD classOrSet, WORD revision, bool classObject);
inline constexpr const char* kTemplateExtension = ".ADF";
