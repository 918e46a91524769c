// Every host object that can fail with a description answers ISupportErrorInfo, so that the description of an
// injected failure is readable through GetErrorInfo whichever kind of object failed; and every one of them
// honours interface refusals.
#include <functional>

#include "Objects.h"
#include "model_fixture.h"

namespace host::test {
namespace {

// One row of a table that both tests below walk. A row makes a host object from a module, names a
// failure to inject and supplies the call it hits. The first test reads the failure's description
// back through the error object, and the second refuses the row's interface and queries for it
// again.
struct Kind {
  // Also the key under which the second test refuses interfaces, except for the module row, so it
  // must match the name the host gives the object.
  const char* name;
  const char* fault;  // the injected failure (its description is "<name> broke")
  const IID* iid;     // the interface of the failing call
  // The object, and the call that the fault makes fail.
  std::function<CComPtr<IUnknown>(Module&)> object;
  std::function<HRESULT(IUnknown*)> call;
};

// The temporary pointer holds its reference until the end of the calling expression, long enough
// for the one call made through it. It is null if the object lacks the interface, and the rows
// don't check for that.
template <class I>
CComQIPtr<I> As(IUnknown* object) {
  return CComQIPtr<I>(object);
}

// Shared by the connection row and the tag row, which reaches its tag through this connection. The
// result code is dropped because a null object stops the test at its ASSERT_NE.
CComPtr<IUnknown> Connection(Module& module) {
  CComPtr<IConnection> connection;
  module.get_ConnectionInterface(0, &connection);
  return CComPtr<IUnknown>(connection);
}

CComPtr<IUnknown> Script(Module& module) {
  CComPtr<IConfigScript> script;
  module.get_ConfigScript(&script);
  return CComPtr<IUnknown>(script);
}

const Kind kKinds[] = {
    {"module", "IExtendedProperties.put_Property=E_FAIL:\"module broke\"", &IID_IExtendedProperties,
     [](Module& m) { return CComPtr<IUnknown>(m.Unknown()); },
     [](IUnknown* o) { return As<IExtendedProperties>(o)->put_Property(CComBSTR(u"A"), CComVariant(1)); }},
    {"type definition", "ITypeDefinition.put_ConfigID=E_FAIL:\"type definition broke\"", &IID_ITypeDefinition,
     [](Module& m) {
       CComPtr<ITypeDefinition> definition;
       m.get_TypeDefinitionInterface(&definition);
       return CComPtr<IUnknown>(definition);
     },
     [](IUnknown* o) { return As<ITypeDefinition>(o)->put_ConfigID(2); }},
    {"connection", "IConnection.put_RPI=E_FAIL:\"connection broke\"", &IID_IConnection, Connection,
     [](IUnknown* o) { return As<IConnection>(o)->put_RPI(5000); }},
    {"tag", "ITag.ExportDataTypes=E_FAIL:\"tag broke\"", &IID_ITag,
     [](Module& m) {
       CComPtr<ITag> tag;
       As<IConnection>(Connection(m))->get_InputTagInterface(&tag);
       return CComPtr<IUnknown>(tag);
     },
     [](IUnknown* o) {
       CComBSTR xml;
       return As<ITag>(o)->ExportDataTypes(&xml);
     }},
    {"configuration script", "IConfigScript.DeleteScript=E_FAIL:\"configuration script broke\"", &IID_IConfigScript,
     Script, [](IUnknown* o) { return As<IConfigScript>(o)->DeleteScript(60); }},
    {"script", "IConfigScriptMessageList.AppendDelay=E_FAIL:\"script broke\"", &IID_IConfigScriptMessageList,
     [](Module& m) {
       CComPtr<IUnknown> script;
       As<IConfigScript>(Script(m))->CreateScript(8, 60, &script);
       return script;
     },
     [](IUnknown* o) { return As<IConfigScriptMessageList>(o)->AppendDelay(10); }},
    {"port", "IPort.put_Address=E_FAIL:\"port broke\"", &IID_IPort,
     [](Module& m) {
       CComPtr<IPort> port;
       m.get_Port(&port);
       return CComPtr<IUnknown>(port);
     },
     [](IUnknown* o) { return As<IPort>(o)->put_Address(CComBSTR(u"10.0.0.9")); }},
    {"controller", "IDispController.GetName=E_FAIL:\"controller broke\"", &IID_IDispatch,
     [](Module& m) {
       CComPtr<IUnknown> controller;
       m.get_Controller(&controller);
       return controller;
     },
     [](IUnknown* o) {
       DISPPARAMS none{};
       CComVariant name;
       // The call goes through Invoke, so this row's interface is IID_IDispatch although its fault
       // is named IDispController.GetName.
       return As<IDispatch>(o)->Invoke(host::controller::kName, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &name,
                                       nullptr, nullptr);
     }},
};

TEST_F(ModelTest, AnInjectedDescriptionIsReadableFromEveryKindOfHostObject) {
  Module* module = AddDrive();
  for (const Kind& kind : kKinds) {
    SCOPED_TRACE(kind.name);
    CComPtr<IUnknown> object = kind.object(*module);
    ASSERT_NE(object, nullptr);
    // Empties the thread's error object, so a description left by an earlier row can't pass for
    // this one's.
    SetErrorInfo(0, nullptr);
    FaultRule rule;
    ASSERT_TRUE(FaultTable::Parse(kind.fault, rule, nullptr));
    // The rule isn't removed before the second call below, which must succeed, so the test also
    // expects an injected failure to be spent by one call.
    Runtime().faults.Add(rule);
    EXPECT_EQ(kind.call(object), E_FAIL);

    CComQIPtr<ISupportErrorInfo> support(object);
    ASSERT_NE(support, nullptr);
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(*kind.iid), S_OK);
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_IConfigurableCIPKey2), S_FALSE) << "not an interface of the object";
    CComPtr<IErrorInfo> info;
    // GetErrorInfo returns S_FALSE when no error object is set, so S_OK shows that the failing
    // call left one.
    ASSERT_EQ(GetErrorInfo(0, &info), S_OK);
    CComBSTR description, source;
    info->GetDescription(&description);
    info->GetSource(&source);
    // For the port row, the quoted part of the fault, "port broke", must come back unchanged.
    EXPECT_EQ(Text(description), Utf16(std::string(kind.name) + " broke"));
    EXPECT_EQ(Text(source), u"Host");
    // Without an injected failure the call works again.
    EXPECT_TRUE(SUCCEEDED(kind.call(object)));
  }
}

TEST_F(ModelTest, EveryKindOfHostObjectHonoursARefusedInterface) {
  Module* module = AddDrive();
  for (const Kind& kind : kKinds) {
    SCOPED_TRACE(kind.name);
    CComPtr<IUnknown> object = kind.object(*module);
    ASSERT_NE(object, nullptr);
    CComPtr<IUnknown> answer;
    // Shows that the interface is answered before the refusal, so the later E_NOINTERFACE can only
    // come from the refusal.
    ASSERT_EQ(object->QueryInterface(*kind.iid, reinterpret_cast<void**>(&answer)), S_OK);
    answer.Release();
    Runtime().faults.Refuse(kind.name == std::string("module") ? "Drive1" : kind.name, *kind.iid);
    EXPECT_EQ(object->QueryInterface(*kind.iid, reinterpret_cast<void**>(&answer)), E_NOINTERFACE);
    const CallRecord* last = nullptr;
    // Earlier queries are logged too, so the loop runs to the end and keeps the latest one, which
    // is the refused query.
    for (const CallRecord& r : Runtime().log.Records())
      if (r.Name() == "IUnknown.QueryInterface") last = &r;
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->out, "refused");
    // A refusal left in place would break later rows: the tag row, for example, needs IConnection
    // from the connection refused just before it.
    Runtime().faults.Clear();
  }
}

}  // namespace
}  // namespace host::test
