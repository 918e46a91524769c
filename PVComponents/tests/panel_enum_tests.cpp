// CPVPanelEnum: the walks over the control list and where they stop, the page services passed on to the host,
// and the tool tips.
#include <map>

#include "panel_support.h"

namespace paneltest {
namespace {

// Drives a test page through its walks over the control list, its host services and its tool tips,
// then checks return codes, the calls the controls received and the log. Scripted controls all
// append to this one list, so its order shows the order of a walk across controls. A test scripts
// its controls, hands them to the page through Add, which also wipes the list, and then calls the
// page. Results can be rescripted between calls, but the list then keeps growing unless the test
// clears it again.
std::vector<std::string> g_calls;

// A control with scripted results (S_OK unless told), recording "<name>.<method>" for every call it gets.
class ScriptedCtrl : public IPVCtrl, public IPVEventHandler2 {
 public:
  // With answersEvents false the object still implements IPVEventHandler2 but QueryInterface
  // refuses it, which gives a control that can receive only the IPVCtrl calls.
  explicit ScriptedCtrl(std::string name, bool answersEvents = true)
      : m_name(std::move(name)), m_answersEvents(answersEvents) {}

  // The key is the bare method name, without the arguments that the call list shows. A later
  // answer for the same method replaces the earlier one, and returning the control lets several
  // answers be chained.
  ScriptedCtrl& Answer(const std::string& method, HRESULT hr) {
    m_results[method] = hr;
    return *this;
  }

  STDMETHODIMP QueryInterface(REFIID iid, void** object) override {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    // Both interface bases lead to IUnknown, so one path has to be chosen; going through IPVCtrl
    // each time keeps the object's COM identity the same.
    if (iid == IID_IUnknown) *object = static_cast<IPVCtrl*>(this);
    if (iid == IID_IPVEventHandler2 && m_answersEvents) *object = static_cast<IPVEventHandler2*>(this);
    if (*object == nullptr) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  // The count starts at zero and reaching zero deletes nothing, because the tests own these
  // objects as locals. It therefore reads directly as the references taken and not yet given back.
  STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(++references); }
  STDMETHODIMP_(ULONG) Release() override { return static_cast<ULONG>(--references); }

  // The pointer is stored before the scripted result is returned, so it is visible even when the
  // control refuses the page.
  STDMETHODIMP SetIPVPropPageEnum(IPVPropPageEnum* page) override {
    this->page = page;
    return Call("SetIPVPropPageEnum");
  }
  // Kept without AddRef, so the module's reference count shows only what the page itself does with
  // it.
  STDMETHODIMP SetIModule(IUnknown* module) override {
    this->module = module;
    return Call("SetIModule");
  }
  STDMETHODIMP PreInitialActivate() override { return Call("PreInitialActivate"); }
  STDMETHODIMP OnActivate() override { return Call("OnActivate"); }
  STDMETHODIMP OnDeactivate() override { return Call("OnDeactivate"); }
  STDMETHODIMP Save() override { return Call("Save"); }
  STDMETHODIMP Refresh() override { return Call("Refresh"); }
  STDMETHODIMP ClearDirty() override { return Call("ClearDirty"); }
  // The arguments go into the recorded text only; the result is still looked up under
  // "OnChangedCtrlData".
  STDMETHODIMP OnChangedCtrlData(LONG a, LONG b) override {
    return Call("OnChangedCtrlData", "(" + std::to_string(a) + "," + std::to_string(b) + ")");
  }
  STDMETHODIMP HandleValidationError(LONG, LONG, LONG) override { return Call("HandleValidationError"); }
  STDMETHODIMP PostModDefChange() override { return Call("PostModDefChange"); }
  STDMETHODIMP TessarStateChanged(LONG mode) override {
    return Call("TessarStateChanged", "(" + std::to_string(mode) + ")");
  }
  STDMETHODIMP ModuleStatusChanged() override { return Call("ModuleStatusChanged"); }
  STDMETHODIMP Flush() override { return Call("Flush"); }
  STDMETHODIMP DataChanged() override { return Call("DataChanged"); }
  STDMETHODIMP ModuleDefinitionChanged() override { return Call("ModuleDefinitionChanged"); }
  STDMETHODIMP Reverted() override { return Call("Reverted"); }
  STDMETHODIMP DirtyStateChanged() override { return Call("DirtyStateChanged"); }
  STDMETHODIMP ModuleDeleted() override { return Call("ModuleDeleted"); }

  IPVPropPageEnum* page = nullptr;
  IUnknown* module = nullptr;
  LONG references = 0;

 private:
  // Records first and looks up the result afterwards, so a failing call is listed as well. With
  // Answer("Save", E_FAIL) on control a, the list gains "a.Save" and the caller gets E_FAIL.
  HRESULT Call(const std::string& method, const std::string& arguments = "") {
    g_calls.push_back(m_name + "." + method + arguments);
    auto found = m_results.find(method);
    return found == m_results.end() ? S_OK : found->second;
  }

  std::string m_name;
  bool m_answersEvents;
  std::map<std::string, HRESULT> m_results;
};

// A failure code that the page treats differently from E_FAIL: Save ends its walk at it, and
// OnDeactivate returns it without a log entry. The cast is needed because HRESULT is signed and
// the literal does not fit its positive range.
constexpr HRESULT kHostError = static_cast<HRESULT>(0x80040205);

class PanelEnumTest : public PanelTest {
 protected:
  void SetUp() override {
    PanelTest::SetUp();
    // The list is global to the executable, so entries of an earlier test would otherwise still be
    // in it.
    g_calls.clear();
  }
  void TearDown() override {
    // The page must go before the base tears down the session, the window and COM, and the base
    // ends by expecting that no panel holds a module lock any more. The scripted controls, locals
    // of the test body, are already gone at this point.
    page_.reset();
    PanelTest::TearDown();
  }
  // Adds the controls to the page and forgets what they were told so far.
  void Add(std::initializer_list<ScriptedCtrl*> controls) {
    // Adding a control makes the page call SetIPVPropPageEnum on it, and that call is recorded
    // too. Clearing afterwards lets each test list only the calls it is about.
    for (ScriptedCtrl* c : controls) ASSERT_EQ(page_->AddControlToList(c), S_OK);
    g_calls.clear();
  }
  // Covers only entries whose source is PVPanelEnum. Messages of the CPVPanel base are logged
  // under PVPanel and have to be fetched separately.
  std::vector<std::string> Log() const { return Logged(u"PVPanelEnum"); }

  // Constructed together with the fixture object, so the page exists before SetUp runs.
  Held<CTestPage> page_;
};

// An empty walk normally succeeds. The exceptions are the two calls that need some control to act:
// a validation error nobody takes is E_FAIL, and a definition change nobody made is S_FALSE.
TEST_F(PanelEnumTest, APageWithoutControlsAnswersItsDefaults) {
  EXPECT_EQ(page_->Refresh(), S_OK);
  EXPECT_EQ(page_->ClearDirty(), S_OK);
  EXPECT_EQ(page_->PreInitialActivate(), S_OK);
  EXPECT_EQ(page_->OnActivate(), S_OK);
  EXPECT_EQ(page_->OnDeactivate(), S_OK);
  EXPECT_EQ(page_->Save(), S_OK);
  EXPECT_EQ(page_->TessarStateChanged(2), S_OK);
  EXPECT_EQ(page_->Reverted(), S_OK);
  EXPECT_EQ(page_->HandleValidationError(1, 2, 3), E_FAIL);
  EXPECT_EQ(page_->PostModDefChange(), S_FALSE);
  // Starts with one entry so that the check below proves the caller's list is emptied even though
  // the call fails.
  std::list<IPVCtrl*> controls{nullptr};
  EXPECT_EQ(page_->GetControlList(controls), E_FAIL);
  EXPECT_TRUE(controls.empty());
  EXPECT_EQ(Log(), (std::vector<std::string>{"CPVPanelEnum::GetControlList: Control list is empty."}));
}

TEST_F(PanelEnumTest, SaveStopsAtAHostErrorCodeAndOtherwiseAnswersTheLastFailure) {
  ScriptedCtrl a("a"), b("b"), c("c");
  // An ordinary failure does not end the walk: b is still asked after a fails. The host error from
  // b does end it, so c is missing from the list.
  a.Answer("Save", E_FAIL);
  b.Answer("Save", kHostError);
  Add({&a, &b, &c});
  EXPECT_EQ(page_->Save(), kHostError);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"a.Save", "b.Save"}));
  // Two controls failed but a single entry is expected, so Save does not log once for each
  // failure.
  EXPECT_EQ(Log(), (std::vector<std::string>{"CPVPanelEnum::Save: A control failed to handle save event."}));

  b.Answer("Save", E_FAIL);
  c.Answer("Save", E_ACCESSDENIED);
  a.Answer("Save", S_OK);
  g_calls.clear();
  // The results are now S_OK, E_FAIL and E_ACCESSDENIED. The walk runs to its end and the later
  // failure replaces the earlier one.
  EXPECT_EQ(page_->Save(), E_ACCESSDENIED);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"a.Save", "b.Save", "c.Save"}));
}

TEST_F(PanelEnumTest, LifeCycleWalksAskEveryControlAndAnswerTheLastFailure) {
  ScriptedCtrl a("a"), b("b"), c("c");
  a.Answer("Refresh", E_FAIL).Answer("ClearDirty", E_ABORT).Answer("OnActivate", E_FAIL);
  c.Answer("Refresh", E_ACCESSDENIED).Answer("PreInitialActivate", E_FAIL);
  Add({&a, &b, &c});
  EXPECT_EQ(page_->Refresh(), E_ACCESSDENIED);
  // Only a, the first control, fails here. The successes of b and c must not overwrite its
  // E_ABORT.
  EXPECT_EQ(page_->ClearDirty(), E_ABORT);
  EXPECT_EQ(page_->PreInitialActivate(), E_FAIL);
  EXPECT_EQ(page_->OnActivate(), E_FAIL);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"a.Refresh", "b.Refresh", "c.Refresh", "a.ClearDirty", "b.ClearDirty",
                                               "c.ClearDirty", "a.PreInitialActivate", "b.PreInitialActivate",
                                               "c.PreInitialActivate", "a.OnActivate", "b.OnActivate",
                                               "c.OnActivate"}));
  // These walks log once for each failing control, hence two Refresh entries, for a and c, and one
  // for each of the others.
  EXPECT_EQ(Log(), (std::vector<std::string>{
                       "CPVPanelEnum::Refresh: A control failed to handle the refresh event.",
                       "CPVPanelEnum::Refresh: A control failed to handle the refresh event.",
                       "CPVPanelEnum::ClearDirty: A control failed to handle the clear dirty event.",
                       "CPVPanelEnum::PreInitialActivate: A control failed to handle the pre-initial activate event.",
                       "CPVPanelEnum::OnActivate: A control failed to handle the on activate event."}));
}

TEST_F(PanelEnumTest, DeactivationStopsAtTheFirstFailureAndLogsOnlyUnknownOnes) {
  ScriptedCtrl a("a"), b("b"), c("c");
  b.Answer("OnDeactivate", kHostError);
  Add({&a, &b, &c});
  // Unlike Save, this walk ends at b and c is not asked to deactivate.
  EXPECT_EQ(page_->OnDeactivate(), kHostError);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"a.OnDeactivate", "b.OnDeactivate"}));
  EXPECT_TRUE(Log().empty());
  b.Answer("OnDeactivate", E_FAIL);
  // The code is returned just as before, but E_FAIL is not a host error code, so this time an
  // entry is written.
  EXPECT_EQ(page_->OnDeactivate(), E_FAIL);
  EXPECT_EQ(Log(), (std::vector<std::string>{"CPVPanelEnum::OnDeactivate: Unknown error returned from OnDeactivate."}));
}

TEST_F(PanelEnumTest, AValidationErrorGoesToTheFirstControlThatTakesIt) {
  ScriptedCtrl a("a"), b("b"), c("c");
  a.Answer("HandleValidationError", E_FAIL);
  // S_FALSE is a success code, so it counts as taking the error. The walk ends at b and hands back
  // S_FALSE itself rather than turning it into S_OK.
  b.Answer("HandleValidationError", S_FALSE);
  Add({&a, &b, &c});
  EXPECT_EQ(page_->HandleValidationError(1, 2, 3), S_FALSE);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"a.HandleValidationError", "b.HandleValidationError"}));
  b.Answer("HandleValidationError", E_ABORT);
  c.Answer("HandleValidationError", E_ACCESSDENIED);
  EXPECT_EQ(page_->HandleValidationError(1, 2, 3), E_ACCESSDENIED);  // none takes it: the last refusal
}

TEST_F(PanelEnumTest, AModuleDefinitionChangeIsDoneWhenOneControlDidIt) {
  ScriptedCtrl a("a"), b("b");
  a.Answer("PostModDefChange", S_OK);
  b.Answer("PostModDefChange", E_FAIL);
  Add({&a, &b});
  // The S_OK from a outweighs the later failure of b, the opposite of the life-cycle walks, where
  // the last failure wins.
  EXPECT_EQ(page_->PostModDefChange(), S_OK);
  a.Answer("PostModDefChange", S_FALSE);
  // With S_FALSE from a and E_FAIL from b nobody made the change, and the answer is S_FALSE. The
  // failure shows up only in the log.
  EXPECT_EQ(page_->PostModDefChange(), S_FALSE);
  // One entry for b from each of the two calls.
  EXPECT_EQ(Log(), (std::vector<std::string>{"CPVPanelEnum::PostModDefChange: Control failed PostModDefChange().",
                                             "CPVPanelEnum::PostModDefChange: Control failed PostModDefChange()."}));
}

TEST_F(PanelEnumTest, EventsReachOnlyControlsThatAnswerThemButEveryControlGetsTheLifeCycle) {
  ScriptedCtrl a("a"), quiet("quiet", false), c("c");
  a.Answer("DataChanged", E_FAIL);
  Add({&a, &quiet, &c});
  EXPECT_EQ(page_->TessarStateChanged(4), S_OK);
  // The failure of a does not keep c from getting the event.
  EXPECT_EQ(page_->DataChanged(), E_FAIL);
  EXPECT_EQ(page_->ModuleDeleted(), S_OK);  // not passed on
  EXPECT_EQ(page_->Flush(), S_OK);
  // Refresh belongs to IPVCtrl and needs no event interface, so the quiet control is called again
  // here.
  EXPECT_EQ(page_->Refresh(), S_OK);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"a.TessarStateChanged(4)", "c.TessarStateChanged(4)", "a.DataChanged",
                                               "c.DataChanged", "a.Flush", "c.Flush", "a.Refresh", "quiet.Refresh",
                                               "c.Refresh"}));
  const std::string skipped = "CPVPanelEnum::GetIPVEventHandler2: Control does not support IPVEventHandler2.";
  // The quiet control is skipped once in each of the three event walks. In DataChanged the failure
  // of a is logged before that walk's skip, because a stands ahead of quiet in the list.
  EXPECT_EQ(Log(), (std::vector<std::string>{skipped,
                                             "CPVPanelEnum::DataChanged: A control failed to handle the data changed "
                                             "event.",
                                             skipped, skipped}));
  // Every event handler the walks asked for was given back.
  EXPECT_EQ(a.references, 0);
  // Both controls are still in the page's list at this point, so zero also shows that the list
  // holds no reference of its own.
  EXPECT_EQ(c.references, 0);
}

TEST_F(PanelEnumTest, AControlAddedTwiceHearsEverythingTwiceUntilRemoved) {
  ScriptedCtrl a("a"), refusing("refusing");
  refusing.Answer("SetIPVPropPageEnum", E_ACCESSDENIED);
  EXPECT_EQ(page_->AddControlToList(nullptr), E_INVALIDARG);
  // The page sets itself on the control before listing it, and a refusal is returned as it is. Had
  // the control been listed, it would appear in the ClearDirty calls below.
  EXPECT_EQ(page_->AddControlToList(&refusing), E_ACCESSDENIED);  // not added
  Add({&a, &a});
  EXPECT_EQ(a.page, static_cast<IPVPropPageEnum*>(page_.get()));
  EXPECT_EQ(page_->ClearDirty(), S_OK);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"a.ClearDirty", "a.ClearDirty"}));
  std::list<IPVCtrl*> controls;
  EXPECT_EQ(page_->GetControlList(controls), S_OK);
  EXPECT_EQ(controls.size(), 2u);
  // One removal takes out both entries of the same control, so the ClearDirty after it reaches
  // nobody.
  EXPECT_EQ(page_->RemoveControlFromList(&a), S_OK);
  // A null control is E_FAIL here but E_INVALIDARG when adding.
  EXPECT_EQ(page_->RemoveControlFromList(nullptr), E_FAIL);
  g_calls.clear();
  EXPECT_EQ(page_->ClearDirty(), S_OK);
  EXPECT_TRUE(g_calls.empty());
  EXPECT_EQ(Log(), (std::vector<std::string>{"CPVPanelEnum::AddControlToList: Bad input parameter.",
                                             "CPVPanelEnum::AddControlToList: Unable to set control's IPVPropPageEnum.",
                                             "CPVPanelEnum::RemoveControlFromList: no control interface specified"}));
}

TEST_F(PanelEnumTest, EveryInterfaceOfThePageAnswersTheSamePageEnum) {
  IPVPropPageEnum* expected = page_.get();
  // Each interface base carries its own IUnknown part at its own address, so the casts choose five
  // different entry points into QueryInterface. A plain conversion to IUnknown would be ambiguous.
  IUnknown* interfaces[] = {static_cast<IPVChild*>(page_.get()), static_cast<IPVPanel3*>(page_.get()),
                            static_cast<IPVEventHandler2*>(page_.get()), static_cast<IPVWndMsg*>(page_.get()),
                            static_cast<IPVPropPageEnum*>(page_.get())};
  for (IUnknown* unknown : interfaces) {
    IPVPropPageEnum* found = nullptr;
    ASSERT_EQ(unknown->QueryInterface(IID_IPVPropPageEnum, reinterpret_cast<void**>(&found)), S_OK);
    EXPECT_EQ(found, expected);
    // Balances the reference that QueryInterface added. One left over would keep the page alive
    // past TearDown and fail the unload check there.
    found->Release();
  }
  // And the page enum answers the panel's interfaces.
  IPVChild* child = nullptr;
  ASSERT_EQ(expected->QueryInterface(IID_IPVChild, reinterpret_cast<void**>(&child)), S_OK);
  EXPECT_EQ(child, static_cast<IPVChild*>(page_.get()));
  child->Release();
}

TEST_F(PanelEnumTest, InitHandsTheLentModuleToEveryControl) {
  ScriptedCtrl a("a"), b("b"), c("c");
  b.Answer("SetIModule", E_ABORT);
  Add({&a, &b, &c});
  EXPECT_EQ(page_->Init(nullptr), E_INVALIDARG);
  // Taken before Init, since the session from SetUp may already hold references to the module;
  // only the difference matters.
  const LONG held = module_.references;
  // The E_ABORT from b neither ends the walk nor gets lost behind the success of c.
  EXPECT_EQ(page_->Init(Parent()), E_ABORT);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"a.SetIModule", "b.SetIModule", "c.SetIModule"}));
  EXPECT_EQ(c.module, &module_);
  EXPECT_EQ(module_.references, held);  // nobody took a reference
  // Init answers its own E_UNEXPECTED when the parent cannot supply the module, and does not pass
  // on the parent's E_FAIL.
  FailNext("IPVParent", "GetIModule", E_FAIL);
  EXPECT_EQ(page_->Init(Parent()), E_UNEXPECTED);
  EXPECT_EQ(Log(), (std::vector<std::string>{"CPVPanelEnum::Init: Invalid parameter.",
                                             "CPVPanelEnum::Init: IPVCtrl::SetIModule() failed.",
                                             "CPVPanelEnum::Init: Unable to get IModule interface."}));
}

TEST_F(PanelEnumTest, PageServicesReachTheParentsMethodsAndTheControllerState) {
  IPVPropPageEnum* services = page_.get();
  LONG value = 0;
  VARIANT_BOOL flag = VARIANT_TRUE;
  // Without a parent nothing is passed on.
  EXPECT_EQ(services->GetTessarMode(&value), E_FAIL);
  EXPECT_EQ(services->GetHostWindow(&value), E_FAIL);
  EXPECT_EQ(services->QueryCapability(&flag, 3), E_FAIL);

  ASSERT_EQ(page_->Init(Parent()), S_OK);
  session_->SetTessarMode(8);
  session_->SetRedundancyState(1);
  session_->SetCapability(3, true);
  // Init itself calls the parent to get the module; without this those calls would head the list
  // compared below.
  host::Runtime().log.Clear();
  EXPECT_EQ(services->GetHostWindow(&value), S_OK);
  // The service returns the window handle as a LONG, which has to be converted back before it can
  // be compared.
  EXPECT_EQ(host::panels::WindowFromLong(value), host_);
  // The string stays the test's own: it is allocated here and freed after the call returns.
  BSTR text = SysAllocString(u"Ready");
  EXPECT_EQ(services->SetStatusText(text), S_OK);
  SysFreeString(text);
  EXPECT_EQ(services->QueryCapability(&flag, 3), S_OK);
  EXPECT_EQ(flag, VARIANT_TRUE);
  // Capability 4 was not set. The flag still holds VARIANT_TRUE from capability 3, so reading
  // VARIANT_FALSE proves that the call wrote it.
  EXPECT_EQ(services->QueryCapability(&flag, 4), S_OK);
  EXPECT_EQ(flag, VARIANT_FALSE);
  EXPECT_EQ(services->GetTessarMode(&value), S_OK);
  EXPECT_EQ(value, 8);
  EXPECT_EQ(services->GetRedundancyState(&value), S_OK);
  EXPECT_EQ(value, 1);
  EXPECT_EQ(services->ActivatePanel(static_cast<IPVPanel3*>(page_.get())), S_OK);
  EXPECT_EQ(services->ShowHelpTopic(42), S_OK);
  EXPECT_EQ(services->Notify(5, 6), S_OK);
  // The mode and the redundancy state go through IPVTessarProperties, while the other services go
  // to IPVParent.
  EXPECT_EQ(host::panels::LoggedSteps("call", session_->Describe(), false),
            (std::vector<std::string>{"IPVParent.GetHostWindow -> S_OK", "IPVParent.SetStatusText(\"Ready\") -> S_OK",
                                      "IPVParent.QueryCapability(3) -> S_OK", "IPVParent.QueryCapability(4) -> S_OK",
                                      "IPVTessarProperties.GetTessarMode -> S_OK",
                                      "IPVTessarProperties.GetRedundancyState -> S_OK", "IPVParent.ActivatePanel -> S_OK",
                                      "IPVParent.ShowHelpTopic(42) -> S_OK", "IPVParent.Notify(5, 6) -> S_OK"}));
  // The parent's failures are answered unchanged.
  FailNext("IPVParent", "Notify", E_ACCESSDENIED);
  EXPECT_EQ(services->Notify(5, 6), E_ACCESSDENIED);
  // A parent without controller properties.
  host::Runtime().faults.Refuse(session_->Describe(), IID_IPVTessarProperties);
  EXPECT_EQ(services->GetTessarMode(&value), E_FAIL);
  EXPECT_EQ(Log(), std::vector<std::string>{});
  // The first three entries come from the three calls made before Init, the fourth from the
  // refused IPVTessarProperties. They stand under PVPanel because the base class looks up the
  // parent.
  EXPECT_EQ(Logged(u"PVPanel"),
            (std::vector<std::string>{"CPVPanel::GetIPVParent: Panel has invalid parent pointer.",
                                      "CPVPanel::GetIPVParent: Panel has invalid parent pointer.",
                                      "CPVPanel::GetIPVParent: Panel has invalid parent pointer.",
                                      "CPVPanel::GetIPVTessarProperties: Panel's parent does not support "
                                      "IPVTessarProperties."}));
}

TEST_F(PanelEnumTest, AChangedControlMarksTheProfileDirtyAndEveryControlHearsOfIt) {
  ScriptedCtrl a("a"), b("b");
  a.Answer("OnChangedCtrlData", E_FAIL);
  Add({&a, &b});
  ASSERT_EQ(page_->Init(Parent()), S_OK);
  // Init has just recorded SetIModule for both controls.
  g_calls.clear();
  // The values 3 and 4 arrive unchanged at both controls. The E_FAIL from a becomes the result
  // although b succeeds after it.
  EXPECT_EQ(page_->CtrlModified(3, 4, VARIANT_TRUE), E_FAIL);
  EXPECT_TRUE(session_->IsProfileDirty());
  EXPECT_EQ(g_calls, (std::vector<std::string>{"a.OnChangedCtrlData(3,4)", "b.OnChangedCtrlData(3,4)"}));
  // Resets the mark left by the first call, so that the check below can show that a refused
  // SetProfileDirty leaves the profile unmarked.
  session_->ClearProfileDirty();
  FailNext("IPVParent", "SetProfileDirty", E_FAIL);
  EXPECT_EQ(page_->CtrlModified(3, 4, VARIANT_TRUE), E_FAIL);
  EXPECT_FALSE(session_->IsProfileDirty());
  EXPECT_EQ(Logged(u"PVPanel"), (std::vector<std::string>{"CPVPanel::SetDirty: Panel's call to SetProfileDirty() failed."}));
}

TEST_F(PanelEnumTest, FocusAndWindowRequestsCheckTheirArguments) {
  ASSERT_EQ(page_->Init(Parent()), S_OK);
  // The edit control 2001 exists only once the window has been created from the page's template.
  ASSERT_EQ(page_->Create(host_), S_OK);
  CWnd* window = nullptr;
  EXPECT_EQ(page_->GetPropPageEnumCWnd(nullptr), E_INVALIDARG);
  EXPECT_EQ(page_->GetPropPageEnumCWnd(&window), S_OK);
  // The page has several bases, so the pointer is compared with its CWnd part.
  EXPECT_EQ(window, static_cast<CWnd*>(page_.get()));
  EXPECT_EQ(page_->RequestInputFocus(nullptr), E_INVALIDARG);
  CWnd* edit = page_->GetDlgItem(2001);
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(page_->RequestInputFocus(edit), S_OK);
  EXPECT_EQ(CWnd::GetFocus(), edit);
  // The default focus control gets the focus when the page is activated.
  ::SetFocus(host_);
  // Called through the interface, as a control would do it. The focus was moved to the host window
  // first, so only OnActivate can bring it back to the edit.
  EXPECT_EQ(static_cast<IPVPropPageEnum*>(page_.get())->SetDefaultFocusControl(edit), S_OK);
  EXPECT_EQ(page_->OnActivate(), S_OK);
  EXPECT_EQ(::GetFocus(), edit->m_hWnd);
}

TEST_F(PanelEnumTest, ToolTipsAreMadeOnceWithTheirWidthAndDelays) {
  EXPECT_EQ(page_->AddToolTip(nullptr, u"tip", 1), -1);
  ASSERT_EQ(page_->Create(host_), S_OK);
  // The control exists now, but AddToolTip still answers -1, because ShowToolTips is what makes
  // the tool-tip window.
  EXPECT_EQ(page_->AddToolTip(page_->GetDlgItem(2001), u"tip", 1), -1);  // no tool-tip window yet
  ASSERT_TRUE(page_->ShowToolTips(TRUE));
  // The page calls back its own FillToolTips override while making the tool-tip window.
  EXPECT_EQ(page_->fills, 1);
  EXPECT_EQ(page_->toolResult, 6);  // id 5 + 1
  CToolTipCtrl* tips = page_->Tips();
  ASSERT_NE(tips, nullptr);
  // 0x7FFF is 32767, as a width in pixels and below as a delay in milliseconds, so a tip stays up
  // for about 32.8 seconds.
  EXPECT_EQ(tips->GetMaxTipWidth(), 0x7FFF);
  EXPECT_EQ(tips->GetDelayTime(TTDT_AUTOPOP), 0x7FFF);
  EXPECT_EQ(tips->GetDelayTime(TTDT_INITIAL), 200);
  EXPECT_EQ(tips->GetDelayTime(TTDT_RESHOW), 200);
  EXPECT_EQ(tips->GetToolCount(), 1);
  CWnd* edit = page_->GetDlgItem(2001);
  CString text;
  // A tool is found by its control together with the id it was added with, here 5, not by the 6
  // that AddToolTip returned.
  tips->GetText(text, edit, 5);
  EXPECT_EQ(text, u"Edit tip");
  page_->UpdateToolTipText(edit, 5, u"New tip");
  tips->GetText(text, edit, 5);
  EXPECT_EQ(text, u"New tip");
  // A second call only changes the activation: no second window, no second filling.
  const HWND window = tips->m_hWnd;
  ASSERT_TRUE(page_->ShowToolTips(FALSE));
  EXPECT_EQ(page_->fills, 1);
  EXPECT_EQ(page_->Tips()->m_hWnd, window);
  // A second filling would have shown in the fill counter; the tool and its window outlive being
  // switched off.
  EXPECT_EQ(tips->GetToolCount(), 1);
}

}  // namespace
}  // namespace paneltest
