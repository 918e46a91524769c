// The server's own key codec against the one the plug-ins use: the same keys through both, the same verdict,
// the same fields and the same text written back. Where the two are meant to differ (the server refuses
// what the plug-ins read leniently), the row says so.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "PVComponents/DriveIdentity.h"
#include "core/IdentityKey.h"

namespace drivedb {
namespace {

std::string Utf8(std::u16string_view text) { return kpl::Utf8FromUtf16(text); }

std::u16string Hex(uint32_t value, int digits) {
  char text[16];
  std::snprintf(text, sizeof text, "%0*X", digits, value);
  return std::u16string(text, text + digits);
}

// A key of the given head with distinct list entries: list 1 from 0x1000, list 2 from 0x2000 and list 3 from
// 0xF000 (these two only for kind 0), and rating values in format 2.
std::u16string Key(uint16_t format, uint16_t kind, uint16_t family, uint16_t brand, uint16_t count,
                   std::u16string_view codes = u"AB  ") {
  std::u16string key;
  for (uint16_t word : {format, kind, family, uint16_t{4}, uint16_t{0x0ABC}, brand, uint16_t{0x55}, uint16_t{7},
                        uint16_t{0x8888}, uint16_t{9}, uint16_t{0x0301}}) {
    key += Hex(word, 4);
  }
  key += codes;
  key += Hex(count, 4);
  const int lists = kind == 0 ? 3 : 1;
  for (int list = 0; list < lists; ++list)
    for (uint16_t i = 0; i < count; ++i) key += Hex((list == 2 ? 0xF000 : 0x1000 * (list + 1)) + i, 4);
  if (format == 2) key += Hex(0xDEADBEEF, 8) + Hex(0x00C0FFEE, 8);
  return key;
}

// The key with its hex digits in lower case (the two codes, characters 44 to 47, kept).
std::u16string LowerDigits(std::u16string key) {
  for (size_t i = 0; i < key.size(); ++i)
    if ((i < 44 || i >= 48) && key[i] >= u'A' && key[i] <= u'F') key[i] = static_cast<char16_t>(key[i] - u'A' + u'a');
  return key;
}

// The fields both records carry, for a readable comparison.
std::string Fields(const DriveIdentityRecord& r) {
  std::string out = std::to_string(r.nFormat) + "/" + std::to_string(r.nProductKind) + " family " +
                    std::to_string(r.nFamilyCode) + " language " + std::to_string(r.nLanguageCode) + " config " +
                    std::to_string(r.nConfigCode) + " brand " + std::to_string(r.nBrandCode) + " custom " +
                    std::to_string(r.nCustomCode) + " codes " + std::to_string(r.nCode7) + "," +
                    std::to_string(r.nCode8) + "," + std::to_string(r.nCode9) + " revision " +
                    std::to_string(r.nRevision) + " [" + r.szCodeA + "][" + r.szCodeB + "] lists";
  for (int i = 0; i < r.nCount; ++i)
    out += " " + std::to_string(r.anList1[i]) + "," + std::to_string(r.anList2[i]) + "," +
           std::to_string(r.anList3[i]);
  return out + " rating " + std::to_string(r.nRatingCode) + "," + std::to_string(r.nRatingOptions);
}

std::string Fields(const IdentityKey& r) {
  std::string out = std::to_string(r.format) + "/" + std::to_string(r.productKind) + " family " +
                    std::to_string(r.family) + " language " + std::to_string(r.language) + " config " +
                    std::to_string(r.config) + " brand " + std::to_string(r.brand) + " custom " +
                    std::to_string(r.customCode) + " codes " + std::to_string(r.furtherCodes[0]) + "," +
                    std::to_string(r.furtherCodes[1]) + "," + std::to_string(r.furtherCodes[2]) + " revision " +
                    std::to_string(r.revision) + " [" + Utf8(r.codeA) + "][" + Utf8(r.codeB) + "] lists";
  for (int i = 0; i < r.count; ++i)
    out += " " + std::to_string(r.list1[i]) + "," + std::to_string(r.list2[i]) + "," + std::to_string(r.list3[i]);
  return out + " rating " + std::to_string(r.ratingCode) + "," + std::to_string(r.ratingOptions);
}

TEST(IdentityKeyCrossCheck, BothCodecsReadAndWriteTheSameKeys) {
  const std::u16string kind0 = Key(2, 0, 20, 1, 1);
  std::u16string nonHex = kind0;
  nonHex[9] = u'G';
  std::u16string countZero = Key(1, 5, 20, 1, 1);
  countZero.replace(48, 4, u"0000");
  countZero.erase(52, 4);

  struct Case {
    const char* what;
    std::u16string key;
    bool pluginReads, serverReads;
    std::u16string written = u"";  // the key both write back when it is not the key itself
  } cases[] = {
      {"kind 0, format 2, the server's own default shape", kind0, true, true},
      {"kind 1, format 2", Key(2, 1, 144, 1, 1), true, true},
      {"kind 5, format 1, three entries", Key(1, 5, 20, 2, 3), true, true},
      {"kind 0, format 1, sixteen entries (244 characters)", Key(1, 0, 20, 1, 16), true, true},
      {"kind 0, format 2, sixteen entries (260 characters, the longest)", Key(2, 0, 20, 1, 16), true, true},
      {"lower-case digits", LowerDigits(kind0), true, true, kind0},
      {"family 33 reads as brand 1", Key(2, 0, 33, 9, 2), true, true, Key(2, 0, 33, 1, 2).replace(24, 8, u"00000000")},
      {"family 16 reads as brand 1", Key(1, 6, 16, 3, 1), true, true, Key(1, 6, 16, 1, 1).replace(24, 8, u"00000000")},
      {"blank and mixed codes", Key(2, 6, 20, 1, 2, u" xY "), true, true},
      {"empty", u"", false, false},
      {"cut inside the head", kind0.substr(0, 30), false, false},
      {"cut inside the lists", kind0.substr(0, 58), false, false},
      {"cut inside the rating", kind0.substr(0, kind0.size() - 3), false, false},
      {"count 17", Key(1, 5, 20, 1, 16).replace(48, 4, u"0011") + u"1010", false, false},
      {"longer than the longest key", Key(2, 0, 20, 1, 16) + u"0", false, false},
      // Where the plug-ins read leniently, the server refuses: a key it cannot read makes its calls fail.
      {"a digit that is no hex digit", nonHex, true, false},
      {"count 0", countZero, true, false},
      {"characters after the last field", kind0 + u"00", true, false},
      {"format 3", std::u16string(u"0003") + kind0.substr(4, kind0.size() - 20), true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DriveIdentityRecord plugin;
    const bool pluginReads = ParseDriveIdentity(CString(std::u16string_view(c.key)), &plugin) == 1;
    const std::optional<IdentityKey> server = ReadIdentityKey(c.key);
    EXPECT_EQ(pluginReads, c.pluginReads);
    EXPECT_EQ(server.has_value(), c.serverReads);
    if (!pluginReads || !server) continue;

    EXPECT_EQ(Fields(*server), Fields(plugin));
    CString pluginText;
    ASSERT_EQ(FormatDriveIdentity(&plugin, pluginText), 1);
    const std::optional<std::u16string> serverText = WriteIdentityKey(*server);
    ASSERT_TRUE(serverText.has_value());
    EXPECT_EQ(Utf8(*serverText), Utf8(pluginText.View()));
    EXPECT_EQ(Utf8(*serverText), Utf8(c.written.empty() ? c.key : c.written));
  }
}

}  // namespace
}  // namespace drivedb
