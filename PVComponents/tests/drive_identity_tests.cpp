/*
 * Turns drive identity, file and group records into fixed-width hexadecimal keys and reads them
 * back, checking that record and key survive the trip. An identity key has 44 characters of
 * header, 4 of codes and 4 of count, then its lists and, in format 2, 16 characters of ratings;
 * many positions below are computed from that layout. The remaining tests cover default records,
 * substituted values, bad lengths and null pointers. A refused file key leaves the record as it
 * was, whereas a refused identity key may leave it partly filled.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "PVComponents/DriveIdentity.h"
#include "cstring_print.h"

namespace {

// Compares field by field, so bytes behind a code's terminator don't matter. The lists are
// compared over their whole arrays, which means the entries past nCount have to agree as well.
bool Same(const DriveIdentityRecord& a, const DriveIdentityRecord& b) {
  return a.nFormat == b.nFormat && a.nProductKind == b.nProductKind && a.nFamilyCode == b.nFamilyCode &&
         a.nLanguageCode == b.nLanguageCode && a.nConfigCode == b.nConfigCode && a.nBrandCode == b.nBrandCode &&
         a.nCustomCode == b.nCustomCode && a.nCode7 == b.nCode7 && a.nCode8 == b.nCode8 && a.nCode9 == b.nCode9 &&
         a.nRevision == b.nRevision && std::strcmp(a.szCodeA, b.szCodeA) == 0 &&
         std::strcmp(a.szCodeB, b.szCodeB) == 0 && a.nCount == b.nCount &&
         std::memcmp(a.anList1, b.anList1, sizeof a.anList1) == 0 &&
         std::memcmp(a.anList2, b.anList2, sizeof a.anList2) == 0 &&
         std::memcmp(a.anList3, b.anList3, sizeof a.anList3) == 0 && a.nRatingCode == b.nRatingCode &&
         a.nRatingOptions == b.nRatingOptions;
}

// A record with distinct values in every field its key carries.
DriveIdentityRecord Sample(WORD format, WORD kind, WORD count) {
  DriveIdentityRecord r;
  // Gives the fields not set below, such as list entries past count, the same defaults in each
  // sample.
  InitDriveIdentity(&r);
  r.nFormat = format;
  r.nProductKind = kind;
  r.nFamilyCode = 0x0102;
  r.nLanguageCode = 7;
  r.nConfigCode = 0xABCD;
  r.nBrandCode = 0x0E;
  r.nCustomCode = 0x55;
  r.nCode7 = 0x7777;
  r.nCode8 = 0x8888;
  r.nCode9 = 0x9999;
  r.nRevision = 0x0312;
  std::strcpy(r.szCodeA, "AB");
  std::strcpy(r.szCodeB, "C1");
  r.nCount = count;
  for (int i = 0; i < count; ++i) {
    r.anList1[i] = static_cast<WORD>(0x1000 + i);
    // Only kind 0 has lists 2 and 3 in its key. Filling them for another kind would make the
    // parsed record differ from the original, as the key would not carry them.
    if (kind == 0) {
      r.anList2[i] = static_cast<WORD>(0x2000 + i);
      r.anList3[i] = static_cast<WORD>(0xF000 + i);
    }
  }
  // The ratings travel only in format 2, so a format 1 sample keeps the defaults to stay
  // comparable.
  if (format == 2) {
    r.nRatingCode = 0xDEADBEEF;
    r.nRatingOptions = 0x00C0FFEE;
  }
  return r;
}

TEST(DriveIdentity, EveryFormatAndKindRoundTrips) {
  // The length is 52, plus 4 for each list entry, plus 16 in format 2. Kind 5 has one list and
  // kind 0 has three: format 2, kind 0, count 16 gives 52 + 3 * 64 + 16 = 260.
  struct Case { WORD format, kind, count; int length; } cases[] = {
      {1, 5, 1, 56},  {1, 5, 16, 116}, {2, 5, 1, 72},  {2, 5, 16, 132},
      {1, 0, 1, 64},  {1, 0, 16, 244}, {2, 0, 1, 80},  {2, 0, 16, 260},  // the longest key there is
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "format " << c.format << " kind " << c.kind << " count " << c.count);
    DriveIdentityRecord original = Sample(c.format, c.kind, c.count);
    CString key;
    ASSERT_EQ(FormatDriveIdentity(&original, key), 1);
    EXPECT_EQ(key.GetLength(), c.length);
    DriveIdentityRecord parsed;
    ASSERT_EQ(ParseDriveIdentity(key, &parsed), 1);
    EXPECT_TRUE(Same(parsed, original));
    CString again;
    ASSERT_EQ(FormatDriveIdentity(&parsed, again), 1);
    EXPECT_EQ(again, key);
    CString lower = key;
    lower.MakeLower();  // any case is read
    ASSERT_EQ(ParseDriveIdentity(lower, &parsed), 1);
    EXPECT_EQ(parsed.nRatingCode, original.nRatingCode);
  }
}

TEST(DriveIdentity, DefaultRecordKey) {
  DriveIdentityRecord r;
  ASSERT_EQ(InitDriveIdentity(&r), 1);
  CString key = u"untouched";
  EXPECT_EQ(FormatDriveIdentity(&r, key), 0);  // count 0
  EXPECT_EQ(key, u"untouched");
  r.nCount = 1;
  ASSERT_EQ(FormatDriveIdentity(&r, key), 1);
  // Eleven header fields of four digits, four blanks for the two codes, count 1, one list entry
  // and the ratings: 44 + 4 + 4 + 4 + 16 = 72. Kind 0xFFFF is not 0, so a single list is written.
  EXPECT_EQ(key, u"0002FFFFFFFF0000FFFF000000000000FFFF00000000" u"    " u"0001" u"0000" u"0000000000000000");
  EXPECT_EQ(key.GetLength(), 72);
  DriveIdentityRecord parsed;
  ASSERT_EQ(ParseDriveIdentity(key, &parsed), 1);
  EXPECT_STREQ(parsed.szCodeA, "  ");  // the blanks of the key
  EXPECT_EQ(parsed.nProductKind, 0xFFFF);
}

TEST(DriveIdentity, ParserRules) {
  DriveIdentityRecord r = Sample(2, 5, 2);
  // One of the families that force values. The sample's brand 0x0E, custom 0x55 and code 0x7777
  // come back as 1, 0 and 0, so for these families a record does not survive the trip unchanged.
  r.nFamilyCode = 33;
  CString key;
  ASSERT_EQ(FormatDriveIdentity(&r, key), 1);
  DriveIdentityRecord parsed;
  ASSERT_EQ(ParseDriveIdentity(key, &parsed), 1);
  EXPECT_EQ(parsed.nBrandCode, 1);  // families 16, 32, 33, 35 force the brand
  EXPECT_EQ(parsed.nCustomCode, 0);
  EXPECT_EQ(parsed.nCode7, 0);

  CString odd = key;
  // Index 18 is the third digit of the fifth header field, the configuration code: 0xABCD becomes
  // 0xAB0D and the parse still succeeds.
  odd.SetAt(4 * 4 + 2, u'G');  // a character that is no hex digit counts as 0
  ASSERT_EQ(ParseDriveIdentity(odd, &parsed), 1);
  EXPECT_EQ(parsed.nConfigCode, 0xAB0D);

  CString codes = key;
  // Index 44 is the first code character, right behind the 11 header fields, so "AB" is read as "
  // B".
  codes.SetAt(44, 0x0100);  // a code character whose low byte is 0 stays a blank
  ASSERT_EQ(ParseDriveIdentity(codes, &parsed), 1);
  EXPECT_STREQ(parsed.szCodeA, " B");
}

TEST(DriveIdentity, MalformedKeysFailCleanly) {
  // The longest key, 260 characters, so that one more character is too long and each cut below
  // ends inside a different section.
  DriveIdentityRecord full = Sample(2, 0, 16);
  CString key;
  ASSERT_EQ(FormatDriveIdentity(&full, key), 1);
  DriveIdentityRecord r;
  struct Case { CString key; const char* what; } cases[] = {
      {CString(), "empty"},
      {key + u"0", "longer than the longest key"},
      {key.Left(10), "ends inside the header"},
      {key.Left(46), "ends inside the codes"},
      {key.Left(50), "ends inside the count"},
      {key.Left(52 + 4 * 15), "ends inside list 1"},
      {key.Left(52 + 4 * 16 + 4 * 16), "ends after list 2"},
      {key.Left(52 + 12 * 16 + 15), "ends inside the ratings"},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseDriveIdentity(c.key, &r), 0) << c.what;
  EXPECT_EQ(ParseDriveIdentity(key, nullptr), 0);

  // Characters 48 to 51 hold the count, and 0x0011 is one more than the 16 entries a list can
  // have. The header and the count are stored before the count is refused, so after a 0 the record
  // must not be taken as unchanged.
  CString tooMany = key.Left(48) + u"0011" + key.Mid(52);  // count 17: the header read so far stays
  EXPECT_EQ(ParseDriveIdentity(tooMany, &r), 0);
  EXPECT_EQ(r.nConfigCode, full.nConfigCode);
  EXPECT_EQ(r.nCount, 17);

  CString untouched = u"x";
  full.nCount = 17;
  EXPECT_EQ(FormatDriveIdentity(&full, untouched), 0);
  EXPECT_EQ(FormatDriveIdentity(nullptr, untouched), 0);
  full.nCount = 1;
  full.nFormat = 3;
  // A return of 1 therefore does not prove that a key was written; the caller's string keeps its
  // old content.
  EXPECT_EQ(FormatDriveIdentity(&full, untouched), 1);  // neither format 1 nor 2: nothing written
  EXPECT_EQ(untouched, u"x");
  EXPECT_EQ(InitDriveIdentity(nullptr), 0);
}

TEST(DriveKeys, FileAndGroupKeysRoundTrip) {
  for (int extended : {0, 1}) {
    DriveFileRecord file;
    ASSERT_EQ(InitDriveFileRecord(&file), 1);
    EXPECT_EQ(file.anHead[0], 1);
    EXPECT_EQ(file.anHead[1], 0xFFFF);
    // The size includes the terminator, so the name ends properly in the record.
    std::memcpy(file.szName, u"Motor", sizeof u"Motor");
    file.anTail[4] = 0xBEEF;
    // Four digits are a minimum width, not a cut: the extended key grows by one character and the
    // value comes back whole. The plain key does not carry it, and it is read as 0.
    file.nValue = 0x12345;  // wider than its four places
    CString key;
    ASSERT_EQ(FormatDriveFileKey(&file, key, extended), 1);
    // The name follows three head fields of four digits and is padded with blanks on the left to
    // 16 characters.
    EXPECT_EQ(key.Mid(12, 16), u"           Motor");
    DriveFileRecord parsed;
    ASSERT_EQ(ParseDriveFileKey(key, &parsed, extended), 1);
    CString again;
    FormatDriveFileKey(&parsed, again, extended);
    // Keys are compared instead of records, so the check does not depend on whether the padding
    // stays in the parsed name.
    EXPECT_EQ(again, key);
    EXPECT_EQ(parsed.anTail[4], 0xBEEF);
    EXPECT_EQ(parsed.nValue, extended ? 0x12345u : 0u);

    DriveGroupRecord group;
    ASSERT_EQ(InitDriveGroupRecord(&group), 1);
    group.anHead[3] = 0x42;
    ASSERT_EQ(FormatDriveGroupKey(&group, key, extended), 1);
    // Four head fields, the name and five tail fields make 52 characters; the extended form adds
    // four for the value.
    EXPECT_EQ(key.GetLength(), 16 + 16 + 20 + (extended ? 4 : 0));
    DriveGroupRecord parsedGroup;
    ASSERT_EQ(ParseDriveGroupKey(key, &parsedGroup, extended), 1);
    EXPECT_EQ(parsedGroup.anHead[3], 0x42);
    FormatDriveGroupKey(&parsedGroup, again, extended);
    EXPECT_EQ(again, key);
  }
}

TEST(DriveKeys, ControlCharactersShortKeysAndCopies) {
  // A name made of control characters is replaced by a default one numbered from the last head
  // field: 0003 gives 3 here, and 00FF gives 255 for the group below.
  CString file = u"000100020003" + CString(u'\t', 16) + u"00000000000000000000";
  DriveFileRecord r;
  ASSERT_EQ(ParseDriveFileKey(file, &r, 0), 1);
  EXPECT_EQ(std::u16string(r.szName), u"Drive File 3");
  CString group = u"00010002000300FF" + CString(u'\x01', 16) + u"00000000000000000000";
  DriveGroupRecord g;
  ASSERT_EQ(ParseDriveGroupKey(group, &g, 0), 1);
  EXPECT_EQ(std::u16string(g.szName), u"Drive Group 255");
  group = u"000100020003FFFF" + CString(u'\x01', 16) + u"00000000000000000000";
  ASSERT_EQ(ParseDriveGroupKey(group, &g, 0), 1);
  EXPECT_EQ(std::u16string(g.szName), u"Drive Group 6553");  // the name field holds 16 characters

  DriveFileRecord untouched;
  InitDriveFileRecord(&untouched);
  // A marker that shows, after the refused parses below, that none of them wrote to the record.
  untouched.anTail[0] = 9;
  // A plain file key needs 12 + 16 + 20 = 48 characters, so 47 is one short.
  EXPECT_EQ(ParseDriveFileKey(file.Left(47), &untouched, 0), 0);
  EXPECT_EQ(ParseDriveFileKey(file, &untouched, 1), 0);  // extended needs four more characters
  EXPECT_EQ(ParseDriveFileKey(CString(), &untouched, 0), 0);
  // Pads the key to 256 characters, which is refused as too long.
  EXPECT_EQ(ParseDriveFileKey(file + CString(u'0', 256 - 48), &untouched, 0), 0);
  EXPECT_EQ(ParseDriveFileKey(file, nullptr, 0), 0);
  EXPECT_EQ(untouched.anTail[0], 9);
  // One character short of the 52 a plain group key needs.
  EXPECT_EQ(ParseDriveGroupKey(group.Left(51), &g, 0), 0);

  DriveFileRecord copy;
  ASSERT_EQ(CopyDriveFileRecord(&r, &copy), 1);
  EXPECT_EQ(std::u16string(copy.szName), u"Drive File 3");
  EXPECT_EQ(CopyDriveFileRecord(nullptr, &copy), 0);
  DriveGroupRecord groupCopy;
  EXPECT_EQ(CopyDriveGroupRecord(&g, &groupCopy), 1);
  EXPECT_EQ(CopyDriveGroupRecord(&g, nullptr), 0);
  EXPECT_EQ(FormatDriveFileKey(nullptr, file, 0), 0);
  EXPECT_EQ(InitDriveGroupRecord(nullptr), 0);
}

}  // namespace
