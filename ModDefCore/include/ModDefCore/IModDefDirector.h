// The director of a module definition dialog, as its controls see it: a control writes a pending value into the
// property cache or the type definition, calls the matching change handler, and tells the director what kind
// of change it made; it asks the two gates whether it may edit at all. Pointers handed out by the getters carry
// no reference for the caller and stay valid while the director lives.
#pragma once
#include "ModDefCore/IModulePropertyCache.h"
#include "host/Module.h"
#include "host/ModuleData.h"

class CStringServerWrapper;

class IModDefDirector {
 public:
  virtual ~IModDefDirector() = default;

  // Binds the director to the host module and the host component that opened the dialog.
  virtual HRESULT Init(IUnknown* module, IUnknown* parentComponent) = 0;
  virtual HRESULT Notify(int value) = 0;
  // A control changed the major revision, the minor revision, the electronic keying, or a field of the type
  // definition (its new choice).
  virtual HRESULT OnMajorRevChange() = 0;
  virtual HRESULT OnMinorRevChange() = 0;
  virtual HRESULT OnElecKeyingChange() = 0;
  virtual HRESULT OnFieldChange(int field) = 0;
  // A module property (keying, minor revision) and/or the module definition changed.
  virtual void MarkChanged(BOOL otherChange, BOOL definitionChange) = 0;
  virtual IModulePropertyCache* GetIModulePropertyCache() = 0;
  virtual ITypeDefinition* GetTypeDefinition() = 0;
  virtual IUnknown* GetParentComponent() = 0;
  virtual IModule* GetModule() = 0;
  virtual IModule3* GetIModule3() = 0;
  // Whether the module definition (major revision, type definition fields) may be edited now.
  virtual BOOL CanChangeModuleDefinition() = 0;
  // Whether module properties (keying, minor revision) may be edited now.
  virtual BOOL CanChangeModuleProperties() = 0;
  virtual CStringServerWrapper* GetStringServer() = 0;
  virtual BOOL SafetySecuredStateAllowsModuleDefinition() = 0;
  virtual BOOL RedundancyAllowsModuleDefinition() = 0;
  virtual BOOL DirtyStateAllowsModuleDefinition() = 0;
  virtual BOOL TessarModeAllowsModuleDefinition() = 0;
  // The controller mode; 8 when it cannot be read.
  virtual int GetBrantelMode() = 0;
};
