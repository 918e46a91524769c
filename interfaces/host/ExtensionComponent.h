// What the host calls on a module's extension object (the plug-in side of a module): attaching it to its host
// module, its option, its locale, and the validation round after an import. All four extension-component
// interfaces are answered on one pointer: each derives from the one before it.
#pragma once
#include "host/PromptServer.h"
#include "host/host_ids.h"
#include "kpl/com/disptable.h"
#include "kpl/com/variant.h"

struct IExtensionComponent2;
struct IExtensionComponent3;
struct IExtensionComponent4;
struct IExtensionComponent5;
struct IValidate;
KPL_DECLARE_UUID(IExtensionComponent2, "{AEDFF84B-2BCA-4ABD-9BAB-ED3EE00835EC}");
KPL_DECLARE_UUID(IExtensionComponent3, "{2D2511FB-39AF-46E0-BD1D-F4340169762E}");
KPL_DECLARE_UUID(IExtensionComponent4, "{8FE4BE0D-DE9A-487C-BDFF-B1B4210D33EF}");
KPL_DECLARE_UUID(IExtensionComponent5, "{B5E16271-DB77-473F-8653-CAACB44924F5}");
KPL_DECLARE_UUID(IValidate, "{C9126836-879D-4181-AC62-92B59A42DDD7}");

inline constexpr IID IID_IExtensionComponent2 = KPL_UUIDOF(IExtensionComponent2);
inline constexpr IID IID_IExtensionComponent3 = KPL_UUIDOF(IExtensionComponent3);
inline constexpr IID IID_IExtensionComponent4 = KPL_UUIDOF(IExtensionComponent4);
inline constexpr IID IID_IExtensionComponent5 = KPL_UUIDOF(IExtensionComponent5);
inline constexpr IID IID_IValidate = KPL_UUIDOF(IValidate);

// [7] Attaches the extension to its host module: the module's IUnknown and the module's XML element (the
// IUnknown of an IXMLDOMElement holding the stored module, see IModuleInternal::get_InstanceXML).
struct IExtensionComponent2 : IDispatch {
  STDMETHOD(AttachModule)(IUnknown* module, IUnknown* moduleXml) PURE;
};
// [8] The same with the element of the object definitions (its document's root is "CIPObjectDefines").
struct IExtensionComponent3 : IExtensionComponent2 {
  STDMETHOD(AttachModuleWithDefinitions)(IUnknown* module, IUnknown* moduleXml, IUnknown* definitionsXml) PURE;
};
// [9] The extension's option (the host records it).
struct IExtensionComponent4 : IExtensionComponent3 {
  STDMETHOD(GetExtensionOption)(VARIANT_BOOL* option) PURE;
};
// [10] The project's locale.
struct IExtensionComponent5 : IExtensionComponent4 {
  STDMETHOD(put_LocaleID)(LONG locale) PURE;
};

// Validation after an import or conversion: S_OK clean, S_FALSE warnings, E_FAIL errors; the texts come as the
// thread's error information. The host first checks its validation context with [8], then calls [7].
struct IValidate : IDispatch {
  STDMETHOD(Validate)() PURE;
  STDMETHOD(CheckValidationArgument)(IUnknown* context) PURE;
};

KPL_BEGIN_DISPATCH_TABLE(IExtensionComponent2)
  KPL_DISPATCH_METHOD(1, AttachModule)
KPL_END_DISPATCH_TABLE()
KPL_BEGIN_DISPATCH_TABLE_BASE(IExtensionComponent3, IExtensionComponent2)
  KPL_DISPATCH_METHOD(2, AttachModuleWithDefinitions)
KPL_END_DISPATCH_TABLE()
KPL_BEGIN_DISPATCH_TABLE_BASE(IExtensionComponent4, IExtensionComponent3)
  KPL_DISPATCH_METHOD(3, GetExtensionOption)
KPL_END_DISPATCH_TABLE()
KPL_BEGIN_DISPATCH_TABLE_BASE(IExtensionComponent5, IExtensionComponent4)
  KPL_DISPATCH_PROPPUT(4, LocaleID, put_LocaleID)
KPL_END_DISPATCH_TABLE()
KPL_BEGIN_DISPATCH_TABLE(IValidate)
  KPL_DISPATCH_METHOD(1, Validate)
  KPL_DISPATCH_METHOD(2, CheckValidationArgument)
KPL_END_DISPATCH_TABLE()
