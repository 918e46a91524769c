// Automation of command targets: an event sink built on CCmdTarget with dispatch and interface maps, connected
// to a source with AfxConnectionAdvise.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kpl/afx.h"
#include "kpl/atl.h"

namespace {

// Ties both sides together: the source's connection point and the sink's interface map use the
// same id.
constexpr IID DIID_UiEvents = kpl::com::GuidLiteral("{7D2E0000-0000-4000-8000-0000000000E3}");

// An event source with nothing but its connection point. The tests reach that point through the
// container interface and fire through the class itself.
class ATL_NO_VTABLE CUiSource : public CComObjectRootEx<CComSingleThreadModel>,
                                public IConnectionPointContainerImpl<CUiSource>,
                                public IConnectionPointImpl<CUiSource, &DIID_UiEvents> {
 public:
  BEGIN_COM_MAP(CUiSource)
    COM_INTERFACE_ENTRY(IConnectionPointContainer)
  END_COM_MAP()
  BEGIN_CONNECTION_POINT_MAP(CUiSource)
    CONNECTION_POINT_ENTRY(DIID_UiEvents)
  END_CONNECTION_POINT_MAP()
};

// The log shared by the sinks and the tests. It lives outside the sink so that an entry written by
// the destructor can still be read after the sink is gone. SetUp clears it for each test.
std::vector<std::string>& Heard() {
  static std::vector<std::string> heard;
  return heard;
}

// The dispatch map turns an event's id and arguments into a call of one of these handlers. The
// interface map answers the event interface with the same IDispatch, which is what lets a
// connection point accept the sink.
class CUiEventSink : public CCmdTarget {
  DECLARE_DYNCREATE(CUiEventSink)
  DECLARE_DISPATCH_MAP()
  DECLARE_INTERFACE_MAP()

 public:
  // Without this call GetIDispatch returns null, as the last test shows for a bare CCmdTarget.
  CUiEventSink() { EnableAutomation(); }
  ~CUiEventSink() override { Heard().push_back("destroyed"); }

  void StateChanged(LONG mode) { Heard().push_back("state " + std::to_string(mode)); }
  void Flush() { Heard().push_back("flush"); }
  LONG Twice(LONG value) { return 2 * value; }
  // The second parameter is passed by reference (VTS_PI4 in the map), so the handler writes
  // straight into the caller's variable.
  void Named(BSTR text, LONG* length) {
    Heard().push_back("named " + kpl::Utf8FromUtf16(kpl::com::BstrView(text)));
    *length = static_cast<LONG>(SysStringLen(text));
  }
};

// Supplies the runtime class through which the first test creates its sink by CreateObject.
IMPLEMENT_DYNCREATE(CUiEventSink, CCmdTarget)

BEGIN_DISPATCH_MAP(CUiEventSink, CCmdTarget)
  DISP_FUNCTION_ID(CUiEventSink, "StateChanged", 9, StateChanged, VT_EMPTY, VTS_I4)
  DISP_FUNCTION_ID(CUiEventSink, "Flush", 2, Flush, VT_EMPTY, VTS_NONE)
  DISP_FUNCTION_ID(CUiEventSink, "Twice", 20, Twice, VT_I4, VTS_I4)
  DISP_FUNCTION_ID(CUiEventSink, "Named", 21, Named, VT_EMPTY, VTS_BSTR VTS_PI4)
END_DISPATCH_MAP()

BEGIN_INTERFACE_MAP(CUiEventSink, CCmdTarget)
  INTERFACE_PART(CUiEventSink, DIID_UiEvents, Dispatch)
END_INTERFACE_MAP()

class CmdTargetAutomationTest : public ::testing::Test {
 protected:
  // The source is created with a count of zero, and unknown_ takes the reference that keeps it
  // alive. source_ is a plain pointer to the same object and holds none.
  void SetUp() override {
    Heard().clear();
    ASSERT_EQ(CComObject<CUiSource>::CreateInstance(&source_), S_OK);
    unknown_ = source_->GetUnknown();
  }
  // Drops the fixture's reference to the source, so source_ must not be used after this.
  void TearDown() override { unknown_.Release(); }
  void Fire(DISPID id) { source_->FireEvent(DIID_UiEvents, id); }
  void Fire(DISPID id, LONG value) { source_->FireEvent(DIID_UiEvents, id, value); }

  CComObject<CUiSource>* source_ = nullptr;
  CComPtr<IUnknown> unknown_;
};

TEST_F(CmdTargetAutomationTest, AnAdvisedSinkReceivesMappedEventsWithTheirArguments) {
  auto* sink = static_cast<CUiEventSink*>(RUNTIME_CLASS(CUiEventSink)->CreateObject());
  ASSERT_NE(sink, nullptr);
  // A command target starts with one reference, which belongs to its creator.
  EXPECT_EQ(sink->m_dwRef, 1);
  DWORD cookie = 0;
  // FALSE returns the dispatch pointer without adding a reference. TRUE lets the connection keep a
  // reference of its own.
  ASSERT_TRUE(AfxConnectionAdvise(unknown_, DIID_UiEvents, sink->GetIDispatch(FALSE), TRUE, &cookie));
  EXPECT_EQ(sink->m_dwRef, 2);  // the connection holds one

  // Id 9 is StateChanged, so the log gets "state 3"; id 2 is Flush.
  Fire(9, 3);
  Fire(2);
  Fire(8);      // not in the map: not dispatched
  Fire(9);      // missing argument: not dispatched
  EXPECT_EQ(Heard(), (std::vector<std::string>{"state 3", "flush"}));

  ASSERT_TRUE(AfxConnectionUnadvise(unknown_, DIID_UiEvents, sink->GetIDispatch(FALSE), TRUE, cookie));
  EXPECT_EQ(sink->m_dwRef, 1);
  // The sink is still alive here, so an unchanged log proves that the connection has ended.
  Fire(2);
  ASSERT_EQ(Heard().size(), 2u);
  // The cookie was used up by the first call and names no connection any more.
  EXPECT_FALSE(AfxConnectionUnadvise(unknown_, DIID_UiEvents, sink->GetIDispatch(FALSE), TRUE, cookie));
  sink->ExternalRelease();  // the creator's reference: the sink goes
  EXPECT_EQ(Heard().back(), "destroyed");
}

// With FALSE the connection leaves the sink's count at 1. The sink's owner must therefore end the
// connection before letting the sink go, or the source would call a destroyed object.
TEST_F(CmdTargetAutomationTest, WithoutReferenceCountingTheConnectionDoesNotKeepTheSink) {
  auto* sink = new CUiEventSink;
  DWORD cookie = 0;
  ASSERT_TRUE(AfxConnectionAdvise(unknown_, DIID_UiEvents, sink->GetIDispatch(FALSE), FALSE, &cookie));
  EXPECT_EQ(sink->m_dwRef, 1);
  Fire(9, 4);
  ASSERT_TRUE(AfxConnectionUnadvise(unknown_, DIID_UiEvents, sink->GetIDispatch(FALSE), FALSE, cookie));
  EXPECT_EQ(sink->m_dwRef, 1);
  sink->ExternalRelease();
  EXPECT_EQ(Heard(), (std::vector<std::string>{"state 4", "destroyed"}));
  // A source that is no container refuses.
  CUiEventSink other;
  EXPECT_FALSE(AfxConnectionAdvise(other.GetIDispatch(FALSE), DIID_UiEvents, other.GetIDispatch(FALSE), TRUE, &cookie));
}

TEST_F(CmdTargetAutomationTest, TheDispatchAnswersItsInterfacesAndCallsByName) {
  CUiEventSink sink;
  IDispatch* dispatch = sink.GetIDispatch(FALSE);
  ASSERT_NE(dispatch, nullptr);
  // The three ids lead to one pointer, so the sink keeps a single identity. Each successful query
  // adds a reference that has to be released.
  for (const IID& iid : {IID_IUnknown, IID_IDispatch, DIID_UiEvents}) {
    IUnknown* found = nullptr;
    ASSERT_EQ(dispatch->QueryInterface(iid, reinterpret_cast<void**>(&found)), S_OK);
    EXPECT_EQ(found, static_cast<IUnknown*>(dispatch));
    found->Release();
  }
  IUnknown* none = nullptr;
  EXPECT_EQ(dispatch->QueryInterface(IID_IConnectionPoint, reinterpret_cast<void**>(&none)), E_NOINTERFACE);

  // The map spells the name "Twice"; names are looked up without regard to case.
  const char16_t* names[] = {u"twice"};
  DISPID id = 0;
  ASSERT_EQ(dispatch->GetIDsOfNames(IID_NULL, const_cast<LPOLESTR*>(names), 1, 0, &id), S_OK);
  EXPECT_EQ(id, 20);
  CComVariant value(u"21");  // converted to the entry's VT_I4
  CComVariant result;
  DISPPARAMS params{&value, nullptr, 1, 0};
  ASSERT_EQ(dispatch->Invoke(20, IID_NULL, 0, DISPATCH_METHOD, &params, &result, nullptr, nullptr), S_OK);
  EXPECT_EQ(result.vt, VT_I4);
  EXPECT_EQ(result.lVal, 42);

  LONG length = 0;
  // Invoke takes its arguments in reverse order, so args[1] is the text and args[0] the reference
  // to the length.
  VARIANT args[2];
  VariantInit(&args[0]);
  args[0].vt = VT_BYREF | VT_I4;
  args[0].plVal = &length;
  CComBSTR text(u"abc");
  VariantInit(&args[1]);
  args[1].vt = VT_BSTR;
  // The variant borrows the string from text and is never cleared, so the string is freed once, by
  // text.
  args[1].bstrVal = text;
  DISPPARAMS two{args, nullptr, 2, 0};
  ASSERT_EQ(dispatch->Invoke(21, IID_NULL, 0, DISPATCH_METHOD, &two, nullptr, nullptr, nullptr), S_OK);
  EXPECT_EQ(length, 3);

  // Starts at a value that is no valid index here, so the 0 found afterwards must have been
  // written by Invoke. It is the position in args of the argument that did not fit.
  UINT bad = 99;
  args[0].vt = VT_I4;  // a value where a reference is wanted
  EXPECT_EQ(dispatch->Invoke(21, IID_NULL, 0, DISPATCH_METHOD, &two, nullptr, nullptr, &bad), DISP_E_TYPEMISMATCH);
  EXPECT_EQ(bad, 0u);
  // Id 7 is not in the map. Id 2 is, but Flush takes no arguments and is given two.
  EXPECT_EQ(dispatch->Invoke(7, IID_NULL, 0, DISPATCH_METHOD, &two, nullptr, nullptr, nullptr), DISP_E_MEMBERNOTFOUND);
  EXPECT_EQ(dispatch->Invoke(2, IID_NULL, 0, DISPATCH_METHOD, &two, nullptr, nullptr, nullptr), DISP_E_BADPARAMCOUNT);
  // A single entry shows that the refused calls did not reach Named or Flush.
  EXPECT_EQ(Heard(), std::vector<std::string>{"named abc"});
  EXPECT_EQ(sink.m_dwRef, 1);
}

// GetIDispatch and the interface query must agree: without EnableAutomation there is no dispatch
// pointer, and asking for IDispatch fails and leaves the result null.
TEST_F(CmdTargetAutomationTest, ATargetWithoutAutomationIsNoDispatch) {
  CCmdTarget plain;
  EXPECT_EQ(plain.GetIDispatch(FALSE), nullptr);
  void* found = nullptr;
  EXPECT_EQ(static_cast<HRESULT>(plain.ExternalQueryInterface(&IID_IDispatch, &found)), E_NOINTERFACE);
  EXPECT_EQ(found, nullptr);
}

}  // namespace
