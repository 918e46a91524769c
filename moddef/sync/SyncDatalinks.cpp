// The datalinks across a synchronisation: the project's saved before and written back after one that keeps
// them (by datalink kind: standard lists and enables, the communication module's parameter values, the
// embedded controller's static assembly), or the drive's taken over into both caches.
#include <vector>

#include "PVComponents/TraceLog.h"
#include "services/DriveModuleCodes.h"
#include "sync/SyncListText.h"
#include "sync/SyncToDriveButton.h"
#include "sync/SyncToDriveTrace.h"

namespace {

constexpr UINT kLinksFailed = 8007;
constexpr LONG kLinksParameterKind = 506, kLinksVirtualParameters = 3;
constexpr LONG kLinksOutputParameters = 50, kLinksInputParameters = 51;
constexpr LONG kLinksStaticAssemblyInputs = 6, kLinksStaticAssemblyOutputs = 5;
constexpr LONG kLinksRefreshMask = 2, kLinksTakeStaticAssemblyNumber = 1052;
// Each direction has four lists numbered in a row: 10 to 13 for the outputs and 20 to 23 for the
// inputs.
constexpr LONG kLinksFirstOutputList = 10, kLinksFirstInputList = 20;

// The kinds of datalinks a module saves and restores.
enum class LinksKind { None, Standard, ParameterValues };

}  // namespace

// ---- helpers -----------------------------------------------------------------------------------------------------

void CSyncToDriveButton::DatalinkListOrder(int (&lists)[8]) {
  // Families 64 and 65 have their directions swapped: their input lists come first.
  const int family = m_nOnlineHost > 0 ? GetFamilyCode(m_nOnlineHost) : -1;
  // Without an online host the family is -1, so the usual order applies.
  const bool swapped = family == 64 || family == 65;
  const LONG first = swapped ? kLinksFirstInputList : kLinksFirstOutputList;
  const LONG second = swapped ? kLinksFirstOutputList : kLinksFirstInputList;
  // The usual order is 10, 11, 12, 13, 20, 21, 22, 23; the swapped one is 20, 21, 22, 23, 10, 11,
  // 12, 13. The numbers keep their meaning, and only the sequence of the writes changes.
  for (int at = 0; at < 4; ++at) {
    lists[at] = static_cast<int>(first) + at;
    lists[at + 4] = static_cast<int>(second) + at;
  }
}

// Takes two steps in the same tree: the first attribute tells the port of the communication
// module, the second the schema instance at that port. `tree` selects which module tree is asked,
// such as the cache, its English twin or the online one.
BOOL CSyncToDriveButton::ReadCommModuleInstance(const WCHAR* method, int tree, int* instance) {
  int port = 0;
  HRESULT hr = m_spIDriveModule->GetModuleAttribute(tree, drive_module::kAttrConnectedCommPort, 0, &port);
  if (SUCCEEDED(hr))
    hr = m_spIDriveModule->GetModuleAttribute(tree, drive_module::kAttrPortSchemaInstance, port, instance);
  if (FAILED(hr)) {
    TRACE_DUMP(1, sync_trace::Tag(method, 70), "ERROR: Call to GetModuleAttribute(%d, %d): %08X", tree,
               drive_module::kAttrPortSchemaInstance, sync_trace::Hex(hr));
    return FALSE;
  }
  return TRUE;
}

// Tells which of the two parameter interfaces GetParameter and SetParameter have to use for this
// instance. On failure `*isVirtual` is left as it was, so callers must test the return value
// first.
BOOL CSyncToDriveButton::ReadsVirtualParameters(const WCHAR* method, int instance, BOOL* isVirtual) {
  LONG kind = 0;
  const HRESULT hr = m_pIQXDriveSchemaManager->GetDeviceAttribute(instance, kLinksParameterKind, &kind);
  if (FAILED(hr)) {
    TRACE_DUMP(1, sync_trace::Tag(method, 71), "ERROR: calling GetDeviceAttribute(%d): %08X SI: %d",
               static_cast<int>(kLinksParameterKind), sync_trace::Hex(hr), instance);
    return FALSE;
  }
  *isVirtual = kind == kLinksVirtualParameters;
  return TRUE;
}

// A missing interface is reported as E_POINTER, so callers handle it like any failed read.
// SetParameter follows the same pattern for writes.
HRESULT CSyncToDriveButton::GetParameter(BOOL isVirtual, int si, int parameter, LONG* value) {
  if (isVirtual)
    return m_pIQXDriveVirtualParameter != nullptr
               ? m_pIQXDriveVirtualParameter->GetParameterValue(si, parameter, 0, value)
               : E_POINTER;
  return m_pIQXDriveParameter != nullptr ? m_pIQXDriveParameter->GetParameterValue(si, parameter, 0, value) : E_POINTER;
}

HRESULT CSyncToDriveButton::SetParameter(BOOL isVirtual, int si, int parameter, LONG value) {
  if (isVirtual)
    return m_pIQXDriveVirtualParameter != nullptr ? m_pIQXDriveVirtualParameter->SetParameterValue(si, parameter, value)
                                                  : E_POINTER;
  return m_pIQXDriveParameter != nullptr ? m_pIQXDriveParameter->SetParameterValue(si, parameter, value) : E_POINTER;
}

// The parameter numbers a parameter list of `instance` names (at most 16; further ones are traced and left).
static BOOL ReadSyncParameterNumbers(IQXDrivePeerCommunication01* peer, const WCHAR* method, int instance, LONG list,
                                     std::vector<int>& numbers) {
  LONG n1 = 0, n2 = 0;
  BSTR text = nullptr;
  const HRESULT hr = peer != nullptr ? peer->GetDataLinksList(instance, list, &n1, &n2, &text) : E_POINTER;
  const CString listText = sync_trace::BstrText(text);
  // Freed as soon as the text is copied and before the result is tested, so the failure path
  // releases it too; SysFreeString accepts null.
  SysFreeString(text);
  if (FAILED(hr)) {
    TRACE_DUMP(1, sync_trace::Tag(method, 72), "ERROR: calling GetDataLinksList: %08X ", sync_trace::Hex(hr));
    return FALSE;
  }
  // The limit of sixteen matches the size of the value arrays, which is why callers can index them
  // with a position in `numbers`.
  int dropped = 0;
  sync_lists::ReadParameterListText(listText, numbers, &dropped);
  if (dropped > 0)
    TRACE_DUMP(1, sync_trace::Tag(method, 73),
               "WARNING: list %d names %d parameters past the sixteenth; they are not kept", static_cast<int>(list),
               dropped);
  // A list that names no parameter counts as a failure, and the save or load that asked for it
  // fails with it.
  return numbers.empty() ? FALSE : TRUE;
}

// Saves by position: values[at] belongs to the parameter that stands at place `at` in the list.
// The numbers themselves are not kept, and LoadParameterList reads them anew.
BOOL CSyncToDriveButton::SaveParameterList(int instance, BOOL isVirtual, int list, int (&values)[16]) {
  constexpr const WCHAR* kMethod = u"EEDatalinkSave";
  std::vector<int> numbers;
  if (!ReadSyncParameterNumbers(m_pIQXDrivePeerCommunication01, kMethod, instance, list, numbers)) return FALSE;
  // Places beyond the end of the list stay 0: a list of five parameters fills values[0] to
  // values[4], and the other eleven hold nothing from an earlier save.
  for (int& value : values) value = 0;
  for (size_t at = 0; at < numbers.size(); ++at) {
    LONG value = 0;
    const HRESULT hr = GetParameter(isVirtual, instance, numbers[at], &value);
    // A value that cannot be read is not saved as another parameter's: the save fails.
    if (FAILED(hr)) {
      TRACE_DUMP(1, sync_trace::Tag(kMethod, 74), "ERROR: calling GetParameterValue(%d): %08X SI: %d", numbers[at],
                 sync_trace::Hex(hr), instance);
      return FALSE;
    }
    values[at] = static_cast<int>(value);
  }
  return TRUE;
}

// Pairs the saved values with the numbers the list names now, by position: the third saved value
// goes to whatever parameter stands third at this moment. It stops at the first failed write, and
// values already written stay.
BOOL CSyncToDriveButton::LoadParameterList(int instance, int englishInstance, BOOL isVirtual, int list,
                                           const int (&values)[16]) {
  constexpr const WCHAR* kMethod = u"EEDatalinkLoad";
  std::vector<int> numbers;
  if (!ReadSyncParameterNumbers(m_pIQXDrivePeerCommunication01, kMethod, instance, list, numbers)) return FALSE;
  for (size_t at = 0; at < numbers.size(); ++at) {
    HRESULT hr = SetParameter(isVirtual, instance, numbers[at], values[at]);
    // The English instance gets the same value so that both caches agree. An instance of 0 means
    // that there is none.
    if (SUCCEEDED(hr) && englishInstance > 0) hr = SetParameter(isVirtual, englishInstance, numbers[at], values[at]);
    if (FAILED(hr)) {
      TRACE_DUMP(1, sync_trace::Tag(kMethod, 75), "ERROR: calling SetParameterValue(%d): %08X SI: %d", numbers[at],
                 sync_trace::Hex(hr), instance);
      return FALSE;
    }
  }
  return TRUE;
}

// Writes one list to the cache and, if there is one, to the English cache. The datalink lists
// written in this file go through here, so the two caches are kept alike in one place.
BOOL CSyncToDriveButton::WriteDatalinkList(const WCHAR* method, int list, int value, const CString& text) {
  IQXDrivePeerCommunication01* peer = m_pIQXDrivePeerCommunication01;
  CComBSTR listText(text.GetString());
  HRESULT hr = peer != nullptr ? peer->SetDataLinksList(m_nCacheHost, list, value, listText) : E_POINTER;
  // A missing interface has already left E_POINTER in `hr`, so `peer` is not used here when it is
  // null.
  if (SUCCEEDED(hr) && m_nEnglishCacheHost > 0) hr = peer->SetDataLinksList(m_nEnglishCacheHost, list, value, listText);
  if (FAILED(hr)) {
    TRACE_DUMP(1, sync_trace::Tag(method, 76), "ERROR: calling SetDataLinksList: %08X SI: %d", sync_trace::Hex(hr),
               m_nCacheHost);
    return FALSE;
  }
  return TRUE;
}

// Moves one list from another host into the caches without keeping it in a member. Of the two
// numbers read, the second is the one written back with the text, as in the save and load methods.
BOOL CSyncToDriveButton::CopyDatalinkList(const WCHAR* method, int from, int list) {
  LONG n1 = 0, n2 = 0;
  BSTR text = nullptr;
  const HRESULT hr = m_pIQXDrivePeerCommunication01 != nullptr
                         ? m_pIQXDrivePeerCommunication01->GetDataLinksList(from, list, &n1, &n2, &text)
                         : E_POINTER;
  const CString listText = sync_trace::BstrText(text);
  SysFreeString(text);
  if (FAILED(hr)) {
    TRACE_DUMP(1, sync_trace::Tag(method, 77), "ERROR: calling GetDataLinksList: %08X SI: %d", sync_trace::Hex(hr),
               from);
    return FALSE;
  }
  return WriteDatalinkList(method, list, static_cast<int>(n2), listText);
}

// ---- save and restore --------------------------------------------------------------------------------------------

// The kind of the module's datalinks besides the static assembly; FALSE when it cannot be told (with message
// 8007 when the classic-datalinks flag cannot be read).
static BOOL ReadSyncDatalinkKind(IDriveModule* module, LinksKind* kind, bool* flagUnreadable) {
  *flagUnreadable = false;
  LONG classic = 0;
  // This failure is told apart from the later ones through `flagUnreadable`, since the caller sets
  // its message for this one alone.
  if (FAILED(module->GetModuleAttributeFlag(drive_module::kModuleWorking, drive_module::kFlagClassicDatalinks, 0, 0,
                                            &classic))) {
    *flagUnreadable = true;
    return FALSE;
  }
  // With classic datalinks there is nothing to save besides the static assembly, so None is a
  // valid answer and not a failure.
  if (classic) {
    *kind = LinksKind::None;
    return TRUE;
  }
  int productCode = 0, productType = 0;
  if (FAILED(module->GetModuleAttribute(drive_module::kModuleWorking, drive_module::kAttrHostProductCode, 0,
                                        &productCode)))
    return FALSE;
  *kind = LinksKind::Standard;
  // Parameter values are used only when both the product code and the product type call for them.
  // The type is read just for those codes; other products remain Standard.
  if (sync_trace::IsWholeSyncProductCode(productCode)) {
    if (FAILED(module->GetModuleAttribute(drive_module::kModuleWorking, drive_module::kAttrHostProductType, 0,
                                          &productType)))
      return FALSE;
    if (sync_trace::IsParameterValuesProductType(productType)) *kind = LinksKind::ParameterValues;
  }
  return TRUE;
}

// Save and restore share this selection, so they choose their branch by the same rules and a
// restore finds the members its matching save has filled. The callers pass one method for each
// kind.
int CSyncToDriveButton::RunDatalinkOperation(int (CSyncToDriveButton::*embeddedController)(),
                                              int (CSyncToDriveButton::*parameterValues)(),
                                              int (CSyncToDriveButton::*standard)()) {
  // When the project's datalinks are not to be kept, the result is 0 without a failure message, so
  // 0 alone does not tell that something went wrong.
  if (!m_bKeepProjectDatalinks) return 0;
  // The embedded controller's static assembly comes on top of the module's own datalinks: after it
  // succeeds, the kind below is still handled.
  if (m_bIsFennick && !(this->*embeddedController)()) {
    SetFailureMessage(kLinksFailed);
    return 0;
  }
  LinksKind kind = LinksKind::None;
  bool flagUnreadable = false;
  if (!ReadSyncDatalinkKind(m_spIDriveModule, &kind, &flagUnreadable)) {
    if (flagUnreadable) SetFailureMessage(kLinksFailed);
    return 0;
  }
  // None has no work to do and counts as done.
  const int done = kind == LinksKind::None              ? 1
                   : kind == LinksKind::ParameterValues ? (this->*parameterValues)()
                                                        : (this->*standard)();
  if (!done) {
    SetFailureMessage(kLinksFailed);
    return 0;
  }
  return 1;
}

// The saved datalinks stay in members of this object, so RestoreDatalinks has to be called on the
// same object after this has run.
int CSyncToDriveButton::SaveDatalinks() {
  return RunDatalinkOperation(&CSyncToDriveButton::FNKDatalinkSave, &CSyncToDriveButton::EEDatalinkSave,
                              &CSyncToDriveButton::StdDatalinkSave);
}

int CSyncToDriveButton::RestoreDatalinks() {
  return RunDatalinkOperation(&CSyncToDriveButton::FNKDatalinkLoad, &CSyncToDriveButton::EEDatalinkLoad,
                              &CSyncToDriveButton::StdDatalinkLoad);
}

int CSyncToDriveButton::StdDatalinkSave() {
  constexpr const WCHAR* kMethod = u"StdDatalinkSave";
  if (m_nCacheHost < 1) return 0;
  // Emptied before anything can fail, so that lists from an earlier synchronisation are not taken
  // for this one's.
  for (int at = 0; at < 4; ++at) {
    m_acsFirstListSet[at].Empty();
    m_acsSecondListSet[at].Empty();
    m_anFirstListSetValues[at] = m_anSecondListSetValues[at] = 0;
  }
  m_bStdDatalinkSaveSkipped = 0;
  int module = 0;
  // The enables belong to the communication module's instance, while the lists further down are
  // read from the cache host itself.
  if (!ReadCommModuleInstance(kMethod, drive_module::kModuleCache, &module)) return 0;
  LONG enables[4] = {};
  HRESULT hr = m_pIQXDrivePeerCommunication01 != nullptr
                   ? m_pIQXDrivePeerCommunication01->GetDataLinkEnables(module, &enables[0], &enables[1], &enables[2],
                                                                        &enables[3])
                   : E_POINTER;
  if (FAILED(hr)) {
    // Nothing is kept, so the restore must not write anything back either.
    TRACE_DUMP(1, sync_trace::Tag(kMethod, 3),
               "ERROR: calling GetDataLinkEnables: %08X SI: %d; the datalinks are not kept", sync_trace::Hex(hr),
               module);
    m_bStdDatalinkSaveSkipped = 1;
    // The 1 keeps RunDatalinkOperation from setting the failure message; the flag makes
    // StdDatalinkLoad leave the datalinks alone.
    return 1;
  }
  for (int at = 0; at < 4; ++at) m_anDatalinkEnables[at] = static_cast<int>(enables[at]);
  for (int at = 0; at < 8; ++at) {
    // Positions 0 to 3 give lists 10 to 13, and positions 4 to 7 give 20 to 23: position 6 is 20 +
    // 6 % 4 = 22. The members are indexed by list number, so the load is free to write them in
    // another order.
    const LONG list = (at < 4 ? kLinksFirstOutputList : kLinksFirstInputList) + at % 4;
    LONG n1 = 0, n2 = 0;
    BSTR text = nullptr;
    // The interface needs no further null test: a null one gave E_POINTER above and has already
    // returned.
    hr = m_pIQXDrivePeerCommunication01->GetDataLinksList(m_nCacheHost, list, &n1, &n2, &text);
    const CString listText = sync_trace::BstrText(text);
    SysFreeString(text);
    // Unlike unreadable enables, an unreadable list fails the whole save, as the lists read so far
    // would restore only part of the datalinks.
    if (FAILED(hr)) {
      TRACE_DUMP(1, sync_trace::Tag(kMethod, 4), "ERROR: calling GetDataLinksList: %08X SI: %d", sync_trace::Hex(hr),
                 m_nCacheHost);
      return 0;
    }
    (at < 4 ? m_anFirstListSetValues : m_anSecondListSetValues)[at % 4] = static_cast<int>(n2);
    (at < 4 ? m_acsFirstListSet : m_acsSecondListSet)[at % 4] = listText;
  }
  return 1;
}

int CSyncToDriveButton::StdDatalinkLoad() {
  constexpr const WCHAR* kMethod = u"StdDatalinkLoad";
  if (m_nCacheHost < 1) return 0;
  // Without this test the emptied members would be written over the datalinks now in the cache.
  if (m_bStdDatalinkSaveSkipped) {
    TRACE_DUMP(1, sync_trace::Tag(kMethod, 1), "The datalinks were not kept; nothing is written back");
    return 1;
  }
  int module = 0;
  if (!ReadCommModuleInstance(kMethod, drive_module::kModuleCache, &module)) return 0;
  // The enables are written first, and the lists follow only if the module accepted them.
  HRESULT hr = m_pIQXDrivePeerCommunication01 != nullptr ? m_pIQXDrivePeerCommunication01->SetDataLinkEnables(
                                                               module, m_anDatalinkEnables[0], m_anDatalinkEnables[1],
                                                               m_anDatalinkEnables[2], m_anDatalinkEnables[3])
                                                         : E_POINTER;
  if (FAILED(hr)) {
    TRACE_DUMP(1, sync_trace::Tag(kMethod, 1), "ERROR: calling SetDataLinkEnables: %08X ", sync_trace::Hex(hr));
    return 1;
  }
  // Writing follows the order of the drive's family, which the save did not need.
  int order[8] = {};
  DatalinkListOrder(order);
  for (int list : order) {
    const bool first = list < kLinksFirstInputList;
    // Turns the list number back into the index used by the save: list 13 is entry 3 of the first
    // set, list 22 is entry 2 of the second.
    const int at = list - static_cast<int>(first ? kLinksFirstOutputList : kLinksFirstInputList);
    if (!WriteDatalinkList(kMethod, list, (first ? m_anFirstListSetValues : m_anSecondListSetValues)[at],
                           (first ? m_acsFirstListSet : m_acsSecondListSet)[at]))
      return 0;
  }
  return 1;
}

int CSyncToDriveButton::EEDatalinkSave() {
  constexpr const WCHAR* kMethod = u"EEDatalinkSave";
  if (m_nCacheHost < 1) return 0;
  int module = 0;
  BOOL isVirtual = 0;
  // The kind of parameters is settled once for the module and serves both lists.
  if (!ReadCommModuleInstance(kMethod, drive_module::kModuleCache, &module) ||
      !ReadsVirtualParameters(kMethod, module, &isVirtual))
    return 0;
  if (!SaveParameterList(module, isVirtual, kLinksOutputParameters, m_anOutputLinkParameters)) return 0;
  return SaveParameterList(module, isVirtual, kLinksInputParameters, m_anInputLinkParameters) ? 1 : 0;
}

int CSyncToDriveButton::EEDatalinkLoad() {
  constexpr const WCHAR* kMethod = u"EEDatalinkLoad";
  if (m_nCacheHost < 1) return 0;
  // `englishModule` stays 0 when there is no English cache, and LoadParameterList then skips the
  // second write.
  int module = 0, englishModule = 0;
  BOOL isVirtual = 0;
  if (!ReadCommModuleInstance(kMethod, drive_module::kModuleCache, &module)) return 0;
  if (m_nEnglishCacheHost > 0 && !ReadCommModuleInstance(kMethod, drive_module::kModuleCacheEnglish, &englishModule))
    return 0;
  // Asked of the main cache's module alone; the answer is used for the English instance as well.
  if (!ReadsVirtualParameters(kMethod, module, &isVirtual)) return 0;
  if (!LoadParameterList(module, englishModule, isVirtual, kLinksOutputParameters, m_anOutputLinkParameters)) return 0;
  return LoadParameterList(module, englishModule, isVirtual, kLinksInputParameters, m_anInputLinkParameters) ? 1 : 0;
}

// What is kept is the number of the active static assembly and its two lists. The three belong
// together, so a failure on any of them fails the save.
int CSyncToDriveButton::FNKDatalinkSave() {
  constexpr const WCHAR* kMethod = u"FNKDatalinkSave";
  if (m_nCacheHost < 1 || m_pIQXDrivePeerCommunication01 == nullptr) return 0;
  LONG number = 0;
  HRESULT hr = m_pIQXDrivePeerCommunication01->GetActiveSANumber(m_nCacheHost, &number);
  if (FAILED(hr)) {
    TRACE_DUMP(1, sync_trace::Tag(kMethod, 1), "ERROR: calling GetActiveSANumber: %08X ", sync_trace::Hex(hr));
    return 0;
  }
  m_nActiveStaticAssembly = static_cast<int>(number);
  for (LONG list : {kLinksStaticAssemblyInputs, kLinksStaticAssemblyOutputs}) {
    LONG n1 = 0, n2 = 0;
    BSTR text = nullptr;
    hr = m_pIQXDrivePeerCommunication01->GetDataLinksList(m_nCacheHost, list, &n1, &n2, &text);
    const CString listText = sync_trace::BstrText(text);
    SysFreeString(text);
    if (FAILED(hr)) {
      TRACE_DUMP(1, sync_trace::Tag(kMethod, 2), "ERROR: calling GetDataLinksList: %08X SI: %d", sync_trace::Hex(hr),
                 m_nCacheHost);
      return 0;
    }
    // An empty list is refused here, so a save that succeeds has a text for both lists to write
    // back.
    if (listText.IsEmpty()) return 0;
    (list == kLinksStaticAssemblyInputs ? m_nList6Value : m_nList5Value) = static_cast<int>(n2);
    (list == kLinksStaticAssemblyInputs ? m_csList6 : m_csList5) = listText;
  }
  return 1;
}

int CSyncToDriveButton::FNKDatalinkLoad() {
  constexpr const WCHAR* kMethod = u"FNKDatalinkLoad";
  if (m_nCacheHost < 1 || m_pIQXDrivePeerCommunication01 == nullptr) return 0;
  // The assembly number is set in both caches before either list is written, so the lists follow
  // the choice of the assembly they were saved with.
  HRESULT hr = m_pIQXDrivePeerCommunication01->SetActiveSANumber(m_nCacheHost, m_nActiveStaticAssembly);
  if (SUCCEEDED(hr) && m_nEnglishCacheHost > 0)
    hr = m_pIQXDrivePeerCommunication01->SetActiveSANumber(m_nEnglishCacheHost, m_nActiveStaticAssembly);
  if (FAILED(hr)) {
    TRACE_DUMP(1, sync_trace::Tag(kMethod, 1), "ERROR: calling SetActiveSANumber: %08X ", sync_trace::Hex(hr));
    return 0;
  }
  if (!WriteDatalinkList(kMethod, kLinksStaticAssemblyInputs, m_nList6Value, m_csList6)) return 0;
  return WriteDatalinkList(kMethod, kLinksStaticAssemblyOutputs, m_nList5Value, m_csList5) ? 1 : 0;
}

// ---- the drive's datalinks taken over ----------------------------------------------------------------------------

int CSyncToDriveButton::GetDatalinkDifferences(int refresh) {
  constexpr const WCHAR* kMethod = u"GetDatalinkDifferences";
  // The drive is the source and both caches are targets, so all three hosts must exist before
  // anything is touched.
  if (m_nOnlineHost < 1 || m_nCacheHost < 1 || m_nEnglishCacheHost < 1 || m_pIQXDrivePeerCommunication01 == nullptr)
    return 0;
  // Only the value 1 asks for a rebuild. It has to come first, as it would otherwise replace what
  // is copied below.
  if (refresh == 1 && !RefreshCacheFromDrive()) return 0;
  // The port is read from the cache and then used for both trees, so that the enables move between
  // modules at the same port.
  int port = 0, onlineModule = 0;
  HRESULT hr =
      m_spIDriveModule->GetModuleAttribute(drive_module::kModuleCache, drive_module::kAttrConnectedCommPort, 0, &port);
  if (SUCCEEDED(hr))
    hr = m_spIDriveModule->GetModuleAttribute(drive_module::kModuleOnline, drive_module::kAttrPortSchemaInstance, port,
                                              &onlineModule);
  if (FAILED(hr)) {
    TRACE_DUMP(1, sync_trace::Tag(kMethod, 2), "ERROR: Call to GetModuleAttribute: %08X", sync_trace::Hex(hr));
    return 0;
  }
  LONG enables[4] = {};
  hr = m_pIQXDrivePeerCommunication01->GetDataLinkEnables(onlineModule, &enables[0], &enables[1], &enables[2],
                                                          &enables[3]);
  // Unreadable enables end the function with success and leave the caches as they are; from the
  // next step on, a failure returns 0.
  if (FAILED(hr)) {
    TRACE_DUMP(1, sync_trace::Tag(kMethod, 3), "ERROR: calling GetDataLinkEnables: %08X SI: %d; nothing taken over",
               sync_trace::Hex(hr), onlineModule);
    return 1;
  }
  TRACE_DUMP(3, sync_trace::Tag(kMethod, 3), "Online Datalink Enables: A: %d B: %d C: %d D: %d",
             static_cast<int>(enables[0]), static_cast<int>(enables[1]), static_cast<int>(enables[2]),
             static_cast<int>(enables[3]));
  int cacheModule = 0;
  hr = m_spIDriveModule->GetModuleAttribute(drive_module::kModuleCache, drive_module::kAttrPortSchemaInstance, port,
                                            &cacheModule);
  if (FAILED(hr)) {
    TRACE_DUMP(1, sync_trace::Tag(kMethod, 4), "ERROR: Call to GetModuleAttribute(%d, %d): %08X",
               drive_module::kModuleCache, drive_module::kAttrPortSchemaInstance, sync_trace::Hex(hr));
    return 0;
  }
  // The call can succeed and still give no usable instance, so the number is checked before the
  // enables are written to it.
  if (cacheModule < 1) {
    TRACE_DUMP(1, sync_trace::Tag(kMethod, 4), "ERROR: Invalid comm module schema instance: %d", cacheModule);
    return 0;
  }
  hr = m_pIQXDrivePeerCommunication01->SetDataLinkEnables(cacheModule, enables[0], enables[1], enables[2], enables[3]);
  if (FAILED(hr)) {
    TRACE_DUMP(1, sync_trace::Tag(kMethod, 4), "ERROR: calling SetDataLinkEnables: %08X ", sync_trace::Hex(hr));
    return 0;
  }
  LONG typeClass = 0;
  hr = m_pIQXDrivePeerCommunication01->GetDataLinksTypeClass(m_nOnlineHost, &typeClass);
  if (FAILED(hr)) {
    TRACE_DUMP(1, sync_trace::Tag(kMethod, 5), "ERROR: calling GetDataLinksTypeClass: %08X SI: %d", sync_trace::Hex(hr),
               m_nOnlineHost);
    return 0;
  }
  // The upload has to come before the lists are read below. It is needed for type classes 2, 3 and
  // 4 only.
  if (typeClass >= 2 && typeClass <= 4) {
    // These drives give their datalinks only after an upload.
    CWnd* main = AfxGetMainWnd();
    // The interface takes the window handle as a number; 0 is passed when the application has no
    // main window.
    const LONG owner = main != nullptr ? static_cast<LONG>(reinterpret_cast<intptr_t>(main->m_hWnd)) : 0;
    hr = m_pIQXDriveSchemaManager->UploadHWND(m_nOnlineHost, kLinksRefreshMask, owner);
    if (FAILED(hr)) {
      TRACE_DUMP(1, sync_trace::Tag(kMethod, 5), "ERROR: calling UploadHWND(%d): %08X SI: %d",
                 static_cast<int>(kLinksRefreshMask), sync_trace::Hex(hr), m_nOnlineHost);
      return 0;
    }
  }
  // The lists are copied in the order StdDatalinkLoad uses. The first failure stops the copy, and
  // the lists copied before it stay in the caches.
  int order[8] = {};
  DatalinkListOrder(order);
  for (int list : order)
    if (!CopyDatalinkList(kMethod, m_nOnlineHost, list)) return 0;
  return 1;
}

// Writes no enables itself: RefreshCacheFromDrive does the work, and the rest only confirms that
// the drive's communication module can be reached.
int CSyncToDriveButton::UploadDatalinkEnables() {
  constexpr const WCHAR* kMethod = u"UploadDatalinkEnables";
  if (m_nOnlineHost < 1 || m_nCacheHost < 1 || m_nEnglishCacheHost < 1) return 0;
  if (!RefreshCacheFromDrive()) return 0;
  int onlineModule = 0;
  // The rebuilt cache carries the drive's datalinks already; the drive's module must still be readable.
  return ReadCommModuleInstance(kMethod, drive_module::kModuleOnline, &onlineModule) ? 1 : 0;
}

int CSyncToDriveButton::GetStaticAssemblyDifferences() {
  constexpr const WCHAR* kMethod = u"GetStaticAssemblyDifferences";
  if (m_nOnlineHost < 1 || m_nCacheHost < 1 || m_nEnglishCacheHost < 1 || m_pIQXDrivePeerCommunication01 == nullptr)
    return 0;
  // The upload comes first, so that the number and the lists read afterwards are the drive's
  // current ones.
  HRESULT hr = m_pIQXDriveSchemaManager->UploadHWND(m_nOnlineHost, kLinksRefreshMask, WindowHandle());
  if (FAILED(hr)) {
    TRACE_DUMP(1, sync_trace::Tag(kMethod, 2), "ERROR: calling UploadHWND(%d): %08X SI: %d",
               static_cast<int>(kLinksRefreshMask), sync_trace::Hex(hr), m_nOnlineHost);
    return 0;
  }
  CComBSTR none(u"");
  LONG status = 0;
  // Runs between the upload and the reading of the active number. Only the call's result decides
  // whether to go on; `status` is not looked at.
  hr = m_pIQXDriveSchemaManager->SetGenericData(m_nOnlineHost, kLinksTakeStaticAssemblyNumber, none, 0, &status);
  if (FAILED(hr)) {
    TRACE_DUMP(1, sync_trace::Tag(kMethod, 2), "ERROR: Failed call to SetGenericData(%d %d): %08X", m_nOnlineHost,
               static_cast<int>(kLinksTakeStaticAssemblyNumber), sync_trace::Hex(hr));
    return 0;
  }
  LONG number = 0;
  hr = m_pIQXDrivePeerCommunication01->GetActiveSANumber(m_nOnlineHost, &number);
  // Each step runs only if the one before it succeeded, so one test afterwards covers the read and
  // both writes, and the trace shows the first failure.
  if (SUCCEEDED(hr)) hr = m_pIQXDrivePeerCommunication01->SetActiveSANumber(m_nCacheHost, number);
  if (SUCCEEDED(hr)) hr = m_pIQXDrivePeerCommunication01->SetActiveSANumber(m_nEnglishCacheHost, number);
  if (FAILED(hr)) {
    TRACE_DUMP(1, sync_trace::Tag(kMethod, 3), "ERROR: taking the active static assembly over: %08X",
               sync_trace::Hex(hr));
    return 0;
  }
  for (LONG list : {kLinksStaticAssemblyInputs, kLinksStaticAssemblyOutputs}) {
    LONG n1 = 0, n2 = 0;
    BSTR text = nullptr;
    hr = m_pIQXDrivePeerCommunication01->GetDataLinksList(m_nOnlineHost, list, &n1, &n2, &text);
    const CString listText = sync_trace::BstrText(text);
    SysFreeString(text);
    // A successful call with an empty text fails as well, just as in FNKDatalinkSave, so an empty
    // list never replaces one in the caches.
    if (FAILED(hr) || listText.IsEmpty()) {
      TRACE_DUMP(1, sync_trace::Tag(kMethod, 4), "ERROR: static-assembly list %d of the drive: %08X |%s|",
                 static_cast<int>(list), sync_trace::Hex(hr), listText.GetString());
      return 0;
    }
    // Each list is written to both caches before the next is read; if the second fails, the first
    // and the new assembly number stay in place.
    if (!WriteDatalinkList(kMethod, static_cast<int>(list), static_cast<int>(n2), listText)) return 0;
  }
  return 1;
}
