// The module definition plug-in's one creatable class (QuenmoorDlg): the host creates it, plainly or
// aggregated, to define or redefine a drive module. It keeps no state of its own: each DoModuleDefinition works
// with its arguments and the application object only.
#pragma once
#include "definition/ModDefIds.h"
#include "kpl/atl.h"
#include "moddef/QuenmoorDlg.h"

class ATL_NO_VTABLE CQuenmoorDlg : public CComObjectRootEx<CComSingleThreadModel>,
                                   public CComCoClass<CQuenmoorDlg, &CLSID_QuenmoorDlg>,
                                   public IQuenmoorDlg {
 public:
  DECLARE_REGISTRY_RESOURCEID(moddef_ids::kRegistryScript)

  BEGIN_COM_MAP(CQuenmoorDlg)
    COM_INTERFACE_ENTRY(IQuenmoorDlg)
  END_COM_MAP()

  // Checks the arguments, switches the resources to `lcid` (else 1033), installs the module's help, picks the
  // family dialog by product type and code, binds it to the module and the parent component and runs it.
  STDMETHOD(DoModuleDefinition)(LONG lcid, IUnknown* module, IUnknown* parent, ModuleSpecificHelp* help,
                                ModDefDlgResult* result) override;
};
