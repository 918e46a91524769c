// Small services the drive page's operations share: guarded model calls, the page's hint display, the device
// tree's image lists, the text fonts, the Global Interface Table, and the model's multi-drive and comparison
// flags.
#include "DrivePageIds.h"
#include "PVBaseDrivePage.h"
#include "PVComponents/TraceLog.h"
#include "host/ModuleData.h"
#include "services/DriveModuleCodes.h"

using namespace drivepage;

// ---- guarded model calls ------------------------------------------------------------------------------------------

HRESULT CPVBaseDrivePage::ReadAttribute(int tree, int attribute, int data, int& value, const WCHAR* tag) {
  // Zeroed here and again after a failure, since the model may have written to the variable before
  // it refused. A caller that ignores the result therefore finds 0. A missing model takes the same
  // path as a refused call: E_NOINTERFACE is traced under the caller's tag and returned.
  value = 0;
  const HRESULT hr = m_pIDriveModule != nullptr ? m_pIDriveModule->GetModuleAttribute(tree, attribute, data, &value)
                                                : E_NOINTERFACE;
  if (FAILED(hr)) {
    value = 0;
    TRACE_DUMP(1, tag, u"ERROR: Call to GetModuleAttribute(%d, %d): %08X", tree, attribute, static_cast<unsigned>(hr));
  }
  return hr;
}

// Reads one yes/no state of the model. The model writes into a local LONG that is copied out only
// on success, so after a failure value holds the 0 set at the top, whatever the call left behind.
// Callers must test the result where a 0 from a failed read would mislead them.
HRESULT CPVBaseDrivePage::ReadFlag(int tree, int flag, int data1, int data2, int& value, const WCHAR* tag) {
  value = 0;
  LONG read = 0;
  const HRESULT hr = m_pIDriveModule != nullptr ? m_pIDriveModule->GetModuleAttributeFlag(tree, flag, data1, data2, &read)
                                                : E_NOINTERFACE;
  if (FAILED(hr)) {
    TRACE_DUMP(1, tag, u"ERROR: Call to GetModuleAttributeFlag(%d, %d): %08X", tree, flag, static_cast<unsigned>(hr));
    return hr;
  }
  value = static_cast<int>(read);
  return hr;
}

// Sends a command and hands back the integer it answers with, 0 on failure. Failures are traced
// here, so callers that have no use for the answer can pass a throwaway variable and drop the
// result.
HRESULT CPVBaseDrivePage::RunCommand(int tree, int command, int data1, int data2, int& value, const WCHAR* tag) {
  value = 0;
  const HRESULT hr = m_pIDriveModule != nullptr ? m_pIDriveModule->DoCommand(tree, command, data1, data2, &value)
                                                : E_NOINTERFACE;
  if (FAILED(hr)) {
    value = 0;
    TRACE_DUMP(1, tag, u"ERROR: Call to DoCommand(%d, %d): %08X", tree, command, static_cast<unsigned>(hr));
  }
  return hr;
}

// ---- the page's controls --------------------------------------------------------------------------------------------

void CPVBaseDrivePage::ShowControl(int id, BOOL show) {
  // Does nothing without a page window, and nothing for an id the dialog does not hold, so callers
  // can pass ids without testing for them first.
  if (m_hWnd == nullptr) return;
  if (CWnd* control = GetDlgItem(id)) control->ShowWindow(show ? SW_SHOW : SW_HIDE);
}

// Puts the text into the hint control in every case, but makes it visible only while no comparison
// container is on the page. With a container present, the text changes and the control's
// visibility stays as it was.
void CPVBaseDrivePage::ShowHint(const CString& text) {
  if (m_hWnd == nullptr) return;
  SetDlgItemText(kHintText, text);
  if (m_pCorrelationContainer != nullptr) return;
  ShowControl(kHintText, TRUE);
  // The template's icon control names icon 9026.
  if (IconExists(kIconHint)) ShowControl(kHintIcon, TRUE);
}

// Looks the icon up without loading it. The type is RT_GROUP_ICON because an icon's resource id
// names the group; RT_ICON entries are the single images inside it.
bool CPVBaseDrivePage::IconExists(int id) {
  return FindResourceW(AfxGetResourceHandle(), MAKEINTRESOURCE(id), RT_GROUP_ICON) != nullptr;
}

// ---- device tree images --------------------------------------------------------------------------------------------

int CPVBaseDrivePage::CreateTreeImageLists() {
  // Returns 1 only once both lists are attached to the tree. A list that already has a handle is
  // kept, since creating it again over a live handle is not allowed.
  if (m_pDeviceTree == nullptr) return 0;
  if (m_ilDeviceTree.GetSafeHandle() == nullptr && !m_ilDeviceTree.Create(16, 16, ILC_COLOR8 | ILC_MASK, 13, 0)) return 0;
  if (m_ilDeviceTreeState.GetSafeHandle() == nullptr && !m_ilDeviceTreeState.Create(16, 16, ILC_COLOR8 | ILC_MASK, 3, 0))
    return 0;
  // Adds one bitmap, with white as the transparent colour, and returns its index or -1 if it
  // cannot be loaded. The image list copies the pixels, so the local bitmap may go at the end of
  // the call.
  auto add = [](CImageList& list, int bitmapId) {
    CBitmap bitmap;
    return bitmap.LoadBitmap(static_cast<UINT>(bitmapId)) ? list.Add(&bitmap, RGB(255, 255, 255)) : -1;
  };
  // The index each image really got is stored, because a bitmap that fails to load takes no place.
  // If the second of three single-image bitmaps fails in an empty list, the stored indexes are 0,
  // -1 and 1.
  for (size_t i = 0; i < std::size(kTreeImages); ++i) m_anTreeImage[i] = add(m_ilDeviceTree, kTreeImages[i]);
  for (size_t i = 0; i < std::size(kTreeStateImages); ++i)
    m_anTreeStateImage[i] = add(m_ilDeviceTreeState, kTreeStateImages[i]);
  // Single missing bitmaps are tolerated down to this minimum. Only the normal list is counted;
  // missing state images do not stop the tree from being set up.
  if (m_ilDeviceTree.GetImageCount() < kMinimumTreeImages) return 0;
  // The tree control does not take ownership of its image lists, so both members must stay alive
  // for as long as the tree uses them.
  m_pDeviceTree->SetImageList(&m_ilDeviceTree, TVSIL_NORMAL);
  m_pDeviceTree->SetImageList(&m_ilDeviceTreeState, TVSIL_STATE);
  return 1;
}

// ---- fonts and colours -----------------------------------------------------------------------------------------------

void CPVBaseDrivePage::InitStatusFonts() {
  const COLORREF face = GetSysColor(COLOR_BTNFACE);
  const COLORREF blue = RGB(0, 0, 150);
  // The device view's texts in the order of m_deviceTexts (kDeviceTexts): name, description, rating, user text,
  // port, kind, status, alert.
  struct Look {
    LONG points;
    BOOL bold;
    const WCHAR* face;
    bool blue;
  };
  const Look looks[] = {{14, TRUE, u"Tahoma", true}, {14, TRUE, u"Tahoma", true},   {10, TRUE, u"Tahoma", true},
                        {14, TRUE, u"Tahoma", true}, {12, TRUE, u"Tahoma", false},  {12, TRUE, u"Tahoma", false},
                        {10, FALSE, u"Verdana", true}, {10, FALSE, u"Verdana", true}};
  // The loop runs over the controls and indexes looks with the same number, so a text added to
  // m_deviceTexts needs its row in looks at the same position.
  for (size_t i = 0; i < std::size(m_deviceTexts); ++i) {
    CHMXStatic& text = m_deviceTexts[i];
    // A text without a window is skipped, and the ones after it still get their own row because
    // the index moves on.
    if (text.m_hWnd == nullptr) continue;
    text.SetTextFont(looks[i].points, looks[i].bold, FALSE, looks[i].face);
    if (looks[i].blue) text.SetTextColor(blue);
    text.SetBkColor(face);
  }
  for (CHMXStatic* text : {&m_stateText, &m_correlationStateText})
    if (text->m_hWnd != nullptr) text->SetBkColor(face);
}

// ---- Global Interface Table ----------------------------------------------------------------------------------------

int CPVBaseDrivePage::CreateGlobalInterfaceTable() {
  // May be called repeatedly: an existing table is kept and reported as success.
  if (m_pIGlobalInterfaceTable != nullptr) return 1;
  const HRESULT hr = CoCreateInstance(CLSID_StdGlobalInterfaceTable, nullptr, CLSCTX_INPROC_SERVER,
                                      IID_IGlobalInterfaceTable, reinterpret_cast<void**>(&m_pIGlobalInterfaceTable));
  if (FAILED(hr)) {
    // Reset so that the test at the top sees no table and a later call tries again.
    m_pIGlobalInterfaceTable = nullptr;
    TRACE_DUMP(1, u"  --CPVBaseDrivePage::CreateGlobalInterfaceTable 01", u"ERROR: creating pIGlobalInterfaceTable: %08X ",
               static_cast<unsigned>(hr));
    return 0;
  }
  return 1;
}

// Needs CreateGlobalInterfaceTable to have succeeded, as the table pointer is used without a test.
// The object is registered through its IUnknown, with iid naming the interface to be fetched by
// the cookie later. The local reference goes at return; the table holds its own until the cookie
// is revoked.
BOOL CPVBaseDrivePage::RegisterInTable(IUnknown* object, REFIID iid, DWORD& cookie) {
  CComPtr<IUnknown> unknown;
  HRESULT hr = object->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown));
  if (SUCCEEDED(hr)) hr = m_pIGlobalInterfaceTable->RegisterInterfaceInGlobal(unknown, iid, &cookie);
  return SUCCEEDED(hr);
}

// ---- model flags shared by several Parts of the page ------------------------------------------------------------

int CPVBaseDrivePage::IsMultiDrive() {
  // A failed read counts as a single drive. CheckValidState then goes on to test revision and
  // configuration, which it skips for a multi-drive module.
  LONG flag = 0;
  const HRESULT hr = m_pIDriveModule != nullptr
                         ? m_pIDriveModule->GetModuleAttributeFlag(
                               drive_module::kModuleWhole, drive_module::kFlagUsesConnectedCommModule, 0, 0, &flag)
                         : E_NOINTERFACE;
  if (FAILED(hr)) {
    TRACE_DUMP(1, u"  --CPVBaseDrivePage::IsMultiDrive 01", u"ERROR: call to GetModuleAttributeFlag(%d): %08X",
               drive_module::kFlagUsesConnectedCommModule, static_cast<unsigned>(hr));
    return 0;
  }
  return flag != 0 ? 1 : 0;
}

// The return value says whether the state could be read; the answer itself goes to complete, which
// may be null. On failure complete gets 0, so a caller must look at the result to tell "not
// complete" from "not known".
BOOL CPVBaseDrivePage::IsCorrelationComplete(int* complete) {
  int value = 0;
  const HRESULT hr = ReadFlag(drive_module::kModuleWorking, drive_module::kFlagOnlineStatus, 0, 0, value,
                              u"  --CPVBaseDrivePage::IsCorrelationComplete 01");
  if (complete != nullptr) *complete = SUCCEEDED(hr) ? value : 0;
  return SUCCEEDED(hr);
}

// ---- the host's profile services ---------------------------------------------------------------------------------

BOOL CPVBaseDrivePage::ApplyHostProfile(const WCHAR* createTag, const WCHAR* applyTag) {
  // Raised before the attempt and lowered only after Apply succeeds, so both failure exits leave
  // it set without having to do so themselves.
  m_bLastHostApplyRefused = true;
  // The member pointer holds no reference of its own. The query gives this smart pointer one on
  // the profile services, released on each way out.
  CComPtr<IProfileServices> services;
  HRESULT hr = m_pNotRefcountedIModule != nullptr
                   ? m_pNotRefcountedIModule->QueryInterface(IID_IProfileServices, reinterpret_cast<void**>(&services))
                   : E_NOINTERFACE;
  if (FAILED(hr)) {
    TRACE_DUMP(1, createTag, u"ERROR: Create pIProfileServices: %08X ", static_cast<unsigned>(hr));
    return FALSE;
  }
  hr = services->Apply();
  if (FAILED(hr)) {
    TRACE_DUMP(1, applyTag, u"ERROR: Failed call to Apply(): %08X ", static_cast<unsigned>(hr));
    return FALSE;
  }
  m_bLastHostApplyRefused = false;
  return TRUE;
}
