// The multi-drive slot texts: the list readers, the device list and displacement descriptions (well-formed for
// an outside checker and read back by the port validation reader whatever the names hold), the typed name rule,
// the swaps of a move and the duplicate name check.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "PVComponents/DOMUtility.h"
#include "PVComponents/PortValidationInfo.h"
#include "families/MultiDriveSlotText.h"
#include "kpl/kpltest.h"

namespace {

using multi_drive::MovedDrive;

// The text holds four names and then a length, split at semicolons. Too few parts gives no value
// at all, while a full set of parts is taken even when some of them are poor.
TEST(MultiDriveSlotText, ReadsTheIoTextOrRefusesAShortOne) {
  const auto io = multi_drive::ReadSlotIoText(u"LogicStatus;Feedback;LogicCommand;Reference;12");
  ASSERT_TRUE(io.has_value());
  EXPECT_EQ(io->fields[0], u"LogicStatus");
  EXPECT_EQ(io->fields[3], u"Reference");
  EXPECT_EQ(io->longestName, 12);
  // Four empty names are still accepted and the unreadable length falls back to 0, so callers
  // can't tell it from a written 0.
  EXPECT_EQ(multi_drive::ReadSlotIoText(u";;;;x")->longestName, 0) << "a length that is no number";
  // The last of these has all four separators but nothing after the fourth, so an empty length
  // counts as a missing one, unlike an empty name.
  for (std::u16string_view shorter : {u"", u"a;b;c;d", u"a;b;c;d;"}) EXPECT_FALSE(multi_drive::ReadSlotIoText(shorter));
}

TEST(MultiDriveSlotText, ReadsAllowedFamiliesSkippingWhatIsNoNumber) {
  int rejected = 0;
  // Only x and 99999999999, which doesn't fit a 32-bit int, count as rejected. The empty pieces
  // are passed over silently, and the second 20 merges into the set without being counted.
  EXPECT_EQ(multi_drive::ReadAllowedFamilies(u"20;;9;20;x;99999999999;", &rejected), (std::set<int>{9, 20}));
  EXPECT_EQ(rejected, 2);
  EXPECT_TRUE(multi_drive::ReadAllowedFamilies(u"").empty());
}

TEST(MultiDriveSlotText, TypedNamesKeepLettersDigitsAndUnderscores) {
  struct Case {
    std::u16string typed;
    int caret;
    std::u16string name;
    int caretAfter;
  };
  // A space turns into an underscore and other refused characters vanish, the accented letter
  // included. The caret moves back only for characters dropped before it: in "a b-c" the hyphen
  // takes it from 5 to 4, while in the third case the dropped letter lies behind caret 2, which
  // stays.
  for (const Case& c : {Case{u"a b-c", 5, u"a_bc", 4}, Case{u"-x", 1, u"x", 0}, Case{u"ab\u00e9c", 2, u"abc", 2},
                        Case{u"", 0, u"", 0}, Case{u"Pump_1", 6, u"Pump_1", 6}}) {
    int caret = c.caret;
    EXPECT_EQ(multi_drive::FilterDriveName(c.typed, &caret), c.name);
    EXPECT_EQ(caret, c.caretAfter);
  }
}

// A move is planned twice over: givesWay lists the other drives' old and new slots starting at the
// target, and swaps lists the exchanges in the order they must run, starting at the moving drive.
TEST(MultiDriveSlotText, AMovePlansTheDrivesThatGiveWayAndTheSwaps) {
  using Pairs = std::vector<std::pair<int, int>>;
  struct Case {
    int from, to;
    std::set<int> occupied;
    Pairs givesWay, swaps;
  };
  // In the fourth case slot 2 is free, so only the drive in 1 gives way and the one in 3 stays
  // put. Swapping 4 with 2 carries the moving drive past slot 3, and swapping 2 with 1 then lands
  // it on its target and leaves the displaced drive in 2.
  const Case cases[] = {
      {3, 1, {0, 1, 2, 3, 4}, {{1, 2}, {2, 3}}, {{3, 2}, {2, 1}}},
      {1, 3, {0, 1, 2, 3, 4}, {{3, 2}, {2, 1}}, {{1, 2}, {2, 3}}},
      {3, 1, {0, 2, 3}, {}, {{3, 1}}},  // a gap: the single pair
      {4, 1, {0, 1, 3, 4}, {{1, 2}}, {{4, 2}, {2, 1}}},
      {2, 2, {2}, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.from << "->" << c.to);
    const multi_drive::SlotMove move =
        multi_drive::PlanSlotMove(c.from, c.to, [&](int slot) { return c.occupied.count(slot) != 0; });
    EXPECT_EQ(move.givesWay, c.givesWay);
    EXPECT_EQ(move.swaps, c.swaps);
  }
}

// The second argument is the last slot to compare, inclusive. A hit returns both slots, the lower
// one first.
TEST(MultiDriveSlotText, DuplicateNamesIgnoreCaseAndEmptySlots) {
  using Names = std::vector<std::u16string>;
  EXPECT_FALSE(multi_drive::FindDuplicateDriveName(Names{u"Pump", u"Fan", u"", u"", u""}, 1))
      << "two drives with distinct names and empty slots above";
  EXPECT_FALSE(multi_drive::FindDuplicateDriveName(Names{u"Pump", u"", u"", u"Fan"}, 3));
  EXPECT_EQ(multi_drive::FindDuplicateDriveName(Names{u"Pump", u"Fan", u"pUMP"}, 2), std::make_pair(0, 2));
  EXPECT_FALSE(multi_drive::FindDuplicateDriveName(Names{u"Pump", u"Fan", u"pump"}, 1)) << "above the last drive";
  // The last slot may lie beyond the end of the list, so the search has to stop at the list's own
  // size.
  EXPECT_FALSE(multi_drive::FindDuplicateDriveName(Names{}, 4));
}

// Names that would change an unescaped request.
const std::u16string kAwkwardNames[] = {u"a<b", u"R&D", u"\"quoted\" 'n'", u"Pumpe \u00fc\u20ac", u"</FamilyText><Port>9",
                                        u"]]>&amp;"};

std::string Utf8(std::u16string_view text) {
  const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(size > 0 ? size : 0), '\0');
  if (size > 0)
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size, nullptr, nullptr);
  return out;
}

bool XmllintAccepts(const std::u16string& xml) {
  const std::filesystem::path file = std::filesystem::temp_directory_path() / "kpl_slot_text_check.xml";
  {
    // The stream lives in its own block so that it is flushed and closed before xmllint opens the
    // file.
    std::ofstream out(file, std::ios::binary);
    out << Utf8(xml);
  }
  // The quotes keep a temporary path with spaces in one piece. No schema is named, so exit code 0
  // speaks for well-formedness alone.
  const std::string command = "xmllint --noout '" + file.string() + "' 2>/dev/null";
  const bool ok = std::system(command.c_str()) == 0;
  std::filesystem::remove(file);
  return ok;
}

// Failures come back as marker texts that equal none of the awkward names, so a comparison fails
// with the reason visible in its message.
std::u16string SelectText(const std::u16string& xml, const char16_t* xpath) {
  IXMLDOMDocument2Ptr document;
  if (DOMUtility::LoadXmlText(document, xml.c_str()) != S_OK) return u"<no parse>";
  IXMLDOMNodePtr node;
  CComBSTR path(xpath);
  // A path that matches nothing gives S_FALSE, which is a success code, hence the comparison with
  // S_OK.
  if (document->selectSingleNode(path, &node) != S_OK || node == nullptr) return u"<no node>";
  CComBSTR text;
  node->get_text(&text);
  return text.m_str != nullptr ? std::u16string(text.m_str) : std::u16string();
}

class SlotRequestTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kpl::test::useInMemoryRegistry();
    // COM must be up on this thread before a document is created. A second initialisation would
    // return S_FALSE, so this also relies on the previous test having balanced its own.
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
  }
  void TearDown() override { CoUninitialize(); }
};

TEST_F(SlotRequestTest, RequestsStayWellFormedWhateverTheNamesHold) {
  const bool haveXmllint = std::system("command -v xmllint >/dev/null 2>&1") == 0;
  for (const std::u16string& name : kAwkwardNames) {
    SCOPED_TRACE(Utf8(name));
    // The awkward name sits in slot 0 and a plain one in slot 2, leaving slot 1 out of the list.
    const std::u16string devices = multi_drive::DeviceListXml(1, 0, {20, 9}, {{0, name}, {2, u"x"}});
    EXPECT_EQ(SelectText(devices, u"//PortDeviceIdentity[VendorID=10000]/FamilyText"), name);
    const std::u16string move =
        multi_drive::DisplacementXml(3, name, 1, {MovedDrive{1, name, 2}, MovedDrive{2, u"b", 3}});
    // A target of -1 means the drive is removed rather than moved; the drive behind it closes up
    // from 2 to 1.
    const std::u16string removal = multi_drive::DisplacementXml(1, name, -1, {MovedDrive{2, name, 1}});
    for (const std::u16string* xml : {&devices, &move, &removal}) {
      if (haveXmllint) { EXPECT_TRUE(XmllintAccepts(*xml)) << Utf8(*xml); }
    }
    std::vector<QXPortValidationInfo> read;
    // The reader expects a list, while each displacement is a single element, so a root is wrapped
    // around it here.
    ParsePortValidationInfoList(CString((u"<List>" + move + u"</List>").c_str()), read);
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0].m_PrimaryMove, PortMove(3, 1));
    EXPECT_EQ(read[0].m_FurtherMoves, (std::vector<PortMove>{{1, 2}, {2, 3}}));
    ParsePortValidationInfoList(CString((u"<List>" + removal + u"</List>").c_str()), read);
    // The vector is reused, so a size of 1 also shows that the reader replaces earlier entries
    // instead of appending.
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0].m_PrimaryMove, PortMove(1, -1));
    EXPECT_EQ(SelectText(move, u"/DisplacedPort/PrimaryAction/OriginalPort/FamilyText"), name);
  }
  // Skipping comes last so that the checks needing no outside tool have already run; a failure
  // among them still fails the test.
  if (!haveXmllint) GTEST_SKIP() << "xmllint is not installed";
}

}  // namespace

namespace {

using multi_drive::SlotCheck;
using multi_drive::SlotRecord;

// Builds an occupied slot whose name and display name are the same; a default SlotRecord stands
// for an empty slot.
SlotRecord Drive(const char16_t* name, int longest = 10, bool supported = true) {
  return {true, supported, name, name, longest};
}

TEST(MultiDriveSlotChecks, TheFirstFailingCheckInOrderNamesItsSlot) {
  struct Case {
    const char* what;
    std::vector<SlotRecord> slots;
    int lastSlot;
    SlotCheck check;
    int slot;
  };
  const SlotRecord empty{};
  // Only the name itself is empty here. The display name is filled to show that it doesn't make up
  // for a missing name.
  SlotRecord unnamed = Drive(u"");
  unnamed.displayName = u"Drive_1";
  // A duplicate is reported at the higher of its two slots, a gap at the empty slot, and a pass as
  // -1. The last case breaks two rules at once: slot 0 has a member of 50, over the limit of 40,
  // yet the duplicate in slot 1 wins because that check runs earlier.
  const Case cases[] = {
      {"two distinct drives, empty slots above", {Drive(u"Pump"), Drive(u"Fan"), empty, empty, empty}, 1,
       SlotCheck::Passed, -1},
      {"no drive at all", {empty, empty, empty, empty, empty}, -1, SlotCheck::Passed, -1},
      {"empty name", {Drive(u"Pump"), unnamed}, 1, SlotCheck::NameMissing, 1},
      {"names equal ignoring case", {Drive(u"Pump"), Drive(u"Fan"), Drive(u"PUMP")}, 2, SlotCheck::DuplicateName, 2},
      {"member of 41", {Drive(u"Pump", 41)}, 0, SlotCheck::MemberTooLong, 0},
      {"member of 40", {Drive(u"Pump", 40)}, 0, SlotCheck::Passed, -1},
      {"improper drive", {Drive(u"Pump"), Drive(u"Odd", 10, false)}, 1, SlotCheck::ImproperDrive, 1},
      {"gap", {Drive(u"Pump"), empty, Drive(u"Fan")}, 2, SlotCheck::Gap, 1},
      {"duplicate before the tag length", {Drive(u"a", 50), Drive(u"A")}, 1, SlotCheck::DuplicateName, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const multi_drive::SlotCheckResult result = multi_drive::CheckSlots(c.slots, c.lastSlot);
    EXPECT_EQ(result.check, c.check);
    EXPECT_EQ(result.slot, c.slot);
  }
  // The allowed name length is the present one less the excess: 4 characters with a member 5 over
  // the limit leave -1. The value isn't clamped at 0, so a negative result means that no name
  // would be short enough.
  EXPECT_EQ(multi_drive::CheckSlots({Drive(u"Pump", 45)}, 0).allowedName, 4 + 40 - 45);
  // The third argument accepts gaps; without it the same slots stop at slot 1, as in the table
  // above.
  EXPECT_EQ(multi_drive::CheckSlots({Drive(u"Pump"), {}, Drive(u"Fan")}, 2, true).check, SlotCheck::Passed)
      << "Yes to the gap question goes on";
}

TEST(MultiDriveSlotChecks, TheTypeFileMaskNamesTheConfigurationCodeOnlyForItsFamilies) {
  struct Case {
    int family;
    const char16_t* mask;
  };
  // The family fills the third and fourth hex digits of the F_ folder, so 160 gives 00A00000. The
  // configuration code 42 becomes 002A for the first three families; for 20 those four digits are
  // wildcards too, and files of any code match.
  for (const Case& c : {Case{0, u"C:\\DB\\B_0001\\L_0000\\F_00000000\\FW??????002A.ddb"},
                        Case{160, u"C:\\DB\\B_0001\\L_0000\\F_00A00000\\FW??????002A.ddb"},
                        Case{255, u"C:\\DB\\B_0001\\L_0000\\F_00FF0000\\FW??????002A.ddb"},
                        Case{20, u"C:\\DB\\B_0001\\L_0000\\F_00140000\\FW??????????.ddb"}})
    EXPECT_EQ(multi_drive::DriveTypeFileMask(u"C:\\DB", 1, 0, c.family, 42), c.mask) << c.family;
}

}  // namespace
