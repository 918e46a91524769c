// The comparison thread's datalink and enable phases: the datalink lists of the project and the drive, the
// values of the embedded-EtherNet adapter's datalink parameters, the adapter's configured and active enables,
// and the adapter reset that makes new enables take effect.
#include <array>
#include <climits>
#include <vector>

#include "PVComponents/TraceLog.h"
#include "common/AdapterResetDlg.h"
#include "common/BitFormat.h"
#include "common/CorrelationMessages.h"
#include "common/Utilities.h"
#include "comparison/ComparisonIds.h"
#include "comparison/DoCorrelationDlg.h"
#include "drivedb/DriveDb.h"
#include "drivedb/DriveDbCodes.h"
#include "services/DriveModuleCodes.h"

using namespace drive_module;
namespace codes = drivedb_codes;

namespace {

constexpr const WCHAR* kTagDatalinks1 = u"  --CDoCorrelationDlg::GetDatalinkDifferences 01";
constexpr const WCHAR* kTagEmbedded = u"  --CDoCorrelationDlg::GetDatalinkDifferenceEmbeddedEthernet 01";
constexpr const WCHAR* kTagEmbeddedList = u"  --C16DLRatingDriveModDefDlg::UpdateDatalinksCacheFromDBMgr 01";
// The two drive families whose second group of datalink lists comes first.
constexpr int kTwentiesFirstFamilies[] = {64, 65};
// The embedded-EtherNet adapter's lists: 16 datalink parameters each, inputs then outputs.
constexpr int kEmbeddedEntries = 16;
// The lists are compared in this order and the comparison stops at the first difference, so list
// 50 is read only when list 51 agrees.
constexpr LONG kEmbeddedLists[] = {51, 50};
constexpr NumberListLimits kEmbeddedListLimits{kEmbeddedEntries, 0, INT_MAX};
// The host product types of the drives with an embedded EtherNet adapter.
constexpr int kEmbeddedEthernetProductTypes[] = {140, 142, 143};

// The pointer passed in must be empty, as CComPtr expects for CoCreateInstance, and COM must be
// initialised on the calling thread. The caller's CComPtr owns the object. The tag is the
// caller's, so the trace shows which check could not start.
HRESULT CreatePeer(CComPtr<IQXDrivePeerCommunication01>& peer, const WCHAR* tag) {
  const HRESULT hr = peer.CoCreateInstance(CLSID_QXDrivePeerCommunication01, nullptr, CLSCTX_ALL);
  if (FAILED(hr)) TRACE_DUMP(1, tag, "ERROR: creating IQXDrivePeerCommunication01: %08X ", static_cast<unsigned>(hr));
  return hr;
}

// Reads one list as text, either parameter numbers or datalinks. The entry count and width are
// dropped, so callers work from the text alone. The text is empty after a failure but can also be
// empty after success, which is why the result and the text need separate tests.
HRESULT ReadList(IQXDrivePeerCommunication01* peer, bool parameterNumbers, LONG si, LONG list, CString& text) {
  LONG entries = 0, width = 0;
  BSTR read = nullptr;
  const HRESULT hr = parameterNumbers ? peer->GetDataLinksParameterList(si, list, &entries, &width, &read)
                                      : peer->GetDataLinksList(si, list, &entries, &width, &read);
  text = SUCCEEDED(hr) && read != nullptr ? CString(read) : CString();
  SysFreeString(read);
  return hr;
}

}  // namespace

// The classic-datalink flag takes precedence: when it is set the product type is not read. On
// FALSE the kind is left as the caller passed it and must not be used.
BOOL CDoCorrelationDlg::ReadIOConnectionKind(IOConnectionKind& kind) {
  BOOL classicDatalinks = FALSE;
  if (!DriveModuleFlag(kModuleWorking, kFlagClassicDatalinks, 0, 0, classicDatalinks)) return FALSE;
  if (classicDatalinks) {
    kind = IOConnectionKind::kClassicDatalinks;
    return TRUE;
  }
  int productType = 0;
  const HRESULT hr = m_pIDriveModule->GetModuleAttribute(kModuleWorking, kAttrHostProductType, 0, &productType);
  if (FAILED(hr)) {
    TRACE_DUMP(1, u"  --CDoCorrelationDlg::VerifyIOConnectionData 01", "ERROR: Call to GetModuleAttribute(%d, %d): %08X",
               static_cast<int>(kModuleWorking), static_cast<int>(kAttrHostProductType), static_cast<unsigned>(hr));
    return FALSE;
  }
  // Adapter datalinks are the default, and a listed product type overrides it: 142 gives the
  // embedded kind, while 141 stays with the adapter kind.
  kind = IOConnectionKind::kAdapterDatalinks;
  for (int embeddedEthernet : kEmbeddedEthernetProductTypes)
    if (productType == embeddedEthernet) kind = IOConnectionKind::kEmbeddedEthernet;
  return TRUE;
}

// TRUE means the comparison could be carried out, not that both sides agree; the differences are
// reported through the m_b...Differences members. Classic datalinks need no comparison here and
// leave those members as they were. The embedded kind compares parameter values and skips the
// enables.
BOOL CDoCorrelationDlg::VerifyIOConnectionData() {
  m_strFailureText.Empty();
  if (m_bProductCode125) return FALSE;
  IOConnectionKind kind = IOConnectionKind::kClassicDatalinks;
  if (!ReadIOConnectionKind(kind)) return FALSE;
  switch (kind) {
    case IOConnectionKind::kClassicDatalinks: return TRUE;
    case IOConnectionKind::kEmbeddedEthernet: return GetDatalinkDifferenceEmbeddedEthernet();
    case IOConnectionKind::kAdapterDatalinks: break;
  }
  // The enables are compared after the lists could be read. A difference in the lists does not
  // prevent that, because GetDatalinkDifferences returns TRUE for it too.
  return GetDatalinkDifferences() && GetEnableDifferences() ? TRUE : FALSE;
}

// The leading :: is needed: without it the method would call itself without end instead of the
// free function.
uint32_t CDoCorrelationDlg::PowerOfTwo(unsigned n) { return ::PowerOfTwo(n); }

CString CDoCorrelationDlg::FormatBinaryByte(int value) { return FormatBits8(value); }

// Compares the eight datalink lists of the project and the drive and stops at the first pair that
// differs. FALSE means that something could not be read, in some cases with m_strFailureText set;
// m_bDatalinkDifferences is then no result.
BOOL CDoCorrelationDlg::GetDatalinkDifferences() {
  if (m_nCacheSI == 0 || m_nOnlineSI == 0) return FALSE;
  m_bDatalinkDifferences = FALSE;
  CComPtr<IQXDrivePeerCommunication01> peer;
  if (FAILED(CreatePeer(peer, kTagDatalinks1))) return FALSE;

  LONG typeClass = 0;
  peer->GetDataLinksTypeClass(m_nOnlineSI, &typeClass);
  // Both ends of the range count as restricted. Such a drive gets a refresh request before its
  // lists are read, and a failed request ends the check.
  if (typeClass >= codes::kTypeClassRestrictedFirst && typeClass <= codes::kTypeClassRestrictedLast) {
    // Without a page window the main window's handle is used instead; if there is none either, the
    // handle stays null.
    HWND window = m_hPageWnd;
    if (window == nullptr) {
      CWnd* main = GetMainWnd();
      window = main != nullptr ? main->GetSafeHwnd() : nullptr;
    }
    const HRESULT hr = m_pIQXDriveSchemaManager->UploadHWND(m_nOnlineSI, codes::kRequestRefresh,
                                                            static_cast<LONG>(reinterpret_cast<intptr_t>(window)));
    if (FAILED(hr)) {
      TRACE_DUMP(1, u"  --CDoCorrelationDlg::GetDatalinkDifferences 01.1", "ERROR: calling UploadHWND(%d): %08X SI: %d",
                 static_cast<int>(codes::kRequestRefresh), static_cast<unsigned>(hr), m_nOnlineSI);
      return FALSE;
    }
  }
  int ignored = 0;
  // Sent before the first list is read. Unlike the refresh request above, a failure here is traced
  // and the comparison goes on.
  const HRESULT hr = m_pIDriveModule->DoCommand(kModuleOnline, kCmdSetParametersStale, 0, 0, &ignored);
  if (FAILED(hr))
    TRACE_DUMP(1, u"  --CDoCorrelationDlg::GetDatalinkDifferences 01.2", "ERROR: calling DoCommand(%d): %08X",
               static_cast<int>(kCmdSetParametersStale), static_cast<unsigned>(hr));

  bool twentiesFirst = false;
  // The family is taken from the record of port 0, so that record must have been filled before
  // this phase runs.
  for (int family : kTwentiesFirstFamilies) twentiesFirst = twentiesFirst || m_PortInfo[0].m_nDriveFamilyCode == family;
  // Family 64 or 65 reads lists 20 to 23 and then 10 to 13; other families read 10 to 13 and then
  // 20 to 23. The same lists are covered either way, but the order decides which one is met first
  // when reading fails or a difference is found.
  const int groups[] = {twentiesFirst ? 20 : 10, twentiesFirst ? 10 : 20};
  for (int order = 0; order < 2; ++order) {
    // The trace tags follow the pass, not the list group: 02 and 03 belong to whichever group is
    // read first.
    const WCHAR* projectTag = order == 0 ? u"  --CDoCorrelationDlg::GetDatalinkDifferences 02"
                                         : u"  --CDoCorrelationDlg::GetDatalinkDifferences 04";
    const WCHAR* driveTag = order == 0 ? u"  --CDoCorrelationDlg::GetDatalinkDifferences 03"
                                       : u"  --CDoCorrelationDlg::GetDatalinkDifferences 05";
    for (int datalink = 0; datalink < 4; ++datalink) {
      const LONG list = groups[order] + datalink;
      CString project, drive;
      HRESULT read = ReadList(peer, false, m_nCacheSI, list, project);
      if (FAILED(read)) {
        TRACE_DUMP(1, projectTag, "ERROR: calling GetDataLinksList: %08X SI: %d", static_cast<unsigned>(read), m_nCacheSI);
        // The failure text names the list number, for example 12 for the third list of the group
        // starting at 10, and says whether the project's or the drive's side failed.
        m_strFailureText = FormatCorrelationMessage(kMsgIoProjectListUnreadable, static_cast<int>(list));
        return FALSE;
      }
      read = ReadList(peer, false, m_nOnlineSI, list, drive);
      if (FAILED(read)) {
        TRACE_DUMP(1, driveTag, "ERROR: calling GetDataLinksList: %08X SI: %d", static_cast<unsigned>(read), m_nOnlineSI);
        m_strFailureText = FormatCorrelationMessage(kMsgIoDriveListUnreadable, static_cast<int>(list));
        return FALSE;
      }
      // The lists are compared as text, so a difference in order or spacing counts as well. One
      // difference is enough to settle the flag, and the remaining lists are not read.
      if (project != drive) {
        m_bDatalinkDifferences = TRUE;
        return TRUE;
      }
    }
  }
  return TRUE;
}

// Compares the values behind the datalink parameters rather than the lists themselves. The project
// side is the working tree here, whereas GetEnableDifferences uses the cache tree. As in
// GetDatalinkDifferences, TRUE means the comparison was possible and the flag holds its outcome.
BOOL CDoCorrelationDlg::GetDatalinkDifferenceEmbeddedEthernet() {
  if (m_nCacheSI == 0 || m_nOnlineSI == 0) return FALSE;
  m_bDatalinkDifferences = FALSE;
  CComPtr<IQXDrivePeerCommunication01> peer;
  if (FAILED(CreatePeer(peer, kTagDatalinks1))) return FALSE;

  // The adapter of the working tree and of the drive online.
  int adapters[2] = {0, 0};
  const int trees[2] = {kModuleWorking, kModuleOnline};
  for (int side = 0; side < 2; ++side) {
    int port = 0;
    HRESULT hr = m_pIDriveModule->GetModuleAttribute(trees[side], kAttrConnectedCommPort, 0, &port);
    if (FAILED(hr)) {
      TRACE_DUMP(1, u"  --CDoCorrelationDlg::GetDatalinkDifferences 02", "ERROR: Call to GetModuleAttribute(%d, %d): %08X",
                 trees[side], static_cast<int>(kAttrConnectedCommPort), static_cast<unsigned>(hr));
      return FALSE;
    }
    // Port 0 is refused along with -1: the adapter has to sit at a port of its own, not at the
    // drive's.
    if (port < 1) {
      TRACE_DUMP(1, u"  --CDoCorrelationDlg::GetDatalinkDifferences 03", "ERROR: Invalid connected comm module port: %d",
                 port);
      return FALSE;
    }
    hr = m_pIDriveModule->GetModuleAttribute(trees[side], kAttrPortSchemaInstance, port, &adapters[side]);
    if (FAILED(hr)) {
      TRACE_DUMP(1, u"  --CDoCorrelationDlg::GetDatalinkDifferences 04", "ERROR: Call to GetModuleAttribute(%d, %d): %08X",
                 trees[side], static_cast<int>(kAttrPortSchemaInstance), static_cast<unsigned>(hr));
      return FALSE;
    }
    // The call can succeed and still give no usable instance, so the number is tested apart from
    // the result code.
    if (adapters[side] < 1) {
      TRACE_DUMP(1, u"  --CDoCorrelationDlg::GetDatalinkDifferences 05", "ERROR: Invalid comm module schema instance: %d",
                 adapters[side]);
      return FALSE;
    }
  }
  const LONG working = adapters[0];
  const LONG online = adapters[1];

  // Read through the virtual object for the devices whose values are virtual; chosen before the first list.
  int useVirtual = -1;
  // The lambda sees useVirtual by reference, so the choice made inside the loop below applies to
  // later calls. It must be made before the first read, because -1 would go to the ordinary
  // parameter object.
  auto readValue = [&](LONG si, LONG parameter, LONG mode, LONG* value) {
    return useVirtual == 1 ? m_pIQXDriveVirtualParameter->GetParameterValue(si, parameter, mode, value)
                           : m_pIQXDriveParameter->GetParameterValue(si, parameter, mode, value);
  };
  for (LONG list : kEmbeddedLists) {
    std::vector<int> tables[2];
    const LONG instances[2] = {working, online};
    for (int side = 0; side < 2; ++side) {
      CString text;
      const HRESULT hr = ReadList(peer, true, instances[side], list, text);
      if (FAILED(hr)) {
        TRACE_DUMP(1, kTagEmbeddedList, "ERROR: calling GetDataLinksList: %08X ", static_cast<unsigned>(hr));
        return FALSE;
      }
      // An empty list ends the check without a trace, unlike a list of the wrong length, whose
      // text is traced.
      if (text.IsEmpty()) return FALSE;
      // Exactly one entry per datalink word: a list of another length says nothing about the words.
      if (!CUtilities::ParseNumberList(text, kEmbeddedListLimits, tables[side]) ||
          tables[side].size() != static_cast<size_t>(kEmbeddedEntries)) {
        TRACE_DUMP(1, kTagEmbedded, "ERROR: datalink list %d of SI %d holds no %d parameter numbers: |%s|",
                   static_cast<int>(list), static_cast<int>(instances[side]), kEmbeddedEntries, text.GetString());
        return FALSE;
      }
    }
    // Decided once, in the first pass, from the working tree's adapter, and then used for the
    // reads of both sides and both lists.
    if (useVirtual < 0) {
      LONG channelKind = 0;
      if (FAILED(m_pIQXDriveSchemaManager->GetDeviceAttribute(working, codes::kDevAttrChannelKind, &channelKind)))
        return FALSE;
      useVirtual = channelKind == codes::kChannelKindDual ? 1 : 0;
    }
    // Entries are paired by position and their values compared, not their parameter numbers. If
    // entry 3 is parameter 21 in the project and 25 on the drive, the check still passes when both
    // hold the same value.
    for (int entry = 0; entry < kEmbeddedEntries; ++entry) {
      LONG project = 0, drive = 0;
      HRESULT hr = readValue(working, tables[0][entry], codes::kParamReadProject, &project);
      // The drive is read only after the project's read succeeded, so hr holds the first failure
      // and one test covers both calls. The read modes differ because one value comes from the
      // project and the other from the drive.
      if (SUCCEEDED(hr)) hr = readValue(online, tables[1][entry], codes::kParamReadDrive, &drive);
      if (FAILED(hr)) {
        TRACE_DUMP(1, kTagEmbedded, "ERROR: calling GetParameterValue: %08X ", static_cast<unsigned>(hr));
        return FALSE;
      }
      if (project != drive) {
        m_bDatalinkDifferences = TRUE;
        return TRUE;
      }
    }
  }
  return TRUE;
}

BOOL CDoCorrelationDlg::GetEnableDifferences() {
  // A port of 0 means the module's port is not known yet; VerifyConnectedCommModule stores it.
  if (m_nCacheSI == 0 || m_nOnlineSI == 0 || m_nCommModulePort == 0) return FALSE;
  m_bEnableDifferences = FALSE;
  int adapters[2] = {0, 0};
  const int trees[2] = {kModuleCache, kModuleOnline};
  for (int side = 0; side < 2; ++side) {
    // The same port number is used for both trees. That holds because VerifyConnectedCommModule
    // stores the port after moving the project's module to the drive's position.
    const HRESULT hr = m_pIDriveModule->GetModuleAttribute(trees[side], kAttrPortSchemaInstance, m_nCommModulePort,
                                                           &adapters[side]);
    if (FAILED(hr)) {
      TRACE_DUMP(1, side == 0 ? u"  --CDoCorrelationDlg::GetEnableDifferences 01" : u"  --CDoCorrelationDlg::GetEnableDifferences 03",
                 "ERROR: Call to GetModuleAttribute(%d, %d): %08X", trees[side], static_cast<int>(kAttrPortSchemaInstance),
                 static_cast<unsigned>(hr));
      return FALSE;
    }
    if (adapters[side] < 1) {
      TRACE_DUMP(1, side == 0 ? u"  --CDoCorrelationDlg::GetEnableDifferences 02" : u"  --CDoCorrelationDlg::GetEnableDifferences 04",
                 "ERROR: Invalid comm module schema instance: %d", adapters[side]);
      return FALSE;
    }
  }
  CComPtr<IQXDrivePeerCommunication01> peer;
  if (FAILED(CreatePeer(peer, u"  --CDoCorrelationDlg::GetEnableDifferences 05"))) return FALSE;

  std::array<LONG, 4> enables[2] = {};
  for (int side = 0; side < 2; ++side) {
    std::array<LONG, 4>& e = enables[side];
    const HRESULT hr = peer->GetDataLinkEnables(adapters[side], &e[0], &e[1], &e[2], &e[3]);
    if (FAILED(hr)) {
      TRACE_DUMP(1, side == 0 ? u"  --CDoCorrelationDlg::GetEnableDifferences 06" : u"  --CDoCorrelationDlg::GetEnableDifferences 07",
                 "ERROR: calling GetDataLinkEnables: %08X ", static_cast<unsigned>(hr));
      return FALSE;
    }
  }
  // The arrays are compared element by element, so one differing value is enough: 1, 0, 0, 0
  // against 1, 1, 0, 0 sets the flag.
  if (enables[0] != enables[1]) m_bEnableDifferences = TRUE;

  m_bActiveEnableDifferences = FALSE;
  LONG commandReference = 0;
  std::array<LONG, 4> active = {};
  int activeParameter = 0;
  // S_OK is required, not just success: with S_FALSE or an error the active flag stays FALSE and
  // both parameter numbers keep their earlier values. That is no failure of the check, which still
  // returns TRUE.
  if (m_pIDriveModule->GetActiveDatalinkEnables(&commandReference, &active[0], &active[1], &active[2], &active[3],
                                                &activeParameter) == S_OK) {
    // The active enables are set against the project's configured ones, a separate question from
    // the configured difference above, so either flag can be set without the other.
    if (enables[0] != active) m_bActiveEnableDifferences = TRUE;
    LONG enableParameter = 0;
    peer->GetEnableParameterNumber(adapters[1], 0, &enableParameter);
    m_nEnableParameter = static_cast<int>(enableParameter);
    m_nActiveEnableParameter = activeParameter;
  }
  return TRUE;
}

// Lets the user reset the drive's adapter through a dialog. The adapter is looked up online at
// m_nCommModulePort, so that port must be known first. Every dialog result other than IDCANCEL
// counts as done and returns TRUE.
BOOL CDoCorrelationDlg::ResetCommAdapter() {
  int adapter = 0;
  const HRESULT hr = m_pIDriveModule->GetModuleAttribute(kModuleOnline, kAttrPortSchemaInstance, m_nCommModulePort, &adapter);
  if (FAILED(hr)) {
    TRACE_DUMP(1, u"  --CIOConfigDifferencesDlg::OnPbResetCommModule 01", "ERROR: Call to GetModuleAttribute(%d, %d): %08X",
               static_cast<int>(kModuleOnline), static_cast<int>(kAttrPortSchemaInstance), static_cast<unsigned>(hr));
    return FALSE;
  }
  CComPtr<IQXDrivePeerCommunication01> peer;
  if (FAILED(CreatePeer(peer, kTagDatalinks1))) return FALSE;
  int result = IDCANCEL;
  {
    // The dialog is given the peer object, so it lives in a block of its own and is destroyed
    // before the peer is released below.
    CAdapterResetDlg dialog(CWnd::FromHandle(m_hPageWnd), m_pIQXDriveSchemaManager, peer, m_nOnlineSI, adapter);
    result = static_cast<int>(dialog.DoModal());
  }
  peer.Release();
  if (result == IDCANCEL) {
    // Cancelling the reset marks the whole run as cancelled. The failed reads above return FALSE
    // without this mark, so callers can tell the two apart.
    m_bUserCancelled = TRUE;
    return FALSE;
  }
  return TRUE;
}
