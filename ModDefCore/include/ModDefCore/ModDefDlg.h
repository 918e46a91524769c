// The director of the module definition dialogs and the base of every family dialog: a modal dialog that is at
// the same time the director of its controls (IModDefDirector) and the handler of the module's host events
// (IPVEventHandler2). It keeps the pending property changes in its property cache and the pending definition in
// the module's editing copy of the type definition, records which kind of change was made (marking the caption
// with a trailing "*"), gates editing on the host's state, and applies everything to the module in one step.
//
// The dialog is not reference counted: its host event interface answers AddRef 2 and Release 1, and the dialog
// outlives every advise.
#pragma once
#include "ModDefCore/IModDefDirector.h"
#include "ModDefCore/IModuleCache.h"
#include "ModDefCore/PSEventSink.h"
#include "ModDefCore/PVDialog.h"
#include "ModDefCore/PVModDefDlgManager.h"
#include "ModDefCore/StringServerWrapper.h"
#include "host/PanelInterfaces.h"
#include "kpl/atl.h"

class CModDefDlg : public CPVDialog, public IModDefDirector, public IPVEventHandler2 {
  DECLARE_DYNAMIC(CModDefDlg)

 public:
  // The template comes from the family dialog. Creates the string server of the definition texts.
  explicit CModDefDlg(UINT templateId, CWnd* parent = nullptr);
  // Unadvises, lets go of the sink, destroys a window still there, then releases the host's objects.
  ~CModDefDlg() override;
  CModDefDlg(const CModDefDlg&) = delete;
  CModDefDlg& operator=(const CModDefDlg&) = delete;

  // ---- the director's own operations -------------------------------------------------------------------------
  virtual BOOL IsDirty();
  // TRUE when the dialog already committed a change into the module that Cancel cannot take back (a drive
  // file's import): the host is then told the module changed however the dialog ends.
  virtual BOOL HasCommittedChanges() { return FALSE; }
  // TRUE when OK ended the dialog without applying anything because the module has no drive device to define.
  virtual BOOL OKFoundNoDevice() { return FALSE; }
  // TRUE once ApplyChanges handed a pending definition back to the module.
  virtual BOOL IsModuleRedefined();
  // The family dialog refreshes every control from the cache and the type definition.
  virtual HRESULT UpdateControls() = 0;
  virtual void ClearDirty();
  // 1 nothing to confirm, 0 no question could be asked, 2 No, 3 the question was closed by a revert, 4 Yes.
  virtual int ConfirmChanges(UINT promptId);
  // Properties first, then the definition; the first failure is returned.
  virtual HRESULT ApplyChanges();
  // After a definition the module refused: the keying and minor revision written before it put back as the module
  // held them, and the chosen ones pending again.
  void PutBackProperties(LONG keyingHeld, LONG minorHeld, LONG keyingChosen, LONG minorChosen);
  virtual BOOL RedundancyAllowsPropertyChanges();
  virtual BOOL ControllerModeAllowsPropertyChanges();
  virtual BOOL SafetySecuredStateAllowsPropertyChanges();
  virtual BOOL CanChangeModDefOnline();

  // ---- IModDefDirector ---------------------------------------------------------------------------------------
  HRESULT Init(IUnknown* module, IUnknown* parentComponent) override;
  void MarkChanged(BOOL otherChange, BOOL definitionChange) override;
  IModulePropertyCache* GetIModulePropertyCache() override;
  ITypeDefinition* GetTypeDefinition() override;
  IUnknown* GetParentComponent() override;
  IModule* GetModule() override;
  IModule3* GetIModule3() override;
  BOOL CanChangeModuleDefinition() override;
  BOOL CanChangeModuleProperties() override;
  CStringServerWrapper* GetStringServer() override;
  BOOL SafetySecuredStateAllowsModuleDefinition() override;
  BOOL RedundancyAllowsModuleDefinition() override;
  BOOL DirtyStateAllowsModuleDefinition() override;
  BOOL TessarModeAllowsModuleDefinition() override;
  int GetBrantelMode() override;

  // ---- IPVEventHandler2 (Flush and Reverted belong to the family dialog) ---------------------------------------
  STDMETHODIMP QueryInterface(REFIID iid, void** object) override;
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP TessarStateChanged(LONG mode) override;
  STDMETHODIMP ModuleStatusChanged() override { return S_OK; }
  STDMETHODIMP DataChanged() override;
  STDMETHODIMP ModuleDefinitionChanged() override { return S_OK; }
  STDMETHODIMP DirtyStateChanged() override;
  STDMETHODIMP ModuleDeleted() override { return S_OK; }

  // ---- for the family dialogs --------------------------------------------------------------------------------
  HRESULT AdviseForEvents();
  HRESULT UnadviseForEvents();
  void EnableDirtyTracking() { m_bDirtyTracking = 1; }
  void DisableDirtyTracking() { m_bDirtyTracking = 0; }
  bool IsDirtyTrackingEnabled() const { return m_bDirtyTracking != 0; }
  bool HasOtherChanges() const { return m_bOtherChanges != 0; }
  bool HasModuleDefinitionChanges() const { return m_bModuleDefinitionChanged != 0; }
  int ApplyState() const { return m_nApplyState; }
  // A choice taken back is no change: drops the pending properties that hold what the module holds, the edited
  // definition when it chooses what the module's definition chooses, and the mark of other changes when no
  // property is left pending and the family dialog has nothing else pending (`otherPending`).
  void SettleChanges(BOOL otherPending);
  // Appends "*" to the caption unless it already ends with one.
  void MarkCaptionModified();
  // A message box owned by the dialog: the button pressed, or -1.
  int MessageDlg(LPCWSTR text, UINT style, UINT helpId, LPCWSTR helpFile);
  // An information box owned by the dialog; S_OK.
  HRESULT ErrorDlg(LPCWSTR text, LPCWSTR helpFile, UINT helpId);
  // A box of the dialog's own with its caption, registered with the lock manager (and through it with the
  // host's dialog manager) while it is open, so that a revert of the module closes it unanswered (the answer is
  // then IDCANCEL); the button pressed, or -1 when the box could not be built.
  int OwnedMessageBox(LPCWSTR text, LPCWSTR caption, UINT style);
  // Closes the boxes the lock manager has open, for a revert of the module under the dialog.
  void CloseBoxesOnRevert();
  // Drops the edited definition for a fresh copy, closes the director's open boxes, refreshes the controls and
  // clears the change flags.
  HRESULT RevertTypeDefinition();
  // Reads the controls the host removes and the warning of the current locale.
  HRESULT SetExtendedInfo(LPCWSTR xml);
  bool IsRevisionControlRemoved() const { return m_bRevisionControlRemoved != 0; }
  bool IsMinorRevisionControlRemoved() const { return m_bMinorRevisionControlRemoved != 0; }
  const CString& WarningMessage() const { return m_csWarningMessage; }
  CPVModDefDlgManager& LockManager() { return m_LockManager; }

  BOOL OnInitDialog() override;

 private:
  bool ParentIsValid() const;
  // TRUE when the edited definition has the module's configuration id, major revision, fields and choices.
  bool EditedDefinitionMatchesModule();

  CComPtr<IModule> m_spModule;
  CIModuleCache m_ModuleCache;
  CComPtr<ITypeDefinition> m_spTypeDefinition;
  int m_bDirtyTracking = 0;
  int m_bOtherChanges = 0;
  int m_bModuleDefinitionChanged = 0;
  int m_nApplyState = 2;
  // Set only when the module took the edited definition back.
  int m_bDefinitionHandedBack = 0;
  CPSEventSink* m_pEventSink = nullptr;  // one reference, the creator's
  CComPtr<IUnknown> m_spParentComponent;
  CComPtr<IModule3> m_spModule3;
  // The host's dialog manager: lent to CPVDialog, so held here until the window is gone.
  CComPtr<IPVDlgManager> m_spHostDialogManager;
  CStringServerWrapper m_StringServerWrapper;
  CPVModDefDlgManager m_LockManager;
  CStringServerWrapper* m_pStringServer = nullptr;
  int m_bRevisionControlRemoved = 0;
  BYTE m_bMinorRevisionControlRemoved = 0;
  CString m_csWarningMessage;
};
