/*
 * Runs a dialog that edits a module's type definition and cached properties and writes them back
 * on request. Init binds the module, its parent, the dialog manager, the cache and an editable
 * definition, and has to succeed before the edits can be applied. Two flags record what is
 * pending, one for definition changes and one for the others: MarkChanged raises them,
 * ApplyChanges writes what they call for, and SettleChanges and ClearDirty lower them. Host events
 * come in through an event sink and refresh the controls, and message boxes go through the lock
 * manager so that a revert can close them.
 */
#include "ModDefCore/ModDefDlg.h"

#include <vector>

#include "ModDefCore/ModDefDlgLog.h"
#include "ModDefCore/PVMessageBox.h"
#include "PVComponents/ErrorTexts.h"

IMPLEMENT_DYNAMIC(CModDefDlg, CPVDialog)

namespace {
constexpr UINT kConfirmStyle = MB_YESNO | MB_ICONEXCLAMATION;
// The answers of ConfirmChanges. Not asked (0) means that the question could not be put; nothing
// pending (1) means that none was needed.
constexpr int kConfirmNothingPending = 1, kConfirmNotAsked = 0, kConfirmNo = 2, kConfirmClosedByRevert = 3,
              kConfirmYes = 4;
}  // namespace

// m_pStringServer is set only once the server has been created, so a null there tells
// GetStringServer and ConfirmChanges that no texts can be read.
CModDefDlg::CModDefDlg(UINT templateId, CWnd* parent) : CPVDialog(templateId, parent) {
  if (FAILED(m_StringServerWrapper.CreateInstance(CLSID_ModuleDefinitionStrings, nullptr))) {
    LogModDefDlgError(u"Error initializing the string server", u"CModDefDlg::CModDefDlg", __LINE__);
    return;
  }
  m_StringServerWrapper.SetShowAccelerators(FALSE);
  m_pStringServer = &m_StringServerWrapper;
}

CModDefDlg::~CModDefDlg() {
  if (m_pEventSink != nullptr) {
    // The sink holds this dialog as its handler, so events end before the sink is let go. A sink
    // that is not connected answers S_FALSE, which does not count as a failure here.
    if (FAILED(UnadviseForEvents()))
      LogModDefDlgError(u"Error occured unadvising for events", u"CModDefDlg::~CModDefDlg", __LINE__);
    // A CCmdTarget starts with a reference count of 1; giving that reference back deletes the sink
    // once nothing else holds it.
    m_pEventSink->ExternalRelease();
    m_pEventSink = nullptr;
  }
  // The window unregisters itself from the dialog manager held below; it must go first.
  if (m_hWnd != nullptr && ::IsWindow(m_hWnd)) DestroyWindow();
}

// The steps build on each other and the first failure that is tested ends the method, leaving what
// was bound before it in place. A caller that gets a failure must not take the dialog as ready.
HRESULT CModDefDlg::Init(IUnknown* module, IUnknown* parentComponent) {
  constexpr const WCHAR* kFunction = u"CModDefDlg::Init";
  if (!InterfaceIsValid(module) || !InterfaceIsValid(parentComponent)) return E_INVALIDARG;
  // Released before its address is passed on: the query writes over the raw pointer, and a
  // reference still held there would be lost. The same goes for the module's IModule3 and the
  // definition below.
  m_spModule.Release();
  // The result is not tested here. A module without IModule leaves m_spModule null, which ends
  // Init with an error at the latest when the definition is fetched.
  module->QueryInterface(IID_IModule, reinterpret_cast<void**>(&m_spModule));
  m_spParentComponent = parentComponent;

  CComQIPtr<IPVModDefParent> parent(parentComponent);
  CComPtr<IPVDlgManager> dialogManager;
  if (parent == nullptr || FAILED(parent->GetDialogManager(&dialogManager)) || dialogManager == nullptr) return E_FAIL;
  // The dialog keeps the manager it was bound to first; a later one is not held.
  if (SUCCEEDED(SetDialogManager(dialogManager))) m_spHostDialogManager = dialogManager;

  m_spModule3.Release();
  HRESULT hr = module->QueryInterface(IID_IModule3, reinterpret_cast<void**>(&m_spModule3));
  if (FAILED(hr)) {
    LogModDefDlgError(u"Error: Invalid pointer to IModule3 interface", kFunction, __LINE__);
    return hr;
  }
  hr = m_ModuleCache.Init(m_spModule);
  if (FAILED(hr)) {
    LogModDefDlgError(u"Error initializing IModule cache for Module Defintion dialog", kFunction, __LINE__);
    return hr;
  }
  m_spTypeDefinition.Release();
  hr = m_spModule != nullptr ? m_spModule->GetEditableTypeDefinition(&m_spTypeDefinition) : E_NOINTERFACE;
  if (FAILED(hr) || m_spTypeDefinition == nullptr) {
    LogModDefDlgError(u"Error: Invalid pointer to ITypeDefinition interface", kFunction, __LINE__);
    // Success with a null definition is an error too: S_OK becomes E_POINTER, while a real failure
    // keeps its own code.
    return FAILED(hr) ? hr : E_POINTER;
  }
  hr = m_LockManager.Initialize(parentComponent);
  if (FAILED(hr))
    LogModDefDlgError(u"Error initializing dialog lock manager for Module Definition dialog", kFunction, __LINE__);
  return hr;
}

BOOL CModDefDlg::OnInitDialog() {
  // A window made again keeps the sink of the first.
  if (m_pEventSink == nullptr) m_pEventSink = new (std::nothrow) CPSEventSink();
  // The dialog opens without a sink all the same; AdviseForEvents then returns E_FAIL and no host
  // events arrive.
  if (m_pEventSink == nullptr)
    LogModDefDlgError(u"Error creating event sink object", u"CModDefDlg::OnInitDialog", __LINE__);
  CPVDialog::OnInitDialog();
  // TRUE leaves the first input focus to Windows; FALSE would mean that the dialog had set it
  // itself.
  return TRUE;
}

// ---- changes -------------------------------------------------------------------------------------------------

BOOL CModDefDlg::IsDirty() { return m_bOtherChanges != 0 || m_bModuleDefinitionChanged != 0 ? TRUE : FALSE; }

// Needs three things at once: an apply was started, the module accepted the definition, and the
// definition flag is still up. After ClearDirty the answer is therefore FALSE, even if the module
// took the definition.
BOOL CModDefDlg::IsModuleRedefined() {
  return m_nApplyState == 1 && m_bModuleDefinitionChanged != 0 && m_bDefinitionHandedBack != 0 ? TRUE : FALSE;
}

// A FALSE argument leaves its flag as it is, so this can raise flags but not lower them. Nothing
// is recorded while tracking is off, which is how DataChanged refreshes the controls without
// marking the dialog changed.
void CModDefDlg::MarkChanged(BOOL otherChange, BOOL definitionChange) {
  if (m_bDirtyTracking == 0) return;
  if (otherChange) m_bOtherChanges = 1;
  if (definitionChange) m_bModuleDefinitionChanged = 1;
  MarkCaptionModified();
}

// Lowers the flags of edits that were undone by hand. If the major revision goes from 2 to 3 and
// back to 2, the definition flag drops, provided the configuration, keys and choices match the
// module's as well. A true otherPending keeps the other flag up even when the cache holds no
// changes.
void CModDefDlg::SettleChanges(BOOL otherPending) {
  // Has to come first, because the next line asks the cache whether changes are left in it.
  m_ModuleCache.DropValuesTheModuleHolds();
  if (m_bOtherChanges != 0 && !m_ModuleCache.CachedChangesExist() && !otherPending) m_bOtherChanges = 0;
  if (m_bModuleDefinitionChanged != 0 && EditedDefinitionMatchesModule()) m_bModuleDefinitionChanged = 0;
}

namespace {

// The texts of a safe array of texts, in order; false when it cannot be read.
bool ReadTexts(SAFEARRAY* array, std::vector<CString>* texts) {
  // A null array counts as an empty list, not as a failure.
  if (array == nullptr) return true;
  LONG lower = 0, upper = -1;
  if (FAILED(SafeArrayGetLBound(array, 1, &lower)) || FAILED(SafeArrayGetUBound(array, 1, &upper))) return false;
  // Both bounds are inclusive: 0 and 2 give three texts, and an empty array, with upper -1 below
  // lower 0, gives none.
  for (LONG i = lower; i <= upper; ++i) {
    CComBSTR text;
    // The element arrives as a copy that the caller must free. A new CComBSTR on each pass does
    // so, and starts out null, so no earlier text is overwritten and lost.
    if (FAILED(SafeArrayGetElement(array, &i, &text.m_str))) return false;
    // A null BSTR stands for an empty text; it is still added, so that the entry keeps its place
    // in the list.
    texts->push_back(text.m_str != nullptr ? CString(text.m_str) : CString());
  }
  return true;
}

// A definition as the comparison reads it: configuration id, major revision, the field keys and their choices.
struct DefinitionChoices {
  LONG configId = 0;
  LONG majorRevision = 0;
  std::vector<CString> keys;
  // Runs parallel to keys: choices[i] is the choice made for keys[i].
  std::vector<LONG> choices;
  // The vectors are compared in order, so the same keys listed in another order count as a
  // different definition.
  bool operator==(const DefinitionChoices& other) const {
    return configId == other.configId && majorRevision == other.majorRevision && keys == other.keys &&
           choices == other.choices;
  }
};

// Returns false at the first value that cannot be read. The result may be partly filled by then
// and must not be compared.
bool ReadDefinitionChoices(ITypeDefinition* definition, DefinitionChoices* read) {
  if (definition == nullptr || FAILED(definition->get_ConfigID(&read->configId)) ||
      FAILED(definition->get_MajorRevision(&read->majorRevision)))
    return false;
  SAFEARRAY* names = nullptr;
  SAFEARRAY* keys = nullptr;
  if (FAILED(definition->get_Fields(&names, &keys))) return false;
  const bool listed = ReadTexts(keys, &read->keys);
  // Both arrays belong to the caller once get_Fields has succeeded. They are destroyed before the
  // result of ReadTexts is tested, so a failed read does not leak them; the names are not part of
  // the comparison.
  if (names != nullptr) SafeArrayDestroy(names);
  if (keys != nullptr) SafeArrayDestroy(keys);
  if (!listed) return false;
  for (const CString& key : read->keys) {
    LONG choice = -1;
    if (FAILED(definition->get_FieldChoice(CComBSTR(key.GetString()), &choice))) return false;
    read->choices.push_back(choice);
  }
  return true;
}

}  // namespace

// Doubt counts as a difference: a missing module or a definition that cannot be read gives false,
// so SettleChanges keeps the flag instead of forgetting an edit.
bool CModDefDlg::EditedDefinitionMatchesModule() {
  if (m_spModule == nullptr || m_spTypeDefinition == nullptr) return false;
  CComPtr<ITypeDefinition> held;
  if (FAILED(m_spModule->get_TypeDefinitionInterface(&held)) || held == nullptr) return false;
  DefinitionChoices edited, module;
  return ReadDefinitionChoices(m_spTypeDefinition, &edited) && ReadDefinitionChoices(held, &module) &&
         edited == module;
}

void CModDefDlg::MarkCaptionModified() {
  CString caption;
  GetWindowText(caption);
  // The mark is added once: "Module" becomes "Module*", and further changes leave it so.
  if (!caption.IsEmpty() && caption[caption.GetLength() - 1] == u'*') return;
  SetWindowText(caption + u"*");
}

// A call while tracking is off is only logged; the flags and the caption mark are cleared all the
// same.
void CModDefDlg::ClearDirty() {
  if (m_bDirtyTracking == 0)
    LogModDefDlgError(u"ClearDirty() should only be called when dirty tracking is enabled", u"CModDefDlg::ClearDirty",
                      __LINE__);
  m_bOtherChanges = 0;
  m_bModuleDefinitionChanged = 0;
  CString caption;
  GetWindowText(caption);
  if (!caption.IsEmpty() && caption[caption.GetLength() - 1] == u'*')
    SetWindowText(caption.Left(caption.GetLength() - 1));
}

// Asks only about a pending definition change; other changes alone give kConfirmNothingPending.
// Callers have to tell five answers apart, since only kConfirmYes is consent.
int CModDefDlg::ConfirmChanges(UINT promptId) {
  constexpr const WCHAR* kFunction = u"CModDefDlg::ConfirmChanges";
  if (m_bModuleDefinitionChanged == 0) return kConfirmNothingPending;
  if (m_pStringServer == nullptr) {
    LogModDefDlgError(u"Error: Invalid pointer to the string server", kFunction, __LINE__);
    return kConfirmNotAsked;
  }
  const CString prompt = m_pStringServer->GetString(static_cast<LONG>(promptId));
  if (prompt.IsEmpty()) {
    LogModDefDlgError(u"Error reading prompt message from string server", kFunction, __LINE__);
    return kConfirmNotAsked;
  }
  // The question counts as a modal dialog of its own until its answer is read, so that a revert while it is
  // open is still known when the box has ended.
  m_LockManager.ModalDialogStarted();
  const int button = MessageDlg(prompt, kConfirmStyle, 0, nullptr);
  const bool closedByRevert = m_LockManager.IsClosedByRevert() != FALSE;
  m_LockManager.ModalDialogEnded();
  // Tested before the button, because whatever value a box closed by a revert returned is not the
  // user's answer.
  if (closedByRevert) return kConfirmClosedByRevert;
  return button == IDYES ? kConfirmYes : kConfirmNo;
}

// Writes the properties first and the definition second, each only when its flag is up, and stops
// if the properties fail. The flags are not lowered here, not even on success.
HRESULT CModDefDlg::ApplyChanges() {
  constexpr const WCHAR* kFunction = u"CModDefDlg::ApplyChanges";
  // Set before anything is written, so it says only that an apply was started; IsModuleRedefined
  // also asks m_bDefinitionHandedBack for that reason.
  m_nApplyState = 1;
  HRESULT hr = S_OK;
  // The keying and minor revision the module holds, and those chosen, so that a definition the module refuses
  // after they were written leaves the module as it was, with the choices still pending for the next OK.
  LONG keyingHeld = 0, minorHeld = 0, keyingChosen = 0, minorChosen = 0;
  // Putting back matters only when both parts are written, since only then can a refused
  // definition follow properties that already reached the module. The values are read now because
  // ApplyProperties may change what the module holds; if one cannot be read, nothing is put back.
  const bool canPutBack = m_bOtherChanges != 0 && m_bModuleDefinitionChanged != 0 && m_spModule != nullptr &&
                          SUCCEEDED(m_spModule->get_KeyingID(&keyingHeld)) &&
                          SUCCEEDED(m_spModule->get_MinorRevision(&minorHeld)) &&
                          SUCCEEDED(m_ModuleCache.get_KeyingID(&keyingChosen)) &&
                          SUCCEEDED(m_ModuleCache.get_MinorRevision(&minorChosen));
  if (m_bOtherChanges != 0) {
    hr = m_ModuleCache.ApplyProperties();
    if (FAILED(hr)) {
      LogModDefDlgError(u"Error applying changes that are not Module Definition changes", kFunction, __LINE__);
      return hr;
    }
  }
  if (m_bModuleDefinitionChanged != 0) {
    hr = m_spModule != nullptr ? m_spModule->SetEditedTypeDefinition(m_spTypeDefinition) : E_POINTER;
    if (FAILED(hr)) {
      LogModDefDlgError(u"Error applying Module Definition changes", kFunction, __LINE__);
      if (canPutBack) PutBackProperties(keyingHeld, minorHeld, keyingChosen, minorChosen);
    } else {
      m_bDefinitionHandedBack = 1;
    }
  }
  return hr;
}

// Gives the module its old values and the cache the chosen ones. With a minor revision of 2 held
// and 5 chosen, the module gets 2 again and the cache gets 5, ready for the next apply; equal
// values are skipped. Needs a non-null m_spModule, which canPutBack ensures. Failures are only
// logged, so ApplyChanges still returns the error of the refused definition.
void CModDefDlg::PutBackProperties(LONG keyingHeld, LONG minorHeld, LONG keyingChosen, LONG minorChosen) {
  constexpr const WCHAR* kFunction = u"CModDefDlg::PutBackProperties";
  if (keyingChosen != keyingHeld) {
    if (FAILED(m_spModule->put_KeyingID(keyingHeld)))
      LogModDefDlgError(u"Error putting the keying back", kFunction, __LINE__);
    m_ModuleCache.put_KeyingID(keyingChosen);
  }
  if (minorChosen != minorHeld) {
    if (FAILED(m_spModule->put_MinorRevision(minorHeld)))
      LogModDefDlgError(u"Error putting the minor revision back", kFunction, __LINE__);
    m_ModuleCache.put_MinorRevision(minorChosen);
  }
}

// Drops the edited definition, takes a fresh one from the module and shows it. If no definition
// can be had, the old one is already gone and m_spTypeDefinition may be null.
HRESULT CModDefDlg::RevertTypeDefinition() {
  constexpr const WCHAR* kFunction = u"CModDefDlg::RevertTypeDefinition";
  m_spTypeDefinition.Release();
  HRESULT hr = m_spModule != nullptr ? m_spModule->GetEditableTypeDefinition(&m_spTypeDefinition) : E_POINTER;
  if (SUCCEEDED(hr) && m_spTypeDefinition == nullptr) hr = E_POINTER;
  if (FAILED(hr)) {
    LogModDefDlgError(u"Error: Invalid pointer to the ITypeDefinition interface", kFunction, __LINE__);
    return hr;
  }
  CloseBoxesOnRevert();
  hr = UpdateControls();
  if (FAILED(hr)) {
    LogModDefDlgError(u"Error update controls on the Module Definition dialog", kFunction, __LINE__);
    return hr;
  }
  // Comes last, so that flags raised while the controls were updated are lowered too. A failed
  // update returns before this and leaves the changes marked.
  ClearDirty();
  return hr;
}

// ---- getters -------------------------------------------------------------------------------------------------

IModulePropertyCache* CModDefDlg::GetIModulePropertyCache() { return &m_ModuleCache; }

// Lends the pointer the dialog holds, without adding a reference, as the getters below do. The
// result of the validity check is not used, so a null member comes back as null.
ITypeDefinition* CModDefDlg::GetTypeDefinition() {
  InterfaceIsValid(m_spTypeDefinition);
  return m_spTypeDefinition;
}

IUnknown* CModDefDlg::GetParentComponent() {
  InterfaceIsValid(m_spParentComponent);
  return m_spParentComponent;
}

IModule* CModDefDlg::GetModule() {
  InterfaceIsValid(m_spModule);
  return m_spModule;
}

IModule3* CModDefDlg::GetIModule3() {
  InterfaceIsValid(m_spModule3);
  return m_spModule3;
}

CStringServerWrapper* CModDefDlg::GetStringServer() {
  if (m_pStringServer == nullptr)
    LogModDefDlgError(u"Error: Invalid pointer the string server", u"CModDefDlg::GetStringServer", __LINE__);
  return m_pStringServer;
}

// ---- message boxes -------------------------------------------------------------------------------------------

int CModDefDlg::MessageDlg(LPCWSTR text, UINT style, UINT helpId, LPCWSTR helpFile) {
  const int button = m_LockManager.ShowMessageBox(m_hWnd, text, style, helpId, helpFile);
  // The -1 is logged but still returned, so callers have to expect it. ConfirmChanges reads it as
  // No, like every button other than IDYES.
  if (button == -1)
    LogModDefDlgError(u"Error: Invalid result value returned from message dialog", u"CModDefDlg::MessageDlg", __LINE__);
  return button;
}

HRESULT CModDefDlg::ErrorDlg(LPCWSTR text, LPCWSTR helpFile, UINT helpId) {
  return m_LockManager.ShowErrorBox(m_hWnd, text, helpFile, helpId);
}

// Lets the caller choose the caption, which MessageDlg does not, and offers no help topic. The
// lock manager is passed along with the owner window.
int CModDefDlg::OwnedMessageBox(LPCWSTR text, LPCWSTR caption, UINT style) {
  return PVMessageBoxWithManager(&m_LockManager, m_hWnd, text, caption, style, 0, nullptr);
}

void CModDefDlg::CloseBoxesOnRevert() {
  if (m_LockManager.CloseDialogsOnRevert()) m_LockManager.CloseAllDialogs();
}

// ---- host events ---------------------------------------------------------------------------------------------

STDMETHODIMP CModDefDlg::QueryInterface(REFIID iid, void** object) {
  if (object == nullptr) return E_POINTER;
  if (iid == IID_IUnknown || iid == IID_IPVEventHandler2) {
    *object = static_cast<IPVEventHandler2*>(this);
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

// The mode that comes with the event is not used; the controls are updated as a whole.
STDMETHODIMP CModDefDlg::TessarStateChanged(LONG) {
  const HRESULT hr = UpdateControls();
  if (FAILED(hr))
    LogModDefDlgError(u"Error updating Grid Based Module Definition dialog controls", u"CModDefDlg::TessarStateChanged",
                      __LINE__);
  return hr;
}

STDMETHODIMP CModDefDlg::DataChanged() {
  constexpr const WCHAR* kFunction = u"CModDefDlg::DataChanged";
  // The cache is refreshed before the controls. If that fails, the method returns with the
  // controls untouched and tracking still as it was.
  HRESULT hr = m_ModuleCache.Animate();
  if (FAILED(hr)) {
    LogModDefDlgError(u"Error udating IModule Properties Cache", kFunction, __LINE__);
    return hr;
  }
  // The refresh is no change of the user's.
  DisableDirtyTracking();
  hr = UpdateControls();
  if (FAILED(hr)) LogModDefDlgError(u"Error updating controls on the Module Definition dialog", kFunction, __LINE__);
  // Also reached when the update failed; otherwise MarkChanged would ignore the user's next edits.
  EnableDirtyTracking();
  return hr;
}

STDMETHODIMP CModDefDlg::DirtyStateChanged() {
  LogModDefDlgError(u"DirtyStateChanged event not supported by Module Definition dialog",
                    u"CModDefDlg::DirtyStateChanged", __LINE__);
  return S_OK;
}

// Needs the sink made in OnInitDialog and the module bound in Init, so it belongs after both.
// Calling it again is allowed: the sink ends its earlier connection first.
HRESULT CModDefDlg::AdviseForEvents() {
  constexpr const WCHAR* kFunction = u"CModDefDlg::AdviseForEvents";
  if (m_pEventSink == nullptr) {
    LogModDefDlgError(u"Error: Invalid pointer to the Event Sink object", kFunction, __LINE__);
    return E_FAIL;
  }
  const HRESULT hr = m_pEventSink->Advise(m_spModule, static_cast<IPVEventHandler2*>(this));
  if (FAILED(hr)) LogModDefDlgError(u"Error advising for events", kFunction, __LINE__);
  return hr;
}

HRESULT CModDefDlg::UnadviseForEvents() {
  constexpr const WCHAR* kFunction = u"CModDefDlg::UnadviseForEvents";
  if (m_pEventSink == nullptr) {
    LogModDefDlgError(u"Error: Invalid pointer to the Event Sink object", kFunction, __LINE__);
    return E_FAIL;
  }
  const HRESULT hr = m_pEventSink->Unadvise();
  if (FAILED(hr)) LogModDefDlgError(u"Error unadvising for events", kFunction, __LINE__);
  return hr;
}
