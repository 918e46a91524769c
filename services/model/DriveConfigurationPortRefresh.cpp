// Re-reading the schema instances of a tree's ports from the drive database server after the server changed
// them (a device moved, displaced or replaced through port validation), and the question to the port
// validation whether it did.
#include <utility>
#include <vector>

#include "PVComponents/PortValidationInfo.h"
#include "PVComponents/TraceLog.h"
#include "model/DriveInterface.h"

int CDriveInterface::ReadPortSchemaInstancesFromServer(int nModuleType, int nCommModulePort, int* pbChanged) {
  static constexpr char16_t kTag[] = u"  --CDriveInterface::RefreshPortSchemaInstances 01";
  *pbChanged = 0;
  const int host = GetHostSchemaInstance(nModuleType);
  if (m_pIQXDriveSchemaManager == nullptr) return 0;
  // The connected communication module's port first, then every other port.
  std::vector<int> ports;
  if (nCommModulePort >= 1 && nCommModulePort < kModelPortCount) ports.push_back(nCommModulePort);
  for (int port = 1; port < kModelPortCount; ++port)
    if (port != nCommModulePort) ports.push_back(port);
  int result = 1;
  // Every port's instance as the server holds it, -1 where it cannot be read.
  std::vector<int> server(kModelPortCount, -1);
  for (int port : ports) {
    LONG serverInstance = 0;
    const HRESULT hr = m_pIQXDriveSchemaManager->GetPortSchemaInstance(host, port, &serverInstance);
    if (FAILED(hr)) {
      TRACE_DUMP(1, kTag, "ERROR: Call to GetPortSchemaInstance(%d %d) Failed: %08X", host, port, hr);
      result = 0;
      continue;
    }
    server[port] = static_cast<int>(serverInstance);
  }
  // The devices whose child modules followed them, then those left that only moved, found before their ports
  // change: each takes its password, name and description along.
  std::vector<MovedPortDevice> moves;
  if (MoveChildModulesWithTheirDevices(nModuleType, server, &moves)) *pbChanged = 1;
  for (MovedPortDevice& move : FindMovedDevices(nModuleType, server)) moves.push_back(std::move(move));
  auto movedInto = [&moves](int port) {
    for (const MovedPortDevice& move : moves)
      if (move.nNewPort == port) return true;
    return false;
  };
  for (int port : ports) {
    if (server[port] < 0) continue;
    const int serverInstance = server[port];
    const int modelInstance = GetPortSchemaInstance(port, nModuleType);
    if (serverInstance == modelInstance) continue;
    // The notifications follow the device; they are a convenience, not a condition of the re-read.
    if (modelInstance != 0) RemoveUnsolicitedRequests(modelInstance);
    StartNotifications();
    if (serverInstance != 0) AddUnsolicitedRequests(serverInstance);
    SetPortSchemaInstance(port, serverInstance, nModuleType);
    // The change record is kept with the instance: a device that only moved keeps its own.
    if (!movedInto(port)) {
      SetPortCcvInfo(port, CcvInfo(), nModuleType);
      // A device deleted from its port takes its safety password with it: one added there later starts without it.
      if (serverInstance == 0)
        if (ULONG* passwords = PortSafetyPasswords(nModuleType)) passwords[port] = 0;
    }
    *pbChanged = 1;
  }
  FollowMovedDevices(nModuleType, moves);
  UpdateConnectedPortFromDBMgr(nModuleType);
  UpdateADCCapabilities();
  UpdateEnglishModelDefFromModel(nModuleType);
  return result;
}

int CDriveInterface::MoveChildModulesWithTheirDevices(int nModuleType, std::vector<int>& server,
                                                      std::vector<MovedPortDevice>* pMoves) {
  static constexpr char16_t kTag[] = u"  --CDriveInterface::RefreshPortSchemaInstances 03";
  if (nModuleType != kTreeWorking || !IsConfigScriptSupported()) return 0;
  const int commModulePort = GetCommModulePortIfUsed(kTreeWorking);
  // Whether the server may still hold `instance` at a port (one it could not read may hold it).
  auto serverMayHold = [&server](int instance) {
    for (int port = 1; port < kModelPortCount; ++port)
      if (server[port] == instance || server[port] < 0) return true;
    return false;
  };
  int moved = 0;
  // A device may have moved into a port whose own device moved on, or was deleted, in the same change: the
  // passes repeat while a device moves, so that a chain of moves is followed whatever the order of its ports.
  for (bool progress = true; progress;) {
    progress = false;
    for (int to = 1; to < kModelPortCount; ++to) {
      const int instance = server[to];
      const int present = GetPortSchemaInstance(to, nModuleType);
      if (instance <= 0 || to == commModulePort || present == instance) continue;
      int from = 0;
      for (int port = 1; port < kModelPortCount && from == 0; ++port)
        if (port != to && port != commModulePort && GetPortSchemaInstance(port, nModuleType) == instance &&
            server[port] != instance && server[port] >= 0)
          from = port;
      if (from == 0) continue;
      CComPtr<IModule> child;
      if (!GetModulePort(&child, from, 1) || child == nullptr) continue;
      if (present != 0) {
        // The device the model still shows there: one the server moved on leaves first (a later pass brings
        // this one after it); one the server no longer holds goes with its child before this one takes the port.
        if (serverMayHold(present)) continue;
        RemoveUnsolicitedRequests(present);
        SetPortSchemaInstance(to, 0, nModuleType);
        SetPortCcvInfo(to, CcvInfo(), nModuleType);
        moved = 1;
        CComPtr<IModule> left;
        if (GetPortSchemaInstance(to, nModuleType) != 0 || !GetModulePort(&left, to, 1) || left != nullptr) continue;
      }
      CcvInfo ccvInfo;
      GetPortCcvInfo(from, ccvInfo, nModuleType);
      MovedPortDevice move = TakeMovedDevice(nModuleType, from, to);
      if (!MovePortChildModule(from, to, instance)) {
        TRACE_DUMP(1, kTag, "ERROR: the child module of port %d could not follow its device to port %d", from, to);
        m_nPortSchemaInstance[to] = 0;
        m_nPortSchemaInstance[from] = instance;
        // What the project stores of a device whose stored data was not loaded is at its old port alone, and the
        // port-by-port update would remove it with the child there: the server gives the device that port back.
        if (m_bPortStoredDataNotLoaded[from]) {
          if (MoveDeviceInServer(nModuleType, instance, to, from, kTag)) {
            server[to] = 0;
            server[from] = instance;
          } else {
            // Where the server now holds it is not known: both ports stay as the model shows them, the device at
            // its old port with all it stores, as for ports the server could not answer for.
            TRACE_DUMP(1, kTag, "ERROR: SI %d could not be put back at port %d", instance, from);
            server[to] = -1;
            server[from] = -1;
          }
          continue;
        }
        // Otherwise left to the port-by-port update, which removes the old port's child and makes one at the new.
        continue;
      }
      SetPortCcvInfo(to, ccvInfo, nModuleType);
      pMoves->push_back(std::move(move));
      moved = 1;
      progress = true;
    }
  }
  return moved;
}

std::vector<CDriveInterface::MovedPortDevice> CDriveInterface::FindMovedDevices(int nModuleType,
                                                                               const std::vector<int>& server) {
  std::vector<MovedPortDevice> moves;
  std::vector<bool> left(kModelPortCount, false);
  for (int to = 1; to < kModelPortCount; ++to) {
    const int instance = server[to];
    if (instance <= 0 || GetPortSchemaInstance(to, nModuleType) == instance) continue;
    for (int from = 1; from < kModelPortCount; ++from) {
      if (from == to || left[from] || GetPortSchemaInstance(from, nModuleType) != instance || server[from] < 0 ||
          server[from] == instance)
        continue;
      left[from] = true;
      moves.push_back(TakeMovedDevice(nModuleType, from, to));
      break;
    }
  }
  return moves;
}

CDriveInterface::MovedPortDevice CDriveInterface::TakeMovedDevice(int nModuleType, int nOldPort, int nNewPort) {
  MovedPortDevice move;
  move.nOldPort = nOldPort;
  move.nNewPort = nNewPort;
  move.nCameFrom = nModuleType == kTreeCache ? CachePortOrigin(nOldPort) : nOldPort;
  if (const ULONG* passwords = PortSafetyPasswords(nModuleType)) move.lSafetyPassword = passwords[nOldPort];
  if (const CString* names = PortNames(nModuleType)) move.csName = names[nOldPort];
  if (const CString* descriptions = PortDescriptions(nModuleType)) move.csDescription = descriptions[nOldPort];
  return move;
}

void CDriveInterface::FollowMovedDevices(int nModuleType, const std::vector<MovedPortDevice>& moves) {
  // Only the trees a user edits keep passwords and texts; the cache moves its own copy of the passwords, which
  // the working tree takes when it takes the cache over.
  if (moves.empty() || (nModuleType != kTreeWorking && nModuleType != kTreeCache)) return;
  ULONG* passwords = PortSafetyPasswords(nModuleType);
  CString* names = PortNames(nModuleType);
  CString* descriptions = PortDescriptions(nModuleType);
  // Every old port is emptied before any new one is filled: in a swap or a chain a port is both.
  for (const MovedPortDevice& move : moves) {
    passwords[move.nOldPort] = 0;
    if (names != nullptr) names[move.nOldPort].Empty();
    if (descriptions != nullptr) descriptions[move.nOldPort].Empty();
  }
  for (const MovedPortDevice& move : moves) {
    passwords[move.nNewPort] = move.lSafetyPassword;
    if (names != nullptr) names[move.nNewPort] = move.csName;
    if (descriptions != nullptr) descriptions[move.nNewPort] = move.csDescription;
    if (nModuleType == kTreeCache)
      RecordCachePortOrigin(move.nNewPort, move.nCameFrom);
  }
}

int CDriveInterface::RefreshPortSchemaInstances(int nModuleType) {
  if (GetHostSchemaInstance(nModuleType) <= 0) return 1;
  int commModulePort = GetConnectedCommModulePort(nModuleType);
  if (commModulePort < 0) {
    GetDefaultCommModulePort(&commModulePort);
    if (commModulePort >= 0) SetConnectedCommModulePort(nModuleType, commModulePort);
  }
  int changed = 0;
  ReadPortSchemaInstancesFromServer(nModuleType, commModulePort, &changed);
  if (!changed) return 1;
  // ModuleCommand 137 reads 0 as "changed": a failed save answers the same, and only the trace tells them apart.
  if (IsNewModule()) return 0;
  if (!SaveAllDataToExtendedProperties(1)) {
    TRACE_DUMP(1, u"  --CDriveInterface::RefreshPortSchemaInstances 02",
               "ERROR: the re-read port instances could not be saved");
    return 0;
  }
  SetModified(1, kTreeWorking);
  return 0;
}

int CDriveInterface::ResyncPortSchemaInstances(int nModuleType) {
  if (GetHostSchemaInstance(nModuleType) <= 0) return 0;
  int changed = 0;
  ReadPortSchemaInstancesFromServer(nModuleType, GetConnectedCommModulePort(nModuleType), &changed);
  return 1;
}

int CDriveInterface::ValidatePortsAndRefresh(int nModuleType) {
  CComBSTR description;
  if (m_pIQXPortValidation != nullptr) {
    CComBSTR empty(u"");
    const LONG window = static_cast<LONG>(reinterpret_cast<intptr_t>(GetMainWindowHandle()));
    InLongCOMOperation(this, [&] {
      return m_pIQXPortValidation->GetPortChangeDescription(GetHostSchemaInstance(nModuleType), empty, window,
                                                            &description);
    });
  }
  if (description.m_str == nullptr || description.Length() == 0) return 1;
  std::vector<QXPortValidationInfo> changes;
  ParsePortValidationInfoList(CString(description.m_str), changes);
  for (const QXPortValidationInfo& change : changes) {
    if (change.m_PrimaryMove.first >= 0 || change.m_PrimaryMove.second >= 0 || !change.m_FurtherMoves.empty())
      return RefreshPortSchemaInstances(nModuleType);
  }
  return 1;
}
