// The standard drive dialog's work on the links themselves, without a window: which server lists hold the
// inputs, lists of the wrong length, the validity checks that decide each direction, the check of links into
// other ports, and the names shown (also against the identifier rules of IEC 61131-3).
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "support/IoDialogBed.h"
#include "ScriptedListPeer.h"
#include "TextScan.h"

namespace compare_test {
namespace {

// A drive family of the test's own: parameters with each combination of the flags and data types that the
// checks look at, and names that stretch the tag-name rules.
constexpr char kCheckTemplate[] = R"xml(
  <Template id="DRV21" family="21" keyKind="0" name="Drive 21">
    <Config code="0" text="Base"/>
    <Attr id="506" value="1"/>
    <Flag id="2003"/> <Flag id="2020"/>
    <Text id="15" value="Drive 21"/>
    <ConfigObject channel="1" bytes="66" fill="zero"/>
    <Params>
      <Range from="1" to="9" name="Parameter %d" type="1" max="65535" flags="2 14 5 6"/>
      <P n="20" name="Not Linkable" type="1" max="65535" flags="14 5 6"/>
      <P n="21" name="No Output Link" type="1" max="65535" flags="2 5 6"/>
      <P n="22" name="Not Output Capable" type="1" max="65535" flags="2 14 6"/>
      <P n="23" name="Not Input Capable" type="1" max="65535" flags="2 14 5"/>
      <P n="30" name="Type 7" type="7" max="65535" flags="2 14 5 6"/>
      <P n="31" name="Type 23" type="23" max="65535" flags="2 14 5 6"/>
      <P n="32" name="No Type" type="-1" max="65535" flags="2 14 5 6"/>
      <P n="40" name="Long Word" type="4" max="2147483647" flags="2 14 5 6"/>
      <P n="41" name="Real Word" type="6" max="2147483647" flags="2 14 5 6"/>
      <P n="42" name="Unsigned Long" type="15" max="4294967295" flags="2 14 5 6"/>
      <P n="50" name="2nd Speed-Ref" type="1" max="65535" flags="2 14 5 6"/>
      <P n="51" name="Accel__Time" type="1" max="65535" flags="2 14 5 6"/>
      <P n="52" name="Ramp  Rate (Hz)" type="1" max="65535" flags="2 14 5 6"/>
      <P n="53" name="-Lead_Lag-" type="1" max="65535" flags="2 14 5 6"/>
      <P n="54" name="A Very Long Parameter Name That Goes On Well Beyond Forty Characters" type="1" max="65535"/>
      <P n="55" name="Motor Temp &#176;C / Max." type="1" max="65535"/>
      <P n="56" name="__Hidden Value" type="1" max="65535"/>
      <Range from="300" to="317" name="Data Link %d" type="1" max="65535"/>
    </Params>
    <Datalinks>
      <List id="10" params="300,301"/> <List id="11" params="302,303"/>
      <List id="12" params="304,305"/> <List id="13" params="306,307"/>
      <List id="20" params="310,311"/> <List id="21" params="312,313"/>
      <List id="22" params="314,315"/> <List id="23" params="316,317"/>
    </Datalinks>
  </Template>
  <Database template="DRV21" brand="1" config="0" languages="0" revisions="1.1"/>
)xml";

class LinkChecks : public IoDialogBed {
 protected:
  // The links as the dialog read them, for an offline dialog on the bed's instances.
  std::unique_ptr<TestStdDriveDialog> LoadedDialog(int family, IQXDrivePeerCommunication01* peer = nullptr) {
    auto dialog = MakeDialog();
    dialog->SetFamily(family);
    if (peer != nullptr) dialog->UsePeer(peer);
    EXPECT_TRUE(dialog->CreateDriveDBInterfaces());
    return dialog;
  }
  std::vector<std::string> ListReads() {
    std::vector<std::string> lists;
    for (const drivedb::test::CallRecord& call : control().Calls("GetDataLinksList")) lists.push_back(call.inputs.at(1));
    return lists;
  }
  // The shipped drives and the test's family (of the datalink type class given); instances are forgotten, so
  // the bed's are made again.
  void LoadCheckTemplate(int typeClass = 0) {
    const auto folder = std::filesystem::path(root_.path()) / "C" / "Program Files" / "DriveDB" / "DriveDBData";
    std::stringstream drives;
    drives << std::ifstream(folder / "10-drives.xml").rdbuf();
    std::string xml = drives.str();
    std::string family = kCheckTemplate;
    family.replace(family.find("<Datalinks>"), 11, "<Datalinks typeClass=\"" + std::to_string(typeClass) + "\">");
    xml.insert(xml.rfind("</DriveDBStandIn>"), family);
    std::string error;
    ASSERT_TRUE(control().LoadData(xml, &error)) << error;
    cacheSI_ = Create(21, 0, 1, 1);
    onlineSI_ = Create(21, 0, 1, 1);
  }
};

TEST_F(LinkChecks, FamiliesSixtyFourAndSixtyFiveKeepTheirInputsInTheFirstLists) {
  // The standard family: inputs from lists 20-23 (project, then drive), outputs from 10-13.
  SetProject(300, 5);
  control().ClearCalls();
  auto standard = LoadedDialog(20);
  ASSERT_TRUE(standard->UpdateLinksFromDBMgr());
  EXPECT_EQ(ListReads(), (std::vector<std::string>{"20", "21", "22", "23", "20", "21", "22", "23", "10", "11", "12",
                                                   "13", "10", "11", "12", "13"}));
  EXPECT_EQ(standard->Outputs()[0], (IoLinkPair{5, 0}));
  EXPECT_EQ(standard->Inputs()[0], (IoLinkPair{0, 0}));
  EXPECT_TRUE(standard->LinksDiffer());

  cacheSI_ = Create(64, 0, 1, 1);
  onlineSI_ = Create(64, 0, 1, 1);
  SetProject(300, 5);
  control().ClearCalls();
  auto swapped = LoadedDialog(64);
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(swapped->InputListCode(k), 10 + k);
    EXPECT_EQ(swapped->OutputListCode(k), 20 + k);
  }
  ASSERT_TRUE(swapped->UpdateLinksFromDBMgr());
  EXPECT_EQ(ListReads().front(), "10");
  EXPECT_EQ(swapped->Inputs()[0], (IoLinkPair{5, 0}));
  EXPECT_EQ(swapped->Outputs()[0], (IoLinkPair{0, 0}));
}

TEST_F(LinkChecks, EachListFillsOnlyItsOwnDatalinksTwoRows) {
  struct Case {
    const char* name;
    std::u16string text;  // the project's input list A (values)
    bool loads;
  };
  const Case cases[] = {
      {"two words", u"5,6,", true},
      {"more words than the datalink has: the first two", u"5,6,9,9,9,", true},
      {"one word", u"5,", false},
      {"empty", u"", false},
      {"not a number", u"5,x,", false},
  };
  SetProject(312, 7);  // input B1
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedListPeer peer(peer_);
    peer.Script(cacheSI_, 20, false, c.text);
    auto dialog = LoadedDialog(20, &peer);
    EXPECT_EQ(dialog->UpdateLinksFromDBMgr() != FALSE, c.loads);
    if (!c.loads) continue;
    EXPECT_EQ(dialog->Inputs()[0][0], 5);
    EXPECT_EQ(dialog->Inputs()[1][0], 6);
    // The rows of datalink B come from its own list, whatever list A held.
    EXPECT_EQ(dialog->Inputs()[2][0], 7);
    EXPECT_EQ(dialog->Inputs()[3][0], 0);
  }
}

struct ValidityCase {
  const char* name;
  std::vector<int> rows;     // the project's link words A1..D2 (missing ones 0)
  std::vector<int> enables;  // datalinks A..D (missing ones 0)
  int wordMode;
  bool restricted;
  bool output;
  bool valid;
};

TEST_F(LinkChecks, EachLinkIsCheckedForItsFlagsTypeAndPairing) {
  ASSERT_NO_FATAL_FAILURE(LoadCheckTemplate());
  const ValidityCase cases[] = {
      {"offered for links", {5}, {1}, 1, false, false, true},
      {"not offered for links (flag 2)", {20}, {1}, 1, false, false, false},
      {"flag 2 is not asked in a disabled datalink", {20}, {0}, 1, false, false, true},
      {"data type 7", {30}, {1}, 1, false, false, false},
      {"data type 23", {31}, {1}, 1, false, false, false},
      {"data type -1", {32}, {1}, 1, false, false, false},
      {"an output without flag 14", {21}, {1}, 1, false, true, false},
      {"an input without flag 14", {21}, {1}, 1, false, false, true},
      {"restricted class: an output without flag 5", {22}, {1}, 1, true, true, false},
      {"restricted class: an input without flag 5", {22}, {1}, 1, true, false, true},
      {"restricted class: an input without flag 6", {23}, {1}, 1, true, false, false},
      {"restricted class: an output without flag 6", {23}, {1}, 1, true, true, true},
      {"restricted class: also checked in a disabled datalink", {22}, {0}, 1, true, true, false},
      {"free class: flag 5 not asked", {22}, {1}, 1, false, true, true},
      {"type 4 in both words of its datalink", {40, 40}, {1}, 1, false, false, true},
      {"type 6 in both words", {0, 0, 41, 41}, {0, 1}, 1, false, false, true},
      {"type 15 in both words", {42, 42}, {1}, 1, false, false, true},
      {"type 4 in the first word only", {40, 5}, {1}, 1, false, false, false},
      {"type 4 in the second word only", {5, 40}, {1}, 1, false, false, false},
      {"type 4 in one word, second layout", {40, 5}, {1}, 2, false, false, true},
      {"type 4 in one word of a disabled datalink", {40, 5}, {0}, 1, false, false, true},
      {"a parameter linked twice on one side", {5, 0, 5}, {1, 1}, 1, false, false, false},
      {"linked twice, once in a disabled datalink", {5, 0, 5}, {1, 0}, 1, false, false, true},
      {"different parameters", {5, 6, 7, 8}, {1, 1}, 1, false, false, true},
  };
  auto dialog = LoadedDialog(21);
  for (const ValidityCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<IoLinkPair> table(8, IoLinkPair{0, 0});
    for (size_t r = 0; r < c.rows.size(); ++r) table[r][0] = c.rows[r];
    for (int k = 0; k < 4; ++k) {
      const int enable = static_cast<size_t>(k) < c.enables.size() ? c.enables[static_cast<size_t>(k)] : 0;
      dialog->SetEnables(k, enable, enable);
    }
    BOOL allowed = TRUE;
    std::set<int> linked;
    for (int r = 0; r < 8; ++r)
      ASSERT_TRUE(dialog->CheckLinkValid(r, 0, table, allowed, c.wordMode, linked, c.restricted, c.output));
    EXPECT_EQ(allowed != FALSE, c.valid);
  }
}

TEST_F(LinkChecks, EachSideDecidesItsOwnDirectionAndServerFailuresForbidBoth) {
  ASSERT_NO_FATAL_FAILURE(LoadCheckTemplate());
  auto dialog = LoadedDialog(21);
  for (int k = 0; k < 4; ++k) dialog->SetEnables(k, 1, 1);
  // The same parameter in the input and the output table is allowed; the drive's output without flag 14 is not.
  dialog->Inputs()[0] = {5, 5};
  dialog->Outputs()[0] = {5, 21};
  ASSERT_TRUE(dialog->VerifyLinks());
  EXPECT_TRUE(dialog->DownloadAllowed());
  EXPECT_FALSE(dialog->UploadAllowed());

  // A failed flag read ends the check with both directions forbidden.
  control().AddFault({.operation = "GetParameterAttributeFlag", .hr = E_FAIL});
  EXPECT_FALSE(dialog->VerifyLinks());
  EXPECT_FALSE(dialog->DownloadAllowed());
  EXPECT_FALSE(dialog->UploadAllowed());

  // An input whose eligibility cannot be read in a restricted class counts as not eligible.
  control().ClearFaults();
  control().AddFault({.operation = "GetParameterAttributeFlag", .argEquals = {{2, "6"}}, .hr = E_FAIL, .times = -1});
  std::vector<IoLinkPair> table(8, IoLinkPair{0, 0});
  table[0][0] = 5;
  BOOL allowed = TRUE;
  std::set<int> linked;
  EXPECT_TRUE(dialog->CheckLinkValid(0, 0, table, allowed, 1, linked, TRUE, FALSE));
  EXPECT_FALSE(allowed);
}

TEST_F(LinkChecks, RestrictedTypeClassesAskForInputAndOutputEligibility) {
  for (int typeClass : {0, 1, 2, 3, 4, 5}) {
    SCOPED_TRACE(typeClass);
    ASSERT_NO_FATAL_FAILURE(LoadCheckTemplate(typeClass));
    auto dialog = LoadedDialog(21);
    for (int k = 0; k < 4; ++k) dialog->SetEnables(k, 1, 1);
    // The project's input is not input-capable, the drive's output not output-capable.
    dialog->Inputs()[0] = {23, 5};
    dialog->Outputs()[0] = {5, 22};
    ASSERT_TRUE(dialog->VerifyLinks());
    const bool restricted = typeClass >= 2 && typeClass <= 4;
    EXPECT_EQ(dialog->DownloadAllowed() != FALSE, !restricted);
    EXPECT_EQ(dialog->UploadAllowed() != FALSE, !restricted);
  }
}

// ---- links into other ports

struct IndirectCase {
  const char* name;
  IoLinkPair link;        // project, drive: port x 10000 + parameter
  LONG driveAdapterLanguage;
  LONG driveAdapterMajor;  // 0: no device at the drive's port 5
  bool downloadAllowed;
};

TEST_F(LinkChecks, LinksIntoOtherPortsNeedTheSameDeviceOnBothSides) {
  const IndirectCase cases[] = {
      {"a link inside the drive", {5, 6}, 0, 2, true},
      {"the same device at port 5", {50041, 50042}, 0, 2, true},
      {"the same device in another language", {50041, 50042}, 4, 2, true},
      {"another revision at port 5", {50041, 50042}, 0, 1, false},
      {"no device at the drive's port 5", {50041, 50042}, 0, 0, false},
      {"no device at port 3 on either side", {30005, 30006}, 0, 2, false},
      {"equal links are not looked at", {30005, 30005}, 0, 2, true},
  };
  for (const IndirectCase& c : cases) {
    SCOPED_TRACE(c.name);
    cacheSI_ = Create(144, 4, 2, 1);
    Create(0, 32, 2, 2, cacheSI_);
    onlineSI_ = Create(144, 4, 2, 1);
    if (c.driveAdapterMajor != 0) Create(0, 32, c.driveAdapterMajor, c.driveAdapterMajor == 2 ? 2 : 1, onlineSI_,
                                         c.driveAdapterLanguage);
    auto dialog = MakeDialog({.online = TRUE, .listedProductCode = TRUE});
    ASSERT_TRUE(dialog->CreateDriveDBInterfaces());
    dialog->Outputs()[3] = c.link;
    dialog->SetState(TRUE, TRUE, TRUE, FALSE, TRUE, FALSE, FALSE, FALSE);
    EXPECT_TRUE(dialog->VerifyOnlineIndirects());
    EXPECT_EQ(dialog->DownloadAllowed() != FALSE, c.downloadAllowed);
    EXPECT_TRUE(dialog->UploadAllowed());

    // Offline, or for a product whose links stay inside the drive, nothing is checked.
    for (const BOOL online : {FALSE, TRUE}) {
      auto other = MakeDialog({.online = online, .listedProductCode = !online});
      ASSERT_TRUE(other->CreateDriveDBInterfaces());
      other->Outputs()[3] = c.link;
      other->SetState(online, TRUE, TRUE, FALSE, TRUE, FALSE, FALSE, FALSE);
      EXPECT_TRUE(other->VerifyOnlineIndirects());
      EXPECT_TRUE(other->DownloadAllowed());
    }
  }
}

TEST_F(LinkChecks, AnUnreadableDecoderListFailsTheCheck) {
  cacheSI_ = Create(144, 4, 2, 1);
  onlineSI_ = Create(144, 4, 2, 1);
  for (const std::u16string text : {u"", u"0,0,", u"x,"}) {
    SCOPED_TRACE(kpl::Utf8FromUtf16(text));
    ScriptedListPeer peer(peer_);
    peer.Script(cacheSI_, 10, true, text);
    auto dialog = MakeDialog({.online = TRUE, .listedProductCode = TRUE});
    dialog->UsePeer(&peer);
    ASSERT_TRUE(dialog->CreateDriveDBInterfaces());
    dialog->Outputs()[0] = {50041, 0};
    EXPECT_FALSE(dialog->VerifyOnlineIndirects());
  }
}

// ---- names

TEST_F(LinkChecks, NamesOfListedProductsCarryTheirPort) {
  cacheSI_ = Create(144, 4, 2, 1);
  Create(0, 32, 2, 2, cacheSI_);
  onlineSI_ = Create(144, 4, 2, 1);
  // Inputs of family 144 are lists 20-23: A1 and A2 are parameters 308 and 309.
  SetProject(308, 50041);
  SetProject(309, 7);
  SetProject(310, 50000);
  auto dialog = MakeDialog({.listedProductCode = TRUE});
  ASSERT_TRUE(dialog->CreateDriveDBInterfaces());
  dialog->SetFamily(144);
  ASSERT_TRUE(dialog->UpdateLinksFromDBMgr());
  EXPECT_EQ(dialog->InputParameters()[0][0], 308);
  EXPECT_EQ(std::u16string(dialog->GetDatalinkName(0, 0, 0).GetString()), u"P5_DLEnable41 - 50041");
  EXPECT_EQ(std::u16string(dialog->GetDatalinkName(0, 0, 1).GetString()), u"Parameter7 - 7");
  // A reference to parameter 0 and an unassigned word both show the word's own name.
  EXPECT_EQ(std::u16string(dialog->GetDatalinkName(0, 0, 2).GetString()), u"Undefined_B1");
  EXPECT_EQ(std::u16string(dialog->GetDatalinkName(0, 1, 3).GetString()), u"Undefined_B2");
}

TEST_F(LinkChecks, EveryLinkNameIsAnIecIdentifier) {
  ASSERT_NO_FATAL_FAILURE(LoadCheckTemplate());
  // IEC 61131-3 identifier: a letter or "_" first, then letters, digits and "_", never two "_" in a row.
  auto dialog = LoadedDialog(21);
  const int parameters[] = {1, 20, 40, 50, 51, 52, 53, 54, 55, 56, 300};
  for (int parameter : parameters) {
    SCOPED_TRACE(parameter);
    dialog->Outputs()[0] = {parameter, 0};
    const CString text = dialog->GetDatalinkName(1, 0, 0);
    const CString suffix = CString(u" - ") + CString(Number(parameter).c_str());
    ASSERT_EQ(text.Right(suffix.GetLength()), suffix);
    const CString name = text.Left(text.GetLength() - suffix.GetLength());
    const std::u16string_view spelled(name.GetString(), static_cast<size_t>(name.GetLength()));
    EXPECT_TRUE(!spelled.empty() && !text_scan::IsDigit(spelled.front()) &&
                std::all_of(spelled.begin(), spelled.end(), text_scan::IsWordCharacter))
        << kpl::Utf8FromUtf16(name.GetString());
    EXPECT_EQ(name.Find(u"__"), -1);
    // The project's own rules: at most 40 characters, a leading digit gets a "z".
    EXPECT_LE(name.GetLength(), 40);
    if (parameter == 50) { EXPECT_EQ(name.Left(1), u"z"); }
  }
}

}  // namespace
}  // namespace compare_test
