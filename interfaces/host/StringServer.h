// The host's string servers (texts by id, for the definition dialog, message-box buttons and keying choices)
// and the module-specific file finder (help files of a module type). Created by class id from the host library.
#pragma once
#include "host/PromptServer.h"

struct IStringServer;
struct IModuleSpecificFileFind;
KPL_DECLARE_UUID(IStringServer, "{0BB3D2EB-BFE7-4A95-A1E3-D8CA3879E070}");
KPL_DECLARE_UUID(IModuleSpecificFileFind, "{429B9861-0DAD-4E45-817E-AE018E15DA03}");
inline constexpr IID IID_IStringServer = KPL_UUIDOF(IStringServer);
inline constexpr IID IID_IModuleSpecificFileFind = KPL_UUIDOF(IModuleSpecificFileFind);

// The definition dialog's texts.
inline constexpr CLSID CLSID_ModuleDefinitionStrings = kpl::com::GuidLiteral("{759922EF-8A3A-421B-AEEC-3502BA26B3C9}");
// Message-box button texts: 1 "OK", 2 "Cancel", 3 "&Yes", 4 "&No", 5 "&Abort", 6 "&Retry", 7 "&Ignore", 8 "&Help".
inline constexpr CLSID CLSID_MessageBoxStrings = kpl::com::GuidLiteral("{EE17DC76-734A-4C9C-8B00-C5B19B641AF6}");
// Keying texts: 1, 2, 3 for keying ids 0, 1, 2.
inline constexpr CLSID CLSID_KeyingStrings = kpl::com::GuidLiteral("{A17CB3BE-4352-44CB-A637-751F96B47798}");
inline constexpr CLSID CLSID_ModuleSpecificFileFind = kpl::com::GuidLiteral("{FC7F01C4-5B25-42A1-A1D8-312149CDED4C}");

// Texts by id in the server's locale (ILocaleSettings, answered by the same object).
struct IStringServer : IDispatch {
  // [7] E_INVALIDARG for an unknown id.
  STDMETHOD(GetString)(LONG id, BSTR* text) PURE;
  // [8] With accelerators off every '&' marker is removed ("&&" gives "&").
  STDMETHOD(put_ShowAccelerators)(VARIANT_BOOL show) PURE;
};

// Resolves a module type's help file name below the host's module-files folder.
struct IModuleSpecificFileFind : IUnknown {
  // #1 The full path of `file`; a failure when it does not exist or names something outside the folder.
  STDMETHOD(FindFile)(BSTR file, BSTR* resolved) PURE;
};

KPL_BEGIN_DISPATCH_TABLE(IStringServer)
  KPL_DISPATCH_METHOD(1, GetString)
  KPL_DISPATCH_PROPPUT(2, ShowAccelerators, put_ShowAccelerators)
KPL_END_DISPATCH_TABLE()
