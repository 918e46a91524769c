// The worker's datalink, enable and embedded-EtherNet checks over the drive database stand-in: the project an
// offline tree of Drive1's identity with an adapter at port 5, the drive Drive1 online (its values scripted in
// devicesim); the pages answered through the UI driver.
#include <climits>
#include <set>
#include <string>
#include <vector>

#include "common/AdapterResetDlg.h"
#include "common/BitFormat.h"
#include "common/Utilities.h"
#include "comparison/ComparisonIds.h"
#include "devicesim/PathKey.h"
#include "kpl/test/clock.h"
#include "support/IOCheckWorkerBed.h"

namespace compare_test {
namespace {

// Runs the worker's datalink, enable and embedded-adapter checks against a simulated drive,
// answers the pages they raise, then compares the result, the recorded server calls and the values
// left in the drive. A test first builds a project side and an online side, makes them differ
// where needed, and then starts the check. The four instance numbers kept in the fixture link
// these steps: the tree builders fill them and Check hands them to the worker. The trees must
// therefore exist before RunCheck, which is expected to return 1 where a page is answered and 0
// where none appears.
constexpr int kCorrelationDatalinksAdapterPort = 5;

class CorrelationDatalinks : public IOCheckTest {
 protected:
  void SetUp() override {
    IOCheckTest::SetUp();
    // A fatal failure in the base SetUp returns only from that function, so without this test the
    // lines below would go on with a half-built fixture.
    if (HasFatalFailure()) return;
    ASSERT_EQ(peer_.CoCreateInstance(CLSID_QXDrivePeerCommunication01), S_OK);
    ASSERT_EQ(parameters_.CoCreateInstance(CLSID_QXDriveParameter), S_OK);
    ASSERT_EQ(virtual_.CoCreateInstance(CLSID_QXDriveVirtualParameter), S_OK);
  }
  void TearDown() override {
    // The pointers are released before the base TearDown, so that they do not outlive what the
    // base fixture set up.
    peer_.Release();
    parameters_.Release();
    virtual_.Release();
    IOCheckTest::TearDown();
  }

  // Finds the instance sitting at the adapter port under the given host. A failed lookup is
  // recorded without stopping the test, and the starting value 0 is returned if the call sets
  // nothing.
  LONG PortOf(LONG host) {
    LONG si = 0;
    EXPECT_EQ(schemaManager_->GetPortSchemaInstance(host, kCorrelationDatalinksAdapterPort, &si), S_OK);
    return si;
  }
  std::array<LONG, 4> Enables(LONG si) {
    std::array<LONG, 4> enables{};
    EXPECT_EQ(peer_->GetDataLinkEnables(si, &enables[0], &enables[1], &enables[2], &enables[3]), S_OK);
    return enables;
  }
  // The server hands over a BSTR that the caller owns, so the text is copied before it is freed. A
  // null name becomes an empty string, and SysFreeString accepts null.
  std::u16string Name(LONG si, LONG parameter) {
    BSTR name = nullptr;
    EXPECT_EQ(parameters_->GetParameterName(si, parameter, &name), S_OK);
    std::u16string text = name != nullptr ? name : u"";
    SysFreeString(name);
    return text;
  }
  // Drive1 online and the project's drive with an adapter whose enables equal the drive's.
  void MakeTrees(LONG adapterConfig = 32) {
    online_ = OnlineHost(kDrivePath);
    // Drive1 carries the Ethernet adapter 0/32; another kind of adapter is an instance of its own.
    onlineAdapter_ = adapterConfig == 32 ? PortOf(online_) : Create(0, adapterConfig, 1, 1, Create(20, 1, 3, 1));
    // The project's drive is created with the same identity numbers as the separate host made for
    // other adapter kinds, so that the sides differ only in what a test changes.
    project_ = Create(20, 1, 3, 1);
    projectAdapter_ = Create(0, adapterConfig, 1, 1, project_);
    // The enables are copied from the online adapter to the project's. A test that wants a
    // difference in them has to write it after this call.
    const auto enables = Enables(onlineAdapter_);
    ASSERT_EQ(peer_->SetDataLinkEnables(projectAdapter_, enables[0], enables[1], enables[2], enables[3]), S_OK);
  }
  // Wraps a worker method so that RunCheck can call it. The fixture's instance numbers are read
  // when the returned function runs, not when it is made, and they overwrite the worker's members
  // just before the check starts.
  std::function<BOOL(IOCheckWorker&)> Check(BOOL (IOCheckWorker::*check)()) {
    return [this, check](IOCheckWorker& worker) {
      worker.m_nProjectHostSI = project_;
      worker.m_nOnlineHostSI = online_;
      worker.m_nCommModulePort = kCorrelationDatalinksAdapterPort;
      worker.m_nProjectCommModuleSI = projectAdapter_;
      worker.m_nOnlineCommModuleSI = onlineAdapter_;
      return (worker.*check)();
    };
  }
  CComPtr<IQXDrivePeerCommunication01> peer_;
  CComPtr<IQXDriveParameter> parameters_;
  CComPtr<IQXDriveVirtualParameter> virtual_;
  // These stay 0 until a tree builder fills them. A test with several cases builds new trees on
  // every pass and so replaces them.
  LONG online_ = 0, onlineAdapter_ = 0, project_ = 0, projectAdapter_ = 0;
};

TEST_F(CorrelationDatalinks, EqualListsAndEnablesAskNothingAndWriteNothing) {
  ASSERT_NO_FATAL_FAILURE(MakeTrees());
  // No page handler is passed, because equal sides must end the check without asking the user.
  EXPECT_EQ(RunCheck(Check(&IOCheckWorker::CheckDatalinkDifferences)), 0);
  EXPECT_EQ(Result(), TRUE);
  // Sixteen reads match eight lists on two sides. The lists are still compared in full when
  // nothing differs.
  EXPECT_EQ(Inputs("GetDataLinksList").size(), 16u);
  EXPECT_TRUE(Inputs("SetDataLinksList").empty());
  EXPECT_TRUE(Inputs("SetDataLinkEnables").empty());
}

TEST_F(CorrelationDatalinks, ADifferingWordIsShownAndEverythingIsWrittenAfterContinue) {
  // List 12 is parameters 304 and 305: the drive's second word links parameter 77, the project's none.
  ASSERT_EQ(network().ScriptParameter(kDrivePath, 305, 77), devicesim::Status::Ok);
  ASSERT_NO_FATAL_FAILURE(MakeTrees());
  std::vector<std::vector<std::u16string>> rows;
  std::u16string continueText;
  EXPECT_EQ(RunCheck(Check(&IOCheckWorker::CheckDatalinkDifferences),
                     [&](kpl::test::WindowView page) {
                       // The grid and the button text are taken while the page is open, before the
                       // press that answers it.
                       rows = IOGridRows(page);
                       continueText = page.control(kCtrlIOContinue).text();
                       EXPECT_FALSE(page.control(kCtrlIOProjectAssembly).visible());
                       page.press(kCtrlIOContinue);
                     }),
            1);
  EXPECT_EQ(Result(), TRUE);
  // A row holds the parameter's name, the project's value and the drive's value. Here the
  // project's 0 reads as the disabled text, and the drive's 77 reads as the name of parameter 77.
  const std::vector<std::vector<std::u16string>> expected = {
      {Name(project_, 305), Text(kMsgLinkDisabled), Name(project_, 77)}};
  EXPECT_EQ(rows, expected);
  EXPECT_EQ(continueText, Text(kMsgIOContinueDatalinks));
  // The enables are equal on both sides, yet they are written along with the lists once the user
  // continues.
  EXPECT_EQ(Inputs("SetDataLinkEnables").size(), 1u);
  std::vector<std::string> written;
  for (const auto& inputs : Inputs("SetDataLinksList")) written.push_back(inputs.at(1));
  // Only list 12 differs, but all eight lists are written, and in this order.
  EXPECT_EQ(written, (std::vector<std::string>{"10", "11", "12", "13", "20", "21", "22", "23"}));
  // Starting at -1 makes sure that the 0 expected below was really read from the drive.
  int32_t value = -1;
  ASSERT_EQ(network().ReadParameter(kDrivePath, 305, value), devicesim::Status::Ok);
  EXPECT_EQ(value, 0);
}

TEST_F(CorrelationDatalinks, ARunningDriveTakesNothingAfterContinue) {
  ASSERT_EQ(network().ScriptParameter(kDrivePath, 305, 77), devicesim::Status::Ok);
  ASSERT_NO_FATAL_FAILURE(MakeTrees());
  // The status word marks the drive as running. The page still appears, and the refusal comes only
  // after the user continues.
  network().Modify(kDrivePath, [](devicesim::Device& d) { d.statusWord = 0x2; });
  EXPECT_EQ(RunCheck(Check(&IOCheckWorker::CheckDatalinkDifferences),
                     [](kpl::test::WindowView page) { page.press(kCtrlIOContinue); }),
            1);
  EXPECT_EQ(Result(), FALSE);
  EXPECT_EQ(Reason(), Text(kMsgDownloadBlockedRunning));
  EXPECT_TRUE(Inputs("SetDataLinksList").empty());
  EXPECT_TRUE(Inputs("SetDataLinkEnables").empty());
  int32_t value = -1;
  // The drive must keep its own 77. The project's 0 would show that a write got through.
  ASSERT_EQ(network().ReadParameter(kDrivePath, 305, value), devicesim::Status::Ok);
  EXPECT_EQ(value, 77);
}

TEST_F(CorrelationDatalinks, ReferenceValuesAreShownThroughTheServersText) {
  // The second string is the first with a flags attribute added, so parameters 300 to 317 keep
  // their names and limits and differ only in how their values are shown.
  ASSERT_NO_FATAL_FAILURE(LoadDrivesWith("<Range from=\"300\" to=\"317\" name=\"Data Link %d\" type=\"1\" max=\"65535\"/>",
                                         "<Range from=\"300\" to=\"317\" name=\"Data Link %d\" type=\"1\" max=\"65535\""
                                         " flags=\"120\"/>"));
  ASSERT_EQ(network().ScriptParameter(kDrivePath, 305, 77), devicesim::Status::Ok);
  ASSERT_NO_FATAL_FAILURE(MakeTrees());
  // Both sides need a value other than 0, so that neither cell falls back to the disabled text: 5
  // in the project against 77 in the drive.
  ASSERT_EQ(parameters_->SetParameterValue(project_, 305, 5), S_OK);
  // Builds the expected cell with the server's own conversion, using the instance of the side that
  // the value came from. The returned text is owned here and freed after the copy.
  const auto referenceText = [this](LONG si, LONG value) {
    BSTR text = nullptr;
    EXPECT_EQ(parameters_->ConvertIndirectOrReferenceInternalToText(si, 305, value, &text), S_OK);
    std::u16string taken = text != nullptr ? text : u"";
    SysFreeString(text);
    return taken;
  };
  std::vector<std::vector<std::u16string>> rows;
  EXPECT_EQ(RunCheck(Check(&IOCheckWorker::CheckDatalinkDifferences),
                     [&](kpl::test::WindowView page) {
                       rows = IOGridRows(page);
                       // Cancels through the container's status object instead of pressing a page
                       // button. The check must then report FALSE.
                       drivePage_->Container()->GetStatus()->Cancel();
                     }),
            1);
  EXPECT_EQ(Result(), FALSE);
  const std::vector<std::vector<std::u16string>> expected = {
      {Name(project_, 305), referenceText(project_, 5), referenceText(online_, 77)}};
  EXPECT_EQ(rows, expected);
  // Cancelled: nothing written.
  EXPECT_TRUE(Inputs("SetDataLinksList").empty());
  EXPECT_TRUE(Inputs("SetDataLinkEnables").empty());
}

TEST_F(CorrelationDatalinks, EnableRowsFollowTheAdaptersEnableIndexes) {
  struct Case {
    const char* name;
    LONG adapterConfig;        // 32: first index 1 (flag 3003); 3: a single enable (flag 3002)
    std::array<bool, 4> flip;  // the project's enables that differ from the drive's
    LONG rowIndex;             // the enable index the one row names
  };
  // With adapter 32 the indexes start at 1, so the flipped second enable is named by index 2. With
  // adapter 3 two enables are flipped, but the single enable has index 0 and gives one row.
  const Case cases[] = {{"only B", 32, {false, true, false, false}, 2}, {"single enable", 3, {false, false, true, true}, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(MakeTrees(c.adapterConfig));
    auto enables = Enables(projectAdapter_);
    // Flipping turns 0 into 1 and any other value into 0, so a chosen enable is sure to differ
    // from the drive's.
    for (int index = 0; index < 4; ++index)
      if (c.flip[index]) enables[index] = enables[index] != 0 ? 0 : 1;
    ASSERT_EQ(peer_->SetDataLinkEnables(projectAdapter_, enables[0], enables[1], enables[2], enables[3]), S_OK);
    std::vector<std::vector<std::u16string>> rows;
    EXPECT_EQ(RunCheck(Check(&IOCheckWorker::CheckDatalinkDifferences),
                       [&](kpl::test::WindowView page) {
                         rows = IOGridRows(page);
                         page.press(kCtrlIOContinue);
                       }),
              1);
    EXPECT_EQ(Result(), TRUE);
    LONG parameter = 0;
    // The row is expected to carry the name of the parameter behind that enable index, so the
    // number is asked from the server and not written into the test.
    ASSERT_EQ(peer_->GetEnableParameterNumber(projectAdapter_, c.rowIndex, &parameter), S_OK);
    // The size is asserted before rows[0] is used, because indexing an empty vector would be
    // undefined.
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][0], Name(projectAdapter_, parameter));
    // Only the enables differed: they are written, the lists are not.
    EXPECT_EQ(Inputs("SetDataLinkEnables").size(), 1u);
    EXPECT_TRUE(Inputs("SetDataLinksList").empty());
    // All four values are compared, so an enable that was not flipped must also come through
    // unchanged.
    EXPECT_EQ(Enables(onlineAdapter_), enables);
  }
}

TEST_F(CorrelationDatalinks, ActiveEnablesOfferTheAdapterReset) {
  ASSERT_NO_FATAL_FAILURE(MakeTrees());
  // The page shows the adapter's configured and active enable words as the drive answers them.
  LONG enableParameter = 0, configuredValue = 0, activeValue = 0;
  ASSERT_EQ(peer_->GetEnableParameterNumber(onlineAdapter_, 0, &enableParameter), S_OK);
  parameters_->GetParameterValue(onlineAdapter_, enableParameter, 1, &configuredValue);
  ASSERT_EQ(parameters_->GetParameterValue(onlineAdapter_, 24, 1, &activeValue), S_OK);
  // Only the low byte of a word is shown, as eight bits, so the rest is masked off before
  // formatting.
  const std::u16string expectedConfigured(FormatBits8(static_cast<int>(configuredValue & 0xFF)).GetString());
  const std::u16string expectedActive(FormatBits8(static_cast<int>(activeValue & 0xFF)).GetString());
  model_.Answer("GetModuleAttribute(2, 102, 5)", S_OK, {static_cast<int>(onlineAdapter_)});
  const auto enables = Enables(projectAdapter_);
  // The adapter has activated other enables than the project holds.
  model_.Answer("GetActiveDatalinkEnables", S_OK,
                {1, static_cast<int>(enables[0] != 0 ? 0 : 1), static_cast<int>(enables[1]),
                 static_cast<int>(enables[2]), static_cast<int>(enables[3]), 24});
  struct Case {
    const char* name;
    int pageButton;
    int resetAnswer;  // 0: no reset dialog; -1: the reset runs on the manual clock until the adapter is back
    BOOL result;
    UINT reason;
  };
  // Three ways through the page: accept it and let the reset finish, accept it and cancel the
  // reset dialog, or decline on the page so that no reset dialog opens.
  const Case cases[] = {{"reset run", IDOK, -1, TRUE, 0},
                        {"reset failed", IDOK, IDCANCEL, FALSE, kMsgAdapterNotBack},
                        {"declined", kCtrlPageCancel, 0, FALSE, kMsgAdapterResetDeclined}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int resets = 0, ticks = 0;
    std::set<HWND> seen;
    // The manual clock is needed only where the dialog has to run to its end, and it must be set
    // before the dialog starts timing.
    if (c.resetAnswer < 0) kpl::test::Clock::useManual(1'000'000);
    // This handler serves dialogs apart from the page itself. Those that are not the reset dialog
    // are simply confirmed with OK.
    kpl::test::driver().install([&](kpl::test::Session& session) {
      if (session.info().templateId != kAdapterResetTemplate) {
        session.answer(IDOK);
        return;
      }
      // The handler can be called many times for one open dialog, so window handles are collected
      // and a dialog is counted only when its handle is new.
      if (seen.insert(session.info().hwnd).second) ++resets;
      if (c.resetAnswer >= 0) session.answer(c.resetAnswer);
      else if (++ticks > 1000) session.answer(-1);  // a reset that never ends fails the test, not the run
      else kpl::test::Clock::advance(kAdapterResetTickMs);
    });
    std::u16string configured, active;
    EXPECT_EQ(RunCheck(Check(&IOCheckWorker::CheckActiveDatalinkEnableDifferences),
                       [&](kpl::test::WindowView page) {
                         configured = page.control(kCtrlPageText1).text();
                         active = page.control(kCtrlPageText2).text();
                         page.press(c.pageButton);
                       },
                       kTemplateEnableDifferences),
              1);
    EXPECT_EQ(configured, expectedConfigured);
    EXPECT_EQ(active, expectedActive);
    // The real clock is restored before the next case, which may not use the manual one.
    kpl::test::Clock::useReal();
    EXPECT_EQ(resets, c.resetAnswer != 0 ? 1 : 0);
    EXPECT_EQ(Result(), c.result);
    if (c.reason != 0) { EXPECT_EQ(Reason(), Text(c.reason)); }
    // Only the reset dialog that ran ordered a reset of the adapter.
    size_t orders = 0;
    // SetGenericData calls are counted only when made on the peer communication object; the
    // comparison adds 1 for a match and 0 otherwise. A dialog that was cancelled at once must not
    // have sent the order.
    for (const drivedb::test::CallRecord& call : control().Calls("SetGenericData"))
      orders += call.objectClass == "IQXDrivePeerCommunication01";
    EXPECT_EQ(orders, c.resetAnswer < 0 ? 1u : 0u);
    // A declined reset is never told as one that ran: the reason says that the adapter was not reset.
    if (c.resetAnswer == 0) {
      EXPECT_NE(Reason().find(u"was not reset"), std::u16string::npos) << kpl::Utf8FromUtf16(Reason());
    }
  }
}

class CorrelationEmbeddedEthernet : public CorrelationDatalinks {
 protected:
  // The project's drive with its embedded adapter in the working tree; Drive1 online (stopped, so it takes
  // writes) and an adapter of the same kind as the drive's.
  void MakeEmbeddedTrees(LONG family, LONG config, LONG port = kCorrelationDatalinksAdapterPort) {
    project_ = Create(20, 1, 3, 1);
    projectAdapter_ = Create(family, config, 1, 1, project_);
    online_ = OnlineHost(kDrivePath);
    // This adapter hangs under a separate host, not under online_. The running or stopped state
    // therefore comes from Drive1, while values are read from and written to this instance.
    onlineAdapter_ = Create(family, config, 1, 1, Create(20, 1, 3, 1));
    // The first scripted answer gives the port of the embedded adapter, the second gives the
    // project's adapter at port 5. Passing another port changes only the first answer.
    model_.Answer("GetModuleAttribute(1, 110, 0)", S_OK, {static_cast<int>(port)});
    model_.Answer("GetModuleAttribute(1, 102, 5)", S_OK, {static_cast<int>(projectAdapter_)});
  }
  // The server returns the list as text, which is parsed into numbers. The parser fills ints,
  // hence the copy into LONG at the end.
  std::vector<LONG> ParameterList(LONG si, LONG list) {
    LONG entries = 0, width = 0;
    BSTR text = nullptr;
    EXPECT_EQ(peer_->GetDataLinksParameterList(si, list, &entries, &width, &text), S_OK);
    std::vector<int> numbers;
    EXPECT_TRUE(CUtilities::ParseNumberList(CString(text), {64, 0, INT_MAX}, numbers));
    SysFreeString(text);
    return std::vector<LONG>(numbers.begin(), numbers.end());
  }
};

TEST_F(CorrelationEmbeddedEthernet, DifferingValuesAreShownAndWrittenAfterContinue) {
  struct Case {
    const char* name;
    LONG family, config;
    bool dual;  // values through the virtual parameter object
  };
  const Case cases[] = {{"dual-port adapter", 160, 128, true}, {"adapter", 0, 3, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MakeEmbeddedTrees(c.family, c.config);
    // The dual-port case must set and read its values through the virtual parameter object, the
    // other through the plain one. Both helpers choose by the same flag, so a value is read back
    // the way it was set.
    const auto set = [&](LONG si, LONG parameter, LONG value) {
      return c.dual ? virtual_->SetParameterValue(si, parameter, value)
                    : parameters_->SetParameterValue(si, parameter, value);
    };
    const auto get = [&](LONG si, LONG parameter) {
      LONG value = -1;
      EXPECT_EQ(c.dual ? virtual_->GetParameterValue(si, parameter, 0, &value)
                       : parameters_->GetParameterValue(si, parameter, 0, &value),
                S_OK);
      return value;
    };
    const std::vector<LONG> first = ParameterList(projectAdapter_, 51);
    // Asserted because the entries at 3 and 9 are indexed below and a shorter list would be read
    // past its end.
    ASSERT_EQ(first.size(), 16u);
    ASSERT_EQ(set(projectAdapter_, first[3], 7), S_OK);
    ASSERT_EQ(set(projectAdapter_, first[9], 9), S_OK);
    std::vector<std::vector<std::u16string>> rows;
    EXPECT_EQ(RunCheck(Check(&IOCheckWorker::CheckDatalinkDifferencesEmbeddedEthernet),
                       [&](kpl::test::WindowView page) {
                         rows = IOGridRows(page);
                         EXPECT_EQ(page.control(kCtrlIOContinue).text(), Text(kMsgIOContinueDatalinks));
                         page.press(kCtrlIOContinue);
                       }),
              1);
    EXPECT_EQ(Result(), TRUE);
    // Two project values were changed, 7 and 9, so exactly two rows must appear. The other entries
    // are equal on the two new adapters.
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(get(onlineAdapter_, first[3]), 7);
    EXPECT_EQ(get(onlineAdapter_, first[9]), 9);
    // The first input of a write is the instance it goes to. None may reach the project's adapter,
    // as the values travel from project to drive.
    for (const auto& inputs : Inputs("SetParameterValue")) EXPECT_EQ(inputs.at(0), std::to_string(onlineAdapter_));
    EXPECT_EQ(Inputs("SetParameterValue").size(), 2u);
  }
}

TEST_F(CorrelationEmbeddedEthernet, ARunningDriveTakesNoValues) {
  MakeEmbeddedTrees(0, 3);
  network().Modify(kDrivePath, [](devicesim::Device& d) { d.statusWord = 0x2; });
  const std::vector<LONG> first = ParameterList(projectAdapter_, 51);
  ASSERT_EQ(first.size(), 16u);
  // One difference is enough to bring up the page. Without it the check would have nothing to
  // write and the refusal would not be reached.
  ASSERT_EQ(parameters_->SetParameterValue(projectAdapter_, first[3], 7), S_OK);
  EXPECT_EQ(RunCheck(Check(&IOCheckWorker::CheckDatalinkDifferencesEmbeddedEthernet),
                     [](kpl::test::WindowView page) { page.press(kCtrlIOContinue); }),
            1);
  EXPECT_EQ(Result(), FALSE);
  EXPECT_EQ(Reason(), Text(kMsgDownloadBlockedRunning));
  // The refusal must come before the first write. The test's own SetParameterValue above is not
  // part of this count.
  EXPECT_TRUE(Inputs("SetParameterValue").empty());
}

TEST_F(CorrelationEmbeddedEthernet, ANegativeValueIsWrittenAsItIs) {
  MakeEmbeddedTrees(0, 3);
  const std::vector<LONG> first = ParameterList(projectAdapter_, 51);
  ASSERT_EQ(first.size(), 16u);
  // Calls the writing step directly, without the comparison or a page, so only the online host has
  // to be set. The entry gives the instance, the parameter and the value.
  EXPECT_EQ(RunCheck([&](IOCheckWorker& worker) {
              worker.m_nOnlineHostSI = online_;
              return worker.ApplyOfflineValuesToOnline({{static_cast<int>(onlineAdapter_), static_cast<int>(first[2]),
                                                         -2000000000}});
            }),
            0);
  const auto writes = Inputs("SetParameterValue");
  ASSERT_EQ(writes.size(), 1u);
  // Inputs are recorded as text. The value fits a signed 32-bit number, but taken as unsigned it
  // would read 2294967296, so the sign must survive up to the call.
  EXPECT_EQ(writes[0].at(2), "-2000000000");
}

TEST_F(CorrelationEmbeddedEthernet, WithoutTheAdaptersPortNothingIsRead) {
  // Both 0 and -1 count as no usable port. The check then ends with FALSE, shows no page and does
  // not ask for a parameter list.
  for (int port : {0, -1}) {
    SCOPED_TRACE(port);
    MakeEmbeddedTrees(0, 3, port);
    EXPECT_EQ(RunCheck(Check(&IOCheckWorker::CheckDatalinkDifferencesEmbeddedEthernet)), 0);
    EXPECT_EQ(Result(), FALSE);
    EXPECT_TRUE(Inputs("GetDataLinksParameterList").empty());
  }
}

}  // namespace
}  // namespace compare_test
