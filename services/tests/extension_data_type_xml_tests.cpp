// The data-type texts without host or model: the cut of a type back to its leading members with the graft
// appended and the type renamed by the graft's checksum, the predefined member names, and the checksum itself
// against the known CRC-32 values and zlib.
#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "extension/DataTypeXml.h"
#include "cstring_utf8.h"
#include "kpl/kpltest.h"
#ifdef KPL_HAVE_ZLIB
#include <zlib.h>
#endif

namespace {

using model_test::Utf8;

class DataTypeXml : public ::testing::Test {
 protected:
  void SetUp() override {
    kpl::test::useInMemoryRegistry();
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
  }
  void TearDown() override { CoUninitialize(); }

  // A request that grafts `graft` and names a type "<old>#<checksum>", recording the status types asked for.
  data_types::GraftRequest Request(const CString& graft) {
    data_types::GraftRequest request;
    request.graftText = [this, graft](const CString& statusType, CString& text, bool&) {
      statusTypes.push_back(Utf8(statusType));
      text = graft;
      return 1;
    };
    request.newName = [](const CString& oldName, uint32_t checksum, CString& newName) {
      newName.Format(u"%s#%08X", oldName.GetString(), static_cast<unsigned>(checksum));
      return 1;
    };
    return request;
  }
  std::vector<std::string> statusTypes;
};

constexpr char16_t kGraft[] = u"<Members><Member Name=\"DatalinkA1\" DataType=\"DINT\"/></Members>";

// What each type keeps: every member up to the first bit member, that run of bits and the one member after
// it; the status type handed to the graft is the last DataType before the bits (or of all members without bits).
TEST_F(DataTypeXml, CutKeepsTheLeadingMembersAndGraftsAfterThem) {
  struct Case {
    const char* what;
    const char16_t* members;
    const char* kept;
    const char* statusType;
  };
  const Case cases[] = {
      {"status word, bits, reference, datalinks",
       u"<Member Name=\"DriveStatus\" DataType=\"DINT\"/><Member Name=\"Ready\" Target=\"DriveStatus\"/>"
       u"<Member Name=\"Active\" Target=\"DriveStatus\"/><Member Name=\"Freq\" DataType=\"REAL\"/>"
       u"<Member Name=\"Old1\" DataType=\"DINT\"/><Member Name=\"Old2\" DataType=\"DINT\"/>",
       "<Member Name=\"DriveStatus\" DataType=\"DINT\"/><Member Name=\"Ready\" Target=\"DriveStatus\"/>"
       "<Member Name=\"Active\" Target=\"DriveStatus\"/><Member Name=\"Freq\" DataType=\"REAL\"/>",
       "DINT"},
      {"no bit members: all kept, the last member's type",
       u"<Member Name=\"A\" DataType=\"INT\"/><Member Name=\"B\" DataType=\"REAL\"/>",
       "<Member Name=\"A\" DataType=\"INT\"/><Member Name=\"B\" DataType=\"REAL\"/>", "REAL"},
      {"pad before the word",
       u"<Member Name=\"pad\" DataType=\"SINT\" Hidden=\"true\"/><Member Name=\"W\" DataType=\"INT\"/>"
       u"<Member Name=\"b0\" Target=\"W\"/><Member Name=\"R\" DataType=\"INT\"/><Member Name=\"X\" DataType=\"SINT\"/>",
       "<Member Name=\"pad\" DataType=\"SINT\" Hidden=\"true\"/><Member Name=\"W\" DataType=\"INT\"/>"
       "<Member Name=\"b0\" Target=\"W\"/><Member Name=\"R\" DataType=\"INT\"/>",
       "INT"},
      {"bits at the end", u"<Member Name=\"W\" DataType=\"DINT\"/><Member Name=\"b0\" Target=\"W\"/>",
       "<Member Name=\"W\" DataType=\"DINT\"/><Member Name=\"b0\" Target=\"W\"/>", "DINT"},
      {"no members", u"", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    statusTypes.clear();
    const CString exported =
        CString(u"<DataTypes><DataType Name=\"QX:Drive_1:I:0\"><Members>") + c.members + u"</Members></DataType></DataTypes>";
    CString lastName;
    const CString result = data_types::GraftDataTypes(exported, Request(kGraft), lastName);
    const std::string expectedName = "QX:Drive_1:I:0#" + [] {
      char hex[9];
      std::snprintf(hex, sizeof hex, "%08X", data_types::ChecksumOfText(kGraft));
      return std::string(hex);
    }();
    EXPECT_EQ(Utf8(result), "<DataTypes><DataType Name=\"" + expectedName + "\"><Members>" + c.kept +
                                "<Member Name=\"DatalinkA1\" DataType=\"DINT\"/></Members></DataType></DataTypes>");
    EXPECT_EQ(Utf8(lastName), expectedName);
    EXPECT_EQ(statusTypes, std::vector<std::string>{c.statusType});
  }
}

// Each DataType is cut and grafted on its own, in document order.
TEST_F(DataTypeXml, EveryDataTypeIsGraftedInOrder) {
  const CString exported =
      u"<DataTypes><DataType Name=\"a\"><Members><Member Name=\"S\" DataType=\"INT\"/><Member Name=\"b\" Target=\"S\"/>"
      u"<Member Name=\"R\" DataType=\"INT\"/><Member Name=\"Z\" DataType=\"INT\"/></Members></DataType>"
      u"<DataType Name=\"b\"><Members><Member Name=\"T\" DataType=\"DINT\"/></Members></DataType></DataTypes>";
  CString lastName;
  const std::string result = Utf8(data_types::GraftDataTypes(exported, Request(kGraft), lastName));
  EXPECT_EQ(statusTypes, (std::vector<std::string>{"INT", "DINT"}));
  EXPECT_EQ(result.find("Name=\"Z\""), std::string::npos);
  EXPECT_NE(result.find("<DataType Name=\"a#"), std::string::npos);
  EXPECT_NE(result.find("<Member Name=\"T\" DataType=\"DINT\"/><Member Name=\"DatalinkA1\""), std::string::npos);
  EXPECT_EQ(Utf8(lastName).substr(0, 2), "b#");
}

// Clean failures: a text that does not parse, a graft that fails or does not parse, a name that cannot be
// formed; "1" when the graft says nothing is to change.
TEST_F(DataTypeXml, FailuresGiveTheEmptyTextAndNothingToChangeGivesOne) {
  const CString exported =
      u"<DataTypes><DataType Name=\"n\"><Members><Member Name=\"S\" DataType=\"INT\"/></Members></DataType></DataTypes>";
  CString name;
  EXPECT_TRUE(data_types::GraftDataTypes(u"<DataTypes><DataType", Request(kGraft), name).IsEmpty());
  EXPECT_TRUE(data_types::GraftDataTypes(exported, Request(u"<Members><Member"), name).IsEmpty());
  data_types::GraftRequest failing = Request(kGraft);
  failing.graftText = [](const CString&, CString&, bool&) { return 0; };
  EXPECT_TRUE(data_types::GraftDataTypes(exported, failing, name).IsEmpty());
  data_types::GraftRequest unnamed = Request(kGraft);
  unnamed.newName = [](const CString&, uint32_t, CString&) { return 0; };
  EXPECT_TRUE(data_types::GraftDataTypes(exported, unnamed, name).IsEmpty());
  data_types::GraftRequest unchanged = Request(kGraft);
  unchanged.graftText = [](const CString&, CString& text, bool& nothing) {
    text.Empty();
    nothing = true;
    return 1;
  };
  EXPECT_EQ(Utf8(data_types::GraftDataTypes(exported, unchanged, name)), "1");
  // A type list without any member to graft onto.
  EXPECT_TRUE(data_types::GraftDataTypes(u"<DataTypes><DataType Name=\"n\"/></DataTypes>", Request(kGraft), name)
                  .IsEmpty());
}

// The two predefined names: the first counted member and the member after the first run of bits; only "pad"
// (exactly) is passed over.
TEST_F(DataTypeXml, PredefinedNamesSkipExactlyPad) {
  struct Case {
    const char16_t* members;
    const char* first;
    const char* second;
  };
  const Case cases[] = {
      {u"<Member Name=\"pad\" DataType=\"SINT\"/><Member Name=\"Word\" DataType=\"DINT\"/>"
       u"<Member Name=\"b\" Target=\"Word\"/><Member Name=\"Ref\" DataType=\"REAL\"/><Member Name=\"X\"/>",
       "Word", "Ref"},
      {u"<Member Name=\"Pad\" DataType=\"SINT\"/><Member Name=\"Word\" DataType=\"DINT\"/>"
       u"<Member Name=\"b\" Target=\"Word\"/><Member Name=\"Ref\" DataType=\"REAL\"/>",
       "Pad", "Ref"},
      {u"<Member Name=\"Word\" DataType=\"DINT\"/><Member Name=\"Ref\" DataType=\"REAL\"/>", "Word", ""},
      {u"", "", ""},
  };
  // Each text read again, forwards and backwards, a text that does not parse between: its own names each time
  // (the names of texts read lately are kept, and a module's types come back again and again).
  for (const bool backwards : {false, true, false})
    for (size_t at = 0; at < std::size(cases); ++at) {
      const Case& c = cases[backwards ? std::size(cases) - 1 - at : at];
      SCOPED_TRACE(Utf8(CString(c.members)));
      CString first, second;
      EXPECT_TRUE(data_types::ReadPredefinedNames(
          CString(u"<DataTypes><DataType Name=\"n\"><Members>") + c.members + u"</Members></DataType></DataTypes>",
          first, second));
      EXPECT_EQ(Utf8(first), c.first);
      EXPECT_EQ(Utf8(second), c.second);
      CString notFirst = u"x", notSecond = u"y";
      EXPECT_FALSE(data_types::ReadPredefinedNames(u"<DataTypes>", notFirst, notSecond));
      EXPECT_TRUE(notFirst.IsEmpty() && notSecond.IsEmpty());
    }
}

// The checksum of a text is CRC-32 over its UTF-16 code units, low byte first.
TEST_F(DataTypeXml, ChecksumIsCrc32OfTheUtf16LeBytes) {
  EXPECT_EQ(data_types::ChecksumOfText(u"123456789"), 0xA290E877u);
  EXPECT_EQ(data_types::ChecksumOfText(kGraft), 0x1D6E8996u);
  EXPECT_EQ(data_types::ChecksumOfText(u""), 0u);
#ifdef KPL_HAVE_ZLIB
  for (const char16_t* text : {u"123456789", kGraft, u"Stra\u00DFe \u20AC"}) {
    std::vector<unsigned char> bytes;
    for (const char16_t* p = text; *p != 0; ++p) {
      bytes.push_back(static_cast<unsigned char>(*p & 0xFF));
      bytes.push_back(static_cast<unsigned char>(*p >> 8));
    }
    EXPECT_EQ(data_types::ChecksumOfText(text),
              static_cast<uint32_t>(crc32(0L, bytes.data(), static_cast<uInt>(bytes.size()))));
  }
#endif
}

TEST_F(DataTypeXml, StoredCopiesAreComparedWithoutTabsAndLineEnds) {
  EXPECT_EQ(Utf8(data_types::WithoutTabsAndLineEnds(u"<a>\r\n\t<b/>\n</a> x")), "<a><b/></a> x");
}

}  // namespace
