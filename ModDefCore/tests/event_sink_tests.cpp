// The host event sink on the host's module object: which events reach the handler, advising and unadvising with
// the host refusing either, and the sink's end.
#include "ModDefCore/PSEventSink.h"
#include "host_module_fixture.h"

namespace moddef_test {
namespace {

// A handler that writes down what it hears and counts the references it is given (it lives on the stack).
class RecordingHandler : public IPVEventHandler2 {
 public:
  // Answers for two interfaces only and sets the result to null for others, as COM requires. Both
  // accepted ids give the same pointer.
  STDMETHODIMP QueryInterface(REFIID iid, void** object) override {
    if (iid != IID_IUnknown && iid != IID_IPVEventHandler2) {
      *object = nullptr;
      return E_NOINTERFACE;
    }
    *object = static_cast<IPVEventHandler2*>(this);
    // A successful query hands out a reference, so it has to show up in the count that the tests
    // compare.
    AddRef();
    return S_OK;
  }
  // The count starts at 0 and not at 1, so it is exactly the number of references others hold.
  // Reaching 0 deletes nothing, because the fixture owns the handler.
  STDMETHODIMP_(ULONG) AddRef() override { return ++references; }
  STDMETHODIMP_(ULONG) Release() override { return --references; }
  STDMETHODIMP TessarStateChanged(LONG mode) override { return Note("TessarStateChanged(" + std::to_string(mode) + ")"); }
  STDMETHODIMP ModuleStatusChanged() override { return Note("ModuleStatusChanged"); }
  STDMETHODIMP Flush() override { return Note("Flush"); }
  STDMETHODIMP DataChanged() override { return Note("DataChanged"); }
  STDMETHODIMP ModuleDefinitionChanged() override { return Note("ModuleDefinitionChanged"); }
  STDMETHODIMP Reverted() override { return Note("Reverted"); }
  STDMETHODIMP DirtyStateChanged() override { return Note("DirtyStateChanged"); }
  STDMETHODIMP ModuleDeleted() override { return Note("ModuleDeleted"); }

  // Kept in order of arrival with the argument written into the text, so mode 3 reads
  // TessarStateChanged(3).
  std::vector<std::string> heard;
  ULONG references = 0;

 private:
  HRESULT Note(std::string text) {
    heard.push_back(std::move(text));
    return E_FAIL;  // the sink does not look at the result
  }
};

// Owns one sink and one handler per test. A test that ends the sink itself must set sink_ to null,
// or TearDown would use it again.
class EventSinkTest : public HostModuleTest {
 protected:
  void SetUp() override {
    HostModuleTest::SetUp();
    sink_ = new CPSEventSink;
  }
  void TearDown() override {
    if (sink_ != nullptr) {
      // Unadvise comes before the release because a live connection holds a reference of its own.
      // Without it the creator's release would not be the last one. On an idle sink the call just
      // answers S_FALSE.
      sink_->Unadvise();
      sink_->ExternalRelease();
    }
    // Checked for every test, whatever path it took: no reference to the handler may outlive the
    // sink.
    EXPECT_EQ(handler_.references, 0u);
    HostModuleTest::TearDown();
  }
  // Fires every module user-interface event, arguments as the host passes them.
  void FireAll() {
    using namespace host::events;
    // Only the Tessar event carries an argument; the others are fired with an empty list.
    for (DISPID id : {kUITessarStateChanged, kUIModuleStatusChanged, kUIFlush, kUIDataChanged,
                      kUIModuleDefinitionChanged, kUIReverted, kUIModuleDeleted, kUIDirtyStateChanged, kUISaved})
      drive_->FireUIEvent(id, id == kUITessarStateChanged ? std::vector<LONG>{3} : std::vector<LONG>{});
    // One more id, given as a bare number. No expected list has an entry for it.
    drive_->FireUIEvent(10, {});
  }
  size_t SinksAtHost() const { return drive_->AdvisedSinks(); }

  CPSEventSink* sink_ = nullptr;
  RecordingHandler handler_;
};

TEST_F(EventSinkTest, MappedEventsReachTheHandlerAndOthersNobody) {
  ASSERT_EQ(sink_->Advise(ModuleUnknown(), &handler_), S_OK);
  EXPECT_EQ(SinksAtHost(), 1u);
  EXPECT_EQ(handler_.references, 1u);
  FireAll();
  // FireAll fires ten events and seven are heard. DirtyStateChanged is among the three that are
  // not, although the handler has a method for it. Each call returned E_FAIL, and the later events
  // came through all the same.
  EXPECT_EQ(handler_.heard, (std::vector<std::string>{"TessarStateChanged(3)", "ModuleStatusChanged", "Flush",
                                                      "DataChanged", "ModuleDefinitionChanged", "Reverted",
                                                      "ModuleDeleted"}));
  EXPECT_EQ(TraceMessages(), std::vector<std::u16string>{u"Event sink successfully advised for notifications."});
}

TEST_F(EventSinkTest, AfterUnadviseEventsAreIgnoredAndTheHandlerIsGivenBack) {
  ASSERT_EQ(sink_->Advise(ModuleUnknown(), &handler_), S_OK);
  EXPECT_EQ(sink_->Unadvise(), S_OK);
  EXPECT_EQ(SinksAtHost(), 0u);
  EXPECT_EQ(handler_.references, 0u);
  EXPECT_EQ(sink_->m_dwRef, 1);  // the connection's reference came back
  FireAll();
  EXPECT_TRUE(handler_.heard.empty());

  // The successful Unadvise above left messages, which must go before silence can be checked.
  kpl::test::clearKplLog();
  EXPECT_EQ(sink_->Unadvise(), S_FALSE);  // idle: nothing to do, nothing said
  EXPECT_TRUE(TraceMessages().empty());
}

TEST_F(EventSinkTest, AdvisingTwiceReAdvisesOnceAndLeavesOneConnection) {
  ASSERT_EQ(sink_->Advise(ModuleUnknown(), &handler_), S_OK);
  kpl::test::clearKplLog();
  ASSERT_EQ(sink_->Advise(ModuleUnknown(), &handler_), S_OK);
  EXPECT_EQ(SinksAtHost(), 1u);
  EXPECT_EQ(handler_.references, 1u);
  // The second Advise drops the old connection before it makes a new one, which accounts for the
  // single Unadvise call.
  EXPECT_EQ(Calls("IConnectionPoint.Unadvise"), 1u);
  const std::vector<std::u16string> expected = {
      u"Advising for events when the sink is already advised.", u"Attempting to unadvise...",
      u"Event sink successfully unadvised for notifications.", u"succeeded.",
      u"Event sink successfully advised for notifications."};
  // The order is part of the check: the warning, the attempt, its result, and only then the new
  // connection.
  EXPECT_EQ(TraceMessages(), expected);
  for (const kpl::test::KplLogEntry& entry : kpl::test::kplLogEntries()) {
    // All five messages of this path have level 2, while the refused Advise in the next test is
    // logged at level 0.
    EXPECT_EQ(entry.level, 2);
    EXPECT_EQ(entry.sourceFile, u"PSEventSink");
  }
  drive_->FireUIEvent(host::events::kUIFlush, {});
  // A leftover second connection would have delivered Flush twice.
  EXPECT_EQ(handler_.heard, std::vector<std::string>{"Flush"});
}

TEST_F(EventSinkTest, ARefusedAdviseStoresNothing) {
  FailNext("IConnectionPoint", "Advise");
  EXPECT_EQ(sink_->Advise(ModuleUnknown(), &handler_), E_FAIL);
  EXPECT_EQ(SinksAtHost(), 0u);
  EXPECT_EQ(handler_.references, 0u);
  // Back at the creator's single reference: the refused connection has kept none of the sink's.
  EXPECT_EQ(sink_->m_dwRef, 1);
  // S_FALSE shows that the sink counts itself as idle, with no half-made connection to take down.
  EXPECT_EQ(sink_->Unadvise(), S_FALSE);
  ASSERT_EQ(kpl::test::kplLogEntries().size(), 1u);
  EXPECT_EQ(kpl::test::kplLogEntries()[0].message, u"Event sink failed to advise for notifications.");
  EXPECT_EQ(kpl::test::kplLogEntries()[0].level, 0);
}

TEST_F(EventSinkTest, ARefusedReAdviseReturnsTheUnadviseFailure) {
  ASSERT_EQ(sink_->Advise(ModuleUnknown(), &handler_), S_OK);
  kpl::test::clearKplLog();
  // The first Advise is in the host's log already. Clearing it makes the zero below speak for the
  // second call alone.
  host::Runtime().log.Clear();
  FailNext("IConnectionPoint", "Unadvise");
  EXPECT_EQ(sink_->Advise(ModuleUnknown(), &handler_), E_FAIL);
  // The new connection is not even tried once the old one could not be dropped; otherwise two
  // could exist side by side.
  EXPECT_EQ(Calls("IConnectionPoint.Advise"), 0u);
  const std::vector<std::u16string> expected = {u"Advising for events when the sink is already advised.",
                                                u"Attempting to unadvise...", u"Event sink failed to unadvise.",
                                                u"failed", u"Failed to unadvised for events."};
  EXPECT_EQ(TraceMessages(), expected);
}

// A refused disconnection must not leave the handler reachable: the dialog behind it is about to go.
TEST_F(EventSinkTest, ARefusedUnadviseDropsTheHandlerAndCanBeRetried) {
  ASSERT_EQ(sink_->Advise(ModuleUnknown(), &handler_), S_OK);
  FailNext("IConnectionPoint", "Unadvise");
  EXPECT_EQ(sink_->Unadvise(), E_FAIL);
  EXPECT_EQ(handler_.references, 0u);
  // The host still has the sink although the handler is gone. Events therefore keep arriving at
  // the sink and must stop there.
  EXPECT_EQ(SinksAtHost(), 1u);
  FireAll();
  EXPECT_TRUE(handler_.heard.empty());
  // The sink has kept what it needs to name the connection, so the retry succeeds, and only then
  // is the connection's reference returned.
  EXPECT_EQ(sink_->Unadvise(), S_OK);
  EXPECT_EQ(SinksAtHost(), 0u);
  EXPECT_EQ(sink_->m_dwRef, 1);
}

TEST_F(EventSinkTest, ASinkDestroyedWhileAdvisedLeavesNoConnectionBehind) {
  ASSERT_EQ(sink_->Advise(ModuleUnknown(), &handler_), S_OK);
  // The exchange sets sink_ to null before the delete, so TearDown does not touch the destroyed
  // sink.
  delete std::exchange(sink_, nullptr);
  // The destructor has disconnected by itself, without a call to Unadvise from the owner.
  EXPECT_EQ(SinksAtHost(), 0u);
  EXPECT_EQ(handler_.references, 0u);
  // The creator's reference was never given back.
  EXPECT_EQ(TraceMessages().back(), u"Nonzero reference count during event sink destruction.");
  FireAll();
  EXPECT_TRUE(handler_.heard.empty());
}

TEST_F(EventSinkTest, TheOwnersLastReleaseAfterUnadviseEndsTheSinkQuietly) {
  ASSERT_EQ(sink_->Advise(ModuleUnknown(), &handler_), S_OK);
  ASSERT_EQ(sink_->Unadvise(), S_OK);
  kpl::test::clearKplLog();
  // Zero means the creator's reference was the last. In contrast to the plain delete in the test
  // above, nothing is logged.
  EXPECT_EQ(std::exchange(sink_, nullptr)->ExternalRelease(), 0u);
  EXPECT_TRUE(TraceMessages().empty());
}

}  // namespace
}  // namespace moddef_test
