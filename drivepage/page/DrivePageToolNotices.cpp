// The notices the drive tools' windows post to the page: a parameter list or diagnostic items window was
// updated or closed (0x8315), the diagrams closed (0x8316). Both end the page's transient status message; the
// first may offer to upload the port's configuration change values when they differ from the drive's.
#include "DrivePageIds.h"
#include "PVBaseDrivePage.h"
#include "PVComponents/TextUtilities.h"
#include "PVComponents/TraceLog.h"
#include "services/DriveModuleCodes.h"

LRESULT CPVBaseDrivePage::OnChildWindowUpdates(WPARAM, LPARAM) {
  if (!m_bStatusMessageShown) return 1;
  ShowStatusMessage(FALSE, 0);
  const int port = GetSelectedPort();
  if (!m_bOnlineView) return 1;
  int embedded = 0;
  if (FAILED(RunCommand(drive_module::kModuleWorking, drive_module::kCmdEmbeddedConfiguration, 0, 0, embedded,
                        u"  --CPVBaseDrivePage::OnChildWindowUpdates 02")) ||
      embedded)
    return 1;
  int differ = 0;
  if (FAILED(ReadFlag(drive_module::kModuleWorking, drive_module::kFlagPortCcvDiffersWithIdentity,
                      drive_module::kModuleOnline, port, differ, u"  --CPVBaseDrivePage::OnChildWindowUpdates 01")))
    return 0;
  if (differ &&
      MessageBox(LoadResourceText(drivepage::kStrUploadChangedPortQuestion),
                 LoadResourceText(drivepage::kStrUploadChangedPortCaption), MB_YESNO | MB_ICONEXCLAMATION) == IDYES)
    OnUploadPort();
  return 1;
}

LRESULT CPVBaseDrivePage::OnDiagramClosed(WPARAM, LPARAM) {
  if (m_bStatusMessageShown && m_nStatusMessageId == drivepage::kStrDiagramOpen) ShowStatusMessage(FALSE, 0);
  return 1;
}
