// The handlers of the drive database server's notifications: a change made in the drive online is mirrored
// into the working tree, and the working tree's own notification of that copy (its echo) keeps the port's
// configuration-change information in step and saves the port's data. They run on the model's thread.
#include "PVComponents/TraceLog.h"
#include "model/DriveInterface.h"

namespace {

// The walks over the echo tables trust every table in Echoes() to have room for this many slots,
// so the arrays and this number must change together.
constexpr int kEchoSlots = 20;
constexpr int kPendingWriteRows = 10;
// Parameter changes in the first second online belong to the drive's own start-up: they are dropped.
constexpr double kOnlineSettlingMs = 1000.0;
constexpr LONG kAttributeParameterTables = 506;
constexpr LONG kVirtualTables = 3;
constexpr LONG kUserTextAttribute = 14;

// Ports are tried in ascending order, so the lowest one holding the instance wins, and -1 means
// that this tree has no such instance. Callers use the tree in which an instance is found to tell
// a change in the drive from a notification of the working tree.
int PortOfInstance(const CDriveInterface& model, int nSchemaInstance, int nModuleType) {
  for (int port = 0; port < kModelPortCount; ++port)
    if (model.GetPortSchemaInstance(port, nModuleType) == nSchemaInstance) return port;
  return -1;
}

// Puts the number in the first free slot; with all slots taken it goes unrecorded.
void RecordEcho(int* pSlots, int nStride, int nNumber) {
  for (int slot = 0; slot < kEchoSlots; ++slot) {
    // Zero marks a free slot. Nothing stops a number from being recorded twice: two quick changes
    // of parameter 41 fill two slots, and each of the two echoes then clears one of them.
    if (pSlots[slot * nStride] != 0) continue;
    pSlots[slot * nStride] = nNumber;
    return;
  }
}

// Clears the slot holding the number; false when none does.
bool TakeEcho(int* pSlots, int nStride, int nNumber) {
  for (int slot = 0; slot < kEchoSlots; ++slot) {
    if (pSlots[slot * nStride] != nNumber) continue;
    pSlots[slot * nStride] = 0;
    return true;
  }
  return false;
}

// The change flag of composite commits allowed for the duration of a save, then put back.
class CommitsAllowed {
 public:
  // The previous value is read in the initializer list, before the body sets the flag to 1. Nested
  // scopes therefore unwind correctly: the inner one puts back 1, the outer one the original
  // value.
  explicit CommitsAllowed(int& flag) : m_flag(flag), m_previous(flag) { m_flag = 1; }
  ~CommitsAllowed() { m_flag = m_previous; }
  // A copy would put the flag back a second time, possibly after a later scope had set it.
  CommitsAllowed(const CommitsAllowed&) = delete;
  CommitsAllowed& operator=(const CommitsAllowed&) = delete;

 private:
  int& m_flag;
  const int m_previous;
};

}  // namespace

// One handler serves both trees. An instance of the online tree is a change in the drive: it is
// copied to the working instance and an echo is recorded. An instance of the working tree is that
// echo, or a local change, and leads to the port's information and data being brought up to date.
void CDriveInterface::UpdateParameterValue(int nSchemaInstance, int nParameter, int nValue, int nKind) {
  // Notifications for the instance held in m_nWritingSchemaInstance are ignored, as are numbers
  // that cannot name an instance.
  if (nSchemaInstance <= 0 || nSchemaInstance == m_nWritingSchemaInstance) return;
  const int kind = nKind == 1 ? 1 : 0;
  // The two kinds lie side by side in each slot, so the walk starts at the kind's own column and
  // steps by 2: for kind 1, slot 3 is element 6 counted from [0][1], which is [3][1].
  auto parameterEchoes = [&](int port) { return &Echoes().parameterValue[port][0][kind]; };

  // For a new module only the port's configuration-change information is kept in step; nothing is
  // mirrored, saved or marked as modified here.
  if (IsNewModule()) {
    for (int port = 0; port < kModelPortCount; ++port) {
      if (GetPortSchemaInstance(port, kTreeWorking) != nSchemaInstance) continue;
      CcvInfo record;
      if (IsOnline(kTreeWorking)) {
        // While online, a working-tree change without a recorded echo did not come from the drive,
        // so the port's information stays as it is.
        if (!TakeEcho(parameterEchoes(port), 2, nParameter)) return;
        GetPortCcvInfo(port, record, kTreeOnline);
      }
      SetPortCcvInfo(port, record, kTreeWorking);
    }
    return;
  }

  if (GetHostSchemaInstance(kTreeOnline) > 0) {
    // Both times are in milliseconds: with a time stamp of 50000, a notification at 50400 is
    // dropped and one at 51000 is handled. The test stands before the port lookup, so working-tree
    // notifications are dropped in that second too.
    if (static_cast<double>(GetTickCount64()) - m_dOnlineTimeStamp < kOnlineSettlingMs) return;
    const int port = PortOfInstance(*this, nSchemaInstance, kTreeOnline);
    if (port >= 0) {
      const int working = GetPortSchemaInstance(port, kTreeWorking);
      if (working == 0) {
        TRACE_DUMP(1, u"  --CDriveInterface::UpdateParameterValue 01", "ERROR: Invalid offline Schema Instance: %d",
                   working);
        return;
      }
      // The online port's information is refreshed first, because the echo's handler copies it
      // from the online tree to the working tree.
      if (!UploadCcvInfoToPort(nSchemaInstance, kTreeOnline, port)) return;
      // Recorded before the value is written, so that the working tree's notification finds its
      // slot however soon it comes.
      RecordEcho(parameterEchoes(port), 2, nParameter);
      LONG tables = 0;
      HRESULT hr = m_pIQXDriveSchemaManager != nullptr
                       ? m_pIQXDriveSchemaManager->GetDeviceAttribute(working, kAttributeParameterTables, &tables)
                       : E_POINTER;
      if (FAILED(hr)) {
        TRACE_DUMP(1, u"  --CDriveInterface::UpdateParameterValue 02", "ERROR: Failed call to GetDeviceAttribute: %08X SI: %d",
                   hr, working);
        return;
      }
      // Both conditions must hold for the virtual interface: a value of kind 0 goes through the
      // ordinary one even on a device with virtual tables.
      if (tables == kVirtualTables && kind == 1)
        hr = m_pIQXDriveVirtualParameter != nullptr
                 ? m_pIQXDriveVirtualParameter->SetParameterValue(working, nParameter, nValue)
                 : E_POINTER;
      else
        hr = m_pIQXDriveParameter != nullptr ? m_pIQXDriveParameter->SetParameterValue(working, nParameter, nValue)
                                             : E_POINTER;
      if (FAILED(hr)) {
        TRACE_DUMP(1, u"  --CDriveInterface::UpdateParameterValue 03",
                   "ERROR: Failed call to SetParameterValue: %08X SI: %d Parameter: %d", hr, nSchemaInstance, nParameter);
        return;
      }
      {
        // The inner block ends the permission right after the save, before the tree is marked as
        // modified.
        CommitsAllowed commits(m_bAllowCompositeModuleCommit);
        int written = 0;
        SaveDeviceDataToConfigScript(&written, port, 1);
      }
      SetModified(1, kTreeWorking);
      return;
    }
  }

  // Reached when no online tree exists or the instance is not in it, which leaves the working tree
  // as the place to look.
  const int port = PortOfInstance(*this, nSchemaInstance, kTreeWorking);
  if (port < 0) return;
  // Offline, this default-constructed record is what gets stored, replacing the information the
  // port had; online it is first filled from the online tree.
  CcvInfo record;
  if (IsOnline(kTreeWorking)) {
    if (!TakeEcho(parameterEchoes(port), 2, nParameter)) return;
    GetPortCcvInfo(port, record, kTreeOnline);
  }
  SetPortCcvInfo(port, record, kTreeWorking);

  // The model's own writes of network parameters are not changes made in the drive.
  bool ownWrite = false;
  // The walk does not stop at the first match: every row holding this instance and parameter is
  // cleared, so a write entered twice leaves no row behind to swallow a later, real change.
  for (int row = 0; row < kPendingWriteRows; ++row) {
    if (m_nPendingWriteSI[row][kind] != nSchemaInstance || m_nPendingWriteParameter[row][kind] != nParameter) continue;
    m_nPendingWriteSI[row][kind] = 0;
    m_nPendingWriteParameter[row][kind] = 0;
    ownWrite = true;
  }
  // By now the port's information has been stored; an own write skips just the save and the
  // modified mark.
  if (ownWrite) return;
  {
    CommitsAllowed commits(m_bAllowCompositeModuleCommit);
    int changed = 0;
    SaveDeviceDataToExtendedProperties(&changed, port, 1);
  }
  SetModified(1, kTreeWorking);
}

// Follows the same two paths as UpdateParameterValue, with echoes keyed by the sink alone. It has
// no settling time and no list of own writes, and it leaves the commit flag as it finds it.
void CDriveInterface::UpdateLinkValue(int nSchemaInstance, int nSink, int nSource) {
  if (IsNewModule() || nSchemaInstance <= 0 || nSchemaInstance == m_nWritingSchemaInstance) return;
  if (GetHostSchemaInstance(kTreeOnline) > 0) {
    const int port = PortOfInstance(*this, nSchemaInstance, kTreeOnline);
    if (port >= 0) {
      const int working = GetPortSchemaInstance(port, kTreeWorking);
      if (working == 0) {
        TRACE_DUMP(1, u"  --CDriveInterface::UpdateLinkValue 01", "ERROR: Invalid offline Schema Instance: %d", working);
        return;
      }
      if (!UploadCcvInfoToPort(nSchemaInstance, kTreeOnline, port)) return;
      // Link echoes have no kinds, so the slots of a port are adjacent and the stride is 1.
      RecordEcho(Echoes().linkValue[port], 1, nSink);
      const HRESULT hr = m_pIQXDriveParameter != nullptr ? m_pIQXDriveParameter->SetLinkSource(working, nSink, nSource)
                                                         : E_POINTER;
      if (FAILED(hr)) {
        TRACE_DUMP(1, u"  --CDriveInterface::UpdateLinkValue 02",
                   "ERROR: Failed call to SetLinkSource: %08X SI: %d Sinke: %d Source: %d", hr, nSchemaInstance, nSink,
                   nSource);
        return;
      }
      SetModified(1, kTreeWorking);
      return;
    }
  }
  const int port = PortOfInstance(*this, nSchemaInstance, kTreeWorking);
  if (port < 0) return;
  CcvInfo record;
  if (IsOnline(kTreeWorking)) {
    // Online, a link change in the working tree that no drive change announced ends here, without
    // a save.
    if (!TakeEcho(Echoes().linkValue[port], 1, nSink)) return;
    GetPortCcvInfo(port, record, kTreeOnline);
  }
  SetPortCcvInfo(port, record, kTreeWorking);
  int changed = 0;
  SaveDeviceDataToExtendedProperties(&changed, port, 1);
  SetModified(1, kTreeWorking);
}

// Mirrors the text like a link, but a text has no number to record, so a single flag shared by all
// ports stands in for the echo slots.
void CDriveInterface::UpdateUserText(int nSchemaInstance, const CString& csText) {
  if (IsNewModule() || nSchemaInstance <= 0 || nSchemaInstance == m_nWritingSchemaInstance) return;
  if (GetHostSchemaInstance(kTreeOnline) > 0) {
    const int port = PortOfInstance(*this, nSchemaInstance, kTreeOnline);
    if (port >= 0) {
      const int working = GetPortSchemaInstance(port, kTreeWorking);
      if (working == 0) {
        TRACE_DUMP(1, u"  --CDriveInterface::UpdateUserText 01", "ERROR: Invalid offline Schema Instance: %d", working);
        return;
      }
      if (!UploadCcvInfoToPort(nSchemaInstance, kTreeOnline, port)) return;
      // Set before the write, since the working tree's notification is accepted online only with
      // this flag set.
      m_bOnlineUserTextEcho = 1;
      CComBSTR text(csText);
      const HRESULT hr = m_pIQXDriveSchemaManager != nullptr
                             ? m_pIQXDriveSchemaManager->SetDeviceTextAttribute(working, kUserTextAttribute, text)
                             : E_POINTER;
      if (FAILED(hr)) {
        TRACE_DUMP(1, u"  --CDriveInterface::UpdateUserText 02",
                   "ERROR: Failed call to SetDeviceTextAttribute(%d): %08X SI: %d Text: %s",
                   static_cast<int>(kUserTextAttribute), hr, nSchemaInstance, static_cast<const WCHAR*>(csText));
        return;
      }
      SetModified(1, kTreeWorking);
      return;
    }
  }
  const int port = PortOfInstance(*this, nSchemaInstance, kTreeWorking);
  if (port < 0) return;
  CcvInfo record;
  if (IsOnline(kTreeWorking)) {
    if (!m_bOnlineUserTextEcho) return;
    GetPortCcvInfo(port, record, kTreeOnline);
  }
  SetPortCcvInfo(port, record, kTreeWorking);
  int changed = 0;
  SaveDeviceDataToExtendedProperties(&changed, port, 1);
  SetModified(1, kTreeWorking);
}

// Process display data belongs to the host, so instances are compared with the two hosts alone and
// the information and data saved are those of port 0.
void CDriveInterface::UpdateProcessDisplayData(int nSchemaInstance, int nInstance) {
  if (IsNewModule() || nSchemaInstance <= 0 || nSchemaInstance == m_nWritingSchemaInstance) return;
  const int onlineHost = GetHostSchemaInstance(kTreeOnline);
  const int workingHost = GetHostSchemaInstance(kTreeWorking);
  if (onlineHost > 0 && nSchemaInstance == onlineHost) {
    if (workingHost == 0) {
      TRACE_DUMP(1, u"  --CDriveInterface::UpdateProcessDisplayData 01", "ERROR: Invalid offline Schema Instance: %d",
                 workingHost);
      return;
    }
    if (m_pIQXDriveSchemaManager == nullptr) return;
    LONG a = 0, b = 0;
    CComBSTR text;
    // The notification brings just the instance number, so the data is read back from the online
    // host before it is written to the working one. The CComBSTR frees the text on every return.
    HRESULT hr = m_pIQXDriveSchemaManager->GetProcessDisplayInstanceData(nSchemaInstance, nInstance, &a, &b, &text);
    if (FAILED(hr)) {
      TRACE_DUMP(1, u"  --CDriveInterface::UpdateProcessDisplayData 02",
                 "ERROR: Failed call to GetProcessDisplayInstanceData: %08X SI: %d Instance: %d", hr, nSchemaInstance,
                 nInstance);
      return;
    }
    hr = m_pIQXDriveSchemaManager->SetProcessDisplayInstanceData(workingHost, nInstance, a, b, text);
    if (FAILED(hr)) {
      TRACE_DUMP(1, u"  --CDriveInterface::UpdateProcessDisplayData 03",
                 "ERROR: Failed call to SetProcessDisplayInstanceData: %08X SI: %d Instance: %d", hr, workingHost,
                 nInstance);
      return;
    }
    SetModified(1, kTreeWorking);
    return;
  }
  if (workingHost == 0 || nSchemaInstance != workingHost) return;
  CcvInfo record;
  // No echo is asked for here: while online, each notification of the working host takes over the
  // online information of port 0.
  if (IsOnline(kTreeWorking)) GetPortCcvInfo(0, record, kTreeOnline);
  SetPortCcvInfo(0, record, kTreeWorking);
  int changed = 0;
  SaveDeviceDataToExtendedProperties(&changed, 0, 1);
  SetModified(1, kTreeWorking);
}

// Returns 1 when the data was brought over or refreshed, and 0 for an instance in neither tree or
// a failed step. An online instance has its data moved to the working instance of the same port; a
// working instance just has its own information read again.
int CDriveInterface::UpdateEmbeddedDataFromOnline(int nSchemaInstance) {
  const int onlinePort = PortOfInstance(*this, nSchemaInstance, kTreeOnline);
  if (nSchemaInstance > 0 && onlinePort >= 0) {
    const int working = GetPortSchemaInstance(onlinePort, kTreeWorking);
    if (working == 0) {
      TRACE_DUMP(1, u"  --CDriveInterface::UpdateEmbeddedDataFromOnline 01",
                 "ERROR: Invalid offline Schema Instance: %d", working);
      return 0;
    }
    if (!MoveFNKData(nSchemaInstance, working)) return 0;
    SetModified(1, kTreeWorking);
    return 1;
  }
  const int workingPort = PortOfInstance(*this, nSchemaInstance, kTreeWorking);
  if (nSchemaInstance <= 0 || workingPort < 0) return 0;
  // The information is copied before and after the upload, so the tree is marked as modified only
  // if the upload really changed it.
  CcvInfo before;
  GetPortCcvInfo(workingPort, before, kTreeWorking);
  if (!UploadCcvInfoToPort(nSchemaInstance, kTreeWorking, workingPort)) return 0;
  CcvInfo after;
  GetPortCcvInfo(workingPort, after, kTreeWorking);
  if (!(before == after)) SetModified(1, kTreeWorking);
  return 1;
}
