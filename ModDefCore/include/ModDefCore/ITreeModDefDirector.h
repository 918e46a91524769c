// The director in its COM form, for a director that lives in another component. Nothing in the plug-in
// implements it; a directed control can be handed one from outside (CModDefDirectedCtrlBase::InitDirectedCtrl).
#pragma once
#include "ModDefCore/TreeModDefPropertyCache.h"
#include "host/Module.h"
#include "host/ModuleData.h"
#include "host/StringServer.h"

struct ITreeModDefDirector;
// Minted in the host's scheme for identifiers nobody gave (the next free number after the host's own).
KPL_DECLARE_UUID(ITreeModDefDirector, "{D0C5E000-0000-4000-8000-00000000000B}");
inline constexpr IID IID_ITreeModDefDirector = KPL_UUIDOF(ITreeModDefDirector);

struct ITreeModDefDirector : IUnknown {
  STDMETHOD(Init)(IUnknown* module, IUnknown* parentComponent) PURE;
  STDMETHOD(Notify)(LONG value) PURE;
  STDMETHOD(GetParentComponent)(IUnknown** parentComponent) PURE;
  STDMETHOD(OnMajorRevChange)() PURE;
  STDMETHOD(OnMinorRevChange)() PURE;
  STDMETHOD(OnElecKeyingChange)() PURE;
  STDMETHOD(OnFieldChange)(LONG field) PURE;
  STDMETHOD(GetIModulePropertyCache)(ITreeModDefPropertyCache** cache) PURE;
  STDMETHOD(GetStringServer)(IStringServer** server) PURE;
  STDMETHOD(GetTypeDefinition)(ITypeDefinition** typeDefinition) PURE;
  STDMETHOD(GetModule)(IModule** module) PURE;
  STDMETHOD(GetIModule3)(IModule3** module) PURE;
  STDMETHOD(CanChangeModuleDefinition)(BOOL* allowed) PURE;
  STDMETHOD(CanChangeModuleProperties)(VARIANT_BOOL* allowed) PURE;
  STDMETHOD(SafetySecuredStateAllowsModuleDefinition)(VARIANT_BOOL* allowed) PURE;
  STDMETHOD(RedundancyAllowsModuleDefinition)(VARIANT_BOOL* allowed) PURE;
  STDMETHOD(DirtyStateAllowsModuleDefinition)(VARIANT_BOOL* allowed) PURE;
  STDMETHOD(TessarModeAllowsModuleDefinition)(BOOL* allowed) PURE;
  STDMETHOD(GetBrantelMode)(LONG* mode) PURE;
  STDMETHOD(MarkChanged)(VARIANT_BOOL otherChange, VARIANT_BOOL definitionChange) PURE;
};
