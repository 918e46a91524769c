// A director reached over COM, presented as an IModDefDirector so that a directed control's code is the same for
// both kinds of director. Each directed control owns its wrapper, and each wrapper its property cache wrapper and
// string server wrapper, so a wrapper kept by one control never serves another control's director.
#pragma once
#include "ModDefCore/IModDefDirector.h"
#include "ModDefCore/ITreeModDefDirector.h"
#include "ModDefCore/StringServerWrapper.h"
#include "ModDefCore/TreeModDefPropertyCacheWrapper.h"

class CModDefDirectorWrapper : public IModDefDirector {
 public:
  // `director` is not reference counted: it must outlive the wrapper or be replaced first.
  explicit CModDefDirectorWrapper(ITreeModDefDirector* director = nullptr) : m_pTreeDirector(director) {}
  CModDefDirectorWrapper(const CModDefDirectorWrapper&) = delete;
  CModDefDirectorWrapper& operator=(const CModDefDirectorWrapper&) = delete;

  void SetTreeDirector(ITreeModDefDirector* director) { m_pTreeDirector = director; }
  ITreeModDefDirector* TreeDirector() const { return m_pTreeDirector; }

  // Without a COM director: E_FAIL, FALSE, null, mode 8, nothing.
  HRESULT Init(IUnknown* module, IUnknown* parentComponent) override;
  HRESULT Notify(int value) override;
  HRESULT OnMajorRevChange() override;
  HRESULT OnMinorRevChange() override;
  HRESULT OnElecKeyingChange() override;
  HRESULT OnFieldChange(int field) override;
  void MarkChanged(BOOL otherChange, BOOL definitionChange) override;
  // The director's COM cache, behind this wrapper's cache wrapper.
  IModulePropertyCache* GetIModulePropertyCache() override;
  // The getters hand out what the director holds; the director keeps it alive.
  ITypeDefinition* GetTypeDefinition() override;
  IUnknown* GetParentComponent() override;
  IModule* GetModule() override;
  IModule3* GetIModule3() override;
  BOOL CanChangeModuleDefinition() override;
  BOOL CanChangeModuleProperties() override;
  // The director's string server, behind this wrapper's string server wrapper (which holds a reference).
  CStringServerWrapper* GetStringServer() override;
  BOOL SafetySecuredStateAllowsModuleDefinition() override;
  BOOL RedundancyAllowsModuleDefinition() override;
  BOOL DirtyStateAllowsModuleDefinition() override;
  BOOL TessarModeAllowsModuleDefinition() override;
  int GetBrantelMode() override;

 private:
  bool HasDirector() const;
  // A query answered as VARIANT_BOOL: TRUE only for VARIANT_TRUE.
  BOOL AskVariantBool(HRESULT (STDMETHODCALLTYPE ITreeModDefDirector::*query)(VARIANT_BOOL*));
  // A query answered as a truth value: any non-zero value is TRUE.
  BOOL AskBool(HRESULT (STDMETHODCALLTYPE ITreeModDefDirector::*query)(BOOL*));
  template <class Interface>
  Interface* Borrow(HRESULT (STDMETHODCALLTYPE ITreeModDefDirector::*getter)(Interface**));

  ITreeModDefDirector* m_pTreeDirector;
  CTreeModDefPropertyCacheWrapper m_CacheWrapper;
  CStringServerWrapper m_StringServerWrapper;
};
