// The connected communication module's port per tree, kept in step with the drive database server, the drive's
// speed reference that follows the module to a new port, and the copy of a port's configuration object from
// one tree to another.
#include "PVComponents/TraceLog.h"
#include "model/DriveInterface.h"

namespace {

constexpr LONG kGenericSpeedReferencePort = 3036;
constexpr LONG kGenericSetSpeedReferencePort = 3023;
constexpr LONG kGenericIsCommModule = 3032;
constexpr LONG kGenericSetCommModule = 3033;

constexpr LONG kDriveConfigurationCommPortAttributeFamily = 1;
constexpr LONG kDriveConfigurationCommPortAttributeConfig = 3;
constexpr LONG kDriveConfigurationCommPortAttributeMajor = 11;
constexpr LONG kDriveConfigurationCommPortAttributeMinor = 12;

constexpr UINT kTextSpeedReferenceMoved = 167;
constexpr UINT kCaptionSpeedReferenceUpdated = 168;

// A missing manager becomes E_POINTER, so callers handle it in the same branch as a failed server
// call. The text is cleared first, so nothing from an earlier use is left in it. The server's
// status is dropped here because the callers need only the result and the value.
HRESULT ReadGeneric(IQXDriveSchemaManager* manager, int nSchemaInstance, LONG type, CComBSTR& text, LONG* value) {
  if (manager == nullptr) return E_POINTER;
  LONG status = 0;
  text = u"";
  return manager->GetGenericData(nSchemaInstance, type, &text, value, &status);
}

// The counterpart of ReadGeneric, with the same answer for a missing manager. Here the status goes
// back to the caller.
HRESULT WriteGeneric(IQXDriveSchemaManager* manager, int nSchemaInstance, LONG type, const CComBSTR& text,
                     LONG value, LONG* status) {
  if (manager == nullptr) return E_POINTER;
  return manager->SetGenericData(nSchemaInstance, type, text, value, status);
}

}  // namespace

// Stores the port in the tree, then moves the drive's speed reference along if it pointed at the
// old port. The result is 0 when the work is done or there was nothing to move, and -1 only when
// the server refused the read or write. The port itself is stored in either case.
int CDriveInterface::SetConnectedCommModulePort(int nModuleType, int nPort) {
  // Has to be read before the next line overwrites it: the old port is what the speed reference is
  // compared with.
  const int oldPort = GetConnectedCommModulePort(nModuleType);
  if (int* stored = Tree(nModuleType).pnCommPort; stored != nullptr) *stored = nPort;
  // A negative old port means that no module was placed before, so no reference can follow it.
  // Only the working tree and kTreeCache go on to the server; for other trees storing the port is
  // all that happens.
  if (oldPort < 0 || (nModuleType != kTreeWorking && nModuleType != kTreeCache)) return 0;
  const int host = GetHostSchemaInstance(nModuleType);
  if (host <= 0 || nPort == oldPort) return 0;

  // The drive's speed reference follows the module when it selected the module's old port.
  CComBSTR reference;
  LONG referencePort = 0;
  // The text read here is written back unchanged below; only the port number in the pair is
  // replaced.
  HRESULT hr = ReadGeneric(m_pIQXDriveSchemaManager, host, kGenericSpeedReferencePort, reference, &referencePort);
  if (FAILED(hr)) {
    TRACE_DUMP(1, u"  --CDriveInterface::SetConnectedCommModulePort 01",
               "ERROR: Call to GetGenericData Failed: %08X Type: %d SI: %d", hr,
               static_cast<int>(kGenericSpeedReferencePort), host);
    return -1;
  }
  // Only a reference to the module's old port is moved. If the module goes from port 5 to port 4,
  // a reference of 5 becomes 4, while one of 3 stays. Port 0 is left alone even if the old port
  // was 0.
  if (referencePort != oldPort || referencePort == 0) return 0;
  LONG status = 0;
  hr = WriteGeneric(m_pIQXDriveSchemaManager, host, kGenericSetSpeedReferencePort, reference, nPort, &status);
  if (FAILED(hr)) {
    TRACE_DUMP(1, u"  --CDriveInterface::SetConnectedCommModulePort 02",
               "ERROR: Call to SetGenericData Failed: %08X Type: %d SI: %d", hr,
               static_cast<int>(kGenericSetSpeedReferencePort), host);
    return -1;
  }

  CString text;
  // The text may come from the resources, so a replacement for it must keep two %d places in this
  // order: old port, then new port.
  text.Format(LoadModelString(kTextSpeedReferenceMoved,
                              u"The connected comm. module has moved from port %d to port %d.  The speed reference "
                              u"has been set to match the new port."),
              oldPort, nPort);
  const CString caption = LoadModelString(kCaptionSpeedReferenceUpdated, u"Speed Reference Updated");
  // The box is modal and holds the caller until the user closes it. Model and server are already
  // up to date by then.
  MessageBoxW(GetMainWindowHandle(), text, caption, MB_ICONEXCLAMATION | MB_OK);
  return 0;
}

// Writes the model's choice into the server by setting the mark on each occupied port, 1 for the
// module's port and 0 for the rest, so an old mark does not stay behind. With the module in port 5
// and devices in 0 and 5, port 0 gets 0 and port 5 gets 1.
int CDriveInterface::UpdateDBMgrFromConnectedPort(int nModuleType) {
  const int commPort = GetConnectedCommModulePort(nModuleType);
  if (commPort < 0) return 0;
  const CComBSTR empty(u"");
  bool failed = false;
  for (int port = 0; port < kModelPortCount; ++port) {
    const int instance = GetPortSchemaInstance(port, nModuleType);
    if (instance == 0) {
      // An empty port is normal unless it is the one the module should be in; then the result is
      // 0, but the other ports are still written.
      if (port == commPort) failed = true;
      continue;
    }
    LONG status = 0;
    const HRESULT hr = WriteGeneric(m_pIQXDriveSchemaManager, instance, kGenericSetCommModule, empty,
                                    port == commPort ? 1 : 0, &status);
    if (FAILED(hr)) {
      TRACE_DUMP(1, u"  --CDriveInterface::UpdateDBMgrFromConnectedPort 01",
                 "ERROR: Call to SetGenericData Failed: %08X Type: %d SI: %d", hr,
                 static_cast<int>(kGenericSetCommModule), instance);
      failed = true;
    }
  }
  return failed ? 0 : 1;
}

// The opposite direction: looks for the port the server marks as the module's, stores it and takes
// over the module's family, configuration code and revision. The result is 0 when no port is found
// or a read fails.
int CDriveInterface::UpdateConnectedPortFromDBMgr(int nModuleType) {
  bool readFailed = false;
  int foundPort = -1;
  // The search stops at the first marked port, so the lowest one wins.
  for (int port = 0; port < kModelPortCount && foundPort < 0; ++port) {
    const int instance = GetPortSchemaInstance(port, nModuleType);
    if (instance == 0) continue;
    CComBSTR text;
    LONG isCommModule = 0;
    const HRESULT hr = ReadGeneric(m_pIQXDriveSchemaManager, instance, kGenericIsCommModule, text, &isCommModule);
    if (FAILED(hr)) {
      TRACE_DUMP(1, u"  --CDriveInterface::UpdateConnectedPortFromDBMgr 01",
                 "ERROR: Call to GetGenericData Failed: %08X Type: %d SI: %d", hr,
                 static_cast<int>(kGenericIsCommModule), instance);
      readFailed = true;
      // An unreadable port does not end the search, but it is remembered: even if a later port is
      // found and taken over, the result is 0.
      continue;
    }
    if (isCommModule != 0) foundPort = port;
  }
  // Also the way out when there is no manager: each read then fails with E_POINTER and no port is
  // found, so the direct use of the manager below is not reached.
  if (foundPort < 0) return 0;
  // This can also move the drive's speed reference and show its message, as with a port change
  // made from elsewhere.
  SetConnectedCommModulePort(nModuleType, foundPort);

  const int instance = GetPortSchemaInstance(foundPort, nModuleType);
  LONG values[4] = {};
  // The order is tied to the index tests and to values[2] and values[3] below: family,
  // configuration, major, minor.
  const LONG ids[4] = {kDriveConfigurationCommPortAttributeFamily, kDriveConfigurationCommPortAttributeConfig, kDriveConfigurationCommPortAttributeMajor, kDriveConfigurationCommPortAttributeMinor};
  for (int i = 0; i < 4; ++i) {
    const HRESULT hr = m_pIQXDriveSchemaManager->GetDeviceAttribute(instance, ids[i], &values[i]);
    if (FAILED(hr)) {
      TRACE_DUMP(1, u"  --CDriveInterface::UpdateConnectedPortFromDBMgr 02",
                 "ERROR: Call to GetDeviceAttribute(%d, %d) Failed: %08X", instance, static_cast<int>(ids[i]), hr);
      return 0;
    }
    // Family and configuration code are stored as soon as they are read. The revision waits until
    // both halves are there, so a major number without its minor is not passed on.
    if (i == 0) SetCommModuleFamilyCode(values[0], nModuleType);
    if (i == 1) SetCommModuleConfigCode(values[1], nModuleType);
  }
  TakeCommModuleRevisionOfDevice(values[2], values[3], nModuleType);
  return readFailed ? 0 : 1;
}

int CDriveInterface::CopyPortConfigData(int nSourceModuleType, int nDestinationModuleType, int nPort) {
  const int source = GetPortSchemaInstance(nPort, nSourceModuleType);
  const int destination = GetPortSchemaInstance(nPort, nDestinationModuleType);
  // Both trees must already have a device in this port; none is created here.
  if (source == 0 || destination == 0) return 0;

  // The configuration object goes first, and if it cannot be transferred nothing else of the port
  // is copied.
  if (!TransferConfigObject(source, destination, u"  --CDriveInterface::CopyPortConfigData 01")) return 0;

  MoveFNKData(source, destination);
  // A record that cannot be read is not copied: the destination keeps its own rather than a cleared one.
  CcvInfo record;
  if (GetPortCcvInfo(nPort, record, nSourceModuleType)) SetPortCcvInfo(nPort, record, nDestinationModuleType);
  // Between the trees a user edits the device's safety password goes with its values: a device put back into the
  // edit copy from the module is the module's, password and all.
  const ULONG* sourcePasswords = PortSafetyPasswords(nSourceModuleType);
  // A tree without a password table gives a null pointer, and the copy is then skipped. Only this
  // port's entry is touched.
  if (ULONG* passwords = PortSafetyPasswords(nDestinationModuleType); passwords != nullptr && sourcePasswords != nullptr)
    passwords[nPort] = sourcePasswords[nPort];
  // Values taken from the online tree are real device values, so the port's "not loaded" mark is
  // ended in the destination.
  if (nSourceModuleType == kTreeOnline) EndNotLoadedMarkOfValuesTaken(nPort, nDestinationModuleType);
  // A copy into the online tree marks the working tree as modified, not the online one; other
  // destinations are marked themselves.
  SetModified(1, nDestinationModuleType == kTreeOnline ? kTreeWorking : nDestinationModuleType);
  return 1;
}
