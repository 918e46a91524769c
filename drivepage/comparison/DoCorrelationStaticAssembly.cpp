// The comparison thread's static-assembly phases of the drive with an embedded controller: the active static
// assembly of the project against the drive's, settled in the direction the user chooses, and whether the
// two link lists of the assembly differ.
#include "PVComponents/TextUtilities.h"
#include "PVComponents/TraceLog.h"
#include "common/Utilities.h"
#include "comparison/ComparisonIds.h"
#include "comparison/CorrelateMsgDlg.h"
#include "comparison/DoCorrelationDlg.h"
#include "drivedb/DriveDb.h"
#include "drivedb/DriveDbCodes.h"
#include "services/DriveModuleCodes.h"

using namespace drive_module;
namespace codes = drivedb_codes;

namespace {

constexpr const WCHAR* kTagAssembly01 = u"  --CDoCorrelationDlg::GetStaticAssemblyDifferences 01";
constexpr const WCHAR* kTagAssembly011 = u"  --CDoCorrelationDlg::GetStaticAssemblyDifferences 01.0.1";
constexpr const WCHAR* kTagAssembly0101 = u"  --CDoCorrelationDlg::GetStaticAssemblyDifferences 01.1";
constexpr const WCHAR* kTagAssembly02 = u"  --CDoCorrelationDlg::GetStaticAssemblyDifferences 02";
constexpr const WCHAR* kTagAssembly03 = u"  --CDoCorrelationDlg::GetStaticAssemblyDifferences 03";
constexpr const WCHAR* kTagAssembly04 = u"  --CDoCorrelationDlg::GetStaticAssemblyDifferences 04";
constexpr const WCHAR* kTagAssembly07 = u"  --CDoCorrelationDlg::GetStaticAssemblyDifferences 07";
constexpr const WCHAR* kTagAssembly08 = u"  --CDoCorrelationDlg::GetStaticAssemblyDifferences 08";
constexpr const WCHAR* kTagAssembly09 = u"  --CDoCorrelationDlg::GetStaticAssemblyDifferences 09";
constexpr const WCHAR* kTagLists01 = u"  --CDoCorrelationDlg::GetSAIOConfigDifferences 01";
// Indexed by the position in the reads table of GetSAIOConfigDifferences, so both keep four
// entries in the same order: project output links, project input links, drive output links, drive
// input links.
constexpr const WCHAR* kTagLists[] = {
    u"  --CDoCorrelationDlg::GetSAIOConfigDifferences 02", u"  --CDoCorrelationDlg::GetSAIOConfigDifferences 03",
    u"  --CDoCorrelationDlg::GetSAIOConfigDifferences 04", u"  --CDoCorrelationDlg::GetSAIOConfigDifferences 05"};

// The link lists of a static assembly.
constexpr LONG kOutputLinks = 5;
constexpr LONG kInputLinks = 6;

// A failure is traced under the caller's tag and returned; both callers then give up with FALSE
// before they use the pointer.
HRESULT DoCorrelationStaticAssemblyCreatePeer(CComPtr<IQXDrivePeerCommunication01>& peer, const WCHAR* tag) {
  const HRESULT hr = peer.CoCreateInstance(CLSID_QXDrivePeerCommunication01, nullptr, CLSCTX_ALL);
  if (FAILED(hr)) TRACE_DUMP(1, tag, "ERROR: creating IQXDrivePeerCommunication01: %08X ", static_cast<unsigned>(hr));
  return hr;
}

// Reads one link list as text. The count is not passed on, because the comparison works on the
// text alone. A failed call and a null string both leave text empty, so the caller must test the
// HRESULT to tell a failure from an empty list.
HRESULT ReadLinks(IQXDrivePeerCommunication01* peer, LONG si, LONG list, CString& text) {
  LONG count = 0;
  BSTR read = nullptr;
  const HRESULT hr = peer->GetSALinkList(si, list, &count, &read);
  text = SUCCEEDED(hr) && read != nullptr ? CString(read) : CString();
  // The string is owned here once the call returns, and text already holds its own copy.
  // SysFreeString accepts null, so the failure path needs no separate case.
  SysFreeString(read);
  return hr;
}

}  // namespace

// Turns an assembly number into the text the difference dialog shows. Numbers 16 to 19 and 32 have
// a text of their own; 20, for example, stays at the default and gives the unrecognized text, so
// the dialog can still be shown for it.
CString CDoCorrelationDlg::StaticAssemblyName(int number) {
  UINT text = kMsgAssemblyUnrecognized;
  switch (number) {
    case 16: text = kMsgAssemblySpeedControl; break;
    case 17: text = kMsgAssemblyPositionControl; break;
    case 18: text = kMsgAssemblyUserDefined1; break;
    case 19: text = kMsgAssemblyMotionControl; break;
    case 32: text = kMsgAssemblyUserDefined2; break;
    default: break;
  }
  return LoadResourceText(text);
}

// Returns FALSE on a failure, a cancel or a refused download, and TRUE when the numbers are equal,
// were settled, or needed no comparison. m_bStaticAssemblyDifferences becomes TRUE just when a
// number was written to one side, so equal numbers give a TRUE return with the flag still FALSE.
BOOL CDoCorrelationDlg::GetStaticAssemblyDifferences() {
  m_bStaticAssemblyDifferences = FALSE;
  if (m_nCacheSI == 0 || m_nOnlineSI == 0) return FALSE;
  // With no difference recorded for port 0 the assemblies are not compared, and the drive is not
  // accessed.
  if (m_nPortCcvDifferences[0] == 0) return TRUE;

  // The online instance is refreshed from the drive, and takes over the drive's assembly number, before the
  // numbers are read.
  HWND window = m_hPageWnd;
  if (window == nullptr) {
    CWnd* main = GetMainWnd();
    window = main != nullptr ? main->GetSafeHwnd() : nullptr;
  }
  HRESULT hr = m_pIQXDriveSchemaManager->UploadHWND(m_nOnlineSI, codes::kRequestRefresh,
                                                    static_cast<LONG>(reinterpret_cast<intptr_t>(window)));
  if (FAILED(hr)) {
    TRACE_DUMP(1, kTagAssembly01, "ERROR: calling UploadHWND(%d): %08X SI: %d", static_cast<int>(codes::kRequestRefresh),
               static_cast<unsigned>(hr), m_nOnlineSI);
    return FALSE;
  }
  int ignored = 0;
  // A failure here is traced and the run goes on, unlike the refresh before it and the number
  // takeover after it, which both end the method.
  hr = m_pIDriveModule->DoCommand(kModuleOnline, kCmdSetParametersStale, 0, 0, &ignored);
  if (FAILED(hr))
    TRACE_DUMP(1, kTagAssembly011, "ERROR: calling DoCommand(%d): %08X", static_cast<int>(kCmdSetParametersStale),
               static_cast<unsigned>(hr));
  BSTR empty = SysAllocString(u"");
  LONG status = 0;
  hr = m_pIQXDriveSchemaManager->SetGenericData(m_nOnlineSI, codes::kGenericTakeOverSaNumber, empty, 0, &status);
  // Freed before the result is tested, so the failure return does not leak the string.
  SysFreeString(empty);
  if (FAILED(hr)) {
    TRACE_DUMP(1, kTagAssembly0101, "ERROR: Failed call to SetGenericData(%d %d): %08X",
               static_cast<int>(codes::kGenericTakeOverSaNumber), m_nOnlineSI, static_cast<unsigned>(hr));
    return FALSE;
  }

  CComPtr<IQXDrivePeerCommunication01> peer;
  if (FAILED(DoCorrelationStaticAssemblyCreatePeer(peer, kTagAssembly02))) return FALSE;
  LONG project = 0, drive = 0;
  // Both numbers must be read before anything is decided: a failed read returns here rather than
  // letting the initial 0 pass for an assembly number.
  hr = peer->GetActiveSANumber(m_nCacheSI, &project);
  if (FAILED(hr)) {
    TRACE_DUMP(1, kTagAssembly03, "ERROR: calling GetActiveSANumber: %08X SI: %d", static_cast<unsigned>(hr), m_nCacheSI);
    return FALSE;
  }
  hr = peer->GetActiveSANumber(m_nOnlineSI, &drive);
  if (FAILED(hr)) {
    TRACE_DUMP(1, kTagAssembly04, "ERROR: calling GetActiveSANumber: %08X SI: %d", static_cast<unsigned>(hr),
               m_nOnlineSI);
    return FALSE;
  }
  // Equal numbers need no choice, so no dialog appears and nothing is written.
  if (project == drive) return TRUE;

  CStaticAssyDiffDlg dialog(CWnd::FromHandle(m_hPageWnd), m_bOnlineCorrelation, m_bHasNetworkPortDevice,
                            m_strModuleLocation, m_strDriveAddress, StaticAssemblyName(project),
                            StaticAssemblyName(drive), m_bStatusBit1);
  const INT_PTR answer = dialog.DoModal();
  // The flag lets a cancel be told from the failures of this method, which return the same FALSE
  // without setting it.
  if (answer == IDCANCEL) {
    m_bUserCancelled = TRUE;
    return FALSE;
  }
  // Upload changes the project, and every other answer except cancel changes the drive. With
  // project 16 and drive 19, upload writes 19 to m_nCacheSI, while download writes 16 to
  // m_nOnlineSI.
  if (answer == kStaticAssyUpload) {
    hr = peer->SetActiveSANumber(m_nCacheSI, drive);
    if (FAILED(hr)) {
      TRACE_DUMP(1, kTagAssembly07, "ERROR: calling SetActiveSANumber: %08X SI: %d", static_cast<unsigned>(hr),
                 m_nCacheSI);
      return FALSE;
    }
  } else {
    // The dialog's disabled button is not the only guard: the drive may have started, or blocked downloads,
    // since its state was read.
    if (CUtilities::DownloadBlocked(m_pIQXDriveSchemaManager, m_nOnlineSI)) {
      // Read just to choose the failure text. The call's result is not tested; a value still at 0
      // selects the text for a running drive.
      LONG nvsBlocked = 0;
      m_pIQXDriveSchemaManager->GetDeviceAttributeFlag(m_nOnlineSI, codes::kDevFlagNvsBlocked, &nvsBlocked);
      TRACE_DUMP(1, kTagAssembly09, "ERROR: downloads to the drive are blocked: static assembly %d not written SI: %d",
                 static_cast<int>(project), m_nOnlineSI);
      m_strFailureText = LoadResourceText(nvsBlocked != 0 ? kMsgDownloadBlockedNvs : kMsgDownloadBlockedRunning);
      return FALSE;
    }
    hr = peer->SetActiveSANumber(m_nOnlineSI, project);
    if (FAILED(hr)) {
      TRACE_DUMP(1, kTagAssembly08, "ERROR: calling SetActiveSANumber: %08X SI: %d", static_cast<unsigned>(hr),
                 m_nOnlineSI);
      return FALSE;
    }
  }
  // Reached after a successful write in either direction, so the flag reports a difference that
  // has been settled.
  m_bStaticAssemblyDifferences = TRUE;
  return TRUE;
}

// Compares the output and input links of the project with those of the drive and records the
// result in m_bSAIOConfigDifferences; nothing is written to either side. The return value tells
// whether the comparison could be made, so differing links still return TRUE. After a FALSE return
// the flag is FALSE as well, and must not be read as equal lists.
BOOL CDoCorrelationDlg::GetSAIOConfigDifferences() {
  m_bSAIOConfigDifferences = FALSE;
  if (m_nCacheSI == 0 || m_nOnlineSI == 0) return FALSE;
  if (m_nPortCcvDifferences[0] == 0) return TRUE;
  LONG classic = 0;
  HRESULT hr = m_pIDriveModule->GetModuleAttributeFlag(kModuleWorking, kFlagClassicStaticAssembly, 0, 0, &classic);
  if (FAILED(hr)) {
    TRACE_DUMP(1, kTagLists01, "ERROR: Call to GetModuleAttributeFlag(%d, %d): %08X", static_cast<int>(kModuleWorking),
               static_cast<int>(kFlagClassicStaticAssembly), static_cast<unsigned>(hr));
    return FALSE;
  }
  // The classic assembly has fixed links: there is nothing of the user's to compare.
  if (classic != 0) return TRUE;

  CComPtr<IQXDrivePeerCommunication01> peer;
  if (FAILED(DoCorrelationStaticAssemblyCreatePeer(peer, kTagLists01))) return FALSE;
  // Entries 0 and 1 are the project's lists, 2 and 3 the drive's, so a list and its counterpart
  // lie two apart. The final comparison and the trace tags rely on this order.
  const struct {
    LONG si;
    LONG list;
  } reads[] = {{m_nCacheSI, kOutputLinks}, {m_nCacheSI, kInputLinks}, {m_nOnlineSI, kOutputLinks},
               {m_nOnlineSI, kInputLinks}};
  CString lists[4];
  for (int i = 0; i < 4; ++i) {
    // The first failed read ends the method, because a list left empty by a failure would look
    // like a real difference.
    hr = ReadLinks(peer, reads[i].si, reads[i].list, lists[i]);
    if (FAILED(hr)) {
      TRACE_DUMP(1, kTagLists[i], "ERROR: calling GetSALinkList(%d %d): %08X ", static_cast<int>(reads[i].si),
                 static_cast<int>(reads[i].list), static_cast<unsigned>(hr));
      return FALSE;
    }
  }
  peer.Release();
  // Output is compared with output (0 and 2) and input with input (1 and 3), as whole texts. One
  // differing pair is enough, and the flag does not say which.
  if (lists[0] != lists[2] || lists[1] != lists[3]) m_bSAIOConfigDifferences = TRUE;
  return TRUE;
}
