// Directed controls: which director a control reaches, a director reached over COM through the control's own
// wrapper, and the label that follows the controls it labels.
#include <string>
#include <vector>

#include "ModDefCore/IModuleCache.h"
#include "ModDefCore/ModDefDirectedCtrlBase.h"
#include "ModDefCore/ModDefLabel.h"
#include "director_fixture.h"

namespace moddef_test {
namespace {

// A director in its COM form, as another component would offer it; it records what it is told.
class FakeTreeDirector final : public ITreeModDefDirector {
 public:
  // A successful query hands out the pointer without adding a reference. That is enough here
  // because this object's AddRef and Release keep no count.
  STDMETHODIMP QueryInterface(REFIID iid, void** object) override {
    if (iid == IID_IUnknown || iid == IID_ITreeModDefDirector) {
      *object = static_cast<ITreeModDefDirector*>(this);
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  // The counts are constants: the director is a local variable of the test, so no Release may
  // destroy it and scope alone ends its life. Each test declares it before the controls and
  // wrappers that point at it, which means they are destroyed first.
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  // The notifications answer S_FALSE rather than S_OK, so a wrapper that passes the result on can
  // be told from one that reports a fixed success.
  STDMETHODIMP Init(IUnknown*, IUnknown*) override { return Record("Init", S_FALSE); }
  STDMETHODIMP Notify(LONG) override { return Record("Notify", S_FALSE); }
  STDMETHODIMP GetParentComponent(IUnknown** parent) override { return Hand(parent, parentComponent); }
  STDMETHODIMP OnMajorRevChange() override { return Record("OnMajorRevChange", S_FALSE); }
  STDMETHODIMP OnMinorRevChange() override { return Record("OnMinorRevChange", S_FALSE); }
  STDMETHODIMP OnElecKeyingChange() override { return Record("OnElecKeyingChange", S_FALSE); }
  STDMETHODIMP OnFieldChange(LONG field) override { return Record("OnFieldChange " + std::to_string(field), S_FALSE); }
  STDMETHODIMP GetIModulePropertyCache(ITreeModDefPropertyCache** cache) override { return Hand(cache, &comCache); }
  STDMETHODIMP GetStringServer(IStringServer** server) override { return Hand(server, stringServer.p); }
  // A null literal gives the template nothing to deduce from, hence the explicit arguments. The
  // caller gets a null pointer and E_FAIL, as from a director that has no such object.
  STDMETHODIMP GetTypeDefinition(ITypeDefinition** typeDefinition) override {
    return Hand<ITypeDefinition, ITypeDefinition>(typeDefinition, nullptr);
  }
  STDMETHODIMP GetModule(IModule** module) override { return Hand<IModule, IModule>(module, nullptr); }
  STDMETHODIMP GetIModule3(IModule3** module) override { return Hand<IModule3, IModule3>(module, nullptr); }
  // The gates come in two flavours, BOOL and VARIANT_BOOL, each fed from its own field. A test can
  // therefore give the two kinds different raw values and see how the wrapper converts each.
  STDMETHODIMP CanChangeModuleDefinition(BOOL* allowed) override { return Answer(allowed, boolAnswer); }
  STDMETHODIMP CanChangeModuleProperties(VARIANT_BOOL* allowed) override { return Answer(allowed, variantAnswer); }
  STDMETHODIMP SafetySecuredStateAllowsModuleDefinition(VARIANT_BOOL* allowed) override {
    return Answer(allowed, variantAnswer);
  }
  STDMETHODIMP RedundancyAllowsModuleDefinition(VARIANT_BOOL* allowed) override {
    return Answer(allowed, variantAnswer);
  }
  STDMETHODIMP DirtyStateAllowsModuleDefinition(VARIANT_BOOL* allowed) override {
    return Answer(allowed, variantAnswer);
  }
  STDMETHODIMP TessarModeAllowsModuleDefinition(BOOL* allowed) override { return Answer(allowed, boolAnswer); }
  // The mode is 2 so that it differs from 8, the value a wrapper gives when it has no director to
  // ask.
  STDMETHODIMP GetBrantelMode(LONG* mode) override { return Answer(mode, LONG{2}); }
  // The flags are recorded as raw numbers, so VARIANT_TRUE appears as -1 and a pair of true and
  // false reads "MarkChanged -1 0". A wrapper that forwarded a plain 1 would show up in the text.
  STDMETHODIMP MarkChanged(VARIANT_BOOL other, VARIANT_BOOL definition) override {
    return Record("MarkChanged " + std::to_string(other) + " " + std::to_string(definition), S_OK);
  }

  // Holds one entry for each recorded call, in the order of arrival; the gates and the getters
  // leave no entry.
  std::vector<std::string> calls;
  BOOL boolAnswer = FALSE;
  VARIANT_BOOL variantAnswer = VARIANT_FALSE;
  // A borrowed pointer: the test that sets it keeps the object alive, and a caller of
  // GetParentComponent receives a reference of its own through Hand.
  IUnknown* parentComponent = nullptr;
  CComPtr<IStringServer> stringServer;
  // Declared before comCache, which is built with its address, so the cache is constructed first
  // and destroyed last.
  CIModuleCache cache;
  CTreeModDefPropertyCache comCache{&cache};

 private:
  HRESULT Record(std::string call, HRESULT hr) {
    calls.push_back(std::move(call));
    return hr;
  }
  template <class T, class V>
  static HRESULT Answer(T* out, V value) {
    *out = static_cast<T>(value);
    return S_OK;
  }
  template <class T>
  static HRESULT None(T** out) {
    *out = nullptr;
    return E_FAIL;
  }
  // Follows the COM rule for output pointers: the reference added here belongs to the caller, who
  // must release it. The output is written in either case, so a null object leaves a null pointer
  // together with E_FAIL.
  template <class T, class U>
  static HRESULT Hand(T** out, U* object) {
    *out = object;
    if (object != nullptr) object->AddRef();
    return object != nullptr ? S_OK : E_FAIL;
  }
};

// Counts the calls that arrive at the virtual SetDirector, which shows whether an InitDirectedCtrl
// overload goes through it.
class TestControl : public CModDefDirectedCtrlBase {
 public:
  HRESULT SetDirector(IModDefDirector* director) override {
    // Counted before the base class decides, so a refused binding would count as well.
    ++bindings;
    return CModDefDirectedCtrlBase::SetDirector(director);
  }
  int bindings = 0;
};

using DirectedControlTest = DirectorTest;

// Three controls cover the cases: nothing bound, both kinds of director bound, and a COM director
// alone. An in-process director wins over a COM one; without it the control answers with a wrapper
// around its COM director.
TEST_F(DirectedControlTest, AControlReachesTheDirectorItWasBoundTo) {
  TestDefinitionDialog dialog;
  FakeTreeDirector comDirector;
  TestControl unbound, both, comOnly;
  EXPECT_EQ(unbound.GetDirector(), nullptr);
  EXPECT_EQ(TraceMessages(), std::vector<std::u16string>{u"Unable to return valid IModDefDirector pointer\n"});

  // The COM director is bound first, so the dialog winning afterwards is a matter of precedence.
  // The count of 1 after both calls also shows that the COM overload does not pass through
  // SetDirector.
  EXPECT_EQ(both.InitDirectedCtrl(&comDirector), S_OK);
  EXPECT_EQ(both.InitDirectedCtrl(static_cast<IModDefDirector*>(&dialog)), S_OK);
  EXPECT_EQ(both.bindings, 1) << "the in-process overload is the control's SetDirector";
  EXPECT_EQ(both.GetDirector(), &dialog) << "the dialog's director comes first";

  EXPECT_EQ(comOnly.InitDirectedCtrl(&comDirector), S_OK);
  IModDefDirector* wrapper = comOnly.GetDirector();
  ASSERT_NE(wrapper, nullptr);
  // The call goes into the wrapper and must come out at the COM director with its argument intact.
  wrapper->OnFieldChange(3);
  EXPECT_EQ(comDirector.calls, std::vector<std::string>{"OnFieldChange 3"});

  // The unbound control has already logged a message. Without clearing, the exact comparison below
  // would see that one too.
  kpl::test::clearKplLog();
  // The two null bindings fail with different codes, and between them they log a single message.
  EXPECT_EQ(comOnly.InitDirectedCtrl(static_cast<ITreeModDefDirector*>(nullptr)), E_INVALIDARG);
  EXPECT_EQ(comOnly.SetDirector(nullptr), E_POINTER);
  EXPECT_EQ(TraceMessages(), std::vector<std::u16string>{u"pIDirector is null pointer\n"});
  EXPECT_EQ(comOnly.GetDirector(), wrapper) << "a failed binding keeps the director";
}

// Wrappers must belong to their control. If two controls shared one, binding or asking the second
// would redirect pointers already taken from the first.
TEST_F(DirectedControlTest, EachControlKeepsItsOwnCOMDirector) {
  FakeTreeDirector first, second;
  TestControl a, b;
  a.InitDirectedCtrl(&first);
  b.InitDirectedCtrl(&second);
  // Both pointers are taken before either is used, so a shared wrapper would send both calls below
  // to the same director.
  IModDefDirector* kept = a.GetDirector();
  IModDefDirector* other = b.GetDirector();
  EXPECT_NE(kept, other);
  // TRUE is 1 on the way in and is recorded as -1, so the wrapper has turned the BOOL into a
  // VARIANT_BOOL.
  kept->MarkChanged(TRUE, FALSE);
  other->MarkChanged(FALSE, TRUE);
  EXPECT_EQ(first.calls, std::vector<std::string>{"MarkChanged -1 0"});
  EXPECT_EQ(second.calls, std::vector<std::string>{"MarkChanged 0 -1"});

  first.cache.Init(nullptr);
  kept->GetIModulePropertyCache()->put_KeyingID(2);
  // The second cache is fetched but not written. A change found in it could come only from the
  // write made through the first control's wrapper.
  b.GetDirector()->GetIModulePropertyCache();
  EXPECT_TRUE(first.cache.CachedChangesExist()) << "the kept cache wrapper still serves the first director";
  EXPECT_FALSE(second.cache.CachedChangesExist());

  // The copy is bound to the same COM director as its source, so its call ends up in the first
  // director's list, behind the entry recorded earlier.
  TestControl copy(a);
  IModDefDirector* copied = copy.GetDirector();
  EXPECT_NE(copied, kept) << "a copy makes its own wrapper";
  copied->OnMajorRevChange();
  EXPECT_EQ(first.calls.back(), "OnMajorRevChange");
}

TEST_F(DirectedControlTest, TheWrapperTurnsTheCOMAnswersIntoTruthValues) {
  struct Case {
    VARIANT_BOOL variantAnswer;
    BOOL boolAnswer;
    BOOL fromVariant;
    BOOL fromBool;
  };
  // The middle row separates the two conversions. A VARIANT_BOOL of 1 is not VARIANT_TRUE (-1) and
  // must give FALSE, while a BOOL of 2 is nonzero and must come back as exactly TRUE, that is 1.
  const Case cases[] = {
      {VARIANT_TRUE, TRUE, TRUE, TRUE},
      {1, 2, FALSE, TRUE},
      {VARIANT_FALSE, FALSE, FALSE, FALSE},
  };
  FakeTreeDirector director;
  CModDefDirectorWrapper wrapper(&director);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.variantAnswer);
    director.variantAnswer = c.variantAnswer;
    director.boolAnswer = c.boolAnswer;
    EXPECT_EQ(wrapper.CanChangeModuleProperties(), c.fromVariant);
    EXPECT_EQ(wrapper.SafetySecuredStateAllowsModuleDefinition(), c.fromVariant);
    EXPECT_EQ(wrapper.RedundancyAllowsModuleDefinition(), c.fromVariant);
    EXPECT_EQ(wrapper.DirtyStateAllowsModuleDefinition(), c.fromVariant);
    EXPECT_EQ(wrapper.CanChangeModuleDefinition(), c.fromBool);
    EXPECT_EQ(wrapper.TessarModeAllowsModuleDefinition(), c.fromBool);
  }
  EXPECT_EQ(wrapper.GetBrantelMode(), 2);
  EXPECT_EQ(wrapper.Init(nullptr, nullptr), S_FALSE) << "results are passed back";
  EXPECT_EQ(wrapper.Notify(1), S_FALSE);
  director.parentComponent = ParentComponent();
  EXPECT_EQ(wrapper.GetParentComponent(), ParentComponent());
  // The director answers E_FAIL with a null pointer here, and the wrapper reduces that to null.
  EXPECT_EQ(wrapper.GetTypeDefinition(), nullptr);

  ASSERT_EQ(director.stringServer.CoCreateInstance(CLSID_MessageBoxStrings), S_OK);
  CStringServerWrapper* strings = wrapper.GetStringServer();
  ASSERT_NE(strings, nullptr);
  EXPECT_EQ(strings->GetString(3), CString(u"&Yes"));
  // From here on the director has no string server to hand out, so the text below can come only
  // from the reference taken earlier.
  director.stringServer.Release();
  EXPECT_EQ(strings->GetString(3), CString(u"&Yes")) << "the wrapper holds its own reference";
}

// Each question has a defined answer even with no director behind it: E_FAIL for results, FALSE
// for gates, null for objects and 8 for the mode.
TEST_F(DirectedControlTest, AWrapperWithoutACOMDirectorAnswersNothing) {
  CModDefDirectorWrapper wrapper;
  EXPECT_EQ(wrapper.OnMajorRevChange(), E_FAIL);
  EXPECT_EQ(wrapper.Init(nullptr, nullptr), E_FAIL);
  EXPECT_FALSE(wrapper.CanChangeModuleDefinition());
  EXPECT_FALSE(wrapper.CanChangeModuleProperties());
  EXPECT_EQ(wrapper.GetIModulePropertyCache(), nullptr);
  EXPECT_EQ(wrapper.GetStringServer(), nullptr);
  EXPECT_EQ(wrapper.GetModule(), nullptr);
  EXPECT_EQ(wrapper.GetBrantelMode(), 8);
  wrapper.MarkChanged(TRUE, TRUE);
  // Each of the nine calls above logs the failed check once, including MarkChanged, whose outcome
  // is not checked in any other way.
  EXPECT_EQ(TraceCount(u"Error: Interface pointer check failed!"), 9u);
}

// A dialog with three controls (ids 11 to 13) and a label (id 10) linked to them.
class LabelTest : public DirectorTest {
 protected:
  void SetUp() override {
    // A fatal failure in the base SetUp only returns from that function. This check stops the
    // derived SetUp as well, before it builds a dialog on a half-prepared fixture.
    ASSERT_NO_FATAL_FAILURE(DirectorTest::SetUp());
    kpl::res::DialogTemplate dialog;
    dialog.style = WS_POPUP | WS_CAPTION | WS_VISIBLE;
    dialog.cx = 200;
    dialog.cy = 100;
    dialog.title = u"Labels";
    for (int id = 10; id <= 13; ++id) {
      kpl::res::DialogItem item;
      item.style = WS_CHILD | WS_VISIBLE;
      item.id = static_cast<uint32_t>(id);
      item.cx = 40;
      item.cy = 10;
      // The items are 10 high and start 12 apart, at 0, 12, 24 and 36, so they do not overlap.
      item.y = static_cast<int16_t>(12 * (id - 10));
      item.windowClass = kpl::res::SzOrOrd::Ordinal(id == 10 ? kpl::res::kStaticClass : kpl::res::kEditClass);
      dialog.items.push_back(item);
    }
    bytes_ = kpl::res::BuildDialogTemplate(dialog);
    ASSERT_TRUE(dialog_.CreateIndirect(reinterpret_cast<LPCDLGTEMPLATE>(bytes_.data())));
    // The label object can attach to item 10 only once the dialog and its children exist, so
    // creation has to come first.
    ASSERT_TRUE(label_.SubclassDlgItem(10, &dialog_));
    // No control has the id 99, yet linking it succeeds. It stands before 13 so that an update
    // which stopped at the unknown id would overlook the last control.
    ASSERT_EQ(label_.SetLinkedControls({11, 12, 99, 13}), S_OK);
  }
  // The window is destroyed while the dialog and label objects attached to it still exist, and
  // before the base fixture is taken down.
  void TearDown() override {
    dialog_.DestroyWindow();
    DirectorTest::TearDown();
  }

  std::vector<uint8_t> bytes_;
  CDialog dialog_;
  CModDefLabel label_;
};

// Visibility and enabling are judged separately, each as an "or" over the linked controls. With
// only 13 shown and all three disabled, the label is visible but disabled.
TEST_F(LabelTest, TheLabelIsShownAndEnabledWhileAnyOfItsControlsIs) {
  struct Case {
    const char* name;
    bool visible[3];
    bool enabled[3];
    bool labelVisible;
    bool labelEnabled;
  };
  const Case cases[] = {
      {"all shown and enabled", {true, true, true}, {true, true, true}, true, true},
      {"all hidden, one enabled", {false, false, false}, {false, true, false}, false, true},
      {"one shown, all disabled", {false, false, true}, {false, false, false}, true, false},
      {"all hidden and disabled", {false, false, false}, {false, false, false}, false, false},
  };
  // The windows are shared by all rows, so each row sets both states of all three controls. The
  // third row also has to bring back a label that the second one hid.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (int i = 0; i < 3; ++i) {
      HWND control = ::GetDlgItem(dialog_.m_hWnd, 11 + i);
      ::ShowWindow(control, c.visible[i] ? SW_SHOW : SW_HIDE);
      ::EnableWindow(control, c.enabled[i] ? TRUE : FALSE);
    }
    label_.UpdateFromLinkedControls();
    EXPECT_EQ(label_.IsLabelVisible(), c.labelVisible ? TRUE : FALSE);
    EXPECT_EQ(::IsWindowEnabled(label_.m_hWnd), c.labelEnabled ? TRUE : FALSE);
  }
}

TEST_F(LabelTest, LinkedControlsAreFoundInTheLabelsDialog) {
  // Starts as a value that is neither null nor a real window, so the checks can tell that the call
  // has written the output.
  HWND control = reinterpret_cast<HWND>(1);
  EXPECT_EQ(label_.GetLinkedControl(12, &control), S_OK);
  EXPECT_EQ(control, ::GetDlgItem(dialog_.m_hWnd, 12));
  // An unknown id resets the output to null, so the handle found just before is not left behind.
  EXPECT_EQ(label_.GetLinkedControl(99, &control), E_FAIL);
  EXPECT_EQ(control, nullptr);
  EXPECT_EQ(label_.GetLinkedControl(12, nullptr), E_INVALIDARG);
  // This label is attached to no window and therefore has no dialog in which to look up the id.
  CModDefLabel unattached;
  EXPECT_EQ(unattached.GetLinkedControl(12, &control), E_FAIL);
}

}  // namespace
}  // namespace moddef_test
