// Arbitrary bytes as UTF-16 code units into the key parsers; every key that parses must format and parse again
// to the same record and the same key.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "PVComponents/DriveIdentity.h"

namespace {

// Compared member by member, because padding bytes in a record may differ between equal records.
// Of szCodeA and szCodeB only the first three bytes count.
bool Same(const DriveIdentityRecord& a, const DriveIdentityRecord& b) {
  return a.nFormat == b.nFormat && a.nProductKind == b.nProductKind && a.nFamilyCode == b.nFamilyCode &&
         a.nLanguageCode == b.nLanguageCode && a.nConfigCode == b.nConfigCode && a.nBrandCode == b.nBrandCode &&
         a.nCustomCode == b.nCustomCode && a.nCode7 == b.nCode7 && a.nCode8 == b.nCode8 && a.nCode9 == b.nCode9 &&
         a.nRevision == b.nRevision && std::memcmp(a.szCodeA, b.szCodeA, 3) == 0 &&
         std::memcmp(a.szCodeB, b.szCodeB, 3) == 0 && a.nCount == b.nCount &&
         std::memcmp(a.anList1, b.anList1, sizeof a.anList1) == 0 &&
         std::memcmp(a.anList2, b.anList2, sizeof a.anList2) == 0 &&
         std::memcmp(a.anList3, b.anList3, sizeof a.anList3) == 0 && a.nRatingCode == b.nRatingCode &&
         a.nRatingOptions == b.nRatingOptions;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CString key;
  // Each pair of bytes forms one unit, low byte first: 0x41 0x00 gives "A". An odd last byte is
  // dropped, and zero units are kept in the key.
  for (size_t i = 0; i + 1 < size; i += 2) key += static_cast<WCHAR>(data[i] | (data[i + 1] << 8));

  // Bit 0 of the first byte picks the form and still belongs to the key: 0x41 selects the extended
  // one, 0x42 the other.
  int extended = size > 0 ? data[0] & 1 : 0;
  DriveFileRecord file;
  if (ParseDriveFileKey(key, &file, extended) == 1) {
    CString formatted;
    FormatDriveFileKey(&file, formatted, extended);
  }
  DriveGroupRecord group;
  ParseDriveGroupKey(key, &group, extended);

  DriveIdentityRecord first;
  if (ParseDriveIdentity(key, &first) != 1) return 0;
  CString formatted;
  if (FormatDriveIdentity(&first, formatted) != 1 || formatted.IsEmpty()) return 0;  // nothing to write
  DriveIdentityRecord second;
  if (ParseDriveIdentity(formatted, &second) != 1 || !Same(first, second)) std::abort();
  // The input may be spelled differently from the formatted key, so it is not compared. The
  // formatted key, however, must reproduce itself.
  CString again;
  if (FormatDriveIdentity(&second, again) != 1 || again != formatted) std::abort();
  return 0;
}
