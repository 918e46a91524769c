// The embedded logic editor of the drive database server, opened on the selected device with the table of the
// messages it reports by, and what the page does with its report: the device keeps its logic as it was when
// the editor opened, or takes the editor's result (and the port's configuration change values follow).
#include "DrivePageIds.h"
#include "NotificationTable.h"
#include "PVBaseDrivePage.h"
#include "PVComponents/TraceLog.h"
#include "services/DriveModuleCodes.h"

namespace {

// Lends a device's embedded logic to an external editor and takes it back. TB_OnDeviceTessar keeps
// the device's present data, instance and port in members, shows the status message that disables
// the host window, and opens the editor. The report arrives later as a window message in
// OnEditorReport, which works from those members: unchanged logic is written back from the kept
// copy, changed logic goes to the working module's device on the same port and is then saved. Both
// build the message table from the window id with NotificationTableText, whose CComBSTR owns the
// allocated string.
CComBSTR NotificationTableText(int windowId) {
  const std::u16string table = drivepage::BuildNotificationTable(static_cast<uint32_t>(windowId));
  CComBSTR text;
  text.Attach(SysAllocStringLen(table.data(), static_cast<UINT>(table.size())));
  return text;
}

}  // namespace

void CPVBaseDrivePage::TB_OnDeviceTessar() {
  CWaitCursor wait;
  const CDriveTreeItemDescriptor* selected = GetSelectedTreeItemDescriptor();
  const int schemaInstance = selected != nullptr ? selected->GetSchemaInstance() : 0;
  const int port = selected != nullptr ? selected->GetPort() : -1;
  TRACE_DUMP(3, u"  --CPVBaseDrivePage::TB_OnDeviceTessar 01", u"Device Schema Instance: %d", schemaInstance);
  if (schemaInstance == 0) {
    TRACE_DUMP(1, u"  --CPVBaseDrivePage::TB_OnDeviceTessar 02", u"ERROR: Invalid Schema Instance: %d", schemaInstance);
    return;
  }
  if (m_pIQXDeviceFNKAccess == nullptr || m_pIQXDriveSchemaManager == nullptr) return;
  CComBSTR table = NotificationTableText(WindowId());
  LONG size = 0;
  BSTR data = nullptr;
  const HRESULT hr = m_pIQXDriveSchemaManager->GetDeviceFNKHLPData(schemaInstance, 0, &size, &data);
  if (FAILED(hr)) {
    // SysFreeString accepts null, so this also covers a call that failed before handing out a
    // string.
    SysFreeString(data);
    TRACE_DUMP(1, u"  --CPVBaseDrivePage::TB_OnDeviceTessar 03", u"ERROR: call to GetDeviceFNKHLPData(%d): %08X",
               schemaInstance, static_cast<unsigned>(hr));
    return;
  }
  m_nFNKDataCount = static_cast<int>(size);
  m_bstrFNKData.Empty();
  // Attach takes over the string without a copy, so data must not be freed afterwards.
  m_bstrFNKData.Attach(data);
  m_nFNKSchemaInstance = schemaInstance;
  m_nFNKPort = port;
  m_bFNKEditorOpened = true;
  ShowStatusMessage(TRUE, drivepage::kStrLogicEditorOpen);
  // What OnEditorReport reads from the members is stored before this call, so a report that
  // arrives while it is still running finds complete data.
  const HRESULT opened = m_pIQXDeviceFNKAccess->OpenEditor(schemaInstance, table, 1);
  if (FAILED(opened)) {
    TRACE_DUMP(1, u"  --CPVBaseDrivePage::TB_OnDeviceTessar 04", u"ERROR: calling OpenEditor: %08X ", static_cast<unsigned>(opened));
    ShowStatusMessage(FALSE, 0);
  }
}

LRESULT CPVBaseDrivePage::OnEditorReport(WPARAM, LPARAM) {
  constexpr WCHAR kTag[] = u"  --CPVBaseDrivePage::OnEditorReport 01";
  // Only a report of an editor this page opened is taken: anything else could make the page write data.
  if (!m_bFNKEditorOpened || m_pIQXDeviceFNKAccess == nullptr || m_pIQXDriveSchemaManager == nullptr) {
    TRACE_DUMP(1, kTag, u"%s", u"ERROR: an editor report without an opened editor: ignored");
    return 0;
  }
  // The device and port the editor was opened on, not the selection now.
  const int instance = m_nFNKSchemaInstance, port = m_nFNKPort;
  CComBSTR table = NotificationTableText(WindowId());
  int working = 0;
  // The result is stored under the instance the working module has for this port, which needn't be
  // the one the editor was opened on.
  ReadAttribute(drive_module::kModuleWorking, drive_module::kAttrPortSchemaInstance, port, working, kTag);
  LONG changed = 0, state = 0;
  HRESULT hr = m_pIQXDeviceFNKAccess->IsChanged(instance, &changed);
  if (SUCCEEDED(hr)) hr = m_pIQXDeviceFNKAccess->GetState(instance, &state);
  if (FAILED(hr)) {
    TRACE_DUMP(1, kTag, u"ERROR: asking the editor: %08X ", static_cast<unsigned>(hr));
    ShowStatusMessage(FALSE, 0);
    return 0;
  }
  if (!changed) {
    hr = m_pIQXDriveSchemaManager->SetDeviceFNKHLPData(instance, m_nFNKDataCount, m_bstrFNKData);
    ShowStatusMessage(FALSE, 0);
    if (FAILED(hr)) TRACE_DUMP(1, kTag, u"ERROR: call to SetDeviceFNKHLPData(%d): %08X", instance, static_cast<unsigned>(hr));
    return SUCCEEDED(hr) ? 1 : 0;
  }
  LONG count = 0, currentCount = 0;
  CComBSTR result, current;
  // Each step runs only if the one before succeeded. The present data has to be read before it is
  // overwritten, or the comparison below would compare the result with itself.
  hr = m_pIQXDeviceFNKAccess->GetResult(instance, table, &count, &result);
  if (SUCCEEDED(hr)) hr = m_pIQXDriveSchemaManager->GetDeviceFNKHLPData(working, 0, &currentCount, &current);
  if (SUCCEEDED(hr)) hr = m_pIQXDriveSchemaManager->SetDeviceFNKHLPData(working, count, result);
  if (FAILED(hr)) {
    TRACE_DUMP(1, kTag, u"ERROR: taking the editor's result: %08X ", static_cast<unsigned>(hr));
    ShowStatusMessage(FALSE, 0);
    return 0;
  }
  const bool differs = count != currentCount || CString(result.m_str != nullptr ? result.m_str : u"") !=
                                                    CString(current.m_str != nullptr ? current.m_str : u"");
  // The change values follow only a real difference: they are read from the drive when online and
  // reset for the port otherwise. A failure returns before the save command.
  if (differs) {
    int ignored = 0;
    hr =
        m_bOnlineView
            ? RunCommand(drive_module::kModuleOnline, drive_module::kCmdReadCcvFromDrive, instance, port, ignored, kTag)
            : RunCommand(drive_module::kModuleWorking, drive_module::kCmdResetPortCcvInfo, port, -1, ignored, kTag);
    if (FAILED(hr)) {
      ShowStatusMessage(FALSE, 0);
      return 0;
    }
  }
  m_pIDriveModule->SetAllowCompositeModuleCommit(TRUE);
  int ignored = 0;
  hr = RunCommand(drive_module::kModuleWorking, drive_module::kCmdSaveDeviceData, port, 1, ignored, kTag);
  // Taken down before the result is tested, so a failed save also enables the host window again.
  ShowStatusMessage(FALSE, 0);
  if (FAILED(hr)) return 0;
  if (m_pDeviceTree != nullptr && m_pDeviceTree->GetSafeHwnd() != nullptr) {
    m_pDeviceTree->Invalidate(TRUE);
    m_pDeviceTree->UpdateWindow();
  }
  return 1;
}
