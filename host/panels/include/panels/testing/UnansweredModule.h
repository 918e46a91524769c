// For tests of pages and panels: IModule with every method answering E_NOTIMPL, the base of the fake module
// objects that answer some of them. IUnknown is the fake's own.
#pragma once
#include "host/Module.h"

namespace host::panels::testing {

// Stateless like its drive counterpart: arguments are ignored, out parameters stay as the caller
// left them, and the HRESULT is the only result. The three IUnknown methods remain for the derived
// fake to define, and until it does the class is abstract. A method added to IModule as pure
// virtual needs a line here too, or the fakes that don't define it stop compiling.
class UnansweredModule : public IModule {
 public:
  STDMETHODIMP GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  // Doesn't route to the property methods, so script-style access by DISPID fails even for
  // properties that a fake overrides.
  STDMETHODIMP Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return E_NOTIMPL;
  }
  STDMETHODIMP get_CatalogNumber(BSTR*) override { return E_NOTIMPL; }
  STDMETHODIMP get_ModuleTypeDescription(BSTR*) override { return E_NOTIMPL; }
  STDMETHODIMP get_VendorName(BSTR*) override { return E_NOTIMPL; }
  STDMETHODIMP get_VendorID(LONG*) override { return E_NOTIMPL; }
  STDMETHODIMP get_ProductType(LONG*) override { return E_NOTIMPL; }
  STDMETHODIMP get_ProductCode(LONG*) override { return E_NOTIMPL; }
  STDMETHODIMP get_UserName(BSTR*) override { return E_NOTIMPL; }
  // The name is dropped, not kept for get_UserName; a fake that tests a rename overrides the pair.
  STDMETHODIMP put_UserName(BSTR) override { return E_NOTIMPL; }
  STDMETHODIMP get_CanChangeUserName(VARIANT_BOOL*) override { return E_NOTIMPL; }
  STDMETHODIMP get_MajorRevision(LONG*) override { return E_NOTIMPL; }
  STDMETHODIMP get_MinorRevision(LONG*) override { return E_NOTIMPL; }
  STDMETHODIMP put_MinorRevision(LONG) override { return E_NOTIMPL; }
  STDMETHODIMP get_UserDescription(BSTR*) override { return E_NOTIMPL; }
  STDMETHODIMP put_UserDescription(BSTR) override { return E_NOTIMPL; }
  STDMETHODIMP get_Series(BSTR*) override { return E_NOTIMPL; }
  STDMETHODIMP get_NumberOfInputs(LONG*) override { return E_NOTIMPL; }
  STDMETHODIMP get_NumberOfOutputs(LONG*) override { return E_NOTIMPL; }
  STDMETHODIMP get_KeyingID(LONG*) override { return E_NOTIMPL; }
  STDMETHODIMP put_KeyingID(LONG) override { return E_NOTIMPL; }
  STDMETHODIMP get_TypeDefinitionFields(SAFEARRAY**) override { return E_NOTIMPL; }
  STDMETHODIMP get_TypeDefinitionChoice(BSTR*) override { return E_NOTIMPL; }
  STDMETHODIMP get_ConfigID(LONG*) override { return E_NOTIMPL; }
  // The flag isn't set to VARIANT_FALSE, so a caller that skips the HRESULT reads its own initial
  // value.
  STDMETHODIMP get_Critical(VARIANT_BOOL*) override { return E_NOTIMPL; }
  STDMETHODIMP put_Critical(VARIANT_BOOL) override { return E_NOTIMPL; }
  STDMETHODIMP get_CanChangeCritical(VARIANT_BOOL*) override { return E_NOTIMPL; }
  STDMETHODIMP get_Inhibit(VARIANT_BOOL*) override { return E_NOTIMPL; }
  // No connection is handed out and no reference is added, so the caller has nothing to release.
  STDMETHODIMP get_ConnectionInterface(LONG, IConnection**) override { return E_NOTIMPL; }
  STDMETHODIMP put_Inhibit(VARIANT_BOOL) override { return E_NOTIMPL; }
  STDMETHODIMP get_CanChangeInhibit(VARIANT_BOOL*) override { return E_NOTIMPL; }
  STDMETHODIMP get_ModuleFault(LONG*) override { return E_NOTIMPL; }
  STDMETHODIMP get_IsDirty(VARIANT_BOOL*) override { return E_NOTIMPL; }
  STDMETHODIMP get_TypeDefinitionInterface(ITypeDefinition**) override { return E_NOTIMPL; }
  STDMETHODIMP GetRevisionLists(SAFEARRAY**, SAFEARRAY**) override { return E_NOTIMPL; }
  STDMETHODIMP GetEditableTypeDefinition(ITypeDefinition**) override { return E_NOTIMPL; }
  // Takes no reference on the definition passed in; it stays entirely the caller's.
  STDMETHODIMP SetEditedTypeDefinition(ITypeDefinition*) override { return E_NOTIMPL; }
  STDMETHODIMP get_ConfigTagInterface(ITag**) override { return E_NOTIMPL; }
 protected:
  // Not public, so only a derived fake can end the object, normally from its Release.
  virtual ~UnansweredModule() = default;
};

}  // namespace host::panels::testing
