// The embedded-controller drive's static-assembly links in the drive database: both lists read (6 input, 5
// output), the OK-time write-back under lists 2 and 1, and the duplicate rule that guards it.
#include "PVComponents/TextUtilities.h"
#include "PVComponents/TraceLog.h"
#include "families/FennickModDefDlg.h"
#include "families/FennickTrace.h"
#include "services/DriveModuleCodes.h"

namespace {

// Moves the link words between the dialog's two arrays and the drive database. A read turns the
// list text from GetDataLinksList into words, and a write formats the words as text for
// SetDataLinksList. The same array has one list number for reading and another for writing. The
// Loaded copies are the baseline that decides whether an edit needs a write, so here they are
// refreshed only by a read that asks for it or after both writes succeed.
constexpr long kFnkInputReadList = 6, kFnkOutputReadList = 5, kFnkInputWriteList = 2, kFnkOutputWriteList = 1;
// Applies only while the controller is online: version 16 ends ExtractSALinksFromDialog early, 17
// goes on to its next checks.
constexpr long kFnkFirstEditableProjectVersion = 17;

}  // namespace

void CFennickModDefDlg::TraceLinks(const CString& tag, const char16_t* heading, const Links& links) {
  TRACE_DUMP(3, tag, "%s", heading);
  for (int word = 0; word < kWords; ++word)
    TRACE_DUMP(3, tag, "%d - Parameter %4d", word, links[static_cast<size_t>(word)]);
}

// Replaces links and returns 1 only once a non-empty text has been parsed; on failure it returns 0
// and leaves links as they were. An emptyText of 0 makes an empty list show m_csErrorSource
// instead of a resource text.
int CFennickModDefDlg::ReadLinkList(long list, Links& links, int failureStep, UINT emptyText) {
  constexpr const WCHAR* kMethod = u"UpdateSAlinksCacheFromDBMgr";
  LONG count = 0, value = 0;
  CComBSTR text;
  const HRESULT hr = m_pIQXDrivePeerCommunication01 != nullptr
                         ? m_pIQXDrivePeerCommunication01->GetDataLinksList(m_nCachedSchemaInstance, list, &count,
                                                                            &value, &text)
                         : E_POINTER;
  if (FAILED(hr)) {
    TRACE_DUMP(1, fennick::Tag(kMethod, failureStep), "ERROR: calling GetDataLinksList: %08X ", fennick::Hex(hr));
    ShowErrorExplanation(m_csErrorSource);
    return 0;
  }
  const std::u16string_view listText = text.m_str != nullptr ? std::u16string_view(text.m_str) : std::u16string_view();
  if (listText.empty()) {
    ShowErrorExplanation(emptyText != 0 ? LoadResourceText(emptyText) : m_csErrorSource);
    return 0;
  }
  const std_drive::StaticAssemblyListWords read = std_drive::ReadStaticAssemblyListText(listText);
  // Surplus numbers are traced but do not fail the read; the words that fit are still used.
  if (read.numbersIgnored > 0)
    TRACE_DUMP(1, fennick::Tag(kMethod, failureStep + 1), "ERROR: list %ld holds %d numbers past word 20, not used",
               static_cast<LONG>(list), read.numbersIgnored);
  links = read.words;
  return 1;
}

int CFennickModDefDlg::UpdateSAlinksCacheFromDBMgr(BOOL keepLoaded) {
  SetOperation(u"UpdateSAlinksCacheFromDBMgr");
  if (!m_bIsValidRevision || m_nCachedSchemaInstance < 1) return 1;
  // Clearing both arrays first means a failed read leaves zeros, not the links of an earlier load.
  m_anInputSALinks.fill(0);
  m_anOutputSALinks.fill(0);
  if (!ReadLinkList(kFnkInputReadList, m_anInputSALinks, 1, fennick::kEmptyInputList)) return 0;
  TraceLinks(fennick::Tag(u"UpdateSAlinksCacheFromDBMgr", 2), u"Load Input Static Assembly Links", m_anInputSALinks);
  if (!ReadLinkList(kFnkOutputReadList, m_anOutputSALinks, 3, 0)) return 0;
  TraceLinks(fennick::Tag(u"UpdateSAlinksCacheFromDBMgr", 4), u"Load Output Static Assembly Links", m_anOutputSALinks);
  m_bSALinksLoaded = 1;
  // Without keepLoaded the baseline stays as it was, so a later extract still compares against the
  // older links.
  if (keepLoaded) {
    m_anInputSALinksLoaded = m_anInputSALinks;
    m_anOutputSALinksLoaded = m_anOutputSALinks;
  }
  return 1;
}

// The return value is 1 with or without a duplicate. The finding goes out through duplicate, which
// is written only when one exists, so the caller must set it to 0 beforehand.
int CFennickModDefDlg::CheckDuplicateSAlinks(BOOL* duplicate) {
  auto hasDuplicate = [this](int direction) {
    const Links& links = DirectionLinks(direction);
    const int first = FirstRealRow(direction) - 1;
    for (int a = first < 0 ? 0 : first; a < kWords; ++a) {
      const int link = links[static_cast<size_t>(a)];
      // Zero marks a word without a link and may repeat. With words 0, 7, 0, 7 the zeros are
      // passed over and the pair at 1 and 3 is reported.
      if (link == 0) continue;
      for (int b = a + 1; b < kWords; ++b)
        if (links[static_cast<size_t>(b)] == link) return true;
    }
    return false;
  };
  UINT text = 0;
  if (hasDuplicate(0))
    text = fennick::kInputDuplicate;
  else if (hasDuplicate(1))
    text = fennick::kOutputDuplicate;
  if (text != 0) {
    OwnedMessageBox(LoadResourceText(text), LoadResourceText(fennick::kDuplicateCaption), MB_OK | MB_ICONINFORMATION);
    if (duplicate != nullptr) *duplicate = 1;
  }
  return 1;
}

// A return of 1 also covers the cases where nothing is written: a gate stopped the edit or the
// links equal the baseline. Only a failed write returns 0.
int CFennickModDefDlg::ExtractSALinksFromDialog() {
  SetOperation(u"ExtractSALinksFromDialog");
  int version = 0;
  LONG driveOnline = 0;
  if (m_spIDriveModule != nullptr) {
    m_spIDriveModule->DoCommand(drive_module::kModuleNone, drive_module::kCmdHostProjectVersion, -1, -1, &version);
    const HRESULT hr = m_spIDriveModule->GetModuleAttributeFlag(drive_module::kModuleWorking, drive_module::kFlagOnline,
                                                                0, 0, &driveOnline);
    if (FAILED(hr))
      TRACE_DUMP(1, u"  --FennickModDefDlg::ExtractSALinksFromDialog 00.1",
                 "ERROR: Call to GetModuleAttributeFlag(%d, %d): %08X", drive_module::kModuleWorking,
                 drive_module::kFlagOnline, fennick::Hex(hr));
  }
  if (m_bIsControllerOnline && version < kFnkFirstEditableProjectVersion) return 1;
  if (driveOnline != 0) return 1;
  if (m_bIsControllerOnline && !IsNewModule()) return 1;
  TraceLinks(fennick::Tag(u"ExtractSALinksFromDialog", 3), u"Extract Input DataLinks", m_anInputSALinks);
  TraceLinks(fennick::Tag(u"ExtractSALinksFromDialog", 3), u"Extract Output DataLinks", m_anOutputSALinks);
  if (m_anInputSALinks == m_anInputSALinksLoaded && m_anOutputSALinks == m_anOutputSALinksLoaded) return 1;
  m_bEmbeddedIOChanged = 1;
  return UpdateSAlinksDBMgrFromCache();
}

int CFennickModDefDlg::UpdateSAlinksDBMgrFromCache() {
  constexpr const WCHAR* kMethod = u"UpdateSAlinksDBMgrFromCache";
  if (!UpdateDBMgrForConfigID()) return 0;
  if (m_nCachedSchemaInstance < 1) return 1;
  SetOperation(kMethod);
  const struct {
    long list;
    const Links& links;
  } writes[] = {{kFnkInputWriteList, m_anInputSALinks}, {kFnkOutputWriteList, m_anOutputSALinks}};
  // Input goes first and the first failure ends the loop, so a failed output write leaves the new
  // input list already sent.
  for (int step = 0; step < 2; ++step) {
    const std::u16string text = std_drive::FormatStaticAssemblyListText(writes[step].links);
    CComBSTR listText(text.c_str());
    const HRESULT hr = m_pIQXDrivePeerCommunication01 != nullptr
                           ? m_pIQXDrivePeerCommunication01->SetDataLinksList(m_nCachedSchemaInstance,
                                                                              writes[step].list, kWords, listText)
                           : E_POINTER;
    if (FAILED(hr)) {
      TRACE_DUMP(1, fennick::Tag(kMethod, step + 1), "ERROR: calling SetDataLinksList: %08X ", fennick::Hex(hr));
      ShowErrorExplanation(m_csErrorSource);
      return 0;
    }
  }
  // The baseline moves only after both writes succeeded. After a failure the arrays still differ
  // from it, and the next extract tries both lists again.
  m_anInputSALinksLoaded = m_anInputSALinks;
  m_anOutputSALinksLoaded = m_anOutputSALinks;
  return 1;
}
