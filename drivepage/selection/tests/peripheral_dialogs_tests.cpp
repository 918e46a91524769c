// The peripheral selection dialogs run through the UI driver over a recording drive model and the drive
// database stand-in: the offered ports, the device types each interface flag offers, the empty list asked
// again in English, the revision chosen and split, and the converter.
#include <algorithm>
#include <string>
#include <vector>

#include "SelectPeripheralDlgs.h"
#include "selection_fixture.h"

namespace selection_test {
namespace {

using kpl::test::Session;

class PeripheralDialogs : public SelectionBed {
 protected:
  void SetUp() override {
    SelectionBed::SetUp();
    // A fatal failure inside the base SetUp returns from that function alone, so it has to be
    // checked here before the set-up goes on.
    if (HasFatalFailure()) return;
    model_.Answer("GetModuleAttribute", S_OK, {0});
    model_.Answer("GetModuleAttributeFlag", S_OK, {0});
  }
  // The module: its drive of `family` (brand 1), the language, and front-end support.
  void ScriptModule(LONG family, LONG language, bool frontEnd) {
    // The instance number made here becomes the answer for attribute 101. Device starts from 0, so
    // a creation that hands out nothing stops the script here.
    const LONG drive = Device(family, 0, 1, 1);
    ASSERT_GT(drive, 0);
    model_.Answer("GetModuleAttribute(1, 104, 0)", S_OK, {1});
    model_.Answer("GetModuleAttribute(1, 105, 0)", S_OK, {language});
    model_.Answer("GetModuleAttribute(1, 106, 0)", S_OK, {family});
    model_.Answer("GetModuleAttribute(1, 101, 0)", S_OK, {drive});
    model_.Answer("GetModuleAttributeFlag(1, 122, 0, 0)", S_OK, {frontEnd ? 1 : 0});
  }
  // A copy of the controls' state, since they can be read only while the dialog runs. The -1
  // values stand until Look fills them.
  struct PortDeviceView {
    std::vector<std::u16string> ports;
    int portSelection = -1;
    std::vector<LPARAM> types;
    std::vector<std::u16string> revisions;
    int revisionSelection = -1;
    bool converterVisible = false;
    bool converterEnabled = false;
  };
  // Call it from act_ before a press that may close the dialog. Device types are taken by item
  // data, index by index, because the tests identify them by code and not by displayed text.
  static PortDeviceView Look(Session& session) {
    PortDeviceView view;
    view.ports = session.control(1001).items();
    view.portSelection = session.control(1001).selection();
    const int types = static_cast<int>(session.control(5505).items().size());
    for (int i = 0; i < types; ++i) view.types.push_back(session.control(5505).itemData(i));
    view.revisions = session.control(5503).items();
    view.revisionSelection = session.control(5503).selection();
    view.converterVisible = session.control(7561).visible();
    view.converterEnabled = session.control(7561).enabled();
    return view;
  }
  // Joins each call's inputs in call order, with a comma after each one, the last included:
  // language 4 and family 255 give "1,4,255,0,0,0,".
  std::vector<std::string> CodeListRequests() {
    std::vector<std::string> requests;
    for (const drivedb::test::CallRecord& call : control().Calls("GetConfigCodeList")) {
      std::string text;
      for (const std::string& input : call.inputs) text += input + ",";
      requests.push_back(text);
    }
    return requests;
  }
};

TEST_F(PeripheralDialogs, ThePortDialogOffersTheListAndTakesTheChosenPort) {
  // choose is a list index, not a port: index 2 of "1,2,6" yields port 6. One bad entry drops the
  // whole list, so neither the 3 of "3,x" nor the 1 of "1,15" is offered.
  struct Case {
    const char16_t* ports;
    int choose;  // -1: keep the first
    std::vector<std::u16string> offered;
    INT_PTR result;
    int port;
  } cases[] = {{u"1,2,6", -1, {u"1", u"2", u"6"}, IDOK, 1},
               {u"1,2,6", 2, {u"1", u"2", u"6"}, IDOK, 6},
               {u"3,x", -1, {}, IDCANCEL, -1},    // unreadable: nothing offered, OK refused
               {u"1,15", -1, {}, IDCANCEL, -1}};  // no such port
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.ports, c.ports + std::char_traits<char16_t>::length(c.ports)));
    std::vector<std::u16string> offered;
    // The -2 tells an act_ that never ran from a list without a selection, which reads -1.
    int selection = -2;
    act_ = [&](Session& session) {
      offered = session.control(1001).items();
      selection = session.control(1001).selection();
      if (c.choose >= 0) session.control(1001).select(c.choose);
      // When OK is refused the dialog stays open, and the bed's next turn cancels it. That is how
      // the unreadable lists come to expect IDCANCEL.
      session.press(IDOK);
    };
    CSelectPeripheralPortDlg dialog(Page(), c.ports);
    EXPECT_EQ(dialog.DoModal(), c.result);
    // Without this the next dialog in the loop would be cancelled at once, its act_ never run.
    ResetActed();
    EXPECT_EQ(offered, c.offered);
    if (!c.offered.empty()) { EXPECT_EQ(selection, 0); }
    EXPECT_EQ(dialog.ChosenPort(), c.port);
  }
}

TEST_F(PeripheralDialogs, DeviceTypesFollowTheDrivesInterfaceFlags) {
  // The options are not simply additive: 0x300000 contains the bit 0x100000, yet its list lacks
  // the 3 and 9 that 0x100000 alone offers. With 0 the family-0 codes of the other three rows all
  // appear, but no converter.
  struct Case {
    LONG family;
    int options;
    std::vector<LPARAM> types;  // item data: family-0 codes, converters as code + 1000
  } cases[] = {
      {20, 0, {3, 9, 19, 26, 28, 32, 43, 132, 133, 139, 140}},
      {71, 0x300000, {19, 26, 28, 32, 43, 1001}},
      {72, 0x400000, {132, 133, 139, 140}},
      {73, 0x100000, {3, 9}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.family);
    ScriptModule(c.family, 0, true);
    PortDeviceView view;
    act_ = [&](Session& session) {
      view = Look(session);
      session.press(IDOK);
    };
    CSelectPortDeviceDlg dialog(Page(), u"1,2,6", &model_, schemaManager_, dbManager_);
    ASSERT_EQ(dialog.DoModal(), IDOK);
    ResetActed();
    EXPECT_EQ(dialog.OptionBits(), c.options);
    // Sorting a copy makes the comparison independent of display order, while view.types keeps
    // that order for the check of the first entry below.
    std::vector<LPARAM> sorted = view.types;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, c.types);
    // The first device type is taken, its revisions listed with the last one selected.
    const LPARAM first = view.types.at(0);
    // Item data 1001 splits into family 255 and configuration 1; item data 3 stays family 0,
    // configuration 3.
    EXPECT_EQ(dialog.ChosenFamily(), first >= 1000 ? 255 : 0);
    EXPECT_EQ(dialog.ChosenConfig(), first >= 1000 ? first - 1000 : first);
    // An empty list would make the next check compare -1 with -1 and pass without proving
    // anything.
    ASSERT_FALSE(view.revisions.empty());
    EXPECT_EQ(view.revisionSelection, static_cast<int>(view.revisions.size()) - 1);
    EXPECT_EQ(view.ports, (std::vector<std::u16string>{u"1", u"2", u"6"}));
    EXPECT_EQ(view.portSelection, 0);
    EXPECT_EQ(dialog.ChosenPort(), 1);
    EXPECT_TRUE(view.converterVisible);
    EXPECT_TRUE(view.converterEnabled);
  }
}

TEST_F(PeripheralDialogs, AnEmptyListInGermanIsAskedAgainInEnglish) {
  ScriptModule(71, 4, true);
  PortDeviceView view;
  act_ = [&](Session& session) {
    view = Look(session);
    session.press(IDCANCEL);
  };
  CSelectPortDeviceDlg dialog(Page(), u"1,2,6", &model_, schemaManager_, dbManager_);
  // Clearing after construction leaves only the requests that DoModal itself causes.
  control().ClearCalls();
  ASSERT_EQ(dialog.DoModal(), IDCANCEL);
  // German has family-0 devices, but no converter: that list is asked again in English, and so is what follows.
  EXPECT_EQ(CodeListRequests(),
            (std::vector<std::string>{"1,4,0,0,0,0,", "1,4,255,0,0,0,", "1,0,255,0,0,0,"}));
  EXPECT_NE(std::find(view.types.begin(), view.types.end(), 1001), view.types.end());
}

TEST_F(PeripheralDialogs, TheConverterButtonNeedsFrontEndSupportAndPortSix) {
  // The two states are independent: front-end support decides visibility, and port 6 in the list
  // decides enabling. The second row is therefore hidden yet enabled.
  struct Case {
    bool frontEnd;
    const char16_t* ports;
    bool visible, enabled;
  } cases[] = {{true, u"1,2,6", true, true}, {false, u"1,2,6", false, true}, {true, u"1,2", true, false}};
  for (const Case& c : cases) {
    ScriptModule(20, 0, c.frontEnd);
    PortDeviceView view;
    act_ = [&](Session& session) {
      view = Look(session);
      session.press(IDCANCEL);
    };
    CSelectPortDeviceDlg dialog(Page(), c.ports, &model_, schemaManager_, dbManager_);
    dialog.DoModal();
    ResetActed();
    EXPECT_EQ(view.converterVisible, c.visible);
    EXPECT_EQ(view.converterEnabled, c.enabled);
  }
}

TEST_F(PeripheralDialogs, ChoosingTheConverter) {
  BSTR defaultKey = nullptr;
  ASSERT_EQ(dbManager_->SelectDeviceByBrand(0x60000, &defaultKey), S_OK);
  const CString converter(defaultKey);
  SysFreeString(defaultKey);
  struct Case {
    const char* name;
    bool queue;                // a chooser answer queued
    const char16_t* picked;
    int box;                   // the answer to the question
    bool failing;              // the chooser fails
    INT_PTR result;
    const char* traced;
  } cases[] = {
      {"nothing picked", true, u"", IDYES, false, IDCANCEL, ""},
      {"unreadable key", true, u"zz", IDYES, false, IDCANCEL, "_ConvertDeviceDefinitionStringToStructure(): 0"},
      {"chooser fails", false, u"", IDYES, true, IDCANCEL, "ERROR: Call to SelectDeviceByBrand(393216): 80004005"},
      {"declined", false, u"", IDNO, false, IDCANCEL, ""},
      {"taken", false, u"", IDYES, false, IDOK, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptModule(20, 0, true);
    if (c.queue) control().QueueUiAnswer(drivedb::test::kUiDeviceByBrand, {.text = c.picked});
    if (c.failing) control().AddFault({.operation = "SelectDeviceByBrand", .hr = E_FAIL});
    boxAnswer_ = c.box;
    // The bed never clears the boxes or stayedOpen_ itself, so leftovers from one row would
    // falsify the next.
    boxes_.clear();
    stayedOpen_ = false;
    TraceOn();
    act_ = [&](Session& session) {
      // The other controls hold something that OK would read: the converter must not read them.
      session.control(5503).select(0);
      session.press(7561);
    };
    CSelectPortDeviceDlg dialog(Page(), u"1,2,6", &model_, schemaManager_, dbManager_);
    EXPECT_EQ(dialog.DoModal(), c.result);
    ResetActed();
    const std::string trace = TraceText();
    if (*c.traced != 0) { EXPECT_NE(trace.find(c.traced), std::string::npos) << trace; }
    // The question comes only after a usable key. The failing chooser, the empty pick and "zz"
    // give no box; the two rows without a queued answer get the default key and one box.
    const bool asked = !c.failing && (c.queue ? *c.picked != 0 && std::u16string(c.picked) != u"zz" : true);
    ASSERT_EQ(boxes_.size(), asked ? 1u : 0u);
    if (c.result == IDOK) {
      EXPECT_EQ(dialog.ChosenPort(), 6);
      EXPECT_TRUE(dialog.ConverterChosen());
      EXPECT_EQ(dialog.ConverterDefinition(), converter);
      // Both stay -1 although act_ selected a revision, which shows that the converter path did
      // not read that control.
      EXPECT_EQ(dialog.ChosenMajor(), -1);
      EXPECT_EQ(dialog.ChosenMinor(), -1);
      EXPECT_TRUE(boxes_.at(0).find(u"port 6") != std::u16string::npos);
    } else {
      EXPECT_TRUE(stayedOpen_);
      EXPECT_FALSE(dialog.ConverterChosen());
      EXPECT_EQ(dialog.ChosenPort(), -1);
    }
    // A fault left in place would also hit the "declined" row that follows.
    control().ClearFaults();
  }
}

TEST_F(PeripheralDialogs, TheRevisionDialogSelectsThePortsRevisionElseTheLast) {
  struct Case {
    // Revision 1.1 is found at index 0 and kept, so nothing changed. 3.5 is not listed, so the
    // last entry, 2.2, is selected and counts as a change. 2.2 starts at index 1, and choosing
    // index 0 changes it to 1.1.
    LONG major, minor;
    int choose;  // -1 keep the selection
    int selected, chosenMajor, chosenMinor;
    bool changed;
  } cases[] = {{1, 1, -1, 0, 1, 1, false}, {3, 5, -1, 1, 2, 2, true}, {2, 2, 0, 1, 1, 1, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.major);
    // An adapter (family 0, configuration 32) at port 5: revisions 1.1 and 2.2 in English.
    const int values[] = {1, 0, 0, 32, static_cast<int>(c.major), static_cast<int>(c.minor)};
    // Attributes 104 to 109 are answered for port 5, the third argument; i = 3, for example, gives
    // "GetModuleAttribute(1, 107, 5)" the configuration 32.
    for (int i = 0; i < 6; ++i) model_.Answer("GetModuleAttribute(1, " + std::to_string(104 + i) + ", 5)", S_OK, {values[i]});
    std::vector<std::u16string> items;
    int selected = -2;
    act_ = [&](Session& session) {
      items = session.control(7551).items();
      // Read before select below, which would overwrite the dialog's own choice.
      selected = session.control(7551).selection();
      if (c.choose >= 0) session.control(7551).select(c.choose);
      session.press(IDOK);
    };
    TraceOn();
    CSelectPeripheralRevisionDlg dialog(Page(), 5, &model_, schemaManager_, dbManager_);
    ASSERT_EQ(dialog.DoModal(), IDOK);
    ResetActed();
    EXPECT_EQ(items, (std::vector<std::u16string>{u"1.1", u"2.2"}));
    EXPECT_EQ(selected, c.selected);
    EXPECT_EQ(dialog.ChosenMajor(), c.chosenMajor);
    EXPECT_EQ(dialog.ChosenMinor(), c.chosenMinor);
    EXPECT_EQ(dialog.RevisionChanged(), c.changed);
    const std::string expected = "Port: 5 Maj: " + std::to_string(c.chosenMajor) + " Min: " + std::to_string(c.chosenMinor);
    EXPECT_NE(TraceText().find(expected), std::string::npos);
  }
}

TEST_F(PeripheralDialogs, AFailedReadEndsTheRevisionDialogsInitialisation) {
  model_.Answer("GetModuleAttribute(1, 107, 5)", E_FAIL);
  // The placeholder makes the later emptiness check prove that act_ ran and found an empty list.
  std::vector<std::u16string> items{u"untouched"};
  act_ = [&](Session& session) {
    items = session.control(7551).items();
    session.press(IDOK);
  };
  TraceOn();
  CSelectPeripheralRevisionDlg dialog(Page(), 5, &model_, schemaManager_, dbManager_);
  EXPECT_EQ(dialog.DoModal(), IDCANCEL);  // nothing to choose: OK refused
  EXPECT_TRUE(items.empty());
  EXPECT_TRUE(stayedOpen_);
  EXPECT_NE(TraceText().find("ERROR: Call to GetModuleAttribute(1, 107): 80004005"), std::string::npos);
}

}  // namespace
}  // namespace selection_test
