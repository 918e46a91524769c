// The standard drive's datalinks in the drive database: the mode from the configuration id, the enables of the
// communication adapter, the eight parameter lists of the drive, and what OK writes back.
#include "PVComponents/TraceLog.h"
#include "families/StdDriveModDefDlg.h"
#include "families/StdDriveTrace.h"
#include "services/DeviceCodes.h"
#include "services/DriveModuleCodes.h"

namespace {


// Carries the datalink words and enables between the dialog's cached arrays and the drive
// database. The configuration id first settles whether the words are fixed or selectable; the
// writers skip a fixed mode and fail when neither mode is set. The Loaded copies hold the state
// last taken as the baseline, and on OK the cached arrays are compared with them to decide what to
// write. Word lists go out before the enables, yet their content depends on the cached enables, so
// these must be current first.
constexpr long kStdFamilyInputsFromOutputListsA = 64, kStdFamilyInputsFromOutputListsB = 65;
constexpr long kStdOutputListA = 10, kStdInputListA = 20;
constexpr long kStdWordsPerList = 2;
constexpr long kStdKeyedSafetyConfigAs = 115;

}  // namespace

// For families 64 and 65 the two list ranges change places: the input list of datalink 2 is 12
// there and 22 for other families.
long CStdDriveModDefDlg::InputListId(int datalink) const {
  const bool swapped =
      m_nDeviceFamilyCode == kStdFamilyInputsFromOutputListsA || m_nDeviceFamilyCode == kStdFamilyInputsFromOutputListsB;
  return (swapped ? kStdOutputListA : kStdInputListA) + datalink;
}

// Must swap under the same condition as InputListId; otherwise inputs and outputs of a datalink
// would share one list.
long CStdDriveModDefDlg::OutputListId(int datalink) const {
  const bool swapped =
      m_nDeviceFamilyCode == kStdFamilyInputsFromOutputListsA || m_nDeviceFamilyCode == kStdFamilyInputsFromOutputListsB;
  return (swapped ? kStdInputListA : kStdOutputListA) + datalink;
}

// After success exactly one of the two counts is 0 or more; the other stays at -1, which the
// callers read as "not this mode".
int CStdDriveModDefDlg::UpdateDatalinkCountsFromConfigID() {
  // This one id is treated as 115, which gives mode 15 and so selectable words.
  const long id = m_lConfigID == device_codes::kFormatLinksAndCard ? kStdKeyedSafetyConfigAs : m_lConfigID;
  // Only the last two digits count: 103 gives mode 3 and 6 fixed words, 112 gives mode 12 and
  // selectable words.
  const long mode = id % 100;
  // Both are reset first, so an id that is not recognised leaves no mode from an earlier
  // configuration behind.
  m_nFixedDatalinkWords = -1;
  m_nSelectableDatalinkWords = -1;
  if (mode >= 0 && mode <= 4) {
    m_nFixedDatalinkWords = static_cast<int>(mode * 2);
    return 1;
  }
  if (mode >= 10 && mode <= 15) {
    m_nSelectableDatalinkWords = kWords;
    return 1;
  }
  TRACE_DUMP(1, std_drive::Tag(u"UpdateDatalinkCountsFromConfigID", 1), "ERROR: configuration id not recognised: %ld",
             static_cast<LONG>(id));
  return 0;
}

// With no schema or no communication port there is nothing to read; this counts as success and
// leaves the cached enables unchanged.
int CStdDriveModDefDlg::UpdateDatalinkEnablesCacheFromDBMgr() {
  constexpr const WCHAR* kMethod = u"UpdateDatalinkEnablesCacheFromDBMgr";
  SetOperation(kMethod);
  if (m_nCachedSchemaInstance < 1 || !HasCommPort()) return 1;
  const int instance = CommModuleInstance(kMethod, 1);
  if (instance <= 0) {
    ShowErrorExplanation(m_csErrorSource);
    return 0;
  }
  // Read into locals first, so that a failed call does not disturb the cached enables.
  LONG enables[kDatalinks] = {};
  const HRESULT hr = m_pIQXDrivePeerCommunication01 != nullptr
                         ? m_pIQXDrivePeerCommunication01->GetDataLinkEnables(instance, &enables[0], &enables[1],
                                                                              &enables[2], &enables[3])
                         : E_POINTER;
  if (FAILED(hr)) {
    TRACE_DUMP(1, std_drive::Tag(kMethod, 5), "ERROR: calling GetDataLinkEnables: %08X ", std_drive::Hex(hr));
    ShowErrorExplanation(m_csErrorSource);
    return 0;
  }
  // Reduced to 0 or 1, because OK compares the arrays by value and another nonzero number would
  // look like a change.
  for (int k = 0; k < kDatalinks; ++k) m_anDatalinkEnables[static_cast<size_t>(k)] = enables[k] != 0 ? 1 : 0;
  TRACE_DUMP(3, std_drive::Tag(kMethod, 6), "Datalink Enables: A: %d B: %d C: %d D: %d", m_anDatalinkEnables[0],
             m_anDatalinkEnables[1], m_anDatalinkEnables[2], m_anDatalinkEnables[3]);
  m_anDatalinkEnablesLoaded = m_anDatalinkEnables;
  return 1;
}

// A fixed mode returns 1 without writing, while an unknown mode returns 0. The negative test for
// selectable words therefore has to come after the test for fixed ones.
int CStdDriveModDefDlg::UpdateDatalinkEnablesDBMgrFromCache() {
  constexpr const WCHAR* kMethod = u"UpdateDatalinkEnablesDBMgrFromCache";
  if (!m_bIsValidRevision || m_nCachedSchemaInstance < 1 || m_nFixedDatalinkWords >= 0) return 1;
  if (m_nSelectableDatalinkWords < 0) return 0;
  SetOperation(kMethod);
  TRACE_DUMP(3, std_drive::Tag(kMethod, 1), "Datalink Enables: A: %d B: %d C: %d D: %d", m_anDatalinkEnables[0],
             m_anDatalinkEnables[1], m_anDatalinkEnables[2], m_anDatalinkEnables[3]);
  const int instance = CommModuleInstance(kMethod, 2);
  if (instance <= 0) {
    ShowErrorExplanation(m_csErrorSource);
    return 0;
  }
  const HRESULT hr = m_pIQXDrivePeerCommunication01 != nullptr
                         ? m_pIQXDrivePeerCommunication01->SetDataLinkEnables(
                               instance, m_anDatalinkEnables[0], m_anDatalinkEnables[1], m_anDatalinkEnables[2],
                               m_anDatalinkEnables[3])
                         : E_POINTER;
  if (FAILED(hr)) {
    TRACE_DUMP(1, std_drive::Tag(kMethod, 6), "ERROR: calling SetDataLinkEnables: %08X ", std_drive::Hex(hr));
    ShowErrorExplanation(m_csErrorSource);
    return 0;
  }
  // The baseline moves only after a successful write, so enables that failed to go out still
  // differ at the next OK.
  m_anDatalinkEnablesLoaded = m_anDatalinkEnables;
  return 1;
}

void CStdDriveModDefDlg::TraceWords(const char16_t* heading, int column) {
  constexpr const WCHAR* kMethod = u"TraceWords";
  TRACE_DUMP(3, std_drive::Tag(kMethod, 1), "%s", heading);
  const std::array<int, kWords>& words = Words(column);
  for (int w = 0; w < kWords; ++w) TRACE_DUMP(3, std_drive::Tag(kMethod, 1), "%d - Parameter %4d", w, words[static_cast<size_t>(w)]);
}

// With keepLoaded the words read also become the baseline. Without it the old baseline stays, so
// words that differ from it count as changed at OK.
int CStdDriveModDefDlg::UpdateDataLinksCacheFromDBMgr(BOOL keepLoaded) {
  constexpr const WCHAR* kMethod = u"UpdateDataLinksCacheFromDBMgr";
  TRACE_DUMP(3, std_drive::Tag(kMethod, 1), "m_bIsValidRevision: %d", m_bIsValidRevision);
  SetOperation(kMethod);
  if (!m_bIsValidRevision || m_nCachedSchemaInstance < 1) return 1;
  if (m_pIQXDrivePeerCommunication01 == nullptr) {
    TRACE_DUMP(1, std_drive::Tag(kMethod, 2), "ERROR: calling GetDataLinksList: %08X ", std_drive::Hex(E_POINTER));
    ShowErrorExplanation(m_csErrorSource);
    return 0;
  }
  for (int column = 0; column < 2; ++column) {
    std::array<int, kWords>& words = Words(column);
    for (int k = 0; k < kDatalinks; ++k) {
      const long list = column == 0 ? InputListId(k) : OutputListId(k);
      LONG entries = 0, width = 0;
      CComBSTR text;
      const HRESULT hr =
          m_pIQXDrivePeerCommunication01->GetDataLinksList(m_nCachedSchemaInstance, list, &entries, &width, &text);
      if (FAILED(hr)) {
        TRACE_DUMP(1, std_drive::Tag(kMethod, 2 + column), "ERROR: calling GetDataLinksList: %08X ", std_drive::Hex(hr));
        ShowErrorExplanation(m_csErrorSource);
        return 0;
      }
      // The view borrows the characters of text, which is released at the end of this pass; the
      // words have to be taken out before then.
      const std::u16string_view view = text.m_str != nullptr ? std::u16string_view(text.m_str) : std::u16string_view();
      if (view.empty()) return 0;
      // A list stands for the two words of one datalink. Further numbers in the text are only
      // counted and traced, and do not make the load fail.
      const std_drive::DatalinkListWords read = std_drive::ReadDatalinkListText(view);
      if (read.numbersIgnored > 0)
        TRACE_DUMP(1, std_drive::Tag(kMethod, 4), "list %ld holds %d numbers more than its two words; they are not used",
                   static_cast<LONG>(list),
                   read.numbersIgnored);
      // List k of a column fills words 2k and 2k + 1, the same layout that the writer below uses.
      words[static_cast<size_t>(2 * k)] = read.words[0];
      words[static_cast<size_t>(2 * k + 1)] = read.words[1];
    }
    TraceWords(column == 0 ? u"Load Input DataLinks" : u"Load Output DataLinks", column);
  }
  // Reached only when the lists of both columns were read; an early return leaves this flag and
  // the Loaded copies as they were.
  m_bDatalinksLoaded = 1;
  if (keepLoaded) {
    m_anInputDatalinksLoaded = m_anInputDatalinks;
    m_anOutputDatalinksLoaded = m_anOutputDatalinks;
  }
  return 1;
}

// Writes the lists of both columns, not just the changed ones, and has the same mode rules as the
// writer of the enables.
int CStdDriveModDefDlg::UpdateDataLinksDBMgrFromCache() {
  constexpr const WCHAR* kMethod = u"UpdateDataLinksDBMgrFromCache";
  if (!m_bIsValidRevision || m_nCachedSchemaInstance < 1 || m_nFixedDatalinkWords >= 0) return 1;
  if (m_nSelectableDatalinkWords < 0) return 0;
  SetOperation(kMethod);
  if (m_pIQXDrivePeerCommunication01 == nullptr) {
    TRACE_DUMP(1, std_drive::Tag(kMethod, 1), "ERROR: calling SetDataLinksList: %08X ", std_drive::Hex(E_POINTER));
    return 0;
  }
  // Lists already written stay written when a later one fails; the trace names them, and the Loaded copies stay
  // as they were so that the next OK writes again.
  CString written;
  // A switched-off input datalink is written as 1 and 1 on this drive and as 0 and 0 on others; a
  // switched-off output is always 0 and 0.
  const int disabledInput = m_bIsTolvarDrive ? 1 : 0;
  for (int column = 0; column < 2; ++column) {
    const std::array<int, kWords>& words = Words(column);
    for (int k = 0; k < kDatalinks; ++k) {
      // Only the text sent to the drive is replaced for a switched-off datalink. If datalink 1 is
      // off and holds 27 and 28, its list gets the fill values while the cache keeps 27 and 28 for
      // switching it on again.
      const bool enabled = m_anDatalinkEnables[static_cast<size_t>(k)] != 0;
      const int fill = column == 0 ? disabledInput : 0;
      const int first = enabled ? words[static_cast<size_t>(2 * k)] : fill;
      const int second = enabled ? words[static_cast<size_t>(2 * k + 1)] : fill;
      const long list = column == 0 ? InputListId(k) : OutputListId(k);
      CComBSTR text(std_drive::FormatDatalinkListText(first, second).c_str());
      const HRESULT hr = m_pIQXDrivePeerCommunication01->SetDataLinksList(m_nCachedSchemaInstance, list,
                                                                           kStdWordsPerList, text);
      if (FAILED(hr)) {
        TRACE_DUMP(1, std_drive::Tag(kMethod, 2), "ERROR: calling SetDataLinksList: %08X ", std_drive::Hex(hr));
        TRACE_DUMP(1, std_drive::Tag(kMethod, 3), "list %ld not written; lists written before it: %s",
                   static_cast<LONG>(list),
                   written.IsEmpty() ? u"none" : written.GetString());
        return 0;
      }
      CString id;
      id.Format(u"%ld", static_cast<LONG>(list));
      if (!written.IsEmpty()) written += u", ";
      written += id;
    }
  }
  m_anInputDatalinksLoaded = m_anInputDatalinks;
  m_anOutputDatalinksLoaded = m_anOutputDatalinks;
  return 1;
}

// Offline, the datalinks are never locked. Online, they are open only if no test below locks them
// and the module is new. A failed query is traced and decides nothing by itself; the next test
// still runs.
BOOL CStdDriveModDefDlg::AreDatalinksLocked() {
  if (!m_bIsControllerOnline) return FALSE;
  if (m_spIDriveModule == nullptr) return TRUE;
  int version = 0;
  HRESULT hr =
      m_spIDriveModule->DoCommand(drive_module::kModuleNone, drive_module::kCmdHostProjectVersion, -1, -1, &version);
  if (FAILED(hr))
    TRACE_DUMP(1, std_drive::Tag(u"AreDatalinksLocked", 1), "ERROR: Call to DoCommand(%d, %d): %08X",
               drive_module::kModuleNone, drive_module::kCmdHostProjectVersion, std_drive::Hex(hr));
  else if (version < 17) return TRUE;
  LONG online = 0;
  hr = m_spIDriveModule->GetModuleAttributeFlag(drive_module::kModuleWorking, drive_module::kFlagOnline, 0, 0, &online);
  if (FAILED(hr))
    TRACE_DUMP(1, std_drive::Tag(u"AreDatalinksLocked", 2), "ERROR: Call to GetModuleAttributeFlag(%d, %d): %08X",
               drive_module::kModuleWorking, drive_module::kFlagOnline, std_drive::Hex(hr));
  else if (online != 0) return TRUE;
  return IsNewModule() ? FALSE : TRUE;
}

// Locked datalinks return 1 with nothing written, so OK is not held up by them. A return of 0
// means that a write failed.
int CStdDriveModDefDlg::ExtractDatalinksFromDialog() {
  constexpr const WCHAR* kMethod = u"ExtractDatalinksFromDialog";
  if (AreDatalinksLocked()) return 1;
  TraceWords(u"Save Input DataLinks", 0);
  TraceWords(u"Save Output DataLinks", 1);
  // Taken before the writers run, since a successful write makes the enables equal to their Loaded
  // copy.
  const bool enablesChanged = m_anDatalinkEnables != m_anDatalinkEnablesLoaded;
  // The words of a datalink that is off are not exchanged, whatever the grid still shows for them: a word chosen
  // for a datalink that was switched on and off again changes nothing.
  bool wordsChanged = false;
  for (int k = 0; k < kDatalinks; ++k) {
    if (m_anDatalinkEnables[static_cast<size_t>(k)] == 0) continue;
    for (size_t w : {static_cast<size_t>(2 * k), static_cast<size_t>(2 * k + 1)})
      wordsChanged = wordsChanged || m_anInputDatalinks[w] != m_anInputDatalinksLoaded[w] ||
                     m_anOutputDatalinks[w] != m_anOutputDatalinksLoaded[w];
  }
  // Changed enables alone also rewrite the lists: a datalink just switched off needs the fill
  // values, and one just switched on needs its cached words.
  if (wordsChanged || enablesChanged) {
    m_bDatatypesChanged = 1;
    if (!UpdateDataLinksDBMgrFromCache()) {
      // Explained, so that an OK that stays open says why; the next OK writes the lists again.
      TRACE_DUMP(1, std_drive::Tag(kMethod, 1), "ERROR: the datalink lists were not written");
      ShowErrorExplanation(m_csErrorSource);
      return 0;
    }
  }
  // The enables go out only after the lists were accepted. If this step fails, the Loaded enables
  // stay old, so the next OK writes both lists and enables again.
  if (enablesChanged) {
    m_bDatalinksChanged = 1;
    if (!UpdateDatalinkEnablesDBMgrFromCache()) return 0;
  }
  return 1;
}
