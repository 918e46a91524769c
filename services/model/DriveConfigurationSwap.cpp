// The exchange of the devices of two ports of a tree with everything that belongs to them: instances, names,
// descriptions, kept definition texts, safety passwords, the comm-module port and, in a configuration-script
// project, the addresses of the host's child modules. In a multi-drive module port 0 may take part: the drive
// at the other port then becomes the tree's host.
#include <utility>

#include "PVComponents/TraceLog.h"
#include "model/DriveInterface.h"

namespace {

constexpr char16_t kDriveConfigurationSwapTag[] = u"  --CDriveInterface::SwapPeripheral 01";
// Both swap routines write this data item to each instance right after taking it off its host's
// port.
constexpr LONG kDriveConfigurationSwapGenericDetached = 1045;
constexpr LONG kDriveConfigurationSwapPathKindWorking = 2;

bool IsSwappableTree(int nModuleType) {
  return nModuleType == kTreeWorking || nModuleType == kTreeCache || nModuleType == kTreeEnglish ||
         nModuleType == kTreeEnglishCache;
}

}  // namespace

// Checks everything it can first, then exchanges what is stored per port, and last the devices
// themselves through SwapPeripheralPorts or SwapHostPort. Equal ports count as done and return 1,
// even when the number is out of range.
int CDriveInterface::SwapPeripheral(int nModuleType, int nPort1, int nPort2) {
  TRACE_DUMP(3, kDriveConfigurationSwapTag, "nModuleType: %d nPortNumber1: %d nPortNumber2: %d", nModuleType, nPort1, nPort2);
  if (!IsSwappableTree(nModuleType) || IsProductType125()) return 0;
  if (nPort1 == nPort2) return 1;
  // The ports index the password, instance and module arrays directly, so the range check below
  // must come before any of them is used.
  const int lowest = m_bUsesConnectedCommModule ? 0 : 1;
  if (nPort1 < lowest || nPort1 >= kModelPortCount || nPort2 < lowest || nPort2 >= kModelPortCount) {
    TRACE_DUMP(1, kDriveConfigurationSwapTag, "ERROR: Invalid Port Selected: %d or %d", nPort1, nPort2);
    return 0;
  }
  if (m_pIQXDriveSchemaManager == nullptr) return 0;
  // The working tree of a configuration-script project re-addresses the host's child modules: both must be
  // there before anything is exchanged, or the swap would stop half done.
  CComPtr<IPort> child1;
  // Outside the working tree of a configuration-script project both pointers stay null. That is
  // how the two swap routines know to set the instances only, with no child module to re-address.
  CComPtr<IPort> child2;
  if (IsConfigScriptSupported() && nModuleType == kTreeWorking &&
      (!FindChildModulePort(nPort1, child1, kDriveConfigurationSwapTag) || !FindChildModulePort(nPort2, child2, kDriveConfigurationSwapTag)))
    return 0;

  CString text1, text2;
  // Both names must be readable before either is written; otherwise both ports keep their own.
  if (GetPortName(nModuleType, nPort1, text1) && GetPortName(nModuleType, nPort2, text2)) {
    SetPortName(nModuleType, nPort1, text2);
    SetPortName(nModuleType, nPort2, text1);
  }
  if (GetPortDescription(nModuleType, nPort1, text1) && GetPortDescription(nModuleType, nPort2, text2)) {
    SetPortDescription(nModuleType, nPort1, text2);
    SetPortDescription(nModuleType, nPort2, text1);
  }
  // The tree's own passwords: an exchange in the cache leaves the working tree's until it takes the cache over.
  if (ULONG* passwords = PortSafetyPasswords(nModuleType)) std::swap(passwords[nPort1], passwords[nPort2]);
  if (nModuleType == kTreeWorking || nModuleType == kTreeCache) {
    const int kind = GetDefinitionKindForTree(nModuleType);
    GetPortDefinition(kind, nPort1, text1);
    GetPortDefinition(kind, nPort2, text2);
    SetPortDefinition(kind, nPort1, text2);
    SetPortDefinition(kind, nPort2, text1);
    GetPortConfigObject(kind, nPort1, text1);
    GetPortConfigObject(kind, nPort2, text2);
    SetPortConfigObject(kind, nPort1, text2);
    SetPortConfigObject(kind, nPort2, text1);
  }
  // The comm-module port follows its device: with the module at port 3, swapping 3 and 5 records
  // 5. If neither port holds it, nothing changes.
  const int commModulePort = GetConnectedCommModulePort(nModuleType);
  if (commModulePort == nPort1)
    SetConnectedCommModulePort(nModuleType, nPort2);
  else if (commModulePort == nPort2)
    SetConnectedCommModulePort(nModuleType, nPort1);

  // An exchange in the cache moves both devices: the working tree taking the cache over lets their child modules
  // follow them (the instances set below forget where the devices came from).
  const bool recordMoves = nModuleType == kTreeCache;
  // An empty port has no device to follow, so it yields kNoCachePortMove, as does any tree but the
  // cache.
  auto originOf = [&](int port) {
    return recordMoves && GetPortSchemaInstance(port, kTreeCache) != 0 ? CachePortOrigin(port) : kNoCachePortMove;
  };
  const int origin1 = originOf(nPort1);
  const int origin2 = originOf(nPort2);
  int swapped = 0;
  // The ports differ here, so at most one of them is 0. SwapHostPort wants the child module of
  // port 0 first, which is why the children change places when port 0 was given second.
  if (nPort1 >= 1 && nPort2 >= 1)
    swapped = SwapPeripheralPorts(nModuleType, nPort1, nPort2, child1, child2);
  else
    swapped = nPort1 == 0 ? SwapHostPort(nModuleType, nPort2, child1, child2)
                          : SwapHostPort(nModuleType, nPort1, child2, child1);
  // The origins are recorded crosswise, since each device now stands at the other port. If port 4
  // had origin 2 and port 6 had origin 6, port 4 now gets 6 and port 6 gets 2.
  if (swapped && recordMoves) {
    RecordCachePortOrigin(nPort1, origin2);
    RecordCachePortOrigin(nPort2, origin1);
  }
  return swapped;
}

// Exchanges two devices below the same host: both come off the host, go back on crosswise, and
// only then are the tree's instances updated. One port may be empty, in which case the device
// simply moves. Without a host only the tree's own records change.
int CDriveInterface::SwapPeripheralPorts(int nModuleType, int nPort1, int nPort2, IPort* pChild1, IPort* pChild2) {
  const int host = GetHostSchemaInstance(nModuleType);
  const int instance1 = GetPortSchemaInstance(nPort1, nModuleType);
  const int instance2 = GetPortSchemaInstance(nPort2, nModuleType);
  if (host != 0) {
    CComBSTR empty(u"");
    LONG status = 0;
    // Both ports are freed before either is filled, because each device's target is still held by
    // the other. With A at 2 and B at 5, ports 2 and 5 are removed first, then B is added at 2 and
    // A at 5.
    for (const auto& [port, instance] : {std::pair{nPort1, instance1}, std::pair{nPort2, instance2}}) {
      if (instance == 0) continue;
      HRESULT hr = m_pIQXDriveSchemaManager->RemoveAdapterPort(host, port);
      if (FAILED(hr)) {
        TRACE_DUMP(1, kDriveConfigurationSwapTag, "ERROR: Call to RemoveAdapterPort Failed: %08X Port: %d", hr, port);
        return 0;
      }
      hr = m_pIQXDriveSchemaManager->SetGenericData(instance, kDriveConfigurationSwapGenericDetached, empty, 0, &status);
      if (FAILED(hr)) {
        TRACE_DUMP(1, kDriveConfigurationSwapTag, "ERROR: Call to SetGenericData Failed: %08X Port: %d", hr, port);
        return 0;
      }
    }
    for (const auto& [port, instance] : {std::pair{nPort1, instance2}, std::pair{nPort2, instance1}}) {
      if (instance == 0) continue;
      LONG value = 0;
      const HRESULT hr = m_pIQXDriveSchemaManager->AddAdapterPort(host, port, instance, &value);
      if (FAILED(hr)) {
        TRACE_DUMP(1, kDriveConfigurationSwapTag, "ERROR: Call to AddAdapterPort Failed: %08X Port: %d", hr, port);
        return 0;
      }
    }
    UpdateADCCapabilities();
  }
  // Child modules are looked up for the working tree only, so this branch writes the instance
  // array without asking which tree it is.
  if (pChild1 != nullptr && pChild2 != nullptr) {
    m_nPortSchemaInstance[nPort1] = instance2;
    m_nPortSchemaInstance[nPort2] = instance1;
    // Each child module gets the address its device moves to. The module pointers are exchanged
    // only after both writes succeed, and the commit comes after that.
    if (!WriteChildModuleAddress(pChild1, nPort2, kDriveConfigurationSwapTag) || !WriteChildModuleAddress(pChild2, nPort1, kDriveConfigurationSwapTag)) return 0;
    std::swap(m_pPortModules[nPort1], m_pPortModules[nPort2]);
    UpdateADCCapabilities();
    if (!CommitReaddressedChildModules(kDriveConfigurationSwapTag)) return 0;
  } else {
    SetPortSchemaInstance(nPort1, instance2, nModuleType);
    SetPortSchemaInstance(nPort2, instance1, nModuleType);
  }
  TRACE_DUMP(3, kDriveConfigurationSwapTag, "Success - Port Swaped.  Port: %d and %d", nPort1, nPort2);
  for (int port = 0; port < kModelPortCount; ++port)
    TRACE_DUMP(3, kDriveConfigurationSwapTag, "Port: %d SI: %d", port, GetPortSchemaInstance(port, nModuleType));
  return FinishSwap(nModuleType);
}

// Makes the drive at nPort the host and puts the old host at nPort. The peripherals hang on the
// host's instance, so all of them are taken off the old host and added to the new one. If nPort is
// empty, the tree ends up with no host and nothing is attached again.
int CDriveInterface::SwapHostPort(int nModuleType, int nPort, IPort* pHostChild, IPort* pPortChild) {
  const int host = GetHostSchemaInstance(nModuleType);
  const int drive = GetPortSchemaInstance(nPort, nModuleType);
  if (host > 0) {
    CComBSTR empty(u"");
    LONG status = 0;
    for (int port = 1; port < kModelPortCount; ++port) {
      const int instance = GetPortSchemaInstance(port, nModuleType);
      if (instance == 0) continue;
      HRESULT hr = m_pIQXDriveSchemaManager->RemoveAdapterPort(host, port);
      if (FAILED(hr)) {
        TRACE_DUMP(1, kDriveConfigurationSwapTag, "ERROR: Call to RemoveAdapterPort Failed: %08X Port: %d", hr, port);
        return 0;
      }
      hr = m_pIQXDriveSchemaManager->SetGenericData(instance, kDriveConfigurationSwapGenericDetached, empty, 0, &status);
      if (FAILED(hr)) {
        TRACE_DUMP(1, kDriveConfigurationSwapTag, "ERROR: Call to SetGenericData Failed: %08X Port: %d", hr, port);
        return 0;
      }
    }
  }
  // The drive at the port becomes the tree's host drive.
  const int brand = GetDeviceBrandCode(nModuleType, nPort);
  // These codes are read by port, so they are collected while the drive still stands at nPort.
  // Further down that port is given to the old host.
  const int language = GetDeviceLanguageCode(nModuleType, nPort);
  const int family = GetDeviceFamilyCode(nModuleType, nPort);
  const int config = GetDeviceConfigCode(nModuleType, nPort);
  const int ratingCode = GetDeviceRatingCode(nModuleType, nPort);
  const int ratingOptions = GetDeviceRatingOptions(nModuleType, nPort);
  const int major = GetMajorRevision(nModuleType, nPort);
  const int minor = GetMinorRevision(nModuleType, nPort);
  // The record points into the tree's own fields: brand and family are written straight through
  // it, the other codes through their setters.
  const TreeRecord tree = Tree(nModuleType);
  *tree.pnBrand = brand;
  SetDeviceLanguageCode(language, nModuleType);
  *tree.pnFamily = family;
  SetDeviceConfigCode(config, nModuleType);
  SetDeviceRatingCode(ratingCode, nModuleType);
  SetDeviceRatingOptions(ratingOptions, nModuleType);
  SetDeviceRevision(major, minor, nModuleType);

  if (pHostChild != nullptr && pPortChild != nullptr) {
    m_nPortSchemaInstance[nPort] = host;
    m_nPortSchemaInstance[0] = drive;
    // The drive's child module takes address 0 and the old host's child takes nPort, matching the
    // instances set just above.
    if (!WriteChildModuleAddress(pPortChild, 0, kDriveConfigurationSwapTag) || !WriteChildModuleAddress(pHostChild, nPort, kDriveConfigurationSwapTag)) return 0;
    std::swap(m_pPortModules[0], m_pPortModules[nPort]);
    if (!CommitReaddressedChildModules(kDriveConfigurationSwapTag)) return 0;
  } else {
    SetPortSchemaInstance(nPort, host, nModuleType);
    SetPortSchemaInstance(0, drive, nModuleType);
  }
  if (drive > 0) {
    // The instances are already exchanged, so this loop finds the old host at nPort and attaches
    // it like any other device. With host A, B at 1 and C at 2, swapping 0 and 2 leaves C as host
    // with B at 1 and A at 2.
    for (int port = 1; port < kModelPortCount; ++port) {
      const int instance = GetPortSchemaInstance(port, nModuleType);
      if (instance == 0) continue;
      LONG value = 0;
      const HRESULT hr = m_pIQXDriveSchemaManager->AddAdapterPort(drive, port, instance, &value);
      if (FAILED(hr)) {
        TRACE_DUMP(1, kDriveConfigurationSwapTag, "ERROR: Failed call to AddAdapterPort: %08X SI: %d", hr, drive);
        return 0;
      }
    }
  }
  TRACE_DUMP(3, kDriveConfigurationSwapTag, "Success - Ports Swapped.  Ports: %d and %d", 0, nPort);
  for (int port = 0; port < kModelPortCount; ++port)
    TRACE_DUMP(3, kDriveConfigurationSwapTag, "Port: %d SI: %d", port, GetPortSchemaInstance(port, nModuleType));
  if (!FinishSwap(nModuleType)) return 0;
  if (drive > 0) {
    // The temporary names must exist before the new host is bound to one of them.
    if (!CreateTempFileNames()) return 0;
    // Every host is bound under the working tree's name, whatever its tree.
    const HRESULT hr = m_pIQXDriveSchemaManager->SetPath(drive, kDriveConfigurationSwapPathKindWorking, CComBSTR(m_csTempFileName));
    if (FAILED(hr)) {
      TRACE_DUMP(1, kDriveConfigurationSwapTag, "ERROR: calling SetPath: %08X ", hr);
      return 0;
    }
  }
  // The capabilities are refreshed last, once the new host has its ports and its path.
  UpdateADCCapabilities();
  return 1;
}

// The common end of both swaps. Only the working tree of a module that is not new is saved at
// once; other trees are just marked as modified. A failed save returns 0 before the mark is set.
int CDriveInterface::FinishSwap(int nModuleType) {
  if (nModuleType == kTreeWorking && !IsNewModule() && !SaveAllDataToExtendedProperties(1)) return 0;
  SetModified(1, nModuleType);
  return 1;
}
