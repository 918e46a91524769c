// Connection points and event sinks: a source fires by dispatch id to the sinks advised on it, in order, with its
// arguments; sinks in the ATL style map dispatch ids to handlers, with parameter types from their map or from the
// type library.
#include <functional>
#include <string>
#include <vector>

#include "atl_fixture.h"

namespace connection_point_tests {
namespace {

using namespace atltest;

constexpr IID DIID_TestEvents = kpl::com::GuidLiteral("{7D2E0000-0000-4000-8000-0000000000E1}");
constexpr IID DIID_OtherEvents = kpl::com::GuidLiteral("{7D2E0000-0000-4000-8000-0000000000E2}");

// A source object with two event interfaces.
class ATL_NO_VTABLE CSource : public CComObjectRootEx<CComSingleThreadModel>,
                              public IConnectionPointContainerImpl<CSource>,
                              public IConnectionPointImpl<CSource, &DIID_TestEvents>,
                              public IConnectionPointImpl<CSource, &DIID_OtherEvents> {
 public:
  BEGIN_COM_MAP(CSource)
    COM_INTERFACE_ENTRY(IConnectionPointContainer)
  END_COM_MAP()
  BEGIN_CONNECTION_POINT_MAP(CSource)
    CONNECTION_POINT_ENTRY(DIID_TestEvents)
    CONNECTION_POINT_ENTRY(DIID_OtherEvents)
  END_CONNECTION_POINT_MAP()
};

CComPtr<IUnknown> NewSource(CComObject<CSource>** source) {
  EXPECT_EQ(CComObject<CSource>::CreateInstance(source), S_OK);
  return CComPtr<IUnknown>((*source)->GetUnknown());
}

std::string Describe(const VARIANT& v) {
  switch (v.vt) {
    case VT_I4:
      return std::to_string(v.lVal);
    case VT_BSTR:
      return "'" + kpl::Utf8FromUtf16(kpl::com::BstrView(v.bstrVal)) + "'";
    default:
      return "vt" + std::to_string(v.vt);
  }
}

// A dispatch sink that writes each call into a shared log ("name:dispid(args in declaration order)") and then
// runs its hook.
class RecordingSink final : public IDispatch {
 public:
  RecordingSink(std::string name, std::vector<std::string>& log, IID iid = DIID_TestEvents)
      : name_(std::move(name)), log_(log), iid_(iid) {}
  STDMETHODIMP QueryInterface(REFIID iid, void** result) override {
    if (result == nullptr) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IDispatch || iid == iid_) {
      *result = static_cast<IDispatch*>(this);
      AddRef();
      return S_OK;
    }
    *result = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++references; }
  STDMETHODIMP_(ULONG) Release() override { return --references; }
  STDMETHODIMP GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  STDMETHODIMP Invoke(DISPID id, REFIID iid, LCID, WORD flags, DISPPARAMS* params, VARIANT*, EXCEPINFO*,
                      UINT*) override {
    std::string line = name_ + ":" + std::to_string(id) + "(";
    for (UINT i = 0; i < params->cArgs; ++i)
      line += (i > 0 ? "," : "") + Describe(params->rgvarg[params->cArgs - 1 - i]);
    log_.push_back(line + ")");
    EXPECT_EQ(iid, IID_NULL);
    EXPECT_EQ(flags, DISPATCH_METHOD);
    if (hook) hook();
    return S_OK;
  }

  ULONG references = 1;
  DWORD cookie = 0;
  std::function<void()> hook;

 private:
  std::string name_;
  std::vector<std::string>& log_;
  IID iid_;
};

class ConnectionPointTest : public ::testing::Test {
 protected:
  void SetUp() override { unknown_ = NewSource(&source_); }
  size_t Fire(DISPID id, LONG value) { return source_->FireEvent(DIID_TestEvents, id, value); }

  CComObject<CSource>* source_ = nullptr;
  CComPtr<IUnknown> unknown_;
  std::vector<std::string> log_;
};

TEST_F(ConnectionPointTest, EventsReachTheAdvisedSinksInOrderWithTheirArguments) {
  RecordingSink first("first", log_), second("second", log_), other("other", log_, DIID_OtherEvents);
  ASSERT_EQ(AtlAdvise(unknown_, &first, DIID_TestEvents, &first.cookie), S_OK);
  ASSERT_EQ(AtlAdvise(unknown_, &second, DIID_TestEvents, &second.cookie), S_OK);
  ASSERT_EQ(AtlAdvise(unknown_, &other, DIID_OtherEvents, &other.cookie), S_OK);
  EXPECT_NE(first.cookie, 0u);
  EXPECT_NE(first.cookie, second.cookie);
  EXPECT_EQ(first.references, 2u);  // the connection holds one

  EXPECT_EQ(source_->FireEvent(DIID_TestEvents, 12, LONG(7), CComBSTR(u"why").m_str), 2u);
  EXPECT_EQ(source_->FireEvent(DIID_OtherEvents, 1), 1u);
  EXPECT_EQ(log_, (std::vector<std::string>{"first:12(7,'why')", "second:12(7,'why')", "other:1()"}));

  ASSERT_EQ(AtlUnadvise(unknown_, DIID_TestEvents, first.cookie), S_OK);
  EXPECT_EQ(first.references, 1u);
  log_.clear();
  EXPECT_EQ(Fire(3, 1), 1u);
  EXPECT_EQ(log_, std::vector<std::string>{"second:3(1)"});
  EXPECT_EQ(AtlUnadvise(unknown_, DIID_TestEvents, first.cookie), CONNECT_E_NOCONNECTION);

  // A source going away releases its sinks.
  unknown_.Release();
  EXPECT_EQ(second.references, 1u);
  EXPECT_EQ(other.references, 1u);
}

TEST_F(ConnectionPointTest, ASinkUnadvisedDuringAFireIsNotCalledAgain) {
  RecordingSink a("a", log_), b("b", log_), c("c", log_), late("late", log_);
  for (RecordingSink* sink : {&a, &b, &c}) ASSERT_EQ(AtlAdvise(unknown_, sink, DIID_TestEvents, &sink->cookie), S_OK);
  // a unadvises b (still to come in this fire) and itself, and advises a new sink.
  a.hook = [&] {
    EXPECT_EQ(AtlUnadvise(unknown_, DIID_TestEvents, b.cookie), S_OK);
    EXPECT_EQ(AtlUnadvise(unknown_, DIID_TestEvents, a.cookie), S_OK);
    EXPECT_EQ(AtlAdvise(unknown_, &late, DIID_TestEvents, &late.cookie), S_OK);
    a.hook = nullptr;
  };
  EXPECT_EQ(Fire(1, 10), 2u);
  EXPECT_EQ(log_, (std::vector<std::string>{"a:1(10)", "c:1(10)"}));
  log_.clear();
  EXPECT_EQ(Fire(2, 20), 2u);
  EXPECT_EQ(log_, (std::vector<std::string>{"c:2(20)", "late:2(20)"}));
  // Every sink kept alive for the fire got its reference back.
  EXPECT_EQ(a.references, 1u);
  EXPECT_EQ(b.references, 1u);
  EXPECT_EQ(c.references, 2u);

  // A fire inside a fire delivers its event to the sinks at once.
  c.hook = [&] {
    c.hook = nullptr;
    Fire(3, 30);
  };
  log_.clear();
  Fire(4, 40);
  EXPECT_EQ(log_, (std::vector<std::string>{"c:4(40)", "c:3(30)", "late:3(30)", "late:4(40)"}));
  unknown_.Release();  // before the sinks go
}

TEST_F(ConnectionPointTest, RefusalsAndTheConnectionPointsOwnAnswers) {
  CComQIPtr<IConnectionPointContainer> container(unknown_);
  ASSERT_NE(container, nullptr);
  CComPtr<IConnectionPoint> point;
  EXPECT_EQ(container->FindConnectionPoint(IID_IDispatch, &point), CONNECT_E_NOCONNECTION);
  ASSERT_EQ(container->FindConnectionPoint(DIID_TestEvents, &point), S_OK);
  IID iid{};
  ASSERT_EQ(point->GetConnectionInterface(&iid), S_OK);
  EXPECT_EQ(iid, DIID_TestEvents);
  CComPtr<IConnectionPointContainer> back;
  ASSERT_EQ(point->GetConnectionPointContainer(&back), S_OK);
  EXPECT_TRUE(back.IsEqualObject(unknown_));
  back.Release();

  // The point keeps its source alive.
  container.Release();
  unknown_.Release();
  RecordingSink sink("sink", log_);
  DWORD cookie = 0;
  ASSERT_EQ(point->Advise(&sink, &cookie), S_OK);
  EXPECT_EQ(source_->FireEvent(DIID_TestEvents, 5), 1u);

  RecordingSink wrongInterface("wrong", log_, DIID_OtherEvents);
  EXPECT_EQ(point->Advise(&wrongInterface, &cookie), CONNECT_E_CANNOTCONNECT);
  EXPECT_EQ(cookie, 0u);
  EXPECT_EQ(point->Advise(nullptr, &cookie), E_POINTER);
  EXPECT_EQ(point->Unadvise(12345), CONNECT_E_NOCONNECTION);
  IEnumConnections* connections = nullptr;
  EXPECT_EQ(point->EnumConnections(&connections), E_NOTIMPL);

  // An object that fires nothing.
  DWORD none = 0;
  EXPECT_EQ(AtlAdvise(static_cast<IUnknown*>(&sink), &sink, DIID_TestEvents, &none), E_NOINTERFACE);
  EXPECT_EQ(AtlAdvise(nullptr, &sink, DIID_TestEvents, &none), E_INVALIDARG);
  point.Release();  // the last reference: source and connections go
  EXPECT_EQ(sink.references, 1u);
}

// ---- ATL-style sinks ---------------------------------------------------------------------------------------------

const _ATL_FUNC_INFO kOneLong = {CC_STDCALL, VT_EMPTY, 1, {VT_I4}};
const _ATL_FUNC_INFO kLongAndText = {CC_STDCALL, VT_EMPTY, 2, {VT_I4, VT_BSTR}};

// A sink with its own reference count, as the module extension's sinks have.
class SimpleSink : public IDispEventSimpleImpl<1, SimpleSink, &DIID_TestEvents> {
 public:
  BEGIN_SINK_MAP(SimpleSink)
    SINK_ENTRY_INFO(1, DIID_TestEvents, 1, OnNumber, &kOneLong)
    SINK_ENTRY_INFO(1, DIID_TestEvents, 2, OnNothing, &kLongAndText)    // drops both arguments
    SINK_ENTRY_INFO(1, DIID_TestEvents, 3, OnBoth, &kLongAndText)
    SINK_ENTRY_INFO(2, DIID_TestEvents, 4, OnNumber, &kOneLong)          // another source id: not this sink's
  END_SINK_MAP()

  STDMETHOD_(ULONG, AddRef)() override { return ++references; }
  STDMETHOD_(ULONG, Release)() override { return --references; }

  void OnNumber(LONG value) { calls.push_back("number " + std::to_string(value)); }
  void OnNothing() { calls.push_back("nothing"); }
  HRESULT OnBoth(LONG value, BSTR text) {
    calls.push_back("both " + std::to_string(value) + " " + kpl::Utf8FromUtf16(kpl::com::BstrView(text)));
    return S_OK;
  }

  LONG references = 0;
  std::vector<std::string> calls;
};

TEST_F(ConnectionPointTest, SinkMapsCallTheirHandlersWithConvertedArguments) {
  SimpleSink sink;
  ASSERT_EQ(sink.DispEventAdvise(unknown_), S_OK);
  EXPECT_EQ(sink.references, 1);  // the connection's
  source_->FireEvent(DIID_TestEvents, 1, CComBSTR(u"41").m_str);  // the text is converted to the long
  source_->FireEvent(DIID_TestEvents, 2, LONG(1), CComBSTR(u"dropped").m_str);
  source_->FireEvent(DIID_TestEvents, 3, SHORT(5), CComBSTR(u"five").m_str);
  source_->FireEvent(DIID_TestEvents, 4, LONG(1));  // in the map for another source id
  source_->FireEvent(DIID_TestEvents, 9, LONG(1));  // not in the map
  EXPECT_EQ(sink.calls, (std::vector<std::string>{"number 41", "nothing", "both 5 five"}));

  // Arguments that do not fit reach no handler.
  sink.calls.clear();
  VARIANT missing[1];
  VariantInit(&missing[0]);
  missing[0].vt = VT_I4;
  DISPPARAMS tooFew{missing, nullptr, 1, 0};
  EXPECT_EQ(sink.Invoke(3, IID_NULL, 0, DISPATCH_METHOD, &tooFew, nullptr, nullptr, nullptr), DISP_E_BADPARAMCOUNT);
  CComVariant word(u"word");
  DISPPARAMS notANumber{&word, nullptr, 1, 0};
  EXPECT_EQ(sink.Invoke(1, IID_NULL, 0, DISPATCH_METHOD, &notANumber, nullptr, nullptr, nullptr), DISP_E_TYPEMISMATCH);
  EXPECT_EQ(sink.Invoke(9, IID_NULL, 0, DISPATCH_METHOD, &notANumber, nullptr, nullptr, nullptr), S_OK);
  EXPECT_TRUE(sink.calls.empty());

  // The sink answers its event interface, IDispatch and IUnknown only.
  IUnknown* found = nullptr;
  EXPECT_EQ(sink.QueryInterface(DIID_OtherEvents, reinterpret_cast<void**>(&found)), E_NOINTERFACE);
  EXPECT_EQ(sink.QueryInterface(DIID_TestEvents, nullptr), E_POINTER);

  ASSERT_EQ(sink.DispEventUnadvise(unknown_), S_OK);
  EXPECT_EQ(sink.references, 0);
  source_->FireEvent(DIID_TestEvents, 1, LONG(1));
  EXPECT_TRUE(sink.calls.empty());
  EXPECT_EQ(sink.DispEventUnadvise(unknown_), CONNECT_E_NOCONNECTION);
}

// A sink that finds the parameter types of the calculator's events in its registered type library.
class CalculatorSink : public IDispEventImpl<1, CalculatorSink, &DIID_DCalculatorEvents, &LIBID_AtlTestLib, 1, 0> {
 public:
  BEGIN_SINK_MAP(CalculatorSink)
    SINK_ENTRY_EX(1, DIID_DCalculatorEvents, DISPID_Added, OnAdded)
    SINK_ENTRY_EX(1, DIID_DCalculatorEvents, DISPID_Described, OnDescribed)
  END_SINK_MAP()

  void OnAdded(LONG sum) { calls.push_back("added " + std::to_string(sum)); }
  void OnDescribed(LONG code, BSTR text) {
    calls.push_back("described " + std::to_string(code) + " " + kpl::Utf8FromUtf16(kpl::com::BstrView(text)));
  }

  std::vector<std::string> calls;
};

using EventSinkTest = AtlServerTest;

TEST_F(EventSinkTest, EventsOfAServerReachADispatchSinkWithTypesFromTheTypeLibrary) {
  CComPtr<ICalculator> calculator;
  ASSERT_EQ(calculator.CoCreateInstance(CLSID_Calculator), S_OK);
  CalculatorSink sink;
  ASSERT_EQ(sink.DispEventAdvise(calculator), S_OK);
  LONG sum = 0;
  ASSERT_EQ(calculator->Add(2, 3, &sum), S_OK);
  // Through IDispatch as well: the event comes from the same code.
  CComQIPtr<IDispatch> dispatch(calculator.p);
  VARIANT args[3];
  for (VARIANT& v : args) VariantInit(&v);
  args[0].vt = VT_BYREF | VT_I4;
  args[0].plVal = &sum;
  args[1].vt = VT_I4;
  args[1].lVal = 30;
  args[2].vt = VT_I4;
  args[2].lVal = 12;
  DISPPARAMS params{args, nullptr, 3, 0};
  ASSERT_EQ(dispatch->Invoke(1, IID_NULL, 0, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr), S_OK);
  CComBSTR text;
  LONG counter = 0;
  ASSERT_EQ(calculator->Describe(9, &text, &counter), S_OK);
  EXPECT_EQ(sink.calls, (std::vector<std::string>{"added 5", "added 42", "described 9 code 9"}));

  ASSERT_EQ(sink.DispEventUnadvise(calculator), S_OK);
  ASSERT_EQ(calculator->Add(1, 1, &sum), S_OK);
  EXPECT_EQ(sink.calls.size(), 3u);

  // Without the type library the sink cannot know the parameters: the events are accepted and dropped.
  ASSERT_EQ(UnRegisterTypeLib(LIBID_AtlTestLib, 1, 0, 0x409, SYS_WIN32), S_OK);
  CalculatorSink blind;
  ASSERT_EQ(blind.DispEventAdvise(calculator), S_OK);
  ASSERT_EQ(calculator->Add(1, 1, &sum), S_OK);
  EXPECT_TRUE(blind.calls.empty());
  ASSERT_EQ(blind.DispEventUnadvise(calculator), S_OK);
}

}  // namespace
}  // namespace connection_point_tests
