// The comparison thread's check of the address the drive's communication adapter is configured with (an IP
// address with its mask and gateway, or a node). The project's adapter holds the module's own address, which the
// model writes back into it, so an upload could not take the drive's and a download would leave a drive that
// no longer answers where the project looks for it: a differing address, or another address assignment (BOOTP,
// DHCP, static), stops the run before anything moves, unless the adapter takes its address from a server as the
// project says (the worker's rule, one for both).
#include <optional>
#include <vector>

#include "PVComponents/TextUtilities.h"
#include "PVComponents/TraceLog.h"
#include "common/CorrelationMessages.h"
#include "common/AddressAssignment.h"
#include "comparison/ComparisonIds.h"
#include "comparison/CorrelateMsgDlg.h"
#include "comparison/DoCorrelationDlg.h"
#include "services/DriveModuleCodes.h"

using namespace drive_module;

namespace {

constexpr const WCHAR* kTagAddress = u"  --CDoCorrelationDlg::VerifyConfiguredAddress 01";
using address_assignment::kAddressInUse;
using address_assignment::kAddressIP;
using address_assignment::kAddressNode;
using address_assignment::kConfiguredAddress;
constexpr UINT kAddressNames[] = {kMsgAddressNameIP, kMsgAddressNameMask, kMsgAddressNameGateway};

// "NAME: project X, drive Y", with " (in use Z)" when the drive uses another address than it is configured with.
CString DifferenceLine(UINT name, const CString& project, const CString& drive, const CString& inUse) {
  CString line = FormatCorrelationMessage(kMsgAddressLine, LoadResourceText(name), project, drive);
  if (inUse != drive) line += FormatCorrelationMessage(kMsgAddressInUse, inUse);
  return line;
}

}  // namespace

BOOL CDoCorrelationDlg::VerifyConfiguredAddress() {
  if (!address_assignment::ChecksConfiguredAddress(m_bProductCode125)) return TRUE;
  int addressType = 0;
  HRESULT hr = m_pIDriveModule->GetAddressType(&addressType);
  if (FAILED(hr)) {
    TRACE_DUMP(1, kTagAddress, "ERROR: Failed GetAddressType.  hr: %08X", static_cast<unsigned>(hr));
    return FALSE;
  }
  std::vector<CString> differences;
  if (addressType == kAddressNode) {
    int project = 0, drive = 0, inUse = 0, status = 0;
    const auto read = [&](int tree, LONG actual, int& node) {
      hr = m_pIDriveModule->GetCNETAddress(tree, actual, &node, &status);
      if (FAILED(hr)) TRACE_DUMP(1, kTagAddress, "ERROR: Call to GetCNETAddress(%d): %08X", tree, static_cast<unsigned>(hr));
      return SUCCEEDED(hr);
    };
    if (!read(kModuleWorking, 0, project)) return FALSE;
    if (project == -1) return TRUE;  // an adapter whose node is not configurable
    if (!read(kModuleOnline, 0, drive)) return FALSE;
    if (project != drive) {
      if (!read(kModuleOnline, 1, inUse)) inUse = drive;
      CString texts[3];
      texts[0].Format(u"%d", project);
      texts[1].Format(u"%d", drive);
      texts[2].Format(u"%d", inUse);
      differences.push_back(DifferenceLine(kMsgAddressNameNode, texts[0], texts[1], texts[2]));
    }
  } else if (addressType == kAddressIP) {
    LONG usingNat = 0;
    hr = m_pIDriveModule->GetUsingNAT(&usingNat);
    if (FAILED(hr)) {
      TRACE_DUMP(1, kTagAddress, "ERROR: Call to GetUsingNAT(%d): %08X", 0, static_cast<unsigned>(hr));
      return FALSE;
    }
    // Behind address translation the drive is reached at an address other than its own.
    if (usingNat != 0) return TRUE;
    IDriveModule* const model = m_pIDriveModule;
    const auto read = [&](int tree, int type, CString& text) {
      return address_assignment::ReadAddressText(model, tree, type, kTagAddress, text) != FALSE;
    };
    for (size_t item = 0; item < std::size(kConfiguredAddress); ++item) {
      CString project, drive, inUse;
      if (!read(kModuleWorking, kConfiguredAddress[item], project) || !read(kModuleOnline, kConfiguredAddress[item], drive))
        return FALSE;
      if (project == drive) continue;
      // The address in use only completes the line: a drive that does not tell it is named by its configured one.
      if (!read(kModuleOnline, kAddressInUse[item], inUse)) inUse = drive;
      differences.push_back(DifferenceLine(kAddressNames[item], project, drive, inUse));
    }
    // How the adapter takes its address is configuration as the address is: another assignment than the
    // project's stops the run as the worker's check does. A drive that takes its address from a server as the
    // project says differs from the project's address by design. One whose assignment cannot be read (a drive
    // without a BOOTP switch) is shown its address differences as any other.
    address_assignment::Assignment projectAssignment, driveAssignment;
    std::optional<address_assignment::Assignment> driveSource;
    CString addressInUse;
    const bool assignmentsRead =
        address_assignment::ReadAssignment(model, kModuleWorking, kTagAddress, projectAssignment) &&
        address_assignment::ReadAssignment(model, kModuleOnline, kTagAddress, driveAssignment);
    if (assignmentsRead && projectAssignment.code != driveAssignment.code) {
      differences.push_back(DifferenceLine(kMsgAddressNameAssignment, projectAssignment.text, driveAssignment.text,
                                           driveAssignment.text));
    } else {
      bool agrees = false;
      if (!differences.empty() && assignmentsRead &&
          address_assignment::ReadSource(model, kModuleOnline, kTagAddress, driveSource) &&
          read(kModuleOnline, kAddressInUse[0], addressInUse) &&
          address_assignment::AgreesByAssignment(model, kTagAddress, projectAssignment, driveAssignment, driveSource,
                                                 addressInUse, agrees) &&
          agrees)
        return TRUE;
    }
  }
  if (differences.empty()) return TRUE;

  CNetworkAddressMismatchDlg dialog(CWnd::FromHandle(m_hPageWnd), m_bOnlineCorrelation, m_bHasNetworkPortDevice,
                                    m_strModuleLocation, m_strDriveAddress, differences);
  if (!StopRequested()) dialog.DoModal();
  m_bUserCancelled = TRUE;
  return FALSE;
}
