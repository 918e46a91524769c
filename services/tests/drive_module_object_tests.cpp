// The drive module extension object created by class id from the registered plug-in: plain and aggregated the
// way the host creates it (inside its module object), with its COM identity, its dispatch table in step with
// its type library, and its proxy for other threads.
#include <algorithm>
#include <atomic>
#include <vector>
#include <thread>

#include "kpl/com.h"
#include "kpl/msxml.h"
#include "kpl/test/driver.h"
#include "host/ExtensionComponent.h"
#include "host_fakes.h"
#include "host_library.h"
#include "olbrecht_install.h"
#include "services/IDriveModule.h"

namespace {

using olbrecht_test::RegisteredPlugin;

constexpr IID kValidationErrors = kpl::com::GuidLiteral("{5AA777A7-7238-4559-A79A-E99E878414EC}");

using host_fakes::FakeConnection;
using host_fakes::FakeModule;

// The controlling object of an aggregate, as the host's module object is: it answers IUnknown itself and hands
// every other interface to the inner object.
class OuterModule final : public IUnknown {
 public:
  STDMETHODIMP QueryInterface(REFIID iid, void** object) override {
    if (object == nullptr) return E_POINTER;
    if (iid == IID_IUnknown) {
      *object = static_cast<IUnknown*>(this);
      AddRef();
      return S_OK;
    }
    if (inner == nullptr) {
      *object = nullptr;
      return E_NOINTERFACE;
    }
    return inner->QueryInterface(iid, object);
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
  STDMETHODIMP_(ULONG) Release() override { return --refs; }  // lives on the test's stack

  std::atomic<ULONG> refs{1};
  IUnknown* inner = nullptr;  // the aggregate's own reference
};

TEST_F(RegisteredPlugin, AggregatedObjectSharesTheOuterIdentityAndCounts) {
  OuterModule outer;
  ASSERT_EQ(CoCreateInstance(CLSID_DriveModuleMdlExt, &outer, CLSCTX_INPROC_SERVER, IID_IUnknown,
                             reinterpret_cast<void**>(&outer.inner)),
            S_OK);
  ASSERT_NE(outer.inner, nullptr);
  EXPECT_EQ(outer.refs, 1u);  // the inner object does not hold its outer one

  IDriveModule* module = nullptr;
  ASSERT_EQ(outer.QueryInterface(IID_IDriveModule, reinterpret_cast<void**>(&module)), S_OK);
  EXPECT_EQ(outer.refs, 2u);  // a reference to an inner interface is one of the outer object
  IUnknown* identity = nullptr;
  ASSERT_EQ(module->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity)), S_OK);
  EXPECT_EQ(identity, static_cast<IUnknown*>(&outer));
  identity->Release();

  CComPtr<ISupportErrorInfo> errors;
  ASSERT_EQ(module->QueryInterface(IID_ISupportErrorInfo, reinterpret_cast<void**>(&errors)), S_OK);
  EXPECT_EQ(errors->InterfaceSupportsErrorInfo(kValidationErrors), S_OK);
  EXPECT_EQ(errors->InterfaceSupportsErrorInfo(IID_IDriveModule), S_FALSE);
  errors.Release();

  void* dispatch = &dispatch;
  EXPECT_EQ(outer.inner->QueryInterface(IID_IDispatch, &dispatch), E_NOINTERFACE);  // not answered by the object
  EXPECT_EQ(dispatch, nullptr);
  module->Release();
  EXPECT_EQ(outer.refs, 1u);
  outer.inner->Release();
}

TEST_F(RegisteredPlugin, AggregationMustAskForTheInnerUnknown) {
  OuterModule outer;
  void* object = &object;
  EXPECT_EQ(CoCreateInstance(CLSID_DriveModuleMdlExt, &outer, CLSCTX_INPROC_SERVER, IID_IDriveModule, &object),
            CLASS_E_NOAGGREGATION);
  EXPECT_EQ(object, nullptr);
  EXPECT_EQ(outer.refs, 1u);
}

TEST_F(RegisteredPlugin, PlainObjectAnswersIDriveModuleAsItsIdentity) {
  CComPtr<IUnknown> unknown;
  ASSERT_EQ(unknown.CoCreateInstance(CLSID_DriveModuleMdlExt), S_OK);
  CComPtr<IDriveModule> module;
  ASSERT_EQ(unknown->QueryInterface(IID_IDriveModule, reinterpret_cast<void**>(&module)), S_OK);
  EXPECT_EQ(static_cast<IUnknown*>(module.p), unknown.p);
}

TEST_F(RegisteredPlugin, DispatchTableAgreesWithTheRegisteredTypeLibrary) {
  CComPtr<ITypeInfo> info;
  ASSERT_EQ(kpl::com::GetRegisteredTypeInfo(LIBID_OlbrechtLib, 1, 0, 0x409, IID_IDriveModule, &info), S_OK);
  std::string differences;
  EXPECT_TRUE(kpl::com::CheckDispatchTable(info, kpl::com::DispatchTableOf<IDriveModule>::Get(), &differences))
      << differences;
  TYPEATTR* attributes = nullptr;
  ASSERT_EQ(info->GetTypeAttr(&attributes), S_OK);
  EXPECT_EQ(attributes->cFuncs, 64);
  info->ReleaseTypeAttr(attributes);
}

// The plug-in registers the proxy for its interface while it is loaded.
TEST_F(RegisteredPlugin, WorkerThreadGetsTheObjectThroughAProxy) {
  CComPtr<IDriveModule> module;
  ASSERT_EQ(module.CoCreateInstance(CLSID_DriveModuleMdlExt), S_OK);
  CComPtr<IGlobalInterfaceTable> git;
  ASSERT_EQ(git.CoCreateInstance(CLSID_StdGlobalInterfaceTable), S_OK);
  DWORD cookie = 0;
  ASSERT_EQ(git->RegisterInterfaceInGlobal(module, IID_IDriveModule, &cookie), S_OK);
  std::atomic<bool> done{false};
  IDriveModule* seen = nullptr;
  HRESULT typeInfo = E_FAIL;
  std::thread worker([&] {
    CComPtr<IDriveModule> fromTable;
    EXPECT_EQ(git->GetInterfaceFromGlobal(cookie, IID_IDriveModule, reinterpret_cast<void**>(&fromTable)), S_OK);
    seen = fromTable;
    if (fromTable != nullptr) {
      CComPtr<ITypeInfo> info;
      typeInfo = fromTable->GetTypeInfo(0, 0x409, &info);
    }
    fromTable.Release();
    done = true;
  });
  EXPECT_TRUE(kpl::test::driver().pumpUntil([&] { return done.load(); }));
  worker.join();
  EXPECT_NE(seen, nullptr);
  EXPECT_NE(seen, module.p);
  EXPECT_EQ(typeInfo, S_OK);
  EXPECT_EQ(git->RevokeInterfaceFromGlobal(cookie), S_OK);
}

// The road the host takes: the extension created inside the module object, attached through the module, its
// events delivered, and at the end released by the module with nothing left behind.
TEST_F(RegisteredPlugin, AggregatedExtensionAttachesToItsModuleAndLetsGoOfItWhenReleased) {
  ASSERT_NO_FATAL_FAILURE(olbrecht_test::InstallHostLibrary(root_.path()));
  FakeModule module;
  FakeConnection connection;
  module.connections.push_back(&connection);
  ASSERT_EQ(CoCreateInstance(CLSID_DriveModuleMdlExt, module.Unknown(), CLSCTX_INPROC_SERVER, IID_IUnknown,
                             reinterpret_cast<void**>(&module.inner)),
            S_OK);
  {
    CComPtr<IExtensionComponent3> extension;
    ASSERT_EQ(module.QueryInterface(IID_IExtensionComponent3, reinterpret_cast<void**>(&extension)), S_OK);
    CComPtr<IXMLDOMDocument> document;
    ASSERT_EQ(document.CoCreateInstance(CLSID_DOMDocument40), S_OK);
    VARIANT_BOOL loaded = VARIANT_FALSE;
    ASSERT_EQ(document->loadXML(CComBSTR(u"<CIPObjectDefines><Module/></CIPObjectDefines>"), &loaded), S_OK);
    CComPtr<IXMLDOMElement> root;
    ASSERT_EQ(document->get_documentElement(&root), S_OK);
    EXPECT_EQ(extension->AttachModuleWithDefinitions(module.Unknown(), root, root), S_OK);
    CComPtr<IExtensionComponent4> fourth;
    ASSERT_EQ(module.QueryInterface(IID_IExtensionComponent4, reinterpret_cast<void**>(&fourth)), S_OK);
    VARIANT_BOOL option = VARIANT_TRUE;
    EXPECT_EQ(fourth->GetExtensionOption(&option), S_OK);
    EXPECT_EQ(option, VARIANT_FALSE);
    CComPtr<IExtensionComponent5> fifth;
    ASSERT_EQ(module.QueryInterface(IID_IExtensionComponent5, reinterpret_cast<void**>(&fifth)), S_OK);
    EXPECT_EQ(fifth->put_LocaleID(1033), S_OK);
  }
  EXPECT_EQ(module.moduleEvents.SinkCount(), 1u);
  EXPECT_EQ(module.compositeEvents.SinkCount(), 1u);
  for (DISPID id = 1; id <= 14; ++id) EXPECT_EQ(module.moduleEvents.FireEvent(id, 0L), 1u);  // all accepted
  EXPECT_EQ(connection.events.SinkCount(), 1u);  // new connection 0 advised a sink on the connection
  EXPECT_EQ(connection.events.FireEvent(1, 0L, 0L), 1u);
  EXPECT_EQ(module.compositeEvents.FireEvent(1, 4L, 0x10L), 1u);

  module.inner->Release();
  module.inner = nullptr;
  EXPECT_EQ(module.moduleEvents.SinkCount(), 0u);
  EXPECT_EQ(module.compositeEvents.SinkCount(), 0u);
  EXPECT_EQ(connection.events.SinkCount(), 0u);
  EXPECT_EQ(connection.refs, 1u);
  EXPECT_EQ(module.refs, 1u);
  EXPECT_EQ(olbrecht_test::CallExport("DllCanUnloadNow"), S_OK);
}

}  // namespace

namespace {

// Invokes a method of IDriveModule by dispatch id with the arguments in declaration order.
HRESULT InvokeById(IDriveModule* module, DISPID id, std::vector<VARIANT> args) {
  std::reverse(args.begin(), args.end());
  DISPPARAMS params{args.data(), nullptr, static_cast<UINT>(args.size()), 0};
  VARIANT result;
  VariantInit(&result);
  EXCEPINFO exception{};
  const HRESULT hr = module->Invoke(id, IID_NULL, 0x409, DISPATCH_METHOD, &params, &result, &exception, nullptr);
  SysFreeString(exception.bstrSource);
  SysFreeString(exception.bstrDescription);
  SysFreeString(exception.bstrHelpFile);
  VariantClear(&result);
  return hr;
}

VARIANT IntArg(int value) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_INT;
  v.intVal = value;
  return v;
}

}  // namespace

// A method called by dispatch id gives what the same call through the vtable gives: a long out, a text out
// (replacing the caller's), and an array out.
TEST_F(RegisteredPlugin, MethodsByDispatchIdAnswerAsThroughTheVtable) {
  CComPtr<IDriveModule> module;
  ASSERT_EQ(CoCreateInstance(CLSID_DriveModuleMdlExt, nullptr, CLSCTX_INPROC_SERVER, IID_IDriveModule,
                             reinterpret_cast<void**>(&module)),
            S_OK);
  // The model's last error code (attribute 124).
  int byVtable = -1, byId = -1;
  EXPECT_EQ(module->GetModuleAttribute(1, 124, 0, &byVtable), S_OK);
  VARIANT out;
  VariantInit(&out);
  out.vt = VT_BYREF | VT_INT;
  out.pintVal = &byId;
  EXPECT_EQ(InvokeById(module, 1, {IntArg(1), IntArg(124), IntArg(0), out}), S_OK);
  EXPECT_EQ(byId, byVtable);

  // A predefined tag name: the caller's text is replaced by the (empty) name either way.
  BSTR viaVtable = SysAllocString(u"old");
  EXPECT_EQ(module->GetPredefinedTag(102, &viaVtable), S_OK);
  BSTR viaId = SysAllocString(u"old");
  VARIANT text;
  VariantInit(&text);
  text.vt = VT_BYREF | VT_BSTR;
  text.pbstrVal = &viaId;
  EXPECT_EQ(InvokeById(module, 13, {IntArg(102), text}), S_OK);
  EXPECT_EQ(SysStringLen(viaId), SysStringLen(viaVtable));
  SysFreeString(viaVtable);
  SysFreeString(viaId);

  // The keying choices of a module without host fail both ways and leave the array out empty.
  SAFEARRAY* arrayByVtable = nullptr;
  SAFEARRAY* arrayById = nullptr;
  int keying = 0;
  const HRESULT vtableResult = module->GetKeyingChoices(1, &arrayByVtable, &keying);
  VARIANT array;
  VariantInit(&array);
  array.vt = VT_BYREF | VT_ARRAY | VT_I4;
  array.pparray = &arrayById;
  VARIANT keyingOut;
  VariantInit(&keyingOut);
  keyingOut.vt = VT_BYREF | VT_INT;
  keyingOut.pintVal = &keying;
  const HRESULT idResult = InvokeById(module, 46, {IntArg(1), array, keyingOut});
  EXPECT_EQ(FAILED(idResult), FAILED(vtableResult));
  EXPECT_EQ(arrayById == nullptr, arrayByVtable == nullptr);
  if (arrayByVtable != nullptr) SafeArrayDestroy(arrayByVtable);
  if (arrayById != nullptr) SafeArrayDestroy(arrayById);
}

// The member names of the embedded-controller drive's static assemblies come from the plug-in's
// language-neutral string table; its own layout's names from the object; other config ids name nothing.
TEST_F(RegisteredPlugin, EmbeddedControllerTagNames) {
  CComPtr<IDriveModule> module;
  ASSERT_EQ(CoCreateInstance(CLSID_DriveModuleMdlExt, nullptr, CLSCTX_INPROC_SERVER, IID_IDriveModule,
                             reinterpret_cast<void**>(&module)),
            S_OK);
  struct Case {
    int configId, tagType, member;
    HRESULT result;
    const char* name;  // null: the caller's text stays
  };
  const Case cases[] = {
      {101, 1, 7, S_OK, "PositionError"}, {101, 2, 6, E_FAIL, nullptr},   {102, 2, 5, S_OK, ""},
      {0, 3, 0, E_FAIL, nullptr},         {99, 1, 0, S_OK, ""},            {100, 1, 16, E_FAIL, nullptr},
      {105, 2, 5, S_OK, "SpdRegDroop"},   {103, 2, 0, S_OK, "LogicCommand"}, {109, 1, 0, S_OK, "LogicStatus"},
      {104, 1, 1, E_FAIL, nullptr},       {0, 1, 0, S_OK, ""},             {106, 1, -1, E_FAIL, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.configId) + "/" + std::to_string(c.tagType) + "/" + std::to_string(c.member));
    BSTR text = SysAllocString(u"caller's");
    EXPECT_EQ(module->GetPredefinedFennickTag(c.configId, c.tagType, c.member, &text), c.result);
    EXPECT_EQ(kpl::Utf8FromUtf16(std::u16string(text)), c.name != nullptr ? c.name : "caller's");
    SysFreeString(text);
  }
}
