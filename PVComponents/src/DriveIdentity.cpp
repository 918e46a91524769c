// Device definition keys: parsing, formatting and defaults of DriveIdentityRecord.
#include "PVComponents/DriveIdentity.h"

#include <cstring>

#include "KeyReader.h"
#include "PVComponents/TextUtilities.h"

namespace {

// Fields 0 to 10, the eleven words at the head of the record, in key order.
constexpr WORD DriveIdentityRecord::*kHeader[] = {
    &DriveIdentityRecord::nFormat,     &DriveIdentityRecord::nProductKind, &DriveIdentityRecord::nFamilyCode,
    &DriveIdentityRecord::nLanguageCode, &DriveIdentityRecord::nConfigCode, &DriveIdentityRecord::nBrandCode,
    &DriveIdentityRecord::nCustomCode, &DriveIdentityRecord::nCode7,       &DriveIdentityRecord::nCode8,
    &DriveIdentityRecord::nCode9,      &DriveIdentityRecord::nRevision};
constexpr int kHeaderWords = 11;

// Reads a two-letter code: the low byte of each character. A zero byte would end the code text early and
// lose the character after it, so it is kept as a blank.
void ReadCode(KeyReader& reader, char code[3]) {
  for (int i = 0; i < 2; ++i) {
    char c = static_cast<char>(reader.Char() & 0xFF);
    code[i] = c == 0 ? ' ' : c;
  }
  code[2] = 0;
}

// "%2s" of an 8-bit code: right-aligned in two places.
void AppendCode(CString& key, const char code[3]) {
  size_t n = code[0] == 0 ? 0 : (code[1] == 0 ? 1 : 2);
  for (size_t i = n; i < 2; ++i) key += u' ';
  for (size_t i = 0; i < n; ++i) key += static_cast<WCHAR>(static_cast<unsigned char>(code[i]));
}

bool ForcesBrand(WORD family) { return family == 16 || family == 32 || family == 33 || family == 35; }

}  // namespace

int InitDriveIdentity(DriveIdentityRecord* record) {
  if (record == nullptr) return 0;
  std::memset(record, 0, sizeof *record);
  record->nFormat = 2;
  record->nProductKind = 0xFFFF;
  record->nFamilyCode = 0xFFFF;
  record->nConfigCode = 0xFFFF;
  record->nCode8 = 0xFFFF;
  std::strcpy(record->szCodeA, " ");
  std::strcpy(record->szCodeB, " ");
  return 1;
}

int ParseDriveIdentity(const CString& key, DriveIdentityRecord* record) {
  if (key.IsEmpty() || record == nullptr || key.GetLength() > kDriveIdentityMaxKeyLength) return 0;
  InitDriveIdentity(record);
  KeyReader reader(key);

  if (!reader.Has(kHeaderWords * 4)) return 0;
  for (auto field : kHeader) record->*field = static_cast<WORD>(reader.Hex(4));
  if (!reader.Has(4)) return 0;
  ReadCode(reader, record->szCodeA);
  ReadCode(reader, record->szCodeB);
  if (!reader.Has(4)) return 0;
  record->nCount = static_cast<WORD>(reader.Hex(4));
  if (record->nCount > kDriveIdentityListSize) return 0;
  int count = record->nCount;

  if (!reader.Has(4 * count)) return 0;
  for (int i = 0; i < count; ++i) record->anList1[i] = static_cast<WORD>(reader.Hex(4));
  if (ForcesBrand(record->nFamilyCode)) {
    record->nBrandCode = 1;
    record->nCustomCode = 0;
    record->nCode7 = 0;
  }
  // Kind 0 carries lists 2 and 3 in every format, and format 2 the ratings for every kind. All of them are
  // read (list 3 is not skipped, the ratings of the other kinds are not left behind) so that a key read and
  // written again comes back unchanged.
  if (record->nProductKind == 0) {
    if (!reader.Has(8 * count)) return 0;
    for (int i = 0; i < count; ++i) record->anList2[i] = static_cast<WORD>(reader.Hex(4));
    for (int i = 0; i < count; ++i) record->anList3[i] = static_cast<WORD>(reader.Hex(4));
  }
  if (record->nFormat == 2) {
    if (!reader.Has(16)) return 0;
    record->nRatingCode = reader.Hex(8);
    record->nRatingOptions = reader.Hex(8);
  }
  return 1;
}

int FormatDriveIdentity(const DriveIdentityRecord* record, CString& key) {
  if (record == nullptr || record->nCount == 0 || record->nCount > kDriveIdentityListSize) return 0;
  if (record->nFormat != 1 && record->nFormat != 2) return 1;
  CString text;
  for (auto field : kHeader) text.AppendFormat(u"%04X", record->*field);
  AppendCode(text, record->szCodeA);
  AppendCode(text, record->szCodeB);
  text.AppendFormat(u"%04X", record->nCount);
  for (int i = 0; i < record->nCount; ++i) text.AppendFormat(u"%04X", record->anList1[i]);
  if (record->nProductKind == 0) {
    for (int i = 0; i < record->nCount; ++i) text.AppendFormat(u"%04X", record->anList2[i]);
    for (int i = 0; i < record->nCount; ++i) text.AppendFormat(u"%04X", record->anList3[i]);
  }
  if (record->nFormat == 2) text.AppendFormat(u"%08X%08X", record->nRatingCode, record->nRatingOptions);
  key = text;
  return 1;
}
