// The rating choices of the rating-coded drives' dialog on the drive RAT144 behind adapter 0/28: the special
// options and duty modes the rating table offers per voltage, the duty mode preselected from the drive's
// rating options, the rating written to the drive model only when it changes, a refused change, the card-only
// format, the names of the parameters datalink words carry, and OK inside the composite-commit bracket.
#include "rating_drive_dialog_fixture.h"

namespace quenmoor_test {
namespace {

constexpr int kVoltageChoice = 1000, kSpecialOptionChoice = 1001, kDutyModeChoice = 1002;

std::vector<LPARAM> ItemData(const kpl::test::ControlView& choice) {
  std::vector<LPARAM> data;
  for (size_t i = 0; i < choice.items().size(); ++i) data.push_back(choice.itemData(static_cast<int>(i)));
  return data;
}

using Texts = std::vector<std::u16string>;

TEST_F(RatingDialogTest, EachVoltageOffersItsSpecialOptionsAndDutyModes) {
  ASSERT_EQ(Define([&](kpl::test::Session& open) {
              const kpl::test::WindowView dialog(open.hwnd());
              // The drive opens on its present rating: 400 V, a single special option, three duty modes.
              EXPECT_EQ(dialog.control(kVoltageChoice).selection(), 0);
              EXPECT_EQ(dialog.control(kSpecialOptionChoice).items(), Texts{u"None"});
              EXPECT_FALSE(dialog.control(kSpecialOptionChoice).enabled()) << "a single option is no choice";
              EXPECT_EQ(dialog.control(kDutyModeChoice).items(), (Texts{u"Normal Duty", u"Heavy Duty", u"Light Duty"}));
              EXPECT_EQ(dialog.control(285).text(), u"Rating: 400V 2.1A ND");
              EXPECT_EQ(dialog.control(286).text(), u"Catalog number: C-400-021");

              dialog.control(kVoltageChoice).select(1);
              EXPECT_EQ(dialog.control(kSpecialOptionChoice).items(), (Texts{u"None", u"STO"}));
              EXPECT_TRUE(dialog.control(kSpecialOptionChoice).enabled());
              EXPECT_EQ(dialog.control(kSpecialOptionChoice).selection(), 0);
              EXPECT_EQ(dialog.control(kDutyModeChoice).items(), Texts{u"Normal Duty"});
              EXPECT_EQ(dialog.control(285).text(), u"Rating: 480V 1.8A ND");

              dialog.control(kSpecialOptionChoice).select(1);
              EXPECT_EQ(dialog.control(kDutyModeChoice).items(), (Texts{u"Normal Duty (Std)", u"Normal Duty (Ext)"}));
              EXPECT_EQ(ItemData(dialog.control(kDutyModeChoice)), (std::vector<LPARAM>{0, 1}));
              dialog.control(kDutyModeChoice).select(1);
              EXPECT_EQ(dialog.control(286).text(), u"Catalog number: C-480-018-SE");
              open.press(IDCANCEL);
            }),
            E_ABORT);
  // Each new rating went to the cache tree at once, with the options of the chosen variant.
  const std::vector<std::string> changes = ModelCalls("ChangeRatingCode");
  ASSERT_EQ(changes.size(), 3u);
  EXPECT_EQ(changes[0].rfind("ChangeRatingCode(3, 0, 21, 0) -> S_OK", 0), 0u) << changes[0];
  EXPECT_EQ(changes[1].rfind("ChangeRatingCode(3, 0, 22, 0) -> S_OK", 0), 0u) << changes[1];
  EXPECT_EQ(changes[2].rfind("ChangeRatingCode(3, 0, 23, 1) -> S_OK", 0), 0u) << changes[2];
}

TEST_F(RatingDialogTest, SelectionsGivingThePresentRatingChangeNothing) {
  ASSERT_EQ(Define([&](kpl::test::Session& open) {
              const kpl::test::WindowView dialog(open.hwnd());
              dialog.control(kVoltageChoice).select(0);
              dialog.control(kDutyModeChoice).select(0);
              open.press(IDOK);
            }),
            S_OK);
  EXPECT_TRUE(ModelCalls("ChangeRatingCode").empty());
  EXPECT_TRUE(boxes_.empty()) << "nothing to confirm";
}

TEST_F(RatingDialogTest, TheDutyModeIsPreselectedFromTheDrivesRatingOptions) {
  // Without variants the options hold the duty index twice over: options 4 are light duty.
  for (int tree : {1, 3}) model_.Answer("GetModuleAttribute(" + std::to_string(tree) + ", 127, 0)", S_OK, {4});
  ASSERT_EQ(Define([&](kpl::test::Session& open) {
              const kpl::test::ControlView duty = kpl::test::WindowView(open.hwnd()).control(kDutyModeChoice);
              EXPECT_EQ(duty.itemData(duty.selection()), 2);
              EXPECT_EQ(duty.text(), u"Light Duty");
              open.press(IDCANCEL);
            }),
            E_ABORT);
}

// Where the duties share their rating options (the shipped 400 V ratings all have options 0, each duty a rating
// code of its own), the options name no duty: the dialog opens at the duty of the drive's rating code (12, heavy
// duty), and OK with nothing touched keeps that rating.
TEST_F(RatingDialogTest, WhereTheDutiesShareOptionsTheDrivesRatingCodeNamesTheDuty) {
  for (int tree : {1, 3}) {
    model_.Answer("GetModuleAttribute(" + std::to_string(tree) + ", 126, 0)", S_OK, {12});
    model_.Answer("GetModuleAttribute(" + std::to_string(tree) + ", 127, 0)", S_OK, {0});
  }
  ASSERT_EQ(Define([&](kpl::test::Session& open) {
              const kpl::test::ControlView duty = kpl::test::WindowView(open.hwnd()).control(kDutyModeChoice);
              EXPECT_EQ(duty.itemData(duty.selection()), 1);
              EXPECT_EQ(duty.text(), u"Heavy Duty");
              EXPECT_EQ(kpl::test::WindowView(open.hwnd()).control(285).text(), u"Rating: 400V 1.5A HD");
              open.press(IDOK);
            }),
            S_OK);
  EXPECT_TRUE(ModelCalls("ChangeRatingCode").empty());
  EXPECT_TRUE(boxes_.empty()) << "nothing to confirm";
}

// A drive whose 400 V light duty comes in two variants (a rating the test adds to the shipped data): with
// variants the options are the duty-mode choice's item data itself, so options 5 are light duty, variant 1.
TEST_F(RatingDialogTest, WithVariantsTheRatingOptionsAreTheItemData) {
  const std::filesystem::path data =
      std::filesystem::path(root_.path()) / "C" / "Program Files" / "DriveDB" / "DriveDBData" / "10-drives.xml";
  std::string text;
  {
    std::ifstream in(data, std::ios::binary);
    text.assign(std::istreambuf_iterator<char>(in), {});
  }
  const std::string original = text;
  const size_t last = text.find("catalog=\"C-480-018-SE\"");
  ASSERT_NE(last, std::string::npos);
  const size_t at = text.find("/>\n", last) + 3;
  text.insert(at,
              "    <Rating code=\"14\" options=\"5\" voltage=\"400\" duties=\"2.1;1.5;2.5;\" duty=\"2\" variant=\"1\" "
              "option=\"None\" text=\"400V 2.5A LD Ext\" catalog=\"C-400-025-E\" descr=\"extended\" t31=\"400V\" "
              "t33=\"2.5A\" t36=\"\" t37=\"LD\"/>\n");
  const size_t ratings = text.find("ratings=\"11 12 13 21 22 23\"");
  ASSERT_NE(ratings, std::string::npos);
  text.replace(ratings, 27, "ratings=\"11 12 13 14 21 22 23\"");
  auto write = [&](const std::string& content) { std::ofstream(data, std::ios::binary) << content; };
  write(text);
  Server().Reset();
  ASSERT_EQ(Server().DataError(), "");
  // The drive added before the new data: a new one is made from them.
  drive_->extension = realExtension_;
  drive_->extensionAggregated = realAggregated_;
  model_.Forward(nullptr);
  realModel_.Release();
  realExtension_.Release();
  ASSERT_NO_FATAL_FAILURE(AddDrive());
  for (int tree : {1, 3}) model_.Answer("GetModuleAttribute(" + std::to_string(tree) + ", 127, 0)", S_OK, {5});
  const HRESULT hr = Define([&](kpl::test::Session& open) {
    const kpl::test::ControlView duty = kpl::test::WindowView(open.hwnd()).control(kDutyModeChoice);
    EXPECT_EQ(duty.items().size(), 6u);
    EXPECT_EQ(duty.itemData(duty.selection()), 5);
    EXPECT_EQ(duty.text(), u"Light Duty (Ext)");
    open.press(IDCANCEL);
  });
  write(original);
  Server().Reset();
  EXPECT_EQ(hr, E_ABORT);
}

TEST_F(RatingDialogTest, ARefusedRatingChangeIsExplainedAndKeepsThePreviousRating) {
  model_.Answer("ChangeRatingCode", E_FAIL);
  ASSERT_NO_FATAL_FAILURE(OpenDialog());
  const kpl::test::WindowView dialog(dialog_->m_hWnd);
  dialog.control(kVoltageChoice).select(1);
  EXPECT_EQ(ModelCalls("ChangeRatingCode").size(), 1u);
  EXPECT_NE(ErrorText().find(u"CRatingDriveModDefDlg::GetAndUpdateRatingCodeAndOptionsFromSelections()"),
            std::u16string::npos);
  EXPECT_TRUE(Traced(u"ERROR: Call to ChangeRatingCode(): 80004005 RatingCode: 21 RatingOptions: 0"));
  EXPECT_EQ(dialog_->m_nDeviceRatingCode, 11);
  EXPECT_EQ(dialog_->m_nDeviceRatingOptions, 0);
  EXPECT_EQ(dialog.control(kVoltageChoice).selection(), 1) << "the user's choice stays";
}

TEST_F(RatingDialogTest, TheCardOnlyFormatLeavesTheRatingChoicesAlone) {
  ASSERT_NO_FATAL_FAILURE(OpenDialog());
  const kpl::test::WindowView dialog(dialog_->m_hWnd);
  const Texts options = dialog.control(kSpecialOptionChoice).items(), duties = dialog.control(kDutyModeChoice).items();
  dialog_->m_lConfigID = CRatingDriveModDefDlg::kCardOnlyConfigId;
  Server().ClearCalls();
  EXPECT_EQ(dialog_->LoadSpecialOptionsList(), 1);
  EXPECT_EQ(dialog.control(kSpecialOptionChoice).items(), options);
  EXPECT_EQ(dialog.control(kDutyModeChoice).items(), duties);
  EXPECT_TRUE(Server().Calls("GetSpecialOptionsListV2").empty());
}

// Without a duty mode no rating can be derived: the rating table is not asked and the drive keeps its rating.
TEST_F(RatingDialogTest, AnEmptyDutyModeChoiceDerivesNoRating) {
  ASSERT_NO_FATAL_FAILURE(OpenDialog());
  ::SendMessageW(kpl::test::WindowView(dialog_->m_hWnd).control(kDutyModeChoice).hwnd(), CB_RESETCONTENT, 0, 0);
  dialog_->m_nDutyModeSelection = -1;
  Server().ClearCalls();
  model_.ClearCalls();
  int code = 0, options = 0;
  EXPECT_EQ(dialog_->GetAndUpdateRatingCodeAndOptionsFromSelections(&code, &options), 0);
  EXPECT_EQ(dialog_->UpdateRatingAndCatalogTexts(), 0);
  EXPECT_TRUE(Server().Calls("GetRatingCodeFromSelections").empty());
  EXPECT_TRUE(ModelCalls("ChangeRatingCode").empty());
  EXPECT_TRUE(Traced(u"ERROR: no duty mode selected: -1"));
  EXPECT_EQ(dialog_->m_nDeviceRatingCode, 11);
}

TEST_F(RatingDialogTest, ADatalinkWordIsNamedByThePortAndParameterItCarries) {
  ASSERT_NO_FATAL_FAILURE(OpenDialog());
  const int si = dialog_->m_nCachedSchemaInstance;
  int port = 0;
  ASSERT_EQ(realModel_->GetModuleAttribute(3, 110, 0, &port), S_OK);
  ASSERT_GT(port, 0);
  const std::u16string prefix = u"P" + kpl::Utf16FromUtf8(std::to_string(port)) + u"_";
  struct Case {
    int datalinkParameter, value;
    bool tagName;
    std::u16string name;
  };
  for (const Case& c : {Case{308, 12, false, u"Parameter 12"}, Case{308, 12, true, u"Parameter12"},
                        Case{300, port * 10000 + 3, false, prefix + u"Node Address Config"},
                        Case{300, port * 10000 + 3, true, prefix + u"NodeAddressConfig"}, Case{308, 0, true, u""},
                        Case{0, 12, true, u""}}) {
    SCOPED_TRACE(c.value);
    const CString name = dialog_->GetDatalinkParameterName(si, c.datalinkParameter, c.value, c.tagName);
    EXPECT_EQ(std::u16string(name.GetString()), c.name);
  }
}

// OK forbids composite commits while it runs and allows them again on every way out.
TEST_F(RatingDialogTest, OkAllowsCompositeCommitsAgainOnEveryWayOut) {
  struct Case {
    const char* way;
    bool database;
    bool change;
    int answer;
  };
  for (const Case& c : {Case{"no change", true, false, IDYES}, Case{"no database", false, false, IDYES},
                        Case{"veto", true, true, IDNO}, Case{"success", true, true, IDYES}}) {
    SCOPED_TRACE(c.way);
    ASSERT_NO_FATAL_FAILURE(OpenDialog());
    if (c.change) kpl::test::WindowView(dialog_->m_hWnd).control(kVoltageChoice).select(1);
    dialog_->m_bDriveDBAvailable = c.database ? 1 : 0;
    AnswerBoxes(c.answer);
    model_.ClearCalls();
    dialog_->OnOK();
    const std::vector<std::string> calls = ModelCalls("SetAllowCompositeModuleCommit");
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.front().rfind("SetAllowCompositeModuleCommit(0)", 0), 0u) << calls.front();
    EXPECT_EQ(calls.back().rfind("SetAllowCompositeModuleCommit(1)", 0), 0u) << calls.back();
    EXPECT_EQ(dialog_->m_bInOK, 0);
    EXPECT_EQ(dialog_->m_bOKRefused, c.answer == IDNO ? 1 : 0);
    dialog_.reset();
    kpl::test::driver().clear();
  }
}

// A classic configuration (the catalogue's default, 1, and 2 to 4) fixes what the module exchanges by its format:
// the host's data types stay as they are, so the rating-coded dialogs offer no datalinks there. No datalink cell of
// either dialog (the classic four with their enables, the sixteen links) can be ticked or edited, a click on each
// changes nothing, and OK asks nothing about exchanged data. Every rating-coded type that offers datalinks.
class RatingClassicConfigurationTest : public RatingDialogTest, public ::testing::WithParamInterface<LONG> {
 protected:
  RatingClassicConfigurationTest() {
    productType_ = GetParam();
    const bool node = productType_ == 110 || productType_ == 120 || productType_ == 129 || productType_ == 140;
    address_ = node ? u"5" : u"192.168.1.40";
  }
};

TEST_P(RatingClassicConfigurationTest, TheDialogOffersNoDatalinksAndOKAsksNothingOfThem) {
  // An editor that opened would set the link to parameter 5.
  Server().QueueUiAnswer(drivedb::test::kUiParameterEditor, {S_OK, 5, u""});
  ASSERT_EQ(Define([&](kpl::test::Session& open) {
              kpl::test::GridView grid = Grid(open.hwnd());
              ASSERT_GT(grid.rows(), 4u);
              const std::u16string before = grid.dump();
              for (ROWCOL row = 4; row <= grid.rows(); ++row)
                for (ROWCOL column = 1; column <= grid.cols(); ++column) {
                  SCOPED_TRACE(testing::Message() << "cell " << row << "," << column);
                  const kpl::test::CellView cell = grid.cell(row, column);
                  if (cell.covered && cell.coveredRange[0] != row) continue;
                  EXPECT_TRUE(cell.readOnly);
                  EXPECT_NE(cell.control, GX_IDS_CTRL_CHECKBOX);
                  EXPECT_NE(cell.control, 10) << "no parameter button";
                  grid.click(row, column);
                }
              EXPECT_EQ(grid.dump(), before) << "a click changed what the grid shows";
              open.press(IDOK);
            }),
            S_OK);
  EXPECT_TRUE(boxes_.empty()) << (boxes_.empty() ? std::string() : std::string(boxes_[0].begin(), boxes_[0].end()));
}

INSTANTIATE_TEST_SUITE_P(EveryRatingCodedTypeWithDatalinks, RatingClassicConfigurationTest,
                         ::testing::Values(110, 120, 128, 129, 140, 142, 143, 152));

}  // namespace
}  // namespace quenmoor_test
