// Binding the director to the host's module and session, its host events, and what it leaves behind.
#include "ModDefCore/WindowHandleValue.h"
#include "director_fixture.h"
#include "host/HostEvents.h"

namespace moddef_test {
namespace {

using InitTest = DirectorTest;
using EventsTest = DirectorTest;

// Runs Init once per row, each row with a single step made to fail, and compares the HRESULT and
// the trace. The result is not always the code the host gave: a refused GetDialogManager comes
// back as E_FAIL with nothing traced in one row, while the row that passes 2 to FailNext expects
// E_ACCESSDENIED itself and a message.
TEST_F(InitTest, EachFailingStepIsReturned) {
  struct Case {
    const char* name;
    std::function<void()> arrange;
    bool nullModule, nullParent;
    HRESULT hr;
    const char16_t* logged;  // null: nothing logged
  };
  const std::vector<Case> cases = {
      {"null module", [] {}, true, false, E_INVALIDARG, u"Error: Interface pointer check failed!"},
      {"null parent", [] {}, false, true, E_INVALIDARG, u"Error: Interface pointer check failed!"},
      {"no dialog manager", [] { FailNext("IPVModDefParent", "GetDialogManager", E_ACCESSDENIED); }, false, false,
       E_FAIL, nullptr},
      {"no IModule3", [] { host::Runtime().faults.Refuse("Drive1", IID_IModule3); }, false, false, E_NOINTERFACE,
       u"Error: Invalid pointer to IModule3 interface"},
      {"no editing copy", [] { FailNext("IModule", "GetEditableTypeDefinition", E_ACCESSDENIED); }, false, false,
       E_ACCESSDENIED, u"Error: Invalid pointer to ITypeDefinition interface"},
      {"lock manager", [] { FailNext("IPVModDefParent", "GetDialogManager", E_ACCESSDENIED, 2); }, false, false,
       E_ACCESSDENIED, u"Error initializing dialog lock manager for Module Definition dialog"},
  };
  // The faults and the trace are cleared before each row is arranged, so a fault that a row never
  // used up, or a message it left, cannot decide the next one.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    host::Runtime().faults.Clear();
    kpl::test::clearKplLog();
    c.arrange();
    // A new dialog for each row keeps a half-finished Init from helping the next. It also runs the
    // destructor after every kind of failed Init.
    TestDefinitionDialog dialog;
    EXPECT_EQ(dialog.Init(c.nullModule ? nullptr : ModuleUnknown(), c.nullParent ? nullptr : ParentComponent()), c.hr);
    // With no message given the whole trace must be empty. Otherwise only the named message is
    // counted, so further entries would not fail the row.
    if (c.logged == nullptr) {
      EXPECT_TRUE(TraceMessages().empty());
    } else {
      EXPECT_EQ(TraceCount(c.logged), 1u);
    }
  }
}

TEST_F(InitTest, ABoundDialogIsRegisteredWithTheHostWhileItsWindowExists) {
  auto dialog = std::make_unique<TestDefinitionDialog>();
  InitDialog(*dialog);
  EXPECT_NE(dialog->GetTypeDefinition(), nullptr);
  EXPECT_EQ(dialog->GetModule(), static_cast<IModule*>(drive_));
  EXPECT_NE(dialog->GetIModule3(), nullptr);
  EXPECT_EQ(dialog->GetParentComponent(), ParentComponent());
  ASSERT_NE(dialog->GetStringServer(), nullptr);
  EXPECT_EQ(dialog->GetStringServer()->GetString(4), CString(u"Revision:")) << "without accelerator marks";
  ASSERT_TRUE(dialog->Open());
  // The handle is copied because it is still needed for IsWindow after the dialog is destroyed.
  const HWND window = dialog->m_hWnd;
  // The host lists its dialogs as LONG values, so the window handle is converted before the
  // comparison.
  EXPECT_EQ(HostManager()->RegisteredDialogs(), std::vector<LONG>{WindowHandleValue(window)});
  dialog.reset();  // the window goes with the dialog, before the manager is let go
  EXPECT_FALSE(IsWindow(window));
  EXPECT_TRUE(HostManager()->RegisteredDialogs().empty());
}

TEST_F(EventsTest, HostEventsReachTheDialogWhileItIsAdvised) {
  auto dialog = std::make_unique<TestDefinitionDialog>();
  InitDialog(*dialog);
  EXPECT_EQ(dialog->AdviseForEvents(), E_FAIL) << "no sink before the window exists";
  EXPECT_EQ(TraceCount(u"Error: Invalid pointer to the Event Sink object"), 1u);
  ASSERT_TRUE(dialog->Open());
  ASSERT_EQ(dialog->AdviseForEvents(), S_OK);

  drive_->FireUIEvent(host::events::kUIDataChanged, {});
  EXPECT_EQ(dialog->calls, std::vector<std::string>{"UpdateControls"});
  EXPECT_TRUE(dialog->IsDirtyTrackingEnabled()) << "on after a refresh, though it was off before";
  EXPECT_FALSE(dialog->IsDirty()) << "the refresh is no change";

  // Cleared so that the list checked further down holds just the calls made from here on.
  dialog->calls.clear();
  dialog->updateControlsResult = E_UNEXPECTED;
  // Called directly because a fired event does not show the handler's HRESULT to the test.
  EXPECT_EQ(dialog->TessarStateChanged(3), E_UNEXPECTED);
  // Counted before the event below runs the same handler a second time.
  EXPECT_EQ(TraceCount(u"Error updating Grid Based Module Definition dialog controls"), 1u);
  drive_->FireUIEvent(host::events::kUITessarStateChanged, {3});
  drive_->FireUIEvent(host::events::kUIReverted, {});
  drive_->FireUIEvent(host::events::kUIFlush, {});
  // The first UpdateControls comes from the direct call and the second from the fired event. Both
  // fail, and Reverted and Flush still arrive, so one failing handler does not end the connection.
  EXPECT_EQ(dialog->calls, (std::vector<std::string>{"UpdateControls", "UpdateControls", "Reverted", "Flush"}));

  // The next check compares the complete trace, so the earlier error messages have to go first.
  kpl::test::clearKplLog();
  EXPECT_EQ(dialog->DirtyStateChanged(), S_OK);
  EXPECT_EQ(TraceMessages(),
            std::vector<std::u16string>{u"DirtyStateChanged event not supported by Module Definition dialog"});
  for (HRESULT hr : {dialog->ModuleStatusChanged(), dialog->ModuleDefinitionChanged(), dialog->ModuleDeleted()})
    EXPECT_EQ(hr, S_OK);

  IUnknown* handler = nullptr;
  EXPECT_EQ(dialog->QueryInterface(IID_IPVEventHandler2, reinterpret_cast<void**>(&handler)), S_OK);
  // The counts show that QueryInterface hands out a counted pointer, but they do not own the
  // dialog: it ends with the unique_ptr's reset below, although Release has just answered 1.
  EXPECT_EQ(handler->AddRef(), 2u);
  EXPECT_EQ(handler->Release(), 1u);
  EXPECT_EQ(dialog->QueryInterface(IID_IPVChild, reinterpret_cast<void**>(&handler)), E_NOINTERFACE);

  dialog.reset();
  // Had the connection outlived the dialog, this event would run into a destroyed handler.
  EXPECT_EQ(drive_->FireUIEvent(host::events::kUIDataChanged, {}), 0u) << "no sink is left at the host";
}

// The dialog is neither opened nor advised here. DataChanged is called directly, which shows that
// dirty tracking is switched on again on the failure path too and not only after a successful
// refresh.
TEST_F(EventsTest, AFailedRefreshOnADataChangeIsReturnedAndTrackingComesBack) {
  TestDefinitionDialog dialog;
  InitDialog(dialog);
  dialog.updateControlsResult = E_UNEXPECTED;
  EXPECT_EQ(dialog.DataChanged(), E_UNEXPECTED);
  EXPECT_EQ(TraceCount(u"Error updating controls on the Module Definition dialog"), 1u);
  EXPECT_TRUE(dialog.IsDirtyTrackingEnabled());
}

}  // namespace
}  // namespace moddef_test
