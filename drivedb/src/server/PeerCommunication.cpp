// The peer communication object (datalinks and static assemblies), the diagnostic items and the generic CIP
// stream access. The static-assembly number is built; datalinks, diagnostic items and the stream access come
// with the datalink data of the templates and with the simulated devices.
#include "server/ObjectBase.h"

namespace drivedb {
namespace {

const void* Out(const void* pointer) { return pointer; }

class ATL_NO_VTABLE CPeerCommunication
    : public CServerObject<CPeerCommunication, &CLSID_QXDrivePeerCommunication01, IQXDrivePeerCommunication01> {
  DDB_OBJECT("IQXDrivePeerCommunication01", u"QXDrivePeerCommunication01 Class")

  STDMETHOD(GetDataLinksList)(LONG si, LONG list, LONG* n1, LONG* n2, BSTR* text) override {
    DDB_NOT_IMPLEMENTED(si, list, Out(n1), Out(n2), Out(text));
  }
  STDMETHOD(SetDataLinksList)(LONG si, LONG list, LONG count, BSTR text) override {
    DDB_NOT_IMPLEMENTED(si, list, count, text);
  }
  STDMETHOD(GetDataLinksParameterList)(LONG si, LONG list, LONG* n1, LONG* n2, BSTR* text) override {
    DDB_NOT_IMPLEMENTED(si, list, Out(n1), Out(n2), Out(text));
  }
  STDMETHOD(GetDataLinkEnables)(LONG si, LONG* a, LONG* b, LONG* c, LONG* d) override {
    DDB_NOT_IMPLEMENTED(si, Out(a), Out(b), Out(c), Out(d));
  }
  STDMETHOD(SetDataLinkEnables)(LONG si, LONG a, LONG b, LONG c, LONG d) override {
    DDB_NOT_IMPLEMENTED(si, a, b, c, d);
  }
  STDMETHOD(SetDataLinkEnableItem)(LONG si, LONG item, LONG value) override {
    DDB_NOT_IMPLEMENTED(si, item, value);
  }
  STDMETHOD(GetDataLinksTypeClass)(LONG si, LONG* typeClass) override { DDB_NOT_IMPLEMENTED(si, Out(typeClass)); }
  STDMETHOD(GetEnableParameterNumber)(LONG si, LONG index, LONG* parameter) override {
    DDB_NOT_IMPLEMENTED(si, index, Out(parameter));
  }
  STDMETHOD(GetSALinkList)(LONG si, LONG list, LONG* count, BSTR* text) override {
    DDB_NOT_IMPLEMENTED(si, list, Out(count), Out(text));
  }
  STDMETHOD(SetSALinkList)(LONG si, LONG list, LONG count, BSTR text) override {
    DDB_NOT_IMPLEMENTED(si, list, count, text);
  }
  STDMETHOD(GetSAParameterNumber)(LONG si, LONG list, LONG index, LONG* parameter) override {
    DDB_NOT_IMPLEMENTED(si, list, index, Out(parameter));
  }

  STDMETHOD(GetActiveSANumber)(LONG si, LONG* number) override {
    DDB_CALL(si);
    if (number == nullptr) return call.Finish(E_POINTER);
    LONG answer = 0;
    const HRESULT hr = call.model().ActiveSANumber(si, &answer);
    if (SUCCEEDED(hr)) *number = answer;
    return call.Finish(hr, {answer});
  }

  STDMETHOD(SetActiveSANumber)(LONG si, LONG number) override {
    DDB_CALL(si, number);
    return call.Finish(call.model().SetActiveSANumber(si, number));
  }

  STDMETHOD(SetGenericData)(LONG si, LONG type, BSTR text, LONG value, LONG* status) override {
    // 2002 orders an adapter reset on the online device.
    DDB_NOT_IMPLEMENTED(si, type, text, value, Out(status));
  }
};

class ATL_NO_VTABLE CDiagnosticItem
    : public CServerObject<CDiagnosticItem, &CLSID_QXDriveDiagnosticItem, IQXDriveDiagnosticItem> {
  DDB_OBJECT("IQXDriveDiagnosticItem", u"QXDriveDiagnosticItem Class")

  STDMETHOD(GetDiagnosticItemValue)(LONG si, LONG item, LONG online, LONG* value) override {
    DDB_NOT_IMPLEMENTED(si, item, online, Out(value));
  }
};

class ATL_NO_VTABLE CGenericStreamAccess
    : public CServerObject<CGenericStreamAccess, &CLSID_QXDriveControlWithGenericStreamAccess,
                           IQXDriveControlWithGenericStreamAccess> {
  DDB_OBJECT("IQXDriveControlWithGenericStreamAccess", u"QXDriveControlWithGenericStreamAccess Class")

  STDMETHOD(GetAttribute)(LONG si, LONG cipClass, LONG instance, LONG attribute, IUnknown** reply) override {
    DDB_NOT_IMPLEMENTED(si, cipClass, instance, attribute, Out(reply));
  }
  STDMETHOD(SetAttribute)(LONG si, LONG cipClass, LONG instance, LONG attribute, LONG count,
                          const BYTE* bytes) override {
    DDB_NOT_IMPLEMENTED(si, cipClass, instance, attribute, count, Out(bytes));
  }
  STDMETHOD(VirtualGetAttribute)(LONG si, LONG cipClass, LONG instance, LONG attribute, IUnknown** reply) override {
    DDB_NOT_IMPLEMENTED(si, cipClass, instance, attribute, Out(reply));
  }
  STDMETHOD(VirtualSetAttribute)(LONG si, LONG cipClass, LONG instance, LONG attribute, LONG count,
                                 const BYTE* bytes) override {
    DDB_NOT_IMPLEMENTED(si, cipClass, instance, attribute, count, Out(bytes));
  }
  STDMETHOD(GetAttributeWithData)(LONG si, LONG cipClass, LONG instance, LONG attribute, LONG count,
                                  const BYTE* bytes, IUnknown** reply) override {
    DDB_NOT_IMPLEMENTED(si, cipClass, instance, attribute, count, Out(bytes), Out(reply));
  }
  STDMETHOD(VirtualGetAttributeWithData)(LONG si, LONG cipClass, LONG instance, LONG attribute, LONG count,
                                         const BYTE* bytes, IUnknown** reply) override {
    DDB_NOT_IMPLEMENTED(si, cipClass, instance, attribute, count, Out(bytes), Out(reply));
  }
};

}  // namespace

DDB_REGISTER_OBJECT(CLSID_QXDrivePeerCommunication01, CPeerCommunication)
DDB_REGISTER_OBJECT(CLSID_QXDriveDiagnosticItem, CDiagnosticItem)
DDB_REGISTER_OBJECT(CLSID_QXDriveControlWithGenericStreamAccess, CGenericStreamAccess)

}  // namespace drivedb
