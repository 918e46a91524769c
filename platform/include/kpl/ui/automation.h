// Automation of command targets: a CCmdTarget with automation enabled is an IDispatch whose dispatch map
// names its member functions by dispatch id, and whose interface map says which interfaces that IDispatch
// answers (an event interface, for a sink). AfxConnectionAdvise connects such a sink to a source's connection
// point.
//
//   class CEventSink : public CCmdTarget {
//     DECLARE_DISPATCH_MAP()
//     DECLARE_INTERFACE_MAP()
//     void Flush();
//     void StateChanged(LONG mode);
//   };
//   BEGIN_DISPATCH_MAP(CEventSink, CCmdTarget)
//     DISP_FUNCTION_ID(CEventSink, "Flush", 2, Flush, VT_EMPTY, VTS_NONE)
//     DISP_FUNCTION_ID(CEventSink, "StateChanged", 9, StateChanged, VT_EMPTY, VTS_I4)
//   END_DISPATCH_MAP()
//   BEGIN_INTERFACE_MAP(CEventSink, CCmdTarget)
//     INTERFACE_PART(CEventSink, DIID_Events, Dispatch)
//   END_INTERFACE_MAP()
//
// The target counts its references in m_dwRef (1 at construction, the creator's); the last ExternalRelease runs
// OnFinalRelease, which deletes the object. Arguments are converted to the types of the entry's parameter
// string, then to the member function's own parameter types.
#pragma once
#include "kpl/com/connpt.h"
#include "kpl/com/dispargs.h"
#include "kpl/com/dispatch.h"
#include "kpl/com/unknown.h"

class CCmdTarget;

// Parameter strings of dispatch map entries: one character a parameter, its VARTYPE; VTS_P... are references.
#define VTS_NONE ""
#define VTS_I2 "\x02"
#define VTS_I4 "\x03"
#define VTS_R4 "\x04"
#define VTS_R8 "\x05"
#define VTS_BSTR "\x08"
#define VTS_DISPATCH "\x09"
#define VTS_BOOL "\x0B"
#define VTS_VARIANT "\x0C"
#define VTS_UNKNOWN "\x0D"
#define VTS_UI1 "\x11"
#define VTS_PI2 "\x42"
#define VTS_PI4 "\x43"
#define VTS_PBSTR "\x48"
#define VTS_PBOOL "\x4B"
#define VTS_PVARIANT "\x4C"
// The reference mark in parameter strings.
#define VT_MFCBYREF 0x40

typedef HRESULT (*AFX_DISPATCH_THUNK)(CCmdTarget* target, VARIANTARG** args, UINT count, VARIANT* result,
                                      UINT* badArgument);

struct AFX_DISPMAP_ENTRY {
  LPCWSTR lpszName;  // null ends the map
  DISPID lDispID;
  const char* pbParams;
  VARTYPE vt;  // the result's type; VT_EMPTY for none
  AFX_DISPATCH_THUNK pfn;
};

struct AFX_DISPMAP {
  const AFX_DISPMAP* (*pfnGetBaseMap)();  // null for the root
  const AFX_DISPMAP_ENTRY* lpEntries;
};

struct AFX_INTERFACEMAP_ENTRY {
  const IID* piid;  // null ends the map
  IUnknown* (*pfnGetPart)(CCmdTarget* target);
};

struct AFX_INTERFACEMAP {
  const AFX_INTERFACEMAP* (*pfnGetBaseMap)();
  const AFX_INTERFACEMAP_ENTRY* pEntry;
};

namespace kpl::ui {

template <class Class, auto Member, VARTYPE Result>
HRESULT DispatchMapThunk(CCmdTarget* target, VARIANTARG** args, UINT count, VARIANT* result, UINT* badArgument) {
  constexpr kpl::com::CallShape shape =
      Result == VT_EMPTY ? kpl::com::CallShape::Status : kpl::com::CallShape::ReturnValue;
  return kpl::com::MemberCall<Class, Member, shape>::Call(static_cast<Class*>(target), args, count, result,
                                                           badArgument);
}

// The automation part of every command target (a base of CCmdTarget).
class KPL_API CmdTargetAutomation {
 public:
  CmdTargetAutomation();
  virtual ~CmdTargetAutomation();
  CmdTargetAutomation(const CmdTargetAutomation&) = delete;
  CmdTargetAutomation& operator=(const CmdTargetAutomation&) = delete;

  // Makes the target an IDispatch (called by the constructors of automation classes).
  void EnableAutomation();
  // The target's IDispatch, with a reference for the caller when asked; null without automation.
  LPDISPATCH GetIDispatch(BOOL addRef);

  // IUnknown of the target (answers are HRESULTs for the query).
  DWORD ExternalAddRef();
  DWORD ExternalRelease();
  DWORD ExternalQueryInterface(const void* iid, LPVOID* result);
  DWORD InternalAddRef();
  DWORD InternalRelease();
  DWORD InternalQueryInterface(const void* iid, LPVOID* result);
  // Runs when the last reference goes: deletes the target.
  virtual void OnFinalRelease();

  virtual const AFX_DISPMAP* GetDispatchMap() const;
  virtual const AFX_INTERFACEMAP* GetInterfaceMap() const;
  static const AFX_DISPMAP* GetThisDispatchMap();
  static const AFX_INTERFACEMAP* GetThisInterfaceMap();

  // IDispatch over the dispatch map; its IUnknown calls are the target's.
  class KPL_API XDispatch final : public IDispatch {
   public:
    explicit XDispatch(CmdTargetAutomation* owner) : m_owner(owner) {}
    STDMETHODIMP QueryInterface(REFIID iid, void** result) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;
    STDMETHODIMP GetTypeInfoCount(UINT* count) override;
    STDMETHODIMP GetTypeInfo(UINT index, LCID lcid, ITypeInfo** info) override;
    // Functions by name, without regard to case; parameters have no names.
    STDMETHODIMP GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID lcid, DISPID* ids) override;
    // DISP_E_MEMBERNOTFOUND for an id the map lacks; DISP_E_BADPARAMCOUNT, DISP_E_NONAMEDARGS and conversion
    // failures (with the argument's position) as IDispatch has them; otherwise the function's answer.
    STDMETHODIMP Invoke(DISPID id, REFIID iid, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result,
                        EXCEPINFO* exception, UINT* argumentError) override;

   private:
    CmdTargetAutomation* m_owner;
  };

  LONG m_dwRef = 1;
  XDispatch m_xDispatch{this};

 private:
  const AFX_DISPMAP_ENTRY* FindEntry(DISPID id) const;
  bool m_automation = false;
};

}  // namespace kpl::ui

// Connects `sink` to `source`'s connection point for `iid`. With refCount FALSE the connection's reference to
// the sink is given back at once, so that it does not keep the sink alive. TRUE when connected.
KPL_API BOOL AfxConnectionAdvise(LPUNKNOWN source, REFIID iid, LPUNKNOWN sink, BOOL refCount, DWORD* cookie);
// Disconnects (taking back a reference first when the advise gave it up). TRUE when disconnected.
KPL_API BOOL AfxConnectionUnadvise(LPUNKNOWN source, REFIID iid, LPUNKNOWN sink, BOOL refCount, DWORD cookie);

#define DECLARE_DISPATCH_MAP()                                   \
 private:                                                        \
  static const AFX_DISPMAP_ENTRY _dispatchEntries[];             \
                                                                 \
 protected:                                                      \
  static const AFX_DISPMAP dispatchMap;                          \
                                                                 \
 public:                                                         \
  static const AFX_DISPMAP* GetThisDispatchMap();                \
  const AFX_DISPMAP* GetDispatchMap() const override;

#define BEGIN_DISPATCH_MAP(theClass, baseClass)                                                           \
  const AFX_DISPMAP* theClass::GetThisDispatchMap() { return &theClass::dispatchMap; }                    \
  const AFX_DISPMAP* theClass::GetDispatchMap() const { return theClass::GetThisDispatchMap(); }          \
  const AFX_DISPMAP theClass::dispatchMap = {&baseClass::GetThisDispatchMap, &theClass::_dispatchEntries[0]}; \
  const AFX_DISPMAP_ENTRY theClass::_dispatchEntries[] = {
#define DISP_FUNCTION_ID(theClass, szExternName, dispid, pfnMember, vtRetVal, vtsParams) \
  {u"" szExternName, dispid, vtsParams, vtRetVal,                                        \
   &kpl::ui::DispatchMapThunk<theClass, &theClass::pfnMember, vtRetVal>},
#define END_DISPATCH_MAP() \
  { nullptr, DISPID_UNKNOWN, nullptr, VT_EMPTY, nullptr }  \
  }                        \
  ;

#define DECLARE_INTERFACE_MAP()                                  \
 private:                                                        \
  static const AFX_INTERFACEMAP_ENTRY _interfaceEntries[];       \
                                                                 \
 protected:                                                      \
  static const AFX_INTERFACEMAP interfaceMap;                    \
                                                                 \
 public:                                                         \
  static const AFX_INTERFACEMAP* GetThisInterfaceMap();          \
  const AFX_INTERFACEMAP* GetInterfaceMap() const override;

#define BEGIN_INTERFACE_MAP(theClass, theBase)                                                            \
  const AFX_INTERFACEMAP* theClass::GetThisInterfaceMap() { return &theClass::interfaceMap; }             \
  const AFX_INTERFACEMAP* theClass::GetInterfaceMap() const { return theClass::GetThisInterfaceMap(); }   \
  const AFX_INTERFACEMAP theClass::interfaceMap = {&theBase::GetThisInterfaceMap,                         \
                                                   &theClass::_interfaceEntries[0]};                      \
  const AFX_INTERFACEMAP_ENTRY theClass::_interfaceEntries[] = {
// Interface iid is answered by the part m_x<localClass> of the target (Dispatch: its IDispatch).
#define INTERFACE_PART(theClass, iid, localClass) \
  {&(iid), [](CCmdTarget* target) -> IUnknown* { return &static_cast<theClass*>(target)->m_x##localClass; }},
#define END_INTERFACE_MAP() \
  { nullptr, nullptr }      \
  }                         \
  ;
