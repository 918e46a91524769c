// Yardle.dll as a COM server: its class factory by class id, creation, the lock count, its profile settings and
// its trace file.
#include "host/PanelInterfaces.h"
#include "kpl/text/guid.h"
#include "panels/testing/CountingModule.h"
#include "services/IDriveModule.h"
#include "yardle_fixture.h"

namespace yardle_test {
namespace {

using GetClassObjectFn = HRESULT (*)(REFCLSID, REFIID, void**);

class YardleServerTest : public YardleTest {
 protected:
  // The plug-in must be loaded first. The caller owns the returned reference and has to release it
  // before CanUnloadNow can answer S_OK. EXPECT_EQ is used because gtest's ASSERT macros return
  // without a value and so cannot stand in a function that returns one; a failure is recorded but
  // does not stop the calling test.
  IClassFactory* Factory() {
    auto getClassObject = plugIn_.Export<GetClassObjectFn>("DllGetClassObject");
    IClassFactory* factory = nullptr;
    EXPECT_EQ(getClassObject(kPageClass, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
    return factory;
  }
};

TEST_F(YardleServerTest, FindsItsPageInAnyLetterCaseAndNoOtherClass) {
  ASSERT_NE(plugIn_.Load(), nullptr);
  auto getClassObject = plugIn_.Export<GetClassObjectFn>("DllGetClassObject");
  struct Row {
    const char16_t* clsid;
    HRESULT expected;
  };
  // The first three rows are one class id in different letter cases, which CLSIDFromString turns
  // into the same CLSID. The fourth differs from it in a single digit, 60BA0A51 instead of
  // 60BA0A58, so a match on only part of the id would show up here. The last two are another
  // panel's id and the null id.
  const Row rows[] = {{u"{60ba0a58-b8af-11d3-9495-0060b0f8e92e}", S_OK},
                      {u"{60BA0A58-B8AF-11D3-9495-0060B0F8E92E}", S_OK},
                      {u"{60Ba0a58-B8aF-11d3-9495-0060b0F8E92e}", S_OK},
                      {u"{60BA0A51-B8AF-11D3-9495-0060B0F8E92E}", CLASS_E_CLASSNOTAVAILABLE},
                      {u"{6EAAD3B2-01EF-43FF-A02A-63A841731DC1}", CLASS_E_CLASSNOTAVAILABLE},
                      {u"{00000000-0000-0000-0000-000000000000}", CLASS_E_CLASSNOTAVAILABLE}};
  for (const Row& row : rows) {
    SCOPED_TRACE(kpl::Utf8FromUtf16(row.clsid));
    CLSID clsid{};
    ASSERT_EQ(CLSIDFromString(row.clsid, &clsid), S_OK);
    IUnknown* factory = nullptr;
    EXPECT_EQ(getClassObject(clsid, IID_IClassFactory, reinterpret_cast<void**>(&factory)), row.expected);
    EXPECT_EQ(factory != nullptr, row.expected == S_OK);
    // A factory that was handed out is released at once, since one still held would keep the
    // CanUnloadNow after the loop from answering S_OK.
    if (factory != nullptr) factory->Release();
  }
  EXPECT_EQ(plugIn_.CanUnloadNow(), S_OK);
}

TEST_F(YardleServerTest, CreationRefusesAggregationAndUnknownInterfacesLeavingNothingAlive) {
  ASSERT_NE(plugIn_.Load(), nullptr);
  IClassFactory* factory = Factory();
  ASSERT_NE(factory, nullptr);
  host::panels::testing::CountingModule outer;  // never asked: the factory refuses first
  struct Row {
    IUnknown* outer;
    IID iid;
    HRESULT expected;
  };
  const Row rows[] = {{&outer, IID_IUnknown, CLASS_E_NOAGGREGATION},
                      {nullptr, IID_IDriveModule, E_NOINTERFACE},
                      {nullptr, IID_IPVDiagnosticsPanel2, E_NOINTERFACE},
                      {nullptr, IID_IPVChild, S_OK}};
  for (const Row& row : rows) {
    // Starts as a non-null dummy, so that a null afterwards proves CreateInstance itself cleared
    // the out pointer when it refused.
    void* object = reinterpret_cast<void*>(1);
    EXPECT_EQ(factory->CreateInstance(row.outer, row.iid, &object), row.expected);
    EXPECT_EQ(object != nullptr, row.expected == S_OK);
    if (object != nullptr) static_cast<IUnknown*>(object)->Release();
  }
  factory->Release();
  // Nothing made above outlives its release.
  EXPECT_EQ(plugIn_.CanUnloadNow(), S_OK);
}

// Removes the holders one at a time, first the factory, then the page, then the server lock, and
// expects S_FALSE until the last of them is gone.
TEST_F(YardleServerTest, CanUnloadNowFollowsFactoriesPagesAndServerLocks) {
  ASSERT_NE(plugIn_.Load(), nullptr);
  IClassFactory* factory = Factory();
  ASSERT_NE(factory, nullptr);
  EXPECT_EQ(plugIn_.CanUnloadNow(), S_FALSE);
  IPVChild* page = nullptr;
  ASSERT_EQ(factory->CreateInstance(nullptr, IID_IPVChild, reinterpret_cast<void**>(&page)), S_OK);
  EXPECT_EQ(factory->LockServer(TRUE), S_OK);
  factory->Release();
  EXPECT_EQ(plugIn_.CanUnloadNow(), S_FALSE);  // the page and the server lock
  page->Release();
  EXPECT_EQ(plugIn_.CanUnloadNow(), S_FALSE);  // the server lock
  // The server lock belongs to the plug-in and not to the factory that took it: that factory is
  // already released, and a new one gives the lock back.
  factory = Factory();
  EXPECT_EQ(factory->LockServer(FALSE), S_OK);
  factory->Release();
  EXPECT_EQ(plugIn_.CanUnloadNow(), S_OK);
}

// SetUp starts from an empty registry, so the values found here were written by the plug-in: three
// by the time it is loaded, CheckCommLoss once a page is created. Comparing the optional with 0u
// also tells a stored zero from a missing value.
TEST_F(YardleServerTest, TheFirstRunWritesEveryProfileEntry) {
  ASSERT_NE(plugIn_.Load(), nullptr);
  EXPECT_EQ(ProfileValue(u"LocaleOverride"), 0u);
  EXPECT_EQ(ProfileValue(u"DumpDebugData"), 0u);
  EXPECT_EQ(ProfileValue(u"DebugLogLevel"), 1u);
  EXPECT_EQ(ProfileValue(u"CheckCommLoss"), std::nullopt);  // read by the page
  IClassFactory* factory = Factory();
  IPVChild* page = nullptr;
  ASSERT_EQ(factory->CreateInstance(nullptr, IID_IPVChild, reinterpret_cast<void**>(&page)), S_OK);
  EXPECT_EQ(ProfileValue(u"CheckCommLoss"), 0u);
  page->Release();
  factory->Release();
}

TEST_F(YardleServerTest, TheTraceFileIsWrittenOnlyWhenSwitchedOn) {
  SetTraceFolder();
  SetProfileValue(u"DumpDebugData", 0);
  ASSERT_NE(plugIn_.Load(), nullptr);
  plugIn_.Unload();
  EXPECT_EQ(TraceFile(), std::nullopt);

  // The settings go in before Load because the opening line is traced during start-up, and the
  // file is read after Unload because the closing line is traced on the way out.
  SetProfileValue(u"DumpDebugData", 1);
  SetProfileValue(u"DebugLogLevel", 7);
  ASSERT_NE(plugIn_.Load(), nullptr);
  EXPECT_EQ(ProfileValue(u"DebugLogLevel"), 7u);  // a value that is there is kept
  plugIn_.Unload();
  const std::optional<std::u16string> trace = TraceFile();
  ASSERT_TRUE(trace.has_value());
  EXPECT_NE(trace->find(u"  CYardleApp::InitInstance 01 - Opening Yardle"), std::u16string::npos);
  EXPECT_NE(trace->find(u"  CYardleApp::ExitInstance 01 - Closing Yardle"), std::u16string::npos);
}

}  // namespace
}  // namespace yardle_test
