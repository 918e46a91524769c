// The sixteen-datalink rating dialog on the drive 142 (RAT144 behind the built-in adapter 160/225, whose lists
// 50 and 51 name its link parameters, virtual ones): the entry's dialog, the links read from the lists and
// edited through the server's editor, duplicates, the card-only format's properties, the safety key at OK, and
// the card and the links to it when the S3 safety options are withdrawn and offered again.
#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "PVComponents/PortValidationInfo.h"
#include "families/Rating16DLDriveModDefDlg.h"
#include "families/SafetyCardPropDlgs.h"
#include "host/ModuleData.h"
#include "rating_drive_dialog_fixture.h"

namespace quenmoor_test {
namespace {

constexpr long kCardOnly = 0x1000075;

class Test16DLDialog : public C16DLRatingDriveModDefDlg {
 public:
  bool Open() { return Create(kTemplateId, nullptr) != FALSE && (ShowWindow(SW_SHOW), true); }
  using C16DLRatingDriveModDefDlg::m_anInputLinkParameters;
  using C16DLRatingDriveModDefDlg::m_anInputLinkValues;
  using C16DLRatingDriveModDefDlg::m_anOutputLinkParameters;
  using C16DLRatingDriveModDefDlg::m_anOutputLinkValues;
  using C16DLRatingDriveModDefDlg::m_bErrorState;
  using C16DLRatingDriveModDefDlg::m_lConfigID;
  using C16DLRatingDriveModDefDlg::m_nCachedSchemaInstance;
  using C16DLRatingDriveModDefDlg::m_nSafetyCardPort;
  using C16DLRatingDriveModDefDlg::m_bSafetyCardAdded;
  using C16DLRatingDriveModDefDlg::m_bSafetyCardChanged;
  using C16DLRatingDriveModDefDlg::m_nCommModuleSchemaInstance;
  using C16DLRatingDriveModDefDlg::m_nNetworkReferenceData;
  using C16DLRatingDriveModDefDlg::m_nSafetyOnlyCardKeying;
  using C16DLRatingDriveModDefDlg::m_nSafetyOnlyCardMajorRevision;
  using C16DLRatingDriveModDefDlg::m_nSafetyOnlyCardMinorRevision;
  using C16DLRatingDriveModDefDlg::m_nSafetyOnlyCardPort;
  using C16DLRatingDriveModDefDlg::OnOK;
  using C16DLRatingDriveModDefDlg::MarkChanged;
  using C16DLRatingDriveModDefDlg::m_lPreviousConfigID;
  using C16DLRatingDriveModDefDlg::m_lSelectedConfigID;
  using C16DLRatingDriveModDefDlg::m_nMajorRevision;
  using C16DLRatingDriveModDefDlg::m_nMinorRevision;
  using C16DLRatingDriveModDefDlg::m_cbMajorRevision;
  using C16DLRatingDriveModDefDlg::m_cbMinorRevision;
  using C16DLRatingDriveModDefDlg::m_bS3SafetyOptionsSupported;
  using C16DLRatingDriveModDefDlg::m_nDeviceConfigCode;
  using C16DLRatingDriveModDefDlg::m_nDeviceFamilyCode;

  // The stand-in's catalogue holds no major revision that offers the S3 safety options: with this set, a major
  // revision choice leaves the cache tree at the module's revision, as a move there and back would.
  bool keepCacheRevision = false;
  BOOL UpdateCacheForRevisionChange(BOOL* changed) override {
    if (!keepCacheRevision) return C16DLRatingDriveModDefDlg::UpdateCacheForRevisionChange(changed);
    if (changed != nullptr) *changed = FALSE;
    return TRUE;
  }
};

class Rating16DLTest : public RatingDialogTest {
 protected:
  Rating16DLTest() {
    productType_ = 142;
    address_ = u"192.168.1.40";
    configId_ = 10;  // the links follow into the data types; a classic configuration offers none
  }
  void TearDown() override {
    dialog16_.reset();
    RatingDialogTest::TearDown();
  }
  void Open16() {
    dialog16_.emplace();
    ASSERT_EQ(dialog16_->Init(drive_->Unknown(), ParentComponent()), S_OK);
    ASSERT_TRUE(dialog16_->Open());
  }
  void SetProperty(const char16_t* name, const char16_t* value) {
    CComPtr<IExtendedProperties> properties;
    ASSERT_EQ(drive_->Unknown()->QueryInterface(IID_IExtendedProperties, reinterpret_cast<void**>(&properties)), S_OK);
    ASSERT_EQ(properties->put_Property(CComBSTR(name), CComVariant(value)), S_OK);
  }
  std::u16string Property(const char16_t* name) {
    CComPtr<IExtendedProperties> properties;
    EXPECT_EQ(drive_->Unknown()->QueryInterface(IID_IExtendedProperties, reinterpret_cast<void**>(&properties)), S_OK);
    CComVariant value;
    if (properties == nullptr || FAILED(properties->get_Property(CComBSTR(name), &value)) || value.vt != VT_BSTR)
      return u"?";
    return value.bstrVal;
  }
  LONG CardAt(int port) {
    CComPtr<IQXDriveSchemaManager> schema;
    EXPECT_EQ(schema.CoCreateInstance(CLSID_QXDriveSchemaManager), S_OK);
    LONG card = 0;
    if (schema != nullptr) schema->GetPortSchemaInstance(dialog16_->m_nCachedSchemaInstance, port, &card);
    return card;
  }
  std::optional<Test16DLDialog> dialog16_;
};

TEST_F(Rating16DLTest, TheEntryMakesTheSixteenLinkDialogWithTheAdaptersLinks) {
  ASSERT_EQ(Define([&](kpl::test::Session& open) {
              const kpl::test::GridView grid = Grid(open.hwnd());
              EXPECT_EQ(grid.rows(), 19u);
              EXPECT_EQ(grid.cell(4, 1).control, 10) << "an indirect static per link";
              EXPECT_EQ(grid.cell(19, 2).control, 10);
              EXPECT_FALSE(kpl::test::WindowView(open.hwnd()).control(305).visible()) << "no safety format";
              open.press(IDCANCEL);
            }),
            E_ABORT);
}

TEST_F(Rating16DLTest, TheListsNameTheLinkParametersAndAnEmptyListIsExplained) {
  ASSERT_NO_FATAL_FAILURE(Open16());
  ASSERT_GT(dialog16_->m_nCommModuleSchemaInstance, 0);
  for (int link = 0; link < 16; ++link) {
    EXPECT_EQ(dialog16_->m_anInputLinkParameters[link], 17 + link) << "list 51, link " << link;
    EXPECT_EQ(dialog16_->m_anOutputLinkParameters[link], 1 + link) << "list 50, link " << link;
  }
  EXPECT_EQ(Grid(dialog16_->m_hWnd).cell(19, 2).control, 10);
  // A list that reads as nothing cannot be shown: the error explanation says why.
  Server().AddFault({.operation = "GetDataLinksList", .hr = E_FAIL});
  EXPECT_EQ(dialog16_->UpdateDatalinksCacheFromDBMgr(), 0);
  EXPECT_EQ(dialog16_->m_bErrorState, 1);
}

TEST_F(Rating16DLTest, ALinksButtonEditsItsParameterAndEqualLinksBlockOK) {
  ASSERT_NO_FATAL_FAILURE(Open16());
  const int adapter = dialog16_->m_nCommModuleSchemaInstance;
  Server().QueueUiAnswer(drivedb::test::kUiParameterEditor, {S_OK, 5, u""});
  Grid(dialog16_->m_hWnd).click(4, 1);
  EXPECT_EQ(Server().PendingUiAnswers(drivedb::test::kUiParameterEditor), 0);
  EXPECT_FALSE(Server().Calls("EditVirtualParameter").empty()) << "the adapter's parameters are virtual";
  EXPECT_EQ(dialog16_->m_anInputLinkValues[0], 5);
  EXPECT_FALSE(Grid(dialog16_->m_hWnd).cell(4, 1).value.empty()) << "the cell names the parameter carried";

  CComPtr<IQXDriveVirtualParameter> virtuals;
  ASSERT_EQ(virtuals.CoCreateInstance(CLSID_QXDriveVirtualParameter), S_OK);
  ASSERT_EQ(virtuals->SetParameterValue(adapter, dialog16_->m_anInputLinkParameters[3], 5), S_OK);
  ASSERT_TRUE(dialog16_->UpdateIOControls());
  AnswerBoxes(IDOK);
  dialog16_->OnOK();
  EXPECT_TRUE(BoxSaid(u"A parameter is assigned to more than one input datalink word.")) << "text 128";
  EXPECT_TRUE(::IsWindowVisible(dialog16_->m_hWnd));
}

class Rating16DLCardOnlyTest : public Rating16DLTest {
 protected:
  Rating16DLCardOnlyTest() { configId_ = kCardOnly; }
};

TEST_F(Rating16DLCardOnlyTest, TheCardOnlyFormatShowsNoLinksAndOKSetsTheKeyFromTheProperties) {
  ASSERT_NO_FATAL_FAILURE(SetProperty(u"SafetyCardPort", u"5"));
  ASSERT_NO_FATAL_FAILURE(SetProperty(u"SafetyCardMajorRev", u"3"));
  ASSERT_NO_FATAL_FAILURE(SetProperty(u"SafetyCardMinorRev", u"7"));
  ASSERT_NO_FATAL_FAILURE(SetProperty(u"SafetyCardElectronicKeying", u"1"));
  ASSERT_NO_FATAL_FAILURE(Open16());
  ASSERT_EQ(dialog16_->m_lConfigID, kCardOnly);
  EXPECT_EQ(dialog16_->m_nSafetyOnlyCardPort, 5);
  EXPECT_EQ(dialog16_->m_nSafetyOnlyCardMajorRevision, 3);
  Server().ClearCalls();
  EXPECT_EQ(dialog16_->UpdateDatalinksCacheFromDBMgr(), 1);
  EXPECT_EQ(dialog16_->UpdateDatalinksChoicesControlsFromCache(TRUE), 1);
  EXPECT_TRUE(Server().Calls("GetDataLinksList").empty()) << "no links in this format";
  EXPECT_TRUE(kpl::test::WindowView(dialog16_->m_hWnd).control(305).visible());

  dialog16_->m_nSafetyOnlyCardMinorRevision = 8;
  AnswerBoxes(IDYES);
  dialog16_->OnOK();
  EXPECT_TRUE(drive_->working.safetyKey.set);
  EXPECT_EQ(drive_->working.safetyKey.values, (std::array<LONG, 7>{1, 46, 1, 0x83, 0x08, 31, 5}));
  EXPECT_EQ(Property(u"SafetyCardMinorRev"), u"8") << "the changed value is stored";
}

// Without the host's safety interface the card-only OK has applied everything but the key: it says so in the
// trace and ends, so that a second OK cannot apply again; the key stays as it was.
TEST_F(Rating16DLCardOnlyTest, OKWithoutTheSafetyInterfaceEndsAndLeavesTheKey) {
  ASSERT_NO_FATAL_FAILURE(Open16());
  host::Runtime().faults.Refuse("R1", IID_ISafetyDrivesKPLOnly);
  dialog16_->m_nSafetyOnlyCardPort = 6;
  AnswerBoxes(IDYES);
  dialog16_->OnOK();
  host::Runtime().faults.Clear();
  EXPECT_FALSE(drive_->working.safetyKey.set);
  EXPECT_EQ(Property(u"SafetyCardPort"), u"6") << "the properties were written";
  EXPECT_TRUE(Traced(u"the module offers no safety interface"));
  EXPECT_FALSE(::IsWindowVisible(dialog16_->m_hWnd)) << "the dialog ended";
}

// The card-only values dialog (template 9027) from the card button: the edits' limits, texts that are no revision
// or lie outside the range, the values given back at OK and restored at Cancel.
TEST_F(Rating16DLCardOnlyTest, TheCardButtonEditsTheFourValuesInPlace) {
  ASSERT_NO_FATAL_FAILURE(Open16());
  dialog16_->m_nSafetyOnlyCardPort = 4;
  dialog16_->m_nSafetyOnlyCardMajorRevision = 2;
  dialog16_->m_nSafetyOnlyCardMinorRevision = 3;
  dialog16_->m_nSafetyOnlyCardKeying = 0;
  std::function<void(kpl::test::Session&)> work;
  kpl::test::driver().install([&](kpl::test::Session& open) {
    if (open.templateId() == CSafetyOnlyCardPropDlg::kTemplateId) {
      work(open);
      return;
    }
    boxes_.push_back(open.dump());
    open.answer(IDOK);
  });
  auto press305 = [&] { ::SendMessageW(dialog16_->m_hWnd, WM_COMMAND, MAKEWPARAM(305, BN_CLICKED), 0); };

  work = [](kpl::test::Session& open) {
    const kpl::test::WindowView card(open.hwnd());
    EXPECT_EQ(open.caption(), u"Safety Card Properties");
    EXPECT_EQ(::SendMessageW(card.control(309).hwnd(), EM_GETLIMITTEXT, 0, 0), 2);
    EXPECT_EQ(::SendMessageW(card.control(310).hwnd(), EM_GETLIMITTEXT, 0, 0), 3);
    EXPECT_EQ(card.control(271).items(), (std::vector<std::u16string>{u"4", u"5", u"6"}));
    card.control(309).setText(u"1a");
    EXPECT_EQ(card.control(309).text(), u"2") << "the stored major comes back";
    card.control(309).setText(u"0");
    EXPECT_EQ(card.control(308).position(), 1) << "kept in the range";
    card.control(310).setText(u"300");
    EXPECT_EQ(card.control(311).position(), 255);
    card.control(271).select(2);
    card.control(314).select(1);
    open.press(IDOK);
  };
  press305();
  EXPECT_EQ(dialog16_->m_nSafetyOnlyCardPort, 6);
  EXPECT_EQ(dialog16_->m_nSafetyOnlyCardMajorRevision, 1);
  EXPECT_EQ(dialog16_->m_nSafetyOnlyCardMinorRevision, 255);
  EXPECT_EQ(dialog16_->m_nSafetyOnlyCardKeying, 1);

  // Cancel puts all four back, even after changes in the controls.
  work = [](kpl::test::Session& open) {
    const kpl::test::WindowView card(open.hwnd());
    card.control(309).setText(u"9");
    card.control(271).select(0);
    open.press(IDCANCEL);
  };
  press305();
  EXPECT_EQ(dialog16_->m_nSafetyOnlyCardPort, 6);
  EXPECT_EQ(dialog16_->m_nSafetyOnlyCardMajorRevision, 1);
  EXPECT_EQ(dialog16_->m_nSafetyOnlyCardMinorRevision, 255);
}

class Rating16DLLinkAndCardTest : public Rating16DLTest {
 protected:
  Rating16DLLinkAndCardTest() { configId_ = C16DLRatingDriveModDefDlg::kLinkAndCardConfigId; }
};

// The card dialog of the link-and-card format (template 294): the card is added first, its revisions come from
// the drive database's list, and a revision change whose attachment fails leaves the old card in its port,
// shows the failure and sets no flag.
TEST_F(Rating16DLLinkAndCardTest, ARevisionChangeThatCannotAttachKeepsTheOldCard) {
  ASSERT_NO_FATAL_FAILURE(Open16());
  std::function<void(kpl::test::Session&)> work;
  kpl::test::driver().install([&](kpl::test::Session& open) {
    if (open.templateId() == CStdSafetyCardPropDlg::kTemplateId) {
      work(open);
      return;
    }
    boxes_.push_back(open.dump());
    open.answer(IDOK);
  });
  LONG oldCard = 0;
  int fault = -1;
  work = [&](kpl::test::Session& open) {
    const kpl::test::WindowView card(open.hwnd());
    EXPECT_EQ(card.control(272).items(), (std::vector<std::u16string>{u"1", u"2"}));
    card.control(272).select(u"1");
    EXPECT_EQ(card.control(273).items(), (std::vector<std::u16string>{u"1", u"2"}));
    card.control(272).select(u"2");
    EXPECT_EQ(card.control(273).items(), (std::vector<std::u16string>{u"1"}));
    oldCard = CardAt(dialog16_->m_nSafetyCardPort);
    fault = Server().AddFault({.operation = "AddAdapterPort", .nth = 1, .hr = E_FAIL});
    open.press(IDOK);
    EXPECT_TRUE(::IsWindow(open.hwnd())) << "the failure keeps the dialog open";
    EXPECT_EQ(CardAt(dialog16_->m_nSafetyCardPort), oldCard) << "the old card is back in its port";
    open.press(IDCANCEL);
  };
  ::SendMessageW(dialog16_->m_hWnd, WM_COMMAND, MAKEWPARAM(305, BN_CLICKED), 0);
  Server().RemoveFault(fault);
  EXPECT_GT(dialog16_->m_nSafetyCardPort, 0) << "the card was added";
  EXPECT_EQ(dialog16_->m_bSafetyCardAdded, 1);
  EXPECT_GT(oldCard, 0);
  EXPECT_EQ(dialog16_->m_bSafetyCardChanged, 0) << "no flag for a change that did not happen";
  EXPECT_TRUE(BoxSaid(u"AddAdapterPort"));
}

// A move refused by the port validation selects the accepted place again; an accepted one moves the card at OK
// and the dialog finishes the move in the drive model.
TEST_F(Rating16DLLinkAndCardTest, APortMoveIsCheckedThenAppliedAtOK) {
  ASSERT_NO_FATAL_FAILURE(Open16());
  kpl::test::driver().install([&](kpl::test::Session& open) {
    if (open.templateId() != CStdSafetyCardPropDlg::kTemplateId) {
      boxes_.push_back(open.dump());
      open.answer(IDOK);
      return;
    }
    kpl::test::ControlView ports = kpl::test::WindowView(open.hwnd()).control(271);
    ASSERT_GE(ports.items().size(), 2u);
    EXPECT_TRUE(ports.enabled());
    const int own = ports.selection();
    const int other = own == 0 ? 1 : 0;
    Server().QueueUiAnswer(drivedb::test::kUiPortMove, {S_OK, 0, u""});
    ports.select(other);
    EXPECT_EQ(ports.selection(), own) << "refused: the accepted place again";
    ports.select(other);
    EXPECT_EQ(ports.selection(), other) << "accepted by default";
    open.press(IDOK);
  });
  const int before = [&] {
    ::SendMessageW(dialog16_->m_hWnd, WM_COMMAND, MAKEWPARAM(305, BN_CLICKED), 0);
    return dialog16_->m_nSafetyCardPort;
  }();
  EXPECT_EQ(Server().Calls("ApplyPortMove").size(), 1u);
  EXPECT_GT(before, 0);
  EXPECT_GT(CardAt(dialog16_->m_nSafetyCardPort), 0) << "the card sits at its new port";
  EXPECT_FALSE(ModelCalls("DoCommand(3, 165").empty()) << "the drive model learns the move";
}

TEST_F(Rating16DLLinkAndCardTest, OKWithoutACardSaysSoAndStaysOpen) {
  ASSERT_NO_FATAL_FAILURE(Open16());
  AnswerBoxes(IDOK);
  dialog16_->OnOK();
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_TRUE(BoxSaid(u"The drive has no safety card.")) << "text 135";
  EXPECT_TRUE(BoxSaid(u"Module Definition")) << "caption 134";
  EXPECT_TRUE(::IsWindowVisible(dialog16_->m_hWnd));
  EXPECT_FALSE(drive_->working.safetyKey.set);
}

// The S3 safety options withdrawn by a major revision without them (12) and offered again by the module's (13):
// the card leaves the cache tree and comes back as the module holds it, and so do the links to its parameters
// (the removal cleared them); a link the user set while the card was out keeps what the user set. The dialog's
// record of the card follows: no card port (nor a card revised in this opening) while it is out, its port again
// once it is back. OK then stores the links as the module had them.
TEST_F(Rating16DLLinkAndCardTest, OptionsOfferedAgainBringBackTheLinksToTheCard) {
  constexpr int kInputToCard = 3, kOutputToCard = 4, kSetWhileOut = 7;
  // The dialog works on the real drive model, which passes the removal's displacement on to the links.
  drive_->extension = realExtension_;
  drive_->extensionAggregated = realAggregated_;
  // OK's question is answered Yes; the note that the removal cleared the links, OK.
  kpl::test::driver().install([this](kpl::test::Session& box) {
    boxes_.push_back(box.dump());
    box.answer(boxes_.back().find(u"BUTTON id=6 ") != std::u16string::npos ? IDYES : IDOK);
  });
  // The module holds a card with a link in each direction to one of its parameters.
  ASSERT_NO_FATAL_FAILURE(Open16());
  ASSERT_EQ(dialog16_->FindOrAddSafetyCard(), 1);
  const int port = dialog16_->m_nSafetyCardPort;
  ASSERT_GT(port, 0);
  CComPtr<IQXDriveVirtualParameter> virtuals;
  ASSERT_EQ(virtuals.CoCreateInstance(CLSID_QXDriveVirtualParameter), S_OK);
  auto setLink = [&](const std::array<int, 16>& parameters, int value) {
    ASSERT_EQ(virtuals->SetParameterValue(dialog16_->m_nCommModuleSchemaInstance, parameters[0], value), S_OK);
    ASSERT_TRUE(dialog16_->UpdateIOControls());
  };
  const int inputToCard = port * 10000 + kInputToCard, outputToCard = port * 10000 + kOutputToCard;
  ASSERT_NO_FATAL_FAILURE(setLink(dialog16_->m_anInputLinkParameters, inputToCard));
  ASSERT_NO_FATAL_FAILURE(setLink(dialog16_->m_anOutputLinkParameters, outputToCard));
  dialog16_->OnOK();
  ASSERT_FALSE(::IsWindowVisible(dialog16_->m_hWnd)) << "the card and its links were stored";
  dialog16_.reset();

  project_->controller.safetyController = true;
  project_->controller.majorRevision = 30;
  for (int major : {12, 13})
    model_.Answer("GetModuleAttributeFlag(1, 128, " + std::to_string(major) + ", 0)", S_OK, {1});
  struct Case {
    const char* name;
    bool inputSetWhileOut;  // the user gives the input link a drive parameter while the card is out
  };
  // In this order: the first leaves the module as it was.
  const Case cases[] = {{"the links to the card", false}, {"an input link set while the card was out", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(Open16());
    ASSERT_EQ(dialog16_->m_anInputLinkValues[0], inputToCard);
    ASSERT_EQ(dialog16_->m_anOutputLinkValues[0], outputToCard);
    ASSERT_EQ(dialog16_->m_nDeviceFamilyCode, 144);
    dialog16_->m_nDeviceConfigCode = 8;  // the frame the options are offered for
    ASSERT_TRUE(dialog16_->m_cbMajorRevision.UpdateRevisionList(u"12;13;", 13, &model_));
    dialog16_->m_bS3SafetyOptionsSupported = true;
    dialog16_->keepCacheRevision = true;
    auto choose = [&](int major) {
      dialog16_->m_cbMajorRevision.SetCurSel(major - 12);
      return dialog16_->OnMajorRevChange();
    };

    dialog16_->m_bSafetyCardChanged = 1;  // the card revised in this opening
    ASSERT_EQ(choose(12), S_OK);
    EXPECT_EQ(CardAt(port), 0) << "the card left the cache tree";
    EXPECT_EQ(dialog16_->m_lConfigID, 115);
    EXPECT_EQ(dialog16_->m_nSafetyCardPort, -1) << "no card port while the card is out";
    EXPECT_EQ(dialog16_->m_bSafetyCardChanged, 0) << "a card that is gone has no change to ask about";
    EXPECT_EQ(dialog16_->m_anInputLinkValues[0], 0) << "the removal cleared the links to the card";
    EXPECT_EQ(dialog16_->m_anOutputLinkValues[0], 0);
    if (c.inputSetWhileOut) ASSERT_NO_FATAL_FAILURE(setLink(dialog16_->m_anInputLinkParameters, kSetWhileOut));

    ASSERT_EQ(choose(13), S_OK);
    EXPECT_GT(CardAt(port), 0) << "the module's card is back";
    EXPECT_EQ(dialog16_->m_lConfigID, C16DLRatingDriveModDefDlg::kLinkAndCardConfigId);
    EXPECT_EQ(dialog16_->m_nSafetyCardPort, port);
    const int input = c.inputSetWhileOut ? kSetWhileOut : inputToCard;
    EXPECT_EQ(dialog16_->m_anInputLinkValues[0], input);
    EXPECT_EQ(dialog16_->m_anOutputLinkValues[0], outputToCard);

    dialog16_->OnOK();
    ASSERT_FALSE(::IsWindowVisible(dialog16_->m_hWnd));
    dialog16_.reset();
    ASSERT_NO_FATAL_FAILURE(Open16());
    EXPECT_EQ(dialog16_->m_anInputLinkValues[0], input) << "what OK stored";
    EXPECT_EQ(dialog16_->m_anOutputLinkValues[0], outputToCard);
    dialog16_.reset();
  }
}

// A safety key the module holds in a format without one (it came with a file, or a project written so): an OK
// with nothing touched asks nothing and leaves the key as it was; leaving a format that holds the key takes it
// away (below, for each of the two).
constexpr LONG kStoredKey[] = {1, 46, 1, 0x81, 1, 31, 1};

void HoldStoredKey(host::Module& drive) {
  drive.working.safetyKey.set = true;
  std::copy(std::begin(kStoredKey), std::end(kStoredKey), drive.working.safetyKey.values.begin());
}

TEST_F(Rating16DLTest, AnUntouchedOKKeepsAKeyTheFormatDoesNotHold) {
  HoldStoredKey(*drive_);
  const host::SafetyKeyData stored = drive_->working.safetyKey;
  ASSERT_NO_FATAL_FAILURE(Open16());
  ASSERT_EQ(dialog16_->m_lConfigID, 10) << "a format without a safety key";
  AnswerBoxes(IDNO);
  dialog16_->OnOK();
  EXPECT_TRUE(boxes_.empty()) << "nothing to ask";
  EXPECT_FALSE(::IsWindowVisible(dialog16_->m_hWnd)) << "the dialog ended";
  EXPECT_EQ(drive_->working.safetyKey, stored);
}

// The format changed from one that holds the key to one without: OK clears the key.
void LeaveTheSafetyFormat(Test16DLDialog& dialog) {
  ITypeDefinition* definition = dialog.GetTypeDefinition();
  ASSERT_NE(definition, nullptr);
  ASSERT_EQ(definition->put_ConfigID(1), S_OK);
  ASSERT_EQ(dialog.OnFieldChange(0), S_OK);
  dialog.OnOK();
  EXPECT_FALSE(::IsWindowVisible(dialog.m_hWnd)) << "the dialog ended";
}

TEST_F(Rating16DLLinkAndCardTest, LeavingTheFormatTakesTheKeyAway) {
  HoldStoredKey(*drive_);
  ASSERT_NO_FATAL_FAILURE(Open16());
  AnswerBoxes(IDYES);
  ASSERT_NO_FATAL_FAILURE(LeaveTheSafetyFormat(*dialog16_));
  EXPECT_FALSE(drive_->working.safetyKey.set);
}

TEST_F(Rating16DLCardOnlyTest, LeavingTheFormatTakesTheKeyAway) {
  HoldStoredKey(*drive_);
  ASSERT_NO_FATAL_FAILURE(Open16());
  AnswerBoxes(IDYES);
  ASSERT_NO_FATAL_FAILURE(LeaveTheSafetyFormat(*dialog16_));
  EXPECT_FALSE(drive_->working.safetyKey.set);
}

// Without a cache tree, pending changes still go through the base OK (its confirmation) instead of being
// dropped by a bare IDOK.
TEST_F(Rating16DLTest, OKWithoutACacheTreeStillAppliesPendingChanges) {
  ASSERT_NO_FATAL_FAILURE(Open16());
  dialog16_->m_nCachedSchemaInstance = 0;
  LONG major = 0;
  ASSERT_EQ(dialog16_->GetTypeDefinition()->get_MajorRevision(&major), S_OK);
  ASSERT_EQ(dialog16_->GetTypeDefinition()->put_MajorRevision(major + 1), S_OK);
  dialog16_->MarkChanged(FALSE, TRUE);
  AnswerBoxes(IDNO);
  dialog16_->OnOK();
  EXPECT_FALSE(boxes_.empty()) << "the base OK asked whether to apply the changes";
}

// A drive that can take its reference from the network (the shipped one cannot: its capability is set here)
// takes it from another port (9): the reference box ticked, OK asks about the reference and writes the port of
// the drive's adapter (5) into the drive, as its question said.
TEST_F(Rating16DLTest, TheTickedReferenceBoxIsWrittenAtOK) {
  ASSERT_NO_FATAL_FAILURE(Open16());
  const LONG cache = dialog16_->m_nCachedSchemaInstance;
  CComPtr<IQXDriveSchemaManager> schema;
  ASSERT_EQ(schema.CoCreateInstance(CLSID_QXDriveSchemaManager), S_OK);
  LONG adapter = 0;
  ASSERT_EQ(schema->GetPortSchemaInstance(cache, 5, &adapter), S_OK);
  ASSERT_EQ(adapter, dialog16_->m_nCommModuleSchemaInstance) << "the built-in adapter sits at port 5";
  LONG status = 0;
  ASSERT_EQ(schema->SetGenericData(cache, 3023, CComBSTR(u""), 9, &status), S_OK);
  dialog16_->m_nNetworkReferenceData = 1;
  ASSERT_TRUE(dialog16_->UpdateIOControls());
  ASSERT_FALSE(Grid(dialog16_->m_hWnd).cell(3, 2).readOnly) << "offered: the drive's reference is elsewhere";
  Grid(dialog16_->m_hWnd).click(3, 2);
  ASSERT_EQ(Grid(dialog16_->m_hWnd).cell(3, 2).value, u"1");
  Server().ClearCalls();
  AnswerBoxes(IDYES);
  dialog16_->OnOK();
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].rfind(u"#32770 \"Module Definition\"", 0), 0u) << kpl::Utf8FromUtf16(boxes_[0]);
  EXPECT_NE(boxes_[0].find(u"STATIC id=65535 \"The drive has changed. Apply the changes to the module?\\n"
                           u"- The drive takes its reference from the network.\""),
            std::u16string::npos)
      << kpl::Utf8FromUtf16(boxes_[0]);
  // The reference source written once, into the drive of the cache tree: the adapter's port.
  std::vector<std::string> writes;
  for (const drivedb::test::CallRecord& call : Server().Calls("SetGenericData"))
    if (call.inputs.size() > 3 && call.inputs[1] == "3023") writes.push_back(call.inputs[0] + " <- " + call.inputs[3]);
  EXPECT_EQ(writes, std::vector<std::string>{std::to_string(cache) + " <- 5"});
}

// The field grid is hidden here: the edited type definition's id changes and the director is told.
TEST_F(Rating16DLTest, ChangingTheFormatAddsTheCardThenStoresItAsProperties) {
  ASSERT_NO_FATAL_FAILURE(Open16());
  ITypeDefinition* definition = dialog16_->GetTypeDefinition();
  ASSERT_NE(definition, nullptr);
  const long before = dialog16_->m_lConfigID;
  ASSERT_EQ(definition->put_ConfigID(C16DLRatingDriveModDefDlg::kLinkAndCardConfigId), S_OK);
  AnswerBoxes(IDOK);
  ASSERT_EQ(dialog16_->OnFieldChange(0), S_OK);
  EXPECT_EQ(dialog16_->m_lPreviousConfigID, before);
  EXPECT_EQ(dialog16_->m_lSelectedConfigID, C16DLRatingDriveModDefDlg::kLinkAndCardConfigId);
  EXPECT_EQ(dialog16_->m_bSafetyCardAdded, 1);
  const int port = dialog16_->m_nSafetyCardPort;
  ASSERT_GT(port, 0);
  EXPECT_GT(CardAt(port), 0);

  ASSERT_EQ(definition->put_ConfigID(kCardOnly), S_OK);
  ASSERT_EQ(dialog16_->OnFieldChange(0), S_OK);
  EXPECT_EQ(dialog16_->m_nSafetyOnlyCardPort, port) << "the found card's port";
  const std::string portText = std::to_string(port);
  EXPECT_EQ(Property(u"SafetyCardPort"), std::u16string(portText.begin(), portText.end()));
  EXPECT_NE(Property(u"SafetyCardMajorRev"), u"?");
}

// Every place text the card dialog builds or passes on is well-formed XML for an outside checker and reads back
// as the place it names.
TEST_F(Rating16DLLinkAndCardTest, PlaceTextsAreWellFormedAndReadBack) {
  std::vector<CString> places = {CStdSafetyCardPropDlg::OwnPlaceXml(5)};
  std::vector<QXPortValidationInfo> own;
  ParsePortValidationInfoList(places[0], own);
  ASSERT_EQ(own.size(), 1u);
  EXPECT_EQ(own[0].m_PrimaryMove, (PortMove{5, 5}));
  ASSERT_NO_FATAL_FAILURE(Open16());
  AnswerBoxes(IDOK);
  ASSERT_EQ(dialog16_->FindOrAddSafetyCard(), 1);
  CComPtr<IQXPortValidation> validation;
  ASSERT_EQ(validation.CoCreateInstance(CLSID_QXPortValidation), S_OK);
  CComBSTR answer;
  ASSERT_EQ(validation->GetLocationRestriction(dialog16_->m_nCachedSchemaInstance, CComBSTR(u""),
                                               dialog16_->m_nSafetyCardPort, 1, &answer),
            S_OK);
  std::vector<QXPortValidationInfo> offered;
  ParsePortValidationInfoList(CString(answer.m_str), offered);
  ASSERT_FALSE(offered.empty());
  for (const QXPortValidationInfo& place : offered) {
    places.push_back(place.m_strXml);
    EXPECT_EQ(ParsePortValidationInfo(place.m_strXml).m_PrimaryMove, place.m_PrimaryMove);
  }
  if (std::system("xmllint --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "xmllint is not installed";
  const std::filesystem::path file = std::filesystem::path(root_.path()) / "place.xml";
  for (const CString& place : places) {
    const std::u16string text(place.GetString());
    std::ofstream(file) << std::string(text.begin(), text.end());
    EXPECT_EQ(std::system(("xmllint --noout '" + file.string() + "'").c_str()), 0) << std::string(text.begin(), text.end());
  }
}


// Leaving the card-only format while the controls hold a revision the drive does not take: the drive model's
// default pair (170, then 171 for that major) becomes the revision and the controls show it; a default of 0, or
// a command that fails, fails the change and keeps the revision as it was.
TEST_F(Rating16DLCardOnlyTest, LeavingTheFormatWithAnInvalidRevisionTakesTheModelsDefaults) {
  struct Case {
    const char* name;
    HRESULT majorHr;
    int defaultMajor, defaultMinor;
    HRESULT expected;
    int major, minor;          // the revision afterwards; 0 for the one the dialog opened with
    const char16_t* traced;    // the trace of a failure
  };
  const Case cases[] = {
      {"the defaults are taken", S_OK, 2, 1, S_OK, 2, 1, nullptr},
      {"no default major", S_OK, 0, 1, E_FAIL, 0, 0, u"Error: Failed DoCommand(0 170) hr: 00000000"},
      // A failed command's out value is no default, whatever it holds.
      {"the major's command fails", E_FAIL, 2, 1, E_FAIL, 0, 0, u"Error: Failed DoCommand(0 170) hr: 80004005"},
      {"no default minor", S_OK, 2, 0, E_FAIL, 0, 0, u"Error: Failed DoCommand(0 171) hr: 00000000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    model_.ForgetAnswers();
    ASSERT_NO_FATAL_FAILURE(Open16());
    const int openMajor = dialog16_->m_nMajorRevision, openMinor = dialog16_->m_nMinorRevision;
    ASSERT_NE(openMajor, 2) << "the scripted default must differ from the revision opened with";
    // The card-only format fills no revision choices: the dialog's own revision stands for them.
    int shownMajor = openMajor, shownMinor = openMinor;
    dialog16_->m_cbMajorRevision.GetSelectedRevision(&shownMajor);
    dialog16_->m_cbMinorRevision.GetSelectedRevision(&shownMinor);
    for (int tree : {1, 3})
      model_.Answer("GetModuleAttributeFlag(" + std::to_string(tree) + ", 106, " + std::to_string(shownMajor) + ", " +
                        std::to_string(shownMinor) + ")",
                    S_OK, {0});
    model_.Answer("DoCommand(0, 170, 0, 0)", c.majorHr, {c.defaultMajor});
    model_.Answer("DoCommand(0, 171, " + std::to_string(c.defaultMajor) + ", 0)", S_OK, {c.defaultMinor});
    ASSERT_EQ(dialog16_->GetTypeDefinition()->put_ConfigID(1), S_OK);
    AnswerBoxes(IDOK);
    EXPECT_EQ(dialog16_->OnFieldChange(0), c.expected);
    const int major = c.major != 0 ? c.major : openMajor, minor = c.minor != 0 ? c.minor : openMinor;
    EXPECT_EQ(dialog16_->m_nMajorRevision, major);
    EXPECT_EQ(dialog16_->m_nMinorRevision, minor);
    if (c.traced != nullptr) {
      EXPECT_TRUE(Traced(c.traced));
    } else {
      int selected = 0;
      ASSERT_TRUE(dialog16_->m_cbMajorRevision.GetSelectedRevision(&selected));
      EXPECT_EQ(selected, major) << "the major control shows the default";
      ASSERT_TRUE(dialog16_->m_cbMinorRevision.GetSelectedRevision(&selected));
      EXPECT_EQ(selected, minor);
    }
    dialog16_.reset();
  }
}

// The drives behind the node adapter 0/3 (110) and the Ethernet adapter 0/9 (128) carry their sixteen links per
// direction in those adapters' lists 51 (input) and 50 (output), read when the dialog opens.
TEST_F(Rating16DLTest, TheNodeAndEthernetAdaptersListsNameTheLinks) {
  const std::pair<LONG, const char16_t*> drives[] = {{110, u"12"}, {128, u"192.168.1.40"}};
  for (const auto& [type, address] : drives) {
    SCOPED_TRACE(type);
    dialog16_.reset();
    productType_ = type;
    address_ = address;
    ASSERT_NO_FATAL_FAILURE(AddDrive());
    ASSERT_NO_FATAL_FAILURE(Open16());
    EXPECT_EQ(dialog16_->m_bErrorState, 0);
    EXPECT_GT(dialog16_->m_nCommModuleSchemaInstance, 0);
    for (int link = 0; link < 16; ++link) {
      EXPECT_EQ(dialog16_->m_anInputLinkParameters[link], 66 + link) << "list 51, link " << link;
      EXPECT_EQ(dialog16_->m_anOutputLinkParameters[link], 50 + link) << "list 50, link " << link;
    }
  }
}

// An adapter whose link list cannot be read, or reads as nothing, opens the dialog in its error state with the
// reason shown.
TEST_F(Rating16DLTest, ALinkListThatCannotBeReadOpensInTheErrorState) {
  productType_ = 110;
  address_ = u"12";
  ASSERT_NO_FATAL_FAILURE(AddDrive());
  struct Case {
    HRESULT hr;             // the list read's answer (S_FALSE: no list text)
    const char16_t* shown;  // in the error explanation
  };
  for (const Case& c : {Case{E_FAIL, u"C16DLRatingDriveModDefDlg::UpdatelinksCacheFromDBMgr()"},
                        Case{S_FALSE, u"The module definition cannot be edited because an operation failed:"}}) {
    SCOPED_TRACE(c.hr);
    dialog16_.reset();
    const int fault = Server().AddFault({.operation = "GetDataLinksList", .hr = c.hr, .times = -1});
    ASSERT_NO_FATAL_FAILURE(Open16());
    Server().RemoveFault(fault);
    EXPECT_EQ(dialog16_->m_bErrorState, 1);
    const std::u16string shown = kpl::test::WindowView(dialog16_->m_hWnd).control(260).text();
    EXPECT_NE(shown.find(c.shown), std::u16string::npos) << std::string(shown.begin(), shown.end());
  }
}

}  // namespace
}  // namespace quenmoor_test
