// IQuenmoorDlg: the one interface of the module definition plug-in's class QuenmoorDlg. The host creates the
// class (kDriveDefinitionClsid of its catalogue) when the user defines or redefines a drive module and calls
// DoModuleDefinition, which runs the definition dialog of the drive's family modally and reports whether the
// definition changed. A custom interface derived from IUnknown (not dual), described with both records in the
// type library QuenmoorLib 1.0 of the plug-in.
#pragma once
#include "kpl/com.h"

struct IQuenmoorDlg;
KPL_DECLARE_UUID(IQuenmoorDlg, "{19B6453E-07AC-4B7B-BD01-E08F52F35709}");

inline constexpr IID IID_IQuenmoorDlg = KPL_UUIDOF(IQuenmoorDlg);
inline constexpr CLSID CLSID_QuenmoorDlg = kpl::com::GuidLiteral("{60BA0A4B-B8AF-11D3-9495-0060B0F8E92E}");
inline constexpr GUID LIBID_QuenmoorLib = kpl::com::GuidLiteral("{60BA0A4C-B8AF-11D3-9495-0060B0F8E92E}");
inline constexpr GUID GUID_ModuleSpecificHelp = kpl::com::GuidLiteral("{60BA0A57-B8AF-11D3-9495-0060B0F8E92E}");
inline constexpr GUID GUID_ModDefDlgResult = kpl::com::GuidLiteral("{60BA0A4E-B8AF-11D3-9495-0060B0F8E92E}");

// The module type's own help file: a path relative to the program files folder, without the language
// abbreviation and ".chm" (the plug-in adds both), and the topic to open.
struct ModuleSpecificHelp {
  BSTR relativePath;  // owned by the caller
  LONG helpID;
};

// The product types the plug-in has a definition dialog for, whatever their product code (the family dialog is
// chosen among them by the code); DoModuleDefinition answers E_INVALIDARG for any other type. A message that sends
// the user to the module definition asks this first.
inline constexpr LONG kProductTypesWithDefinitionDialog[] = {110, 120, 123, 125, 127, 128, 129, 136, 140, 142, 143, 152};
inline constexpr bool HasModuleDefinitionDialog(LONG productType) {
  for (LONG type : kProductTypesWithDefinitionDialog)
    if (type == productType) return true;
  return false;
}

// What the definition did: VARIANT_TRUE / VARIANT_FALSE.
struct ModDefDlgResult {
  VARIANT_BOOL isDirty;          // ended with OK and had pending changes
  VARIANT_BOOL moduleRedefined;  // the changes applied redefined the module
};

// DoModuleDefinition's answer when the dialog ended with OK but the module has no drive device (no database
// objects, or no device of the drive in the dialog's tree) and nothing was changed: nothing was applied, and the
// module stays without its device. The drive model's last error says why.
constexpr HRESULT kModDefOKFoundNoDevice = static_cast<HRESULT>(0x80040201L);

struct IQuenmoorDlg : IUnknown {
  // lcid: the locale of the host's user interface; module: the host module being defined; parent: the host's
  // parent component of the definition; help: may be null; result: written from the argument checks on.
  // S_OK (OK), E_ABORT (Cancel), E_NOINTERFACE / E_POINTER for missing arguments, E_INVALIDARG for a product
  // type without definition dialog, kModDefOKFoundNoDevice for an OK that had nothing to apply, E_FAIL or the
  // dialog's failure otherwise.
  STDMETHOD(DoModuleDefinition)(LONG lcid, IUnknown* module, IUnknown* parent, ModuleSpecificHelp* help,
                                ModDefDlgResult* result) PURE;
};
