// The automatic device configuration settings dialog run through the UI driver over a recording drive model
// and the drive database stand-in's devices: its rows, the consistency of header and row boxes, what OK writes,
// the typed password and the dialog whose rows were never read.
#include <string>
#include <vector>

#include "ADCSettingsDlg.h"
#include "selection_fixture.h"

namespace selection_test {
namespace {

using kpl::test::Session;

// The expected call texts below spell this port out as 5, so they must be changed along with it.
constexpr int kPasswordPort = 5;

// Looks up three devices in the drive database and lets a recording model answer for the ports. A
// test places the devices, sets act_ to what the user does, calls Run and then compares the calls
// the model recorded.
class AdcSettingsDialog : public SelectionBed {
 protected:
  void SetUp() override {
    SelectionBed::SetUp();
    // A fatal assertion in the base SetUp leaves only that function, so without this check the
    // lookups would go on with a half-built fixture.
    if (HasFatalFailure()) return;
    drive_ = Device(20, 1, 3, 1);         // the drive: the host device
    adapter_ = Device(0, 32, 1, 1);       // a communication adapter
    safety_ = Device(160, 65, 1, 1);      // the device with a safety password
    ASSERT_GT(drive_, 0);
    ASSERT_GT(adapter_, 0);
    ASSERT_GT(safety_, 0);
    // The general answer for ports without one of their own is instance 0, for which the dialog
    // shows no row. PlaceDevices adds the answers for single ports.
    model_.Answer("GetModuleAttribute", S_OK, {0});
    for (const char* call : {"SetAllowCompositeModuleCommit", "CompositeModuleCommit", "SetPortADCSupport"})
      model_.Answer(call, S_OK);
  }
  // Devices at ports 0, 2 and 5, with their settings as (enabled, shut down on fault, password).
  void PlaceDevices(std::vector<int> drive, std::vector<int> adapter, std::vector<int> safety) {
    // places and settings are matched by index, so drive, adapter and safety must keep the same
    // order in both.
    const std::pair<int, LONG> places[] = {{0, drive_}, {2, adapter_}, {kPasswordPort, safety_}};
    const std::vector<int>* settings[] = {&drive, &adapter, &safety};
    for (int i = 0; i < 3; ++i) {
      model_.Answer("GetModuleAttribute(1, 102, " + std::to_string(places[i].first) + ")", S_OK, {places[i].second});
      const std::vector<int>& s = *settings[i];
      model_.Answer("GetPortADCSupport(" + std::to_string(places[i].first) + ")", S_OK, {1, s[0], s[1], s[2]});
    }
  }
  // Builds the text expected in column 1, the port number, a dash and the device's name. The name
  // comes from the schema manager, so the tests do not depend on its wording. Copying the digits
  // one by one into UTF-16 works because they are ASCII.
  std::u16string Label(int port, LONG si) {
    CComBSTR name;
    EXPECT_EQ(schemaManager_->GetDeviceTextAttribute(si, 15, &name), S_OK);
    const std::string number = std::to_string(port);
    return std::u16string(number.begin(), number.end()) + u" - " + std::u16string(name.m_str, name.Length());
  }
  // The record is cleared after the setters and just before DoModal, so it holds the calls of this
  // run only. With withSetters false the dialog gets neither a drive model nor a schema manager.
  INT_PTR Run(bool withSetters = true) {
    ADCSettingsDlg dialog(Page());
    if (withSetters) {
      dialog.SetDriveModule(CComPtr<IDriveModule>(&model_));
      dialog.SetSchemaManager(schemaManager_);
    }
    model_.ClearCalls();
    return dialog.DoModal();
  }
  // Keeps the three kinds of writing calls in the order they were made and cuts each at its arrow,
  // so the tests compare the name and arguments but not the answer.
  std::vector<std::string> Writes() {
    std::vector<std::string> writes;
    for (const std::string& call : model_.Calls())
      if (call.rfind("SetPortADCSupport", 0) == 0 || call.rfind("SetAllowComposite", 0) == 0 ||
          call.rfind("CompositeModuleCommit", 0) == 0)
        writes.push_back(call.substr(0, call.find(" ->")));
    return writes;
  }

  LONG drive_ = 0;
  LONG adapter_ = 0;
  LONG safety_ = 0;
};

// The three rows differ on purpose: the host, an ordinary adapter and the password device, with
// the enabled setting of the last one off. That makes both kinds of fixed cell and both header
// states visible in one run.
TEST_F(AdcSettingsDialog, RowsPerPortAndWhatOkWrites) {
  PlaceDevices({1, 1, 0}, {1, 0, 0}, {0, 1, 4321});
  std::vector<kpl::test::CellView> cells;
  bool passwordShown = false;
  bool masked = false;
  std::u16string shownPassword;
  // Runs while the dialog is open. The values are copied out here and compared after Run, when the
  // grid no longer exists.
  act_ = [&](Session& session) {
    kpl::test::GridView grid = session.control(221).grid();
    ASSERT_EQ(grid.rows(), 3u);
    // Row 0 is the header, so four rows of three columns give the 12 cells expected below.
    for (ROWCOL row = 0; row <= 3; ++row)
      for (ROWCOL col = 1; col <= 3; ++col) cells.push_back(grid.cell(row, col));
    passwordShown = session.control(7570).visible() && session.control(7597).visible() && session.control(7596).visible();
    masked = (GetWindowLongW(session.control(7570).hwnd(), GWL_STYLE) & ES_PASSWORD) != 0;
    shownPassword = session.control(7570).text();
    session.press(IDOK);
  };
  ASSERT_EQ(Run(), IDOK);
  ASSERT_EQ(cells.size(), 12u);
  // Cells were stored row by row with columns counted from 1: row 2, column 3 is at 2 * 3 + 3 - 1
  // = 8.
  auto cell = [&](ROWCOL row, ROWCOL col) { return cells[row * 3 + col - 1]; };
  EXPECT_EQ(cell(1, 1).value, Label(0, drive_));
  EXPECT_EQ(cell(2, 1).value, Label(2, adapter_));
  EXPECT_EQ(cell(3, 1).value, Label(kPasswordPort, safety_));
  // The host's row has no box in column 3; the password row's is ticked and cannot be changed.
  EXPECT_EQ(cell(1, 3).control, GX_IDS_CTRL_STATIC);
  EXPECT_EQ(cell(1, 3).value, u"");
  EXPECT_EQ(cell(3, 3).control, GX_IDS_CTRL_CHECKBOX);
  EXPECT_EQ(cell(3, 3).value, u"1");
  EXPECT_TRUE(cell(3, 3).readOnly);
  EXPECT_FALSE(cell(3, 3).enabled);
  EXPECT_EQ(cell(2, 2).value, u"1");
  EXPECT_EQ(cell(3, 2).value, u"0");
  // Headers: ticked only when every row below is.
  EXPECT_EQ(cell(0, 2).value, u"0");
  EXPECT_EQ(cell(0, 3).value, u"0");
  EXPECT_EQ(cell(0, 2).choiceList, u"Enable Automatic Device Configuration");
  EXPECT_EQ(cell(0, 3).choiceList, u"Fail Drive Connection on Peripheral Error");
  EXPECT_TRUE(passwordShown);
  EXPECT_TRUE(masked);
  EXPECT_EQ(shownPassword, u"4321");
  // Committing is switched off before the port writes and on again after them, followed by a
  // single commit. The host was placed with a fault setting of 1 but is written with 0, matching
  // its row without a box in column 3.
  EXPECT_EQ(Writes(), (std::vector<std::string>{"SetAllowCompositeModuleCommit(0)", "SetPortADCSupport(0, 1, 0, 0)",
                                                "SetPortADCSupport(2, 1, 0, 0)", "SetPortADCSupport(5, 0, 1, 4321)",
                                                "SetAllowCompositeModuleCommit(1)", "CompositeModuleCommit()"}));
}

// The steps build on each other, each starting from the state the one before left, so they cannot
// be reordered. Column 2 opens as 1, 1, 1; the first click makes it 1, 0, 1 and clears its header,
// and the second restores both.
TEST_F(AdcSettingsDialog, HeaderAndRowBoxesStayConsistent) {
  PlaceDevices({1, 1, 0}, {1, 0, 0}, {1, 1, 0});
  struct Step {
    ROWCOL row, col;
    const char16_t* header;                 // the clicked column's header afterwards
    std::vector<std::u16string> column;     // rows 1 to 3 of the clicked column afterwards
  } steps[] = {
      {2, 2, u"0", {u"1", u"0", u"1"}},     // clearing a row clears its header
      {2, 2, u"1", {u"1", u"1", u"1"}},     // ticking the last cleared one ticks it
      {0, 3, u"1", {u"", u"1", u"1"}},      // every row but the host's and the password row's
      {0, 3, u"0", {u"", u"0", u"1"}},
      {2, 3, u"1", {u"", u"1", u"1"}},      // the host's row does not count
      {0, 2, u"0", {u"0", u"0", u"0"}},     // every row of column 2
  };
  std::vector<std::pair<std::u16string, std::vector<std::u16string>>> seen;
  ROWCOL openHeader2 = 0;
  act_ = [&](Session& session) {
    kpl::test::GridView grid = session.control(221).grid();
    // Read before the first click, to show that the header already opens ticked when all rows of
    // its column are.
    openHeader2 = grid.cell(0, 2).value == u"1" ? 1 : 0;
    for (const Step& step : steps) {
      grid.click(step.row, step.col);
      std::vector<std::u16string> column;
      // Only the clicked column is read back, so a step does not check the other one.
      for (ROWCOL row = 1; row <= 3; ++row) column.push_back(grid.cell(row, step.col).value);
      seen.push_back({grid.cell(0, step.col).value, column});
    }
    session.press(IDCANCEL);
  };
  ASSERT_EQ(Run(), IDCANCEL);
  EXPECT_EQ(openHeader2, 1u);
  ASSERT_EQ(seen.size(), std::size(steps));
  for (size_t i = 0; i < seen.size(); ++i) {
    EXPECT_EQ(seen[i].first, steps[i].header) << "step " << i;
    EXPECT_EQ(seen[i].second, steps[i].column) << "step " << i;
  }
  EXPECT_TRUE(Writes().empty());  // Cancel writes nothing
}

// No device is placed, so each port reads instance 0 and the grid has no rows. Both headers are
// then ticked, since no row speaks against it.
TEST_F(AdcSettingsDialog, WithoutDevicesOnlyTheHeadersAndOkStillCommits) {
  bool headersTicked = false;
  bool passwordHidden = false;
  act_ = [&](Session& session) {
    kpl::test::GridView grid = session.control(221).grid();
    EXPECT_EQ(grid.rows(), 0u);
    headersTicked = grid.cell(0, 2).value == u"1" && grid.cell(0, 3).value == u"1";
    passwordHidden = !session.control(7570).visible() && !session.control(7595).visible() &&
                     !session.control(7597).visible() && !session.control(7596).visible();
    // Help must leave the dialog open, or the OK that follows could not end it with IDOK.
    session.press(IDHELP);
    session.press(IDOK);
  };
  ASSERT_EQ(Run(), IDOK);
  int helpCalls = 0;
  for (const auto& entry : kpl::test::driver().journal())
    if (entry.category == "help") ++helpCalls;
  EXPECT_EQ(helpCalls, 1);  // the Help button runs the application's help
  EXPECT_TRUE(headersTicked);
  EXPECT_TRUE(passwordHidden);
  // OK still switches committing off and on and commits, with no port write in between.
  EXPECT_EQ(Writes(), (std::vector<std::string>{"SetAllowCompositeModuleCommit(0)", "SetAllowCompositeModuleCommit(1)",
                                                "CompositeModuleCommit()"}));
}

// Covers the edges of the password's number range. 4294967295 is the largest unsigned 32-bit value
// and is taken; one more is refused. Empty text is written as 0, and 12abc is refused instead of
// being cut to 12.
TEST_F(AdcSettingsDialog, TypedPasswordIsTakenWholeOrRefused) {
  struct Case {
    const char16_t* typed;
    bool taken;
    const char* written;
  } cases[] = {{u"", true, "0"},
               {u"12", true, "12"},
               {u"12abc", false, ""},
               {u"4294967296", false, ""},
               {u" 7", true, "7"},
               {u"4294967295", true, "-1"}};  // the recording model logs its numbers as int
  PlaceDevices({1, 1, 0}, {1, 1, 0}, {1, 1, 55});
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.typed, c.typed + std::char_traits<char16_t>::length(c.typed)));
    // The journal and the flag are reset for each case, because the cases after a refused one
    // expect no beep and a fresh stayedOpen_.
    kpl::test::clearJournal();
    stayedOpen_ = false;
    bool selectedWhole = false;
    act_ = [&](Session& session) {
      session.control(7570).setText(c.typed);
      session.press(IDOK);
      if (session.ended()) return;
      const HWND edit = session.control(7570).hwnd();
      // Starts with values that cannot pass the check below, so a selection query that goes
      // unanswered fails the test.
      DWORD start = 1, end = 0;
      SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
      // The refused text must have the focus and be selected from 0 to its full length, 0 to 5 for
      // 12abc, so that typing replaces it.
      selectedWhole = GetFocus() == edit && start == 0 && end == std::char_traits<char16_t>::length(c.typed);
    };
    const INT_PTR result = Run();
    ResetActed();
    // In a refused case the lambda returns without closing the dialog or setting stayedOpen_; the
    // test expects the run to end with IDCANCEL all the same.
    if (c.taken) {
      EXPECT_EQ(result, IDOK);
      // Index 3 is the password port: the call that switches committing off comes first, then
      // ports 0, 2 and 5.
      EXPECT_EQ(Writes().at(3), std::string("SetPortADCSupport(5, 1, 1, ") + c.written + ")");
      EXPECT_EQ(Beeps(), 0);
    } else {
      EXPECT_EQ(result, IDCANCEL);
      EXPECT_TRUE(stayedOpen_);
      EXPECT_TRUE(selectedWhole);
      EXPECT_EQ(Beeps(), 1);
      EXPECT_TRUE(Writes().empty());
    }
  }
}

// Uses two different numbers, 73519 as the stored password and 86420 as the typed one, so that a
// leak while reading and a leak while writing would both be found.
TEST_F(AdcSettingsDialog, PasswordNeverReachesTheTraceOrTheServerLog) {
  PlaceDevices({1, 1, 0}, {1, 1, 0}, {1, 1, 73519});
  // A failing write is traced, without the password; the other ports are written and the dialog closes.
  model_.Answer("SetPortADCSupport(5, 1, 1, 86420)", E_FAIL);
  TraceOn();
  act_ = [&](Session& session) {
    session.control(7570).setText(u"86420");
    session.press(IDOK);
  };
  ASSERT_EQ(Run(), IDOK);
  // Two switches, three port writes and one commit. The failed write counts too, as the model
  // records the call whatever it answers.
  EXPECT_EQ(Writes().size(), 6u);
  const std::string trace = TraceText();
  // The traced call ends after its third argument, leaving the password out. 80004005 is E_FAIL,
  // the answer set above.
  EXPECT_NE(trace.find("ERROR: Call to SetPortADCSupport(5, 1, 1): 80004005"), std::string::npos) << trace;
  for (const std::string& log : {trace, ServerLogText()}) {
    EXPECT_EQ(log.find("73519"), std::string::npos);
    EXPECT_EQ(log.find("86420"), std::string::npos);
  }
}

// One failed read is enough to block the whole dialog. The failing calls concern port 2, the
// middle device, so readable ports on either side must not make OK available.
TEST_F(AdcSettingsDialog, UnreadRowsLeaveOkDisabledAndNothingWritten) {
  struct Case {
    const char* name;
    bool setters;
    const char* failing;  // a model call that fails, "" none
  } cases[] = {{"without setters", false, ""},
               {"instance unreadable", true, "GetModuleAttribute(1, 102, 2)"},
               {"settings unreadable", true, "GetPortADCSupport(2)"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Repeated for each case, because it replaces the failing answer the previous case left in the
    // model.
    PlaceDevices({1, 1, 0}, {1, 1, 0}, {1, 1, 0});
    if (*c.failing != 0) model_.Answer(c.failing, E_FAIL);
    // Starts as true, so the test also fails if the lambda never ran.
    bool okEnabled = true;
    act_ = [&](Session& session) {
      okEnabled = session.control(IDOK).enabled();
      // A stray OK command writes nothing either.
      SendMessageW(session.hwnd(), WM_COMMAND, IDOK, 0);
      // The command was sent straight to the dialog, which a disabled button cannot prevent. Had
      // it closed the dialog, there would be nothing left to cancel, and the IDCANCEL check below
      // would fail.
      if (!session.ended()) session.press(IDCANCEL);
    };
    EXPECT_EQ(Run(c.setters), IDCANCEL);
    ResetActed();
    EXPECT_FALSE(okEnabled);
    EXPECT_TRUE(Writes().empty());
  }
}

}  // namespace
}  // namespace selection_test
