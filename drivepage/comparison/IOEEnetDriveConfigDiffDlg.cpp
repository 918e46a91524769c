// The embedded-EtherNet drive's I/O differences dialog: the adapter's datalink parameters of both sides, the
// offline clearing of the project's links that no longer fit, the checks, names, instruction and transfers.
#include "comparison/IOEEnetDriveConfigDiffDlg.h"

#include <climits>

#include "PVComponents/TextUtilities.h"
#include "PVComponents/TraceLog.h"
#include "common/CorrelationMessages.h"
#include "comparison/ComparisonIds.h"
#include "common/Utilities.h"
#include "drivedb/DriveDbCodes.h"
#include "services/DriveModuleCodes.h"

using namespace drive_module;
namespace codes = drivedb_codes;

namespace {

// Rows 2 and 3 show the predefined tags that UpdateControls fills in, so the datalinks start below
// them.
constexpr int kEEnetFirstLinkRow = 4;
// This text is a format string that takes one number; see GetUndefinedLinkName.
constexpr UINT kEEnetUndefinedName = 136;
constexpr UINT kEEnetClearedLinks = 169;
constexpr UINT kEEnetClearedCaption = 8252;
constexpr UINT kEEnetTitleInputs = 8047;
constexpr UINT kEEnetTitleOutputs = 8048;
// The limits refuse negative parameter numbers and overlong lists. A list that is too short gets
// past them and is caught by the size test in ReadLinkParameters.
constexpr NumberListLimits kEEnetListLimits{CIOEEnetDriveConfigDiffDlg::kLinksPerList, 0, INT_MAX};
// The connection's predefined tags shown in rows 2 and 3: inputs, then outputs.
constexpr int kEEnetInputTags[2] = {102, 103};
// The position in each array picks the grid row: row 2 shows tags 102 and 100, row 3 shows 103 and
// 101.
constexpr int kEEnetOutputTags[2] = {100, 101};

// Runs `call` on the object that serves the device's parameters: the virtual one for a dual-port device.
template <class Call>
HRESULT EEnetOnParameters(BOOL dualPort, IQXDriveParameter* normal, IQXDriveVirtualParameter* dual, Call call) {
  // The callable is compiled for both interfaces, so whatever it calls must exist on both with
  // arguments that fit. A missing interface comes back as E_POINTER, which lets callers treat it
  // like any other failed call.
  if (dualPort) return dual != nullptr ? call(dual) : E_POINTER;
  return normal != nullptr ? call(normal) : E_POINTER;
}

}  // namespace

CIOEEnetDriveConfigDiffDlg::CIOEEnetDriveConfigDiffDlg(CWnd* parent, IDriveModule* driveModule,
                                                       IQXDriveSchemaManager* schemaManager, BOOL onlineCorrelation,
                                                       const CString& moduleLocation, const CString& driveAddress,
                                                       int cacheSI, int onlineSI, int commModulePort,
                                                       BOOL statusBit18, BOOL statusBit1,
                                                       CLongCOMOperation* longOperation, BOOL listedProductCode)
    : CIOConfigDifferencesDlg(kTemplateIoStandardDrive, parent, driveModule, schemaManager, onlineCorrelation,
                              moduleLocation, driveAddress, cacheSI, onlineSI, commModulePort, statusBit18,
                              statusBit1, longOperation, listedProductCode) {
  // These indexes agree with the two places of an IoLinkPair: 0 is the project, 1 is the drive.
  // MoveLinks and GetDatalinkName translate between index and side on that basis.
  m_nOfflineIndex = 0;
  m_nOnlineIndex = 1;
  SetLayout(kEEnetFirstLinkRow, kLinksPerList, 1, 3, 1);
  m_bDownloadAllowed = TRUE;
  m_bUploadAllowed = TRUE;
  // This is a starting value. PrepareWithoutWindow replaces it with the adapter's real kind before
  // any parameter is read.
  m_bIsDualPort = FALSE;
  // The tables get their full size here because ReadLinkParameters assigns by position and does
  // not grow them. LoadGroup and MoveLinks index them with the positions of the link tables, so
  // these must not become longer than the parameter tables.
  m_nInputLinkParams.assign(kLinksPerList, IoLinkPair{0, 0});
  m_nOutputLinkParams.assign(kLinksPerList, IoLinkPair{0, 0});
}

// ---- loading

BOOL CIOEEnetDriveConfigDiffDlg::ReadLinkParameters(LONG si, LONG list, int side, std::vector<IoLinkPair>& parameters,
                                                    const WCHAR* tag) {
  // One call fills one side of the table and leaves the other alone, so project and drive each
  // need their own call. The two sides may list different parameter numbers for the same datalink.
  LONG entries = 0, width = 0;
  BSTR read = nullptr;
  const HRESULT hr = m_pIQXDrivePeerCommunication01->GetDataLinksParameterList(si, list, &entries, &width, &read);
  const CString text = SUCCEEDED(hr) && read != nullptr ? CString(read) : CString();
  SysFreeString(read);
  if (FAILED(hr)) {
    TRACE_DUMP(1, tag, "ERROR: calling GetDataLinksList: %08X ", static_cast<unsigned>(hr));
    return FALSE;
  }
  // An empty list fails like an unreadable one, but without a trace line.
  if (text.IsEmpty()) return FALSE;
  // The dialog has one row per datalink: a list of any other length cannot be shown or written back.
  std::vector<int> numbers;
  if (!CUtilities::ParseNumberList(text, kEEnetListLimits, numbers) || numbers.size() != kLinksPerList) {
    TRACE_DUMP(1, tag, "ERROR: list %d of SI %d is no list of %d datalink parameters: \"%s\"", static_cast<int>(list),
               static_cast<int>(si), kLinksPerList, text.GetString());
    return FALSE;
  }
  // Nothing is stored until the whole list has passed, so a refused list leaves the table as it
  // was.
  for (size_t i = 0; i < numbers.size(); ++i) parameters[i][static_cast<size_t>(side)] = numbers[i];
  return TRUE;
}

// The return value says whether the question could be answered; the answer itself is in bad. A
// link is bad if the drive has no device at the port, if project and drive hold different
// configuration codes there, or if the target parameter cannot be linked. The tests run in that
// order, and the first one that applies decides.
BOOL CIOEEnetDriveConfigDiffDlg::IndirectLinkIsBad(LONG port, LONG parameter, BOOL inputs, BOOL& bad) {
  bad = FALSE;
  LONG portSI = 0;
  // The port is looked up in the drive, not in the project, because the link has to work with the
  // device that is really there.
  HRESULT hr = m_pIQXDriveSchemaManager->GetPortSchemaInstance(m_nOnlineSI, port, &portSI);
  if (FAILED(hr)) {
    TRACE_DUMP(1, inputs ? u"  --CIOEEnetDriveConfigDiffDlg::UpdateLinksFromDBMgr 05"
                         : u"  --CIOEEnetDriveConfigDiffDlg::UpdateLinksFromDBMgr 07",
               "ERROR: calling GetPortSchemaInstance: %08X ", static_cast<unsigned>(hr));
    return FALSE;
  }
  // The comma expression sets the answer and returns TRUE: an empty port is a valid finding, not a
  // failure.
  if (portSI < 1) return bad = TRUE, TRUE;
  int projectConfig = 0, driveConfig = 0;
  // The same port is asked for in the working tree and in the online tree; if either read fails
  // there is no answer.
  if (FAILED(m_pIDriveModule->GetModuleAttribute(kModuleWorking, kAttrConfigCode, static_cast<int>(port),
                                                 &projectConfig)) ||
      FAILED(m_pIDriveModule->GetModuleAttribute(kModuleOnline, kAttrConfigCode, static_cast<int>(port), &driveConfig)))
    return FALSE;
  if (projectConfig != driveConfig) return bad = TRUE, TRUE;
  LONG channelKind = 0;
  // The kind is read from the device at the port. m_bIsDualPort describes the adapter and may
  // differ from it, so it must not choose the interface here.
  if (FAILED(m_pIQXDriveSchemaManager->GetDeviceAttribute(portSI, codes::kDevAttrChannelKind, &channelKind)))
    return FALSE;
  LONG linkable = 0;
  hr = EEnetOnParameters(channelKind == codes::kChannelKindDual, m_pIQXDriveParameter, m_pIQXDriveVirtualParameter,
                         [&](auto* object) {
                           return object->GetParameterAttributeFlag(portSI, parameter, codes::kParamFlagLinkable,
                                                                    &linkable);
                         });
  if (FAILED(hr)) {
    TRACE_DUMP(1, inputs ? u"  --CIOEEnetDriveConfigDiffDlg::UpdateLinksFromDBMgr 06"
                         : u"  --CIOEEnetDriveConfigDiffDlg::UpdateLinksFromDBMgr  08",
               "ERROR: calling GetParameterAttributeFlag: %08X ", static_cast<unsigned>(hr));
    return FALSE;
  }
  bad = linkable == 0 ? TRUE : FALSE;
  return TRUE;
}

BOOL CIOEEnetDriveConfigDiffDlg::LoadGroup(const std::vector<IoLinkPair>& parameters, std::vector<IoLinkPair>& links,
                                           BOOL inputs, std::set<int>& clearedPorts) {
  // For each datalink the project's value is read, checked and perhaps cleared, and then the
  // drive's value is read. The clearing is written to the project database at once, not collected
  // until the end.
  for (size_t i = 0; i < links.size(); ++i) {
    LONG value = 0;
    // Both reads put their result into the shared value, so the project's value has to be stored
    // and used before the drive's value is read.
    auto read = [&](LONG si, LONG parameter, LONG mode) {
      return EEnetOnParameters(m_bIsDualPort, m_pIQXDriveParameter, m_pIQXDriveVirtualParameter,
                               [&](auto* object) { return object->GetParameterValue(si, parameter, mode, &value); });
    };
    if (FAILED(read(m_nCacheCommPortSI, parameters[i][0], codes::kParamReadProject))) return FALSE;
    links[i][0] = static_cast<int>(value);
    // A value of 0 is an unassigned datalink with nothing to decode.
    if (m_bListedProductCode && value != 0) {
      LONG port = 0, target = 0, bit = 0;
      // The decode call works on this copy, apart from the variable that the read helper writes
      // to.
      const LONG linkValue = value;
      if (FAILED(EEnetOnParameters(m_bIsDualPort, m_pIQXDriveParameter, m_pIQXDriveVirtualParameter,
                                   [&](auto* object) {
                                     return object->ConvertIndirectToPortParamBit(m_nCacheCommPortSI, parameters[i][0],
                                                                                  linkValue, &port, &target, &bit);
                                   })))
        return FALSE;
      BOOL bad = FALSE;
      // A link to port 0 stays within the drive and needs no port check; bad then keeps its FALSE.
      if (port != 0 && !IndirectLinkIsBad(port, target, inputs, bad)) return FALSE;
      // Links are cleared only offline. With an online correlation the project is left untouched
      // here, and VerifyOnlineIndirects, which does nothing offline, refuses the download instead.
      if (bad && !m_bOnlineCorrelation) {
        if (FAILED(EEnetOnParameters(m_bIsDualPort, m_pIQXDriveParameter, m_pIQXDriveVirtualParameter,
                                     [&](auto* object) {
                                       return object->SetParameterValue(m_nCacheCommPortSI, parameters[i][0], 0);
                                     })))
          return FALSE;
        // The table must follow the database, or the comparison and a later download would still
        // use the cleared link.
        links[i][0] = 0;
        // The set keeps each port once and in ascending order, however many links led into it.
        clearedPorts.insert(static_cast<int>(port));
      }
    }
    // The drive's side is read with its own parameter number and its own read mode, from the
    // online adapter.
    if (FAILED(read(m_nOnlineCommPortSI, parameters[i][1], codes::kParamReadDrive))) return FALSE;
    links[i][1] = static_cast<int>(value);
  }
  return TRUE;
}

// Loads both groups in two stages: first the parameter numbers of all four lists, then the link
// values that those parameters hold. LoadGroup needs both sides' numbers, so the stages cannot be
// swapped. Any failure returns FALSE before m_bLinksDiffer is updated.
BOOL CIOEEnetDriveConfigDiffDlg::UpdateLinksFromDBMgr() {
  if (m_nCacheSI == 0 || m_nOnlineSI == 0 || m_pIQXDrivePeerCommunication01 == nullptr) return FALSE;
  if (!ReadLinkParameters(m_nCacheCommPortSI, codes::kListAdapterInputs, 0, m_nInputLinkParams,
                          u"  --CIOEEnetDriveConfigDiffDlg::UpdateLinksFromDBMgr 01") ||
      !ReadLinkParameters(m_nOnlineCommPortSI, codes::kListAdapterInputs, 1, m_nInputLinkParams,
                          u"  --CIOEEnetDriveConfigDiffDlg::UpdateLinksFromDBMgr 02") ||
      !ReadLinkParameters(m_nCacheCommPortSI, codes::kListAdapterOutputs, 0, m_nOutputLinkParams,
                          u"  --CIOEEnetDriveConfigDiffDlg::UpdateLinksFromDBMgr 03") ||
      !ReadLinkParameters(m_nOnlineCommPortSI, codes::kListAdapterOutputs, 1, m_nOutputLinkParams,
                          u"  --CIOEEnetDriveConfigDiffDlg::UpdateLinksFromDBMgr 04"))
    return FALSE;
  // Both groups share one set, so the user gets a single message for inputs and outputs together.
  std::set<int> clearedPorts;
  if (!LoadGroup(m_nInputLinkParams, m_InputLinks, TRUE, clearedPorts) ||
      !LoadGroup(m_nOutputLinkParams, m_OutputLinks, FALSE, clearedPorts))
    return FALSE;
  if (!clearedPorts.empty()) {
    CString ports;
    // Links cleared in ports 5, 3 and 5 again give the text "3,5".
    for (int port : clearedPorts) {
      if (!ports.IsEmpty()) ports += u",";
      CString number;
      number.Format(u"%d", port);
      ports += number;
    }
    TRACE_DUMP(1, u"  --CIOEEnetDriveConfigDiffDlg::UpdateLinksFromDBMgr 09", "links into ports %s cleared",
               ports.GetString());
    OwnedMessageBox(FormatCorrelationMessage(kEEnetClearedLinks, ports), LoadResourceText(kEEnetClearedCaption),
                    MB_OK | MB_ICONWARNING);
  }
  // This has to follow the loading: a cleared link now counts as 0 and is compared as such with
  // the drive's value.
  m_bLinksDiffer = AnyLinkDiffers();
  return TRUE;
}

// ---- checks

BOOL CIOEEnetDriveConfigDiffDlg::VerifyLinks() {
  // A parameter may be carried by one datalink per group and side; the flags are only ever cleared here.
  if (m_bDownloadAllowed &&
      (!CarriesEachParameterOnce(m_InputLinks, 0) || !CarriesEachParameterOnce(m_OutputLinks, 0)))
    m_bDownloadAllowed = FALSE;
  // Each direction is judged by the side it copies from: the drive's links (1) for an upload, the
  // project's links (0) for a download above. A duplicate in the drive therefore does not block a
  // download.
  if (m_bUploadAllowed && (!CarriesEachParameterOnce(m_InputLinks, 1) || !CarriesEachParameterOnce(m_OutputLinks, 1)))
    m_bUploadAllowed = FALSE;
  // This may still clear the download flag. Its FALSE means that the check could not be carried
  // out, and PrepareWithoutWindow then gives up both directions.
  return VerifyOnlineIndirects();
}

// ---- the dialog

BOOL CIOEEnetDriveConfigDiffDlg::OnInitDialog() {
  // The checks come before the controls and the message because the message text depends on the
  // flags that VerifyLinks may clear.
  CIOConfigDifferencesDlg::OnInitDialog();
  VerifyLinks();
  LayOutScrollingGrid();
  // The buttons start disabled only when all three hold: an online correlation, status bit 1 set,
  // and links that differ.
  UpdateControls(m_bOnlineCorrelation && m_bStatusBit1 && m_bLinksDiffer ? TRUE : FALSE);
  UpdateMessage();
  HideTransfersIfInformationOnly();
  return TRUE;
}

void CIOEEnetDriveConfigDiffDlg::UpdateControls(BOOL disableButtons) {
  // The tag rows can be filled only once the grid has its parameter object; before that, only the
  // base class's work is done.
  if (m_wndLinkGrid.GetParam() != nullptr) {
    // The unlock lasts as long as this block and has ended by the time the base class updates its
    // controls.
    GridUnlock unlock(m_wndLinkGrid);
    for (int i = 0; i < 2; ++i) {
      const ROWCOL row = static_cast<ROWCOL>(2 + i);
      // Each group takes two neighbouring columns. With m_nInputCol at 1, the inputs fill columns
      // 1 and 2 and the outputs 3 and 4.
      const int groups[2] = {m_nInputCol, m_nInputCol + 2};
      const int tags[2] = {kEEnetInputTags[i], kEEnetOutputTags[i]};
      for (int group = 0; group < 2; ++group) {
        BSTR read = nullptr;
        const HRESULT hr = m_pIDriveModule->GetPredefinedTag(tags[group], &read);
        // A failed read is traced and shown as an empty cell; the other tags are still filled in.
        const CString tag = read != nullptr ? CString(read) : CString();
        SysFreeString(read);
        if (FAILED(hr))
          TRACE_DUMP(1, u"  --CIOEEnetDriveConfigDiffDlg::UpdateControls 00",
                     "ERROR: Failed call to GetPredefinedTag(%d): %08X", tags[group], static_cast<unsigned>(hr));
        // The same tag goes into both columns of the group, since a predefined tag does not differ
        // between project and drive.
        m_wndLinkGrid.SetValueRange(
            CGXRange(row, static_cast<ROWCOL>(groups[group]), row, static_cast<ROWCOL>(groups[group] + 1)), tag);
      }
    }
  }
  CIOConfigDifferencesDlg::UpdateControls(disableButtons);
}

// The order of the tests is the priority of the messages: information only comes first, then equal
// links, then status bit 18, then status bit 1. With both bits set, the text for bit 18 is shown.
// Only when none of these applies does the choice fall to ChooseMessageText.
UINT CIOEEnetDriveConfigDiffDlg::MessageTextId() const {
  if (m_bInformationOnly) return kMsgIoInformationOnly;
  if (!m_bLinksDiffer) return kMsgIoNoDifferences;
  if (m_bStatusBit18)
    return m_bOnlineCorrelation ? kMsgIoNvsRefusesOnline
                                : (m_bUploadAllowed ? kMsgIoNvsRefusesUpload : kMsgIoNvsRefusesNeither);
  // The upload flag affects the text only offline; with an online correlation the running message
  // is the same either way.
  if (m_bStatusBit1)
    return m_bOnlineCorrelation ? kMsgIoRunningOnline : (m_bUploadAllowed ? kMsgIoRunningUpload : kMsgIoRunningNeither);
  return ChooseMessageText(kMsgIoLinksOnly[0], kMsgIoLinksOnly[1], kMsgIoLinksOnly[2], kMsgIoLinksOnly[3],
                           kMsgIoLinksOnly[4], kMsgIoLinksOnly[5]);
}

void CIOEEnetDriveConfigDiffDlg::UpdateMessage() { ShowInstruction(MessageTextId()); }

// ---- names

BOOL CIOEEnetDriveConfigDiffDlg::GetUndefinedLinkName(CString& text, int row, int) {
  text.Format(LoadResourceText(kEEnetUndefinedName), row);
  return TRUE;
}

// No datalink row counts as predefined in this dialog; the predefined tags have rows of their own,
// filled by UpdateControls.
BOOL CIOEEnetDriveConfigDiffDlg::PreDefinedLink(CString&, int, int) { return FALSE; }

// Turns a link value into display text: the value is decoded to port and parameter, the port is
// resolved to a device, and that device is asked for the parameter's name. An invalid row or a
// failed lookup gives an empty text. Product codes that are not listed use the base class's
// naming.
CString CIOEEnetDriveConfigDiffDlg::GetDatalinkName(int list, int index, int row) {
  if (!m_bListedProductCode) return CIOConfigDifferencesDlg::GetDatalinkName(list, index, row);
  // List 1 means the outputs; any other number is taken as the inputs.
  const std::vector<IoLinkPair>& links = list == 1 ? m_OutputLinks : m_InputLinks;
  const std::vector<IoLinkPair>& parameters = list == 1 ? m_nOutputLinkParams : m_nInputLinkParams;
  if (row < 0 || static_cast<size_t>(row) >= links.size()) return CString();
  const size_t side = index == m_nOfflineIndex ? 0 : 1;
  const LONG value = links[static_cast<size_t>(row)][side];
  CString text;
  // An unassigned datalink is named by its place in the list, counted from 1.
  if (value == 0) {
    GetUndefinedLinkName(text, row + 1, 0);
    return text;
  }
  // Two instances are needed: the adapter's, whose parameter holds the link, and the drive's, from
  // which the target port is resolved.
  const LONG commSI = side == 0 ? m_nCacheCommPortSI : m_nOnlineCommPortSI;
  const LONG driveSI = side == 0 ? m_nCacheSI : m_nOnlineSI;
  LONG channelKind = 0;
  // The kind is read for the adapter of the side being named, because the two adapters need not be
  // alike.
  if (FAILED(m_pIQXDriveSchemaManager->GetDeviceAttribute(commSI, codes::kDevAttrChannelKind, &channelKind)))
    return CString();
  LONG port = 0, parameter = 0, bit = 0;
  HRESULT hr = EEnetOnParameters(channelKind == codes::kChannelKindDual, m_pIQXDriveParameter,
                                 m_pIQXDriveVirtualParameter, [&](auto* object) {
                                   return object->ConvertIndirectToPortParamBit(
                                       commSI, parameters[static_cast<size_t>(row)][side], value, &port, &parameter,
                                       &bit);
                                 });
  if (FAILED(hr)) {
    TRACE_DUMP(1, u"  --CIOEEnetDriveConfigDiffDlg::GetDatalinkName 01",
               "ERROR: calling ConvertIndirectToPortParamBit: %08X ", static_cast<unsigned>(hr));
    return CString();
  }
  if (parameter == 0) {
    if (!GetUndefinedLinkName(text, row + m_nFirstLinkRow, 0)) text.Empty();
    return text;
  }
  // Port 0 means that the parameter belongs to the drive itself, so the drive's instance stays the
  // target.
  LONG target = driveSI;
  if (port != 0) {
    hr = m_pIQXDriveSchemaManager->GetPortSchemaInstance(driveSI, port, &target);
    if (FAILED(hr)) {
      TRACE_DUMP(1, u"  --CIOEEnetDriveConfigDiffDlg::GetDatalinkName 02", "ERROR: calling GetPortSchemaInstance: %08X ",
                 static_cast<unsigned>(hr));
      return CString();
    }
  }
  LONG targetKind = 0;
  m_pIQXDriveSchemaManager->GetDeviceAttribute(target, codes::kDevAttrChannelKind, &targetKind);
  BSTR read = nullptr;
  // The device that owns the parameter decides which interface knows its name; this may be another
  // kind than the adapter that decoded the link.
  if (targetKind == codes::kChannelKindDual) {
    hr = m_pIQXDriveVirtualParameter != nullptr ? m_pIQXDriveVirtualParameter->GetVirtualParameterName(target, parameter,
                                                                                                        &read)
                                                : E_POINTER;
    if (FAILED(hr))
      TRACE_DUMP(1, u"  --CIOEEnetDriveConfigDiffDlg::GetDatalinkName 03",
                 "ERROR: calling GetVirtualParameterName: %08X ", static_cast<unsigned>(hr));
  } else {
    hr = m_pIQXDriveParameter != nullptr ? m_pIQXDriveParameter->GetParameterName(target, parameter, &read) : E_POINTER;
    if (FAILED(hr))
      TRACE_DUMP(4, u"  --CIOEEnetDriveConfigDiffDlg::GetDatalinkName 01", "ERROR: calling GetParameterName: %08X ",
                 static_cast<unsigned>(hr));
  }
  CString name = SUCCEEDED(hr) && read != nullptr ? CString(read) : CString();
  SysFreeString(read);
  // The name buffer is released before this exit, so a failed name lookup does not leak it.
  if (FAILED(hr)) return CString();
  // The name is made a valid tag name before the port prefix and the value are added, so those
  // parts are not altered by it.
  MakeValidTagName(name, true);
  // The number shown is the raw link value, not the decoded parameter number. A name Speed with
  // value 1234 gives "Speed - 1234" for port 0 and "P5_Speed - 1234" for port 5.
  if (port == 0) text.Format(u"%s - %d", name.GetString(), static_cast<int>(value));
  else text.Format(u"P%d_%s - %d", static_cast<int>(port), name.GetString(), static_cast<int>(value));
  return text;
}

// ---- transfers

BOOL CIOEEnetDriveConfigDiffDlg::MoveLinks(int targetSI, int sourceIndex) {
  // targetSI serves only as a check that there is a target; the writes below go to the adapter
  // instance found through the module.
  if (targetSI == 0) return FALSE;
  // The source alone sets the direction. An upload reads side 1 and writes side 0 in the cache
  // tree; a download reads side 0 and writes side 1 in the online tree.
  const bool upload = sourceIndex == m_nOnlineIndex;
  const int tree = upload ? kModuleCache : kModuleOnline;
  const size_t targetSide = upload ? 0 : 1;
  const size_t sourceSide = upload ? 1 : 0;
  int adapter = 0;
  const HRESULT hr = m_pIDriveModule->GetModuleAttribute(tree, kAttrPortSchemaInstance, m_nCommModulePort, &adapter);
  if (FAILED(hr)) {
    TRACE_DUMP(1, u"  --CIOEEnetDriveConfigDiffDlg::UpdateLinksFromDBMgr 02",
               "ERROR: Call to GetModuleAttribute(%d, %d): %08X", tree, static_cast<int>(kAttrPortSchemaInstance),
               static_cast<unsigned>(hr));
    return FALSE;
  }
  // The call can succeed and still give no usable instance; without this test the writes would go
  // to an invalid one.
  if (adapter < 1) {
    TRACE_DUMP(1, u"  --CIOEEnetDriveConfigDiffDlg::UpdateLinksFromDBMgr 03",
               "ERROR: Invalid comm module schema instance: %d", adapter);
    return FALSE;
  }
  // The count runs across both groups, so a failure on the first output after all inputs still
  // counts as a partial move.
  int written = 0;
  // Inputs go first, and the report of a partial move relies on it: a failure among the inputs
  // means that no output was written.
  for (const BOOL inputs : {TRUE, FALSE}) {
    const std::vector<IoLinkPair>& parameters = inputs ? m_nInputLinkParams : m_nOutputLinkParams;
    const std::vector<IoLinkPair>& links = inputs ? m_InputLinks : m_OutputLinks;
    for (size_t i = 0; i < links.size(); ++i) {
      const HRESULT setHr =
          EEnetOnParameters(m_bIsDualPort, m_pIQXDriveParameter, m_pIQXDriveVirtualParameter, [&](auto* object) {
            // The parameter number comes from the target's side and the value from the source's
            // side; the position i is what ties them together.
            return object->SetParameterValue(adapter, parameters[i][targetSide], links[i][sourceSide]);
          });
      if (SUCCEEDED(setHr)) {
        ++written;
        continue;
      }
      TRACE_DUMP(1, inputs ? u"  --CIOConfigDifferencesDlg::MoveLinks 01" : u"  --CIOConfigDifferencesDlg::MoveLinks 02",
                 "ERROR: calling SetDataLinksList: %08X ", static_cast<unsigned>(setHr));
      // If the very first write fails, the target is unchanged and there is no partial move to
      // report.
      if (written > 0) {
        // Name the datalinks this move did not write: the rest of this group, and the outputs after inputs.
        CString notWritten;
        // Positions are counted from 1. A failure at i = 2 among the inputs names the inputs from
        // 3 to kLinksPerList and then all outputs; the same failure among the outputs names only
        // the outputs from 3 on.
        notWritten.Format(u"%s %d-%d", LoadResourceText(inputs ? kEEnetTitleInputs : kEEnetTitleOutputs).GetString(),
                          static_cast<int>(i) + 1, kLinksPerList);
        if (inputs) {
          CString outputs;
          outputs.Format(u", %s 1-%d", LoadResourceText(kEEnetTitleOutputs).GetString(), kLinksPerList);
          notWritten += outputs;
        }
        ReportPartialMove(notWritten);
      }
      return FALSE;
    }
  }
  // This is reached only when both groups were written in full; each failure above returns
  // earlier.
  m_bLinksChanged = TRUE;
  return TRUE;
}

// Does the loading and checking for the automatic transfers, without the dialog. The order is
// fixed: the interfaces are needed for every read, the adapter instances for the channel kind, and
// the kind for reading the links.
BOOL CIOEEnetDriveConfigDiffDlg::PrepareWithoutWindow() {
  if (!CreateDriveDBInterfaces() || !ReadCommPortInstances()) return FALSE;
  LONG channelKind = 0;
  if (FAILED(m_pIQXDriveSchemaManager->GetDeviceAttribute(m_nCacheCommPortSI, codes::kDevAttrChannelKind,
                                                          &channelKind)))
    return FALSE;
  // LoadGroup and MoveLinks choose their interface by this flag, so it must be set before the
  // links are loaded. The project's adapter decides it for both sides.
  m_bIsDualPort = channelKind == codes::kChannelKindDual ? TRUE : FALSE;
  // VerifyLinks runs only on links that were loaded completely.
  return UpdateLinksFromDBMgr() && VerifyLinks() ? TRUE : FALSE;
}

// Equal links count as success without any write. A duplicate parameter among the drive's links
// clears the upload flag and makes this fail, even if the links are equal.
BOOL CIOEEnetDriveConfigDiffDlg::AutoUpload() {
  if (!PrepareWithoutWindow() || !m_bUploadAllowed) return FALSE;
  return !m_bLinksDiffer || UploadLinks() ? TRUE : FALSE;
}

// Works like AutoUpload, but the flag can be cleared for two reasons: a duplicate among the
// project's links, or a device mismatch found by VerifyOnlineIndirects.
BOOL CIOEEnetDriveConfigDiffDlg::AutoDownload() {
  if (!PrepareWithoutWindow() || !m_bDownloadAllowed) return FALSE;
  return !m_bLinksDiffer || DownloadLinks() ? TRUE : FALSE;
}
