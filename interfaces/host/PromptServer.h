// The host's prompt server: the messages of the host ("prompts") by id, with the help file and help context
// that explain them, in the locale the client asks for. Created by class id; both interfaces are dual and are
// described in the host's type library PSINTERFACESLib.
#pragma once
#include "kpl/com/disptable.h"

struct IPromptServer;
struct ILocaleSettings;
KPL_DECLARE_UUID(IPromptServer, "{413180BF-51ED-4236-B7DE-74EBA2027EA1}");
KPL_DECLARE_UUID(ILocaleSettings, "{F1BA6231-94DC-446A-A877-D5A71606CAE8}");

inline constexpr CLSID CLSID_PromptServer = kpl::com::GuidLiteral("{22C3FA58-D621-4879-ADE8-47C4A39524A7}");
inline constexpr IID IID_IPromptServer = KPL_UUIDOF(IPromptServer);
inline constexpr IID IID_ILocaleSettings = KPL_UUIDOF(ILocaleSettings);
// The host's type library, version 1.0.
inline constexpr GUID LIBID_PSINTERFACESLib = kpl::com::GuidLiteral("{85EBC000-9F15-4329-963E-2AAA4FD9CC97}");

// The prompt interface: its eighth method counting IUnknown's three (the first after IDispatch's four).
struct IPromptServer : IDispatch {
  // The help file, the help context and the text of prompt `id` in the server's locale (else English); each
  // BSTR output is a new string for the caller (what it held before is not freed). E_INVALIDARG for an id the
  // host has no prompt for, E_POINTER for a null output; the outputs are then untouched.
  STDMETHOD(GetPrompt)(LONG id, BSTR* helpFile, LONG* helpContext, BSTR* text) PURE;
};

// The locale interface, reached from the prompt interface: its ninth method sets the locale.
struct ILocaleSettings : IDispatch {
  STDMETHOD(get_LocaleID)(LONG* locale) PURE;
  STDMETHOD(put_LocaleID)(LONG locale) PURE;
};

KPL_BEGIN_DISPATCH_TABLE(IPromptServer)
  KPL_DISPATCH_METHOD(1, GetPrompt)
KPL_END_DISPATCH_TABLE()

KPL_BEGIN_DISPATCH_TABLE(ILocaleSettings)
  KPL_DISPATCH_PROPGET(1, LocaleID, get_LocaleID)
  KPL_DISPATCH_PROPPUT(1, LocaleID, put_LocaleID)
KPL_END_DISPATCH_TABLE()
