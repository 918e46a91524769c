/*
 * Presents an ITreeModDefDirector, which answers through out parameters, as methods that return
 * their answers directly. The tree director is checked before it is called, and without one the
 * caller gets a fixed answer: E_FAIL, null, FALSE or the unknown mode. Borrow, AskBool and
 * AskVariantBool hold the shared calling patterns, while the property cache and string server are
 * handed out through wrapper members that are refilled on each request.
 */
#include "ModDefCore/ModDefDirectorWrapper.h"

#include "PVComponents/ErrorTexts.h"

namespace {
constexpr int kModeUnknown = 8;
}

bool CModDefDirectorWrapper::HasDirector() const { return InterfaceIsValid(m_pTreeDirector); }

// Fetches an interface through one of the director's getters. The local smart pointer releases the
// reference it received, so callers get a borrowed pointer and must not release it.
template <class Interface>
Interface* CModDefDirectorWrapper::Borrow(HRESULT (STDMETHODCALLTYPE ITreeModDefDirector::*getter)(Interface**)) {
  if (!HasDirector()) return nullptr;
  CComPtr<Interface> object;
  (m_pTreeDirector->*getter)(&object);
  return object;  // the director keeps its own reference
}

// Only VARIANT_TRUE, which is -1, counts as yes. The answer starts as VARIANT_FALSE, so a query
// that fails without writing it reads as no.
BOOL CModDefDirectorWrapper::AskVariantBool(HRESULT (STDMETHODCALLTYPE ITreeModDefDirector::*query)(VARIANT_BOOL*)) {
  if (!HasDirector()) return FALSE;
  VARIANT_BOOL answer = VARIANT_FALSE;
  (m_pTreeDirector->*query)(&answer);
  return answer == VARIANT_TRUE ? TRUE : FALSE;
}

// For queries that answer in a BOOL, where a nonzero value counts as yes: an answer of 2 comes
// back as TRUE, which is 1.
BOOL CModDefDirectorWrapper::AskBool(HRESULT (STDMETHODCALLTYPE ITreeModDefDirector::*query)(BOOL*)) {
  if (!HasDirector()) return FALSE;
  BOOL answer = FALSE;
  (m_pTreeDirector->*query)(&answer);
  return answer != FALSE ? TRUE : FALSE;
}

HRESULT CModDefDirectorWrapper::Init(IUnknown* module, IUnknown* parentComponent) {
  return HasDirector() ? m_pTreeDirector->Init(module, parentComponent) : E_FAIL;
}
HRESULT CModDefDirectorWrapper::Notify(int value) { return HasDirector() ? m_pTreeDirector->Notify(value) : E_FAIL; }
HRESULT CModDefDirectorWrapper::OnMajorRevChange() {
  return HasDirector() ? m_pTreeDirector->OnMajorRevChange() : E_FAIL;
}
HRESULT CModDefDirectorWrapper::OnMinorRevChange() {
  return HasDirector() ? m_pTreeDirector->OnMinorRevChange() : E_FAIL;
}
HRESULT CModDefDirectorWrapper::OnElecKeyingChange() {
  return HasDirector() ? m_pTreeDirector->OnElecKeyingChange() : E_FAIL;
}
HRESULT CModDefDirectorWrapper::OnFieldChange(int field) {
  return HasDirector() ? m_pTreeDirector->OnFieldChange(field) : E_FAIL;
}

void CModDefDirectorWrapper::MarkChanged(BOOL otherChange, BOOL definitionChange) {
  if (!HasDirector()) return;
  // VARIANT_BOOL uses -1 for true, so a BOOL of 1 cannot be passed on unchanged.
  m_pTreeDirector->MarkChanged(otherChange ? VARIANT_TRUE : VARIANT_FALSE,
                               definitionChange ? VARIANT_TRUE : VARIANT_FALSE);
}

IModulePropertyCache* CModDefDirectorWrapper::GetIModulePropertyCache() {
  if (!HasDirector()) return nullptr;
  // Borrow can give null here, so a non-null result from this method tells only that a director is
  // present, not that it supplied a cache.
  m_CacheWrapper.SetTreeCache(Borrow(&ITreeModDefDirector::GetIModulePropertyCache));
  return &m_CacheWrapper;
}

CStringServerWrapper* CModDefDirectorWrapper::GetStringServer() {
  if (!HasDirector()) return nullptr;
  CComPtr<IStringServer> server;
  m_pTreeDirector->GetStringServer(&server);
  m_StringServerWrapper.SetStringServer(server);
  return &m_StringServerWrapper;
}

ITypeDefinition* CModDefDirectorWrapper::GetTypeDefinition() { return Borrow(&ITreeModDefDirector::GetTypeDefinition); }
IUnknown* CModDefDirectorWrapper::GetParentComponent() { return Borrow(&ITreeModDefDirector::GetParentComponent); }
IModule* CModDefDirectorWrapper::GetModule() { return Borrow(&ITreeModDefDirector::GetModule); }
IModule3* CModDefDirectorWrapper::GetIModule3() { return Borrow(&ITreeModDefDirector::GetIModule3); }

BOOL CModDefDirectorWrapper::CanChangeModuleDefinition() {
  return AskBool(&ITreeModDefDirector::CanChangeModuleDefinition);
}
BOOL CModDefDirectorWrapper::TessarModeAllowsModuleDefinition() {
  return AskBool(&ITreeModDefDirector::TessarModeAllowsModuleDefinition);
}
BOOL CModDefDirectorWrapper::CanChangeModuleProperties() {
  return AskVariantBool(&ITreeModDefDirector::CanChangeModuleProperties);
}
BOOL CModDefDirectorWrapper::SafetySecuredStateAllowsModuleDefinition() {
  return AskVariantBool(&ITreeModDefDirector::SafetySecuredStateAllowsModuleDefinition);
}
BOOL CModDefDirectorWrapper::RedundancyAllowsModuleDefinition() {
  return AskVariantBool(&ITreeModDefDirector::RedundancyAllowsModuleDefinition);
}
BOOL CModDefDirectorWrapper::DirtyStateAllowsModuleDefinition() {
  return AskVariantBool(&ITreeModDefDirector::DirtyStateAllowsModuleDefinition);
}

int CModDefDirectorWrapper::GetBrantelMode() {
  if (!HasDirector()) return kModeUnknown;
  // Starts at the unknown mode, so a call that fails without writing a mode gives 8.
  LONG mode = kModeUnknown;
  m_pTreeDirector->GetBrantelMode(&mode);
  return static_cast<int>(mode);
}
