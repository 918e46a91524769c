// A small stand-in for the drive module object in tests: it answers IDriveModule (and IDispatch from the dispatch
// table), records the name and the thread of every call, and gives a few methods a behaviour of their own that
// shows how their arguments travel; every other method answers E_NOTIMPL.
#pragma once
#include <string>
#include <vector>

#include "kpl/atl.h"
#include "kpl/base/ids.h"
#include "services/IDriveModule.h"

// Answers drive module calls with outputs that can be traced back to their inputs, so a test can
// check a layer placed between it and the module. A call appends a Call to calls through Record,
// then either computes its outputs or returns a fixed status. Calls arriving through IDispatch are
// forwarded by IDispatchImpl to the same methods, so they leave the same records. The reference
// count comes from CComObjectRootEx, which leaves AddRef and Release to a wrapper such as
// CComObject. Neither the count nor calls is locked, so calls must not overlap.
class ATL_NO_VTABLE CFakeDriveModule : public CComObjectRootEx<CComSingleThreadModel>,
                                       public IDispatchImpl<IDriveModule, &IID_IDriveModule, &LIBID_OlbrechtLib> {
 public:
  // Both entries lead to the one IDriveModule base, which itself derives from IDispatch. A query
  // for another interface, IUnknown aside, ends in E_NOINTERFACE.
  BEGIN_COM_MAP(CFakeDriveModule)
    COM_INTERFACE_ENTRY(IDriveModule)
    COM_INTERFACE_ENTRY(IDispatch)
  END_COM_MAP()

  struct Call {
    std::string method;
    // The thread that ran the method body, which differs from the requesting thread when the call
    // was carried across.
    DWORD thread;
  };
  // In order of arrival. Nothing in the class empties it, so a test that checks one step clears it
  // first or counts from its old size.
  std::vector<Call> calls;

  // The value is made of the arguments: tree * 100 + attribute + data.
  STDMETHODIMP GetModuleAttribute(int tree, int attribute, int data, int* value) override {
    // Tree 2, attribute 3 and data 4 give 207. With tree and attribute exchanged the result would
    // be 306, so a mix-up of those two shows in the value.
    Record("GetModuleAttribute");
    *value = tree * 100 + attribute + data;
    return S_OK;
  }
  // Replaces the caller's text with "text <attribute>".
  STDMETHODIMP GetModuleTextAttribute(int, int attribute, int, BSTR* text) override {
    Record("GetModuleTextAttribute");
    // The parameter is in/out: the old string is freed before its pointer is overwritten, or it
    // would leak. The caller must therefore pass null or a real BSTR. Attribute 12 answers "text
    // 2", as only the last digit is kept.
    SysFreeString(*text);
    *text = SysAllocString((u"text " + std::u16string(1, static_cast<char16_t>(u'0' + attribute % 10))).c_str());
    return S_OK;
  }
  // The reply is the request with "9," appended.
  STDMETHODIMP SendGeneric(int, LONG, LONG, int, int, int, BSTR* data) override {
    Record("SendGeneric");
    // The request is copied before it is freed below, and a null BSTR counts as empty text. "1,2,"
    // comes back as "1,2,9,", and null as "9,".
    std::u16string reply = *data != nullptr ? std::u16string(*data) : std::u16string();
    reply += u"9,";
    SysFreeString(*data);
    *data = SysAllocString(reply.c_str());
    return S_OK;
  }
  // Keying choices 0, 1, 2 and the current choice 1.
  STDMETHODIMP GetKeyingChoices(int, SAFEARRAY** choices, int* keyingId) override {
    Record("GetKeyingChoices");
    *choices = SafeArrayCreateVector(VT_I4, 0, 3);
    // The index doubles as the value, and SafeArrayPutElement copies it, so the loop variable can
    // be reused. The array then belongs to the caller.
    for (LONG i = 0; i < 3; ++i) SafeArrayPutElement(*choices, &i, &i);
    *keyingId = 1;
    return S_OK;
  }
  // Succeeds without writing: the caller's value must stay.
  STDMETHODIMP GetAddressType(int*) override {
    Record("GetAddressType");
    // A layer that passes its own temporary has to load it with the caller's value first, or the
    // untouched output would not survive.
    return S_OK;
  }
  // Fails without writing.
  STDMETHODIMP GetTypeDefinitionChoiceList(int, BSTR*) override {
    Record("GetTypeDefinitionChoiceList");
    return E_FAIL;
  }
  // An unsigned value that does not fit a signed one.
  STDMETHODIMP GetPortADCSupport(int, LONG* mode, LONG* enabled, LONG* shutdown, ULONG* password) override {
    // The password is 4294967294, which turns into -2 if it passes through a signed 32-bit value
    // on the way.
    Record("GetPortADCSupport");
    *mode = 1;
    *enabled = 1;
    *shutdown = 0;
    *password = 0xFFFFFFFEu;
    return S_OK;
  }

// The name is turned into the recorded string, so record and method cannot drift apart. The
// variable argument list also allows a method without parameters, and override makes the compiler
// reject a signature that differs from the interface. Outputs stay unwritten.
#define KPL_FAKE_METHOD(Name, ...)              \
  STDMETHODIMP Name(__VA_ARGS__) override {     \
    Record(#Name);                              \
    return E_NOTIMPL;                           \
  }
  // Together with the methods above, this list has to cover the whole interface: one pure virtual
  // left out makes the class abstract, and it can no longer be created.
  KPL_FAKE_METHOD(GetModuleAttributeFlag, int, int, int, int, LONG*)
  KPL_FAKE_METHOD(DoCommand, int, int, int, int, int*)
  KPL_FAKE_METHOD(GetHostMinorRevisionRange, int, int, int*, int*)
  KPL_FAKE_METHOD(ChangeFirmwareRevision, int, int, int, int, int*)
  KPL_FAKE_METHOD(AddPeripheral, int, int, int)
  KPL_FAKE_METHOD(DeletePeripheral, int, int)
  KPL_FAKE_METHOD(ChangePeripheralPort, int, int, int, int)
  KPL_FAKE_METHOD(LoadObjectTree, int, int, int)
  KPL_FAKE_METHOD(CreateNewCache, int, int, int, int*, int*)
  KPL_FAKE_METHOD(ChangeConfigCode, int, int, int, int*)
  KPL_FAKE_METHOD(GetPredefinedTag, int, BSTR*)
  KPL_FAKE_METHOD(SetModuleTextAttribute, int, int, BSTR)
  KPL_FAKE_METHOD(GetPredefinedFennickTag, int, int, int, BSTR*)
  KPL_FAKE_METHOD(GetIPAddress, int, int, int*, int*, int*, int*, int*)
  KPL_FAKE_METHOD(SetIPAddress, int, int, int, int, int, int, int*)
  KPL_FAKE_METHOD(GetBootp, int, LONG*, int*)
  KPL_FAKE_METHOD(SetBootp, int, LONG, int*)
  KPL_FAKE_METHOD(GetActiveDatalinkEnables, LONG*, LONG*, LONG*, LONG*, LONG*, int*)
  KPL_FAKE_METHOD(IsExistingConfigCodeValidForNewRev, int, int, int*, LONG*)
  KPL_FAKE_METHOD(ChangeLanguageDrive, int, int, int*)
  KPL_FAKE_METHOD(GetLanguagePort, int, int, int*)
  KPL_FAKE_METHOD(IsExistingConfigCodeValidForNewRev2, int, int, int*, LONG*, int)
  KPL_FAKE_METHOD(ChangeFirmwareRevisionLanguage, int, int, int, int, int, int*)
  KPL_FAKE_METHOD(ChangeFirmwareRevisionConfigCodeLanguage, int, int, int, int, int, int, int*)
  KPL_FAKE_METHOD(ChangeConfigCodeLanguage, int, int, int, int, int*)
  KPL_FAKE_METHOD(CreateNewCacheEnglish, int, int, int, int*, int*, int*)
  KPL_FAKE_METHOD(CreateNewCacheRating, int, int, int, int, int*, int*)
  KPL_FAKE_METHOD(ChangeRatingCode, int, int, int, int, int*)
  KPL_FAKE_METHOD(IsExistingRatingCodeValidForNewRev, int, int, int*, LONG*, int)
  KPL_FAKE_METHOD(ChangeFirmwareRevisionRatingCodeLanguage, int, int, int, int, int, int, int, int*)
  KPL_FAKE_METHOD(ChangeRatingCodeLanguage, int, int, int, int, int, int*)
  KPL_FAKE_METHOD(CreateNewCacheRatingEnglish, int, int, int, int, int*, int*, int*)
  KPL_FAKE_METHOD(SetConnectedCommModulePort, int, int)
  KPL_FAKE_METHOD(UpdateDBMgrFromConnectedPort, int)
  KPL_FAKE_METHOD(SetPortTextAttribute, int, int, int, BSTR)
  KPL_FAKE_METHOD(GetPortTextAttribute, int, int, int, BSTR*)
  KPL_FAKE_METHOD(SwapPeripheral, int, int, int, LONG)
  KPL_FAKE_METHOD(AddPeripheral_2, int, int, BSTR, BSTR)
  KPL_FAKE_METHOD(UploadCCVFromDrive, int, int*)
  KPL_FAKE_METHOD(UpdateDatalinksForPortDisplace, int, BSTR)
  KPL_FAKE_METHOD(ADCSupportedTxq, LONG*)
  KPL_FAKE_METHOD(SetPortADCSupport, int, LONG, LONG, ULONG)
  KPL_FAKE_METHOD(SetKeyingChoice, int, int)
  KPL_FAKE_METHOD(SetAllowCompositeModuleCommit, LONG)
  KPL_FAKE_METHOD(CompositeModuleCommit)
  KPL_FAKE_METHOD(AreDatatypesDirty, int, LONG*)
  KPL_FAKE_METHOD(SetViewOpen, LONG)
  KPL_FAKE_METHOD(GetNetAddrSel, int, int*, int*)
  KPL_FAKE_METHOD(SetNetAddrSel, int, int, int*)
  KPL_FAKE_METHOD(GetNetAddrSelMaxValue, int, int*, int*)
  KPL_FAKE_METHOD(GetAnyPortADCEnabled, LONG*)
  KPL_FAKE_METHOD(GetUsingNAT, LONG*)
  KPL_FAKE_METHOD(SetUsingNAT, LONG)
  KPL_FAKE_METHOD(GetCNETAddress, int, LONG, int*, int*)
  KPL_FAKE_METHOD(CreateNewCacheEnglishLang, int, int, int, int, int*, int*, int*)
  KPL_FAKE_METHOD(CreateNewCacheRatingEnglishLang, int, int, int, int, int, int*, int*, int*)
  KPL_FAKE_METHOD(GetNetAddrSrc, int, int*, int*)
#undef KPL_FAKE_METHOD

 private:
  // Must be called directly from the method body, since the thread id is taken here and not passed
  // in.
  void Record(const char* method) { calls.push_back(Call{method, GetCurrentThreadId()}); }
};
