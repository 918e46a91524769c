// The COM object the host asks for the safety module diagnostics panel (IPVDiagnosticsPanel2): it shows the
// panel modally for the duration of the host's call. Subclasses make the panel.
#pragma once
#include <memory>

#include "SafetyModuleDiagnosticsPanelBase.h"

class CPVSafetyModuleDiagnosticsMgr : public IPVDiagnosticsPanel2 {
 public:
  CPVSafetyModuleDiagnosticsMgr() = default;
  CPVSafetyModuleDiagnosticsMgr(const CPVSafetyModuleDiagnosticsMgr&) = delete;
  CPVSafetyModuleDiagnosticsMgr& operator=(const CPVSafetyModuleDiagnosticsMgr&) = delete;

  // IUnknown and both panel interfaces.
  STDMETHODIMP QueryInterface(REFIID iid, void** object) override;
  // The first reference takes a lock on the deliverable; the last release deletes the object and gives it back.
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;

  // E_INVALIDARG for a missing manager, module or enumerator; the locale falls back to 1033; S_OK once the
  // panel has been shown and closed.
  STDMETHODIMP ShowDiagnosticsPanel(IPVDlgManager* dialogManager, IUnknown* module, IPVPropPageEnum* pageEnum,
                                    LCID locale, BSTR text) override;
  // Always available; E_POINTER for a null out pointer.
  STDMETHODIMP IsPanelAvailable(LONG a, LONG b, VARIANT_BOOL* available) override;

  // Switches the deliverable's resources and help file; E_FAIL when that cannot be done.
  HRESULT SetLocale(LCID locale);

 protected:
  virtual ~CPVSafetyModuleDiagnosticsMgr() = default;
  // A new panel, or null.
  virtual std::shared_ptr<CPVSafetyModuleDiagnosticsPanelBase> CreatePanel() = 0;

 private:
  LONG m_lRefCount = 0;
};

// The manager the class factory creates: its panel is CPVSafetyModuleDiagnosticsPanel.
class CPVSafetyModuleDiagnosticsPanelManager final : public CPVSafetyModuleDiagnosticsMgr {
 protected:
  ~CPVSafetyModuleDiagnosticsPanelManager() override = default;
  std::shared_ptr<CPVSafetyModuleDiagnosticsPanelBase> CreatePanel() override;
};
