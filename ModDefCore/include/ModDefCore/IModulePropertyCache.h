// The pending values of the host module's properties while a module definition dialog is open. The keying id
// and the minor revision are held back until the director applies the dialog's changes; every other property is
// read from the module itself. The operations keep this order: the COM form of the cache follows it.
#pragma once
#include "host/Module.h"
#include "kpl/com/ccomptr.h"

class IModulePropertyCache {
 public:
  virtual ~IModulePropertyCache() = default;

  // Binds the host module (a reference is held).
  virtual HRESULT Init(IModule* module) = 0;
  // Hands the pending values to the module.
  virtual HRESULT ApplyProperties() = 0;
  // TRUE while a value is pending.
  virtual BOOL CachedChangesExist() = 0;
  // The module data changed.
  virtual HRESULT Animate() = 0;
  // Drops the pending values.
  virtual HRESULT Revert() = 0;
  virtual HRESULT get_CatalogNumber(BSTR* text) = 0;
  virtual HRESULT get_ModuleTypeDescription(BSTR* text) = 0;
  virtual HRESULT get_VendorName(BSTR* text) = 0;
  virtual HRESULT get_VendorID(LONG* value) = 0;
  virtual HRESULT get_ProductType(LONG* value) = 0;
  virtual HRESULT get_ProductCode(LONG* value) = 0;
  virtual HRESULT get_UserName(BSTR* text) = 0;
  virtual HRESULT put_UserName(BSTR text) = 0;
  virtual HRESULT get_CanChangeUserName(VARIANT_BOOL* value) = 0;
  virtual HRESULT get_MajorRevision(LONG* value) = 0;
  virtual HRESULT get_MinorRevision(LONG* value) = 0;  // pending value first
  virtual HRESULT put_MinorRevision(LONG value) = 0;   // held back
  virtual HRESULT get_UserDescription(BSTR* text) = 0;
  virtual HRESULT put_UserDescription(BSTR text) = 0;
  virtual HRESULT get_Series(BSTR* text) = 0;
  virtual HRESULT get_NumberOfInputs(LONG* value) = 0;
  virtual HRESULT get_NumberOfOutputs(LONG* value) = 0;
  virtual HRESULT get_KeyingID(LONG* value) = 0;  // pending value first
  virtual HRESULT put_KeyingID(LONG value) = 0;   // held back
  virtual HRESULT get_TypeDefinitionFields(SAFEARRAY** names) = 0;
  virtual HRESULT get_TypeDefinitionChoice(BSTR* text) = 0;
  virtual HRESULT get_ConfigID(LONG* value) = 0;
  virtual HRESULT get_Critical(VARIANT_BOOL* value) = 0;
  virtual HRESULT put_Critical(VARIANT_BOOL value) = 0;
  virtual HRESULT get_CanChangeCritical(VARIANT_BOOL* value) = 0;
  virtual HRESULT get_Inhibit(VARIANT_BOOL* value) = 0;
  virtual HRESULT put_Inhibit(VARIANT_BOOL value) = 0;
  virtual HRESULT get_CanChangeInhibit(VARIANT_BOOL* value) = 0;
  virtual HRESULT get_ModuleFault(LONG* value) = 0;
  // The module's own dirty state; pending values show only in CachedChangesExist.
  virtual HRESULT get_IsDirty(VARIANT_BOOL* value) = 0;
};
