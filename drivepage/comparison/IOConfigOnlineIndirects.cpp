// The check of links that point into other ports of the drive: a download is offered only when every port a
// differing link reaches holds the same device in the project and in the drive (the language aside).
#include <climits>

#include "PVComponents/DriveIdentity.h"
#include "PVComponents/TraceLog.h"
#include "common/Utilities.h"
#include "comparison/IOConfigDifferencesDlg.h"

namespace {

// The number at the end of each tag tells the failing step in the trace. Tag 05 covers both the
// parsing and the formatting of the identities; the message text tells those two apart.
constexpr const WCHAR* kTagIndirects01 = u"  --CIOConfigDifferencesDlg::VerifyOnlineIndirects 01";
constexpr const WCHAR* kTagIndirects02 = u"  --CIOConfigDifferencesDlg::VerifyOnlineIndirects 02";
constexpr const WCHAR* kTagIndirects03 = u"  --CIOConfigDifferencesDlg::VerifyOnlineIndirects 03";
constexpr const WCHAR* kTagIndirects04 = u"  --CIOConfigDifferencesDlg::VerifyOnlineIndirects 04";
constexpr const WCHAR* kTagIndirects05 = u"  --CIOConfigDifferencesDlg::VerifyOnlineIndirects 05";
// The list whose first datalink parameter decodes the indirect links.
constexpr LONG kIndirectsParameterList = 10;
// The range lets every int through, so the method itself has to refuse a first number below 1.
constexpr NumberListLimits kIndirectsListLimits{1024, INT_MIN, INT_MAX};

// The status goes back through hr and the text as the result. A call that succeeds without giving
// a key yields an empty text with a success code, so hr alone does not prove that there is a key.
// The BSTR is freed on success and failure alike; SysFreeString accepts null.
CString IndirectsDefinitionKey(IQXDriveSchemaManager* server, LONG si, HRESULT& hr) {
  BSTR key = nullptr;
  hr = server->GetDeviceDefinition(si, &key);
  CString text = SUCCEEDED(hr) && key != nullptr ? CString(key) : CString();
  SysFreeString(key);
  return text;
}

}  // namespace

// The return value says whether the check could be carried out, not how it came out: FALSE is a
// failed read or decode, while a mismatch returns TRUE with m_bDownloadAllowed cleared. The flag
// is never set here, so an earlier refusal stands.
BOOL CIOConfigDifferencesDlg::VerifyOnlineIndirects() {
  if (!m_bOnlineCorrelation || !m_bListedProductCode) return TRUE;
  LONG entries = 0, width = 0;
  BSTR read = nullptr;
  HRESULT hr = m_pIQXDrivePeerCommunication01->GetDataLinksParameterList(m_nCacheSI, kIndirectsParameterList,
                                                                          &entries, &width, &read);
  const CString text = SUCCEEDED(hr) && read != nullptr ? CString(read) : CString();
  SysFreeString(read);
  if (FAILED(hr) || width == 0 || text.IsEmpty()) {
    TRACE_DUMP(1, kTagIndirects01, "ERROR: Call to GetDataLinksParameterList(%d, %d): %08X", m_nCacheSI,
               static_cast<int>(kIndirectsParameterList), static_cast<unsigned>(hr));
    return FALSE;
  }
  std::vector<int> numbers;
  // The order of the tests matters: numbers[0] may be read only once the list is known to hold an
  // entry.
  if (!CUtilities::ParseNumberList(text, kIndirectsListLimits, numbers) || numbers.empty() || numbers[0] < 1) {
    TRACE_DUMP(1, kTagIndirects02, "ERROR: Call to GetDataLinksParameterList(%d, %d): %08X", m_nCacheSI,
               static_cast<int>(kIndirectsParameterList), static_cast<unsigned>(hr));
    return FALSE;
  }
  // This one parameter decodes the links of both tables, inputs and outputs alike.
  const LONG decoder = numbers[0];

  for (const std::vector<IoLinkPair>* table : {&m_InputLinks, &m_OutputLinks}) {
    for (const IoLinkPair& pair : *table) {
      // A link that is equal on both sides would not be changed by a download, so its port is not
      // looked at.
      if (pair[0] == pair[1]) continue;
      LONG port = -1, parameter = 0, bit = 0;
      // pair[0] is the project's value, the one a download would write. The port starts at -1, so
      // a call that succeeds without setting it is caught below as well.
      hr = m_pIQXDriveParameter->ConvertIndirectToPortParamBit(m_nCacheSI, decoder, pair[0], &port, &parameter, &bit);
      if (FAILED(hr) || port < 0) {
        TRACE_DUMP(1, kTagIndirects03, "ERROR: Call to ConvertIndirectToPortParamBit(%d, %d, %d): %08X", m_nCacheSI,
                   static_cast<int>(decoder), pair[0], static_cast<unsigned>(hr));
        return FALSE;
      }
      // Port 0 is the drive itself, so there is no other device to compare.
      if (port == 0) continue;
      LONG onlinePort = 0, cachePort = 0;
      const HRESULT onlineHr = m_pIQXDriveSchemaManager->GetPortSchemaInstance(m_nOnlineSI, port, &onlinePort);
      const HRESULT cacheHr = m_pIQXDriveSchemaManager->GetPortSchemaInstance(m_nCacheSI, port, &cachePort);
      // A port that cannot be resolved on either side counts as a mismatch, not as an error: the
      // download is refused and the check ends normally.
      if (FAILED(onlineHr) || FAILED(cacheHr) || onlinePort < 1 || cachePort < 1) {
        m_bDownloadAllowed = FALSE;
        return TRUE;
      }
      HRESULT onlineKeyHr = S_OK, cacheKeyHr = S_OK;
      CString onlineKey = IndirectsDefinitionKey(m_pIQXDriveSchemaManager, onlinePort, onlineKeyHr);
      // The second key is read only after the first succeeded; otherwise cacheKeyHr keeps S_OK and
      // hr below takes the first failure.
      CString cacheKey = SUCCEEDED(onlineKeyHr) ? IndirectsDefinitionKey(m_pIQXDriveSchemaManager, cachePort, cacheKeyHr)
                                                : CString();
      hr = FAILED(onlineKeyHr) ? onlineKeyHr : cacheKeyHr;
      if (FAILED(hr)) {
        TRACE_DUMP(1, kTagIndirects04, "ERROR: Call to GetDeviceDefinition(%d, %d): %08X", static_cast<int>(onlinePort),
                   static_cast<int>(cachePort), static_cast<unsigned>(hr));
        return FALSE;
      }
      DriveIdentityRecord onlineRecord{}, cacheRecord{};
      if (!ParseDriveIdentity(onlineKey, &onlineRecord) || !ParseDriveIdentity(cacheKey, &cacheRecord)) {
        TRACE_DUMP(1, kTagIndirects05, "ERROR: Call to _ConvertDeviceDefinitionStringToStructure(%d, %d): %08X",
                   static_cast<int>(onlinePort), static_cast<int>(cachePort), static_cast<unsigned>(hr));
        return FALSE;
      }
      // The two devices may speak different languages and still be the same device.
      onlineRecord.nLanguageCode = 0;
      cacheRecord.nLanguageCode = 0;
      // Both keys are written anew by the same formatter, so the comparison below sees texts of
      // one form. Records that differ only in language, say codes 1 and 2, now both carry 0 and
      // give equal texts.
      if (!FormatDriveIdentity(&onlineRecord, onlineKey) || !FormatDriveIdentity(&cacheRecord, cacheKey)) {
        TRACE_DUMP(1, kTagIndirects05, "ERROR: Call to _ConvertDeviceDefinitionStructureToString(%d, %d): %08X",
                   static_cast<int>(onlinePort), static_cast<int>(cachePort), static_cast<unsigned>(hr));
        return FALSE;
      }
      // One differing device settles the answer for the whole download, so the remaining links are
      // not decoded.
      if (onlineKey != cacheKey) {
        m_bDownloadAllowed = FALSE;
        return TRUE;
      }
    }
  }
  // No link stood in the way. The flag is left as the caller had it, which may already be FALSE.
  return TRUE;
}
