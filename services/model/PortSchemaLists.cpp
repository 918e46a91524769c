// The filling of a tree from the drive database server's port list of a host instance: the host at port 0 and
// each listed pair of port and instance at its port.
#include <algorithm>
#include <vector>

#include "PVComponents/TraceLog.h"
#include "drivedb/DriveDbCodes.h"
#include "model/DriveInterface.h"

namespace {

// The comma-separated decimal numbers of a port list; an empty item reads as 0.
std::vector<int> PortListNumbers(const CString& csList) {
  std::vector<int> numbers;
  int start = 0;
  const int length = csList.GetLength();
  while (start < length) {
    int end = csList.Find(u',', start);
    if (end < 0) end = length;
    numbers.push_back(_wtoi(csList.Mid(start, end - start).GetString()));
    start = end + 1;
  }
  return numbers;
}

}  // namespace

bool CDriveInterface::IsSameDevice(int nSchemaInstance, int nOtherSchemaInstance) {
  if (nSchemaInstance == 0 || nOtherSchemaInstance == 0 || m_pIQXDriveSchemaManager == nullptr) return false;
  if (nSchemaInstance == nOtherSchemaInstance) return true;
  using namespace drivedb_codes;
  for (const LONG attribute : {kDevAttrBrandCode, kDevAttrFamilyCode, kDevAttrConfigCode}) {
    LONG value = 0, other = 0;
    if (FAILED(m_pIQXDriveSchemaManager->GetDeviceAttribute(nSchemaInstance, attribute, &value)) ||
        FAILED(m_pIQXDriveSchemaManager->GetDeviceAttribute(nOtherSchemaInstance, attribute, &other)) ||
        value != other)
      return false;
  }
  return true;
}

std::vector<int> CDriveInterface::PortsKeepingTheirDevice(const CString& csPortList) {
  int listed[kModelPortCount] = {};
  const std::vector<int> numbers = PortListNumbers(csPortList);
  for (size_t i = 0; i + 1 < numbers.size(); i += 2) {
    if (numbers[i] < 1 || numbers[i] > 15) break;  // the fill stops there
    if (numbers[i] < kModelPortCount) listed[numbers[i]] = numbers[i + 1];
  }
  std::vector<int> ports;
  for (int port = 1; port < kModelPortCount; ++port)
    if (IsSameDevice(GetPortSchemaInstance(port, kTreeWorking), listed[port])) ports.push_back(port);
  return ports;
}

bool CDriveInterface::HoldsPortList(int nHostSchemaInstance) {
  CComBSTR list;
  if (m_pIQXDriveSchemaManager == nullptr ||
      FAILED(m_pIQXDriveSchemaManager->GetAdapterPortList(nHostSchemaInstance, &list)) ||
      GetPortSchemaInstance(0, kTreeWorking) != nHostSchemaInstance)
    return false;
  const std::vector<int> numbers = PortListNumbers(list.m_str != nullptr ? CString(list.m_str) : CString());
  for (size_t i = 0; i + 1 < numbers.size(); i += 2) {
    const int port = numbers[i];
    if (port < 1 || port >= kModelPortCount) continue;
    if (GetPortSchemaInstance(port, kTreeWorking) != numbers[i + 1]) {
      TRACE_DUMP(1, u"  --CDriveInterface::HoldsPortList 01", "ERROR: port %d holds %d, not %d", port,
                 GetPortSchemaInstance(port, kTreeWorking), numbers[i + 1]);
      return false;
    }
  }
  return true;
}

int CDriveInterface::UpdatePortSchemaList(int nHostSchemaInstance, int bOnline, int nModuleType) {
  if (bOnline == 1) nModuleType = kTreeOnline;
  TRACE_DUMP(2, u"  --CDriveInterface::UpdatePortSchemaList 01", "nHostSchemaInstance: %d bOnline: %d",
             nHostSchemaInstance, bOnline);
  return FillTreeFromPortList(nHostSchemaInstance, nModuleType, false);
}

int CDriveInterface::UpdatePortSchemaListModule(int nHostSchemaInstance, int nModuleType) {
  TRACE_DUMP(2, u"  --CDriveInterface::UpdatePortSchemaListModule 01", "nHostSchemaInstance: %d nModuleType: %d",
             nHostSchemaInstance, nModuleType);
  return FillTreeFromPortList(nHostSchemaInstance, nModuleType, true);
}

int CDriveInterface::FillTreeFromPortList(int nHostSchemaInstance, int nModuleType, bool bModuleForm) {
  const char16_t* const tag =
      bModuleForm ? u"  --CDriveInterface::UpdatePortSchemaListModule 02" : u"  --CDriveInterface::UpdatePortSchemaList 02";
  const int host = nHostSchemaInstance;
  if (host < 1) {
    TRACE_DUMP(1, tag, "ERROR: Invalid host schema instance: %d", host);
    return 0;
  }
  if (m_pIQXDriveSchemaManager == nullptr) return 0;
  CComBSTR list;
  const HRESULT hr = m_pIQXDriveSchemaManager->GetAdapterPortList(host, &list);
  if (FAILED(hr)) {
    TRACE_DUMP(1, tag, "ERROR: calling GetAdapterPortList(%d): %08X", host, hr);
    return 0;
  }
  const CString listText = list.m_str != nullptr ? CString(list.m_str) : CString();
  TRACE_DUMP(3, tag, "Port List: %s", listText);

  // Every port is emptied before the list fills it, but a port of the working tree that the list gives the same
  // device again (another instance of it, as a reloaded or imported tree brings): emptying it would remove the
  // host module's child of the port and filling it make a new one, a module the project had not changed.
  const std::vector<int> kept = nModuleType == kTreeWorking ? PortsKeepingTheirDevice(listText) : std::vector<int>{};
  // A port's name (a multi-drive module's slot drive, named by the user) belongs to the port while it holds a
  // drive: a reloaded or imported tree, whose file holds no names, keeps it; a default name follows the family.
  CString previousNames[kModelPortCount];
  int previousFamilies[kModelPortCount] = {};
  for (int port = 0; port < kModelPortCount; ++port) {
    if (GetPortSchemaInstance(port, nModuleType) == 0 || !GetPortName(nModuleType, port, previousNames[port]))
      previousNames[port].Empty();
    previousFamilies[port] = previousNames[port].IsEmpty() ? -1 : GetDeviceFamilyCode(nModuleType, port);
  }
  for (int port = 0; port < kModelPortCount; ++port) {
    if (std::find(kept.begin(), kept.end(), port) == kept.end()) SetPortSchemaInstance(port, 0, nModuleType);
    SetPortName(nModuleType, port, CString());
  }
  SetPortSchemaInstance(0, host, nModuleType);

  const std::vector<int> numbers = PortListNumbers(listText);
  for (size_t i = 0; i < numbers.size(); i += 2) {
    const int port = numbers[i];
    const int instance = i + 1 < numbers.size() ? numbers[i + 1] : 0;
    TRACE_DUMP(3, tag, "Port: %d SI: %d", port, instance);
    // Port 15 passes and is then ignored: no tree has such a port.
    if (port < 1 || port > 15) {
      if (!bModuleForm) UpdateADCCapabilities();
      TRACE_DUMP(1, tag, "ERROR: Invalid Port Number: %d", port);
      return 0;
    }
    if (bModuleForm && instance == 0) continue;
    SetPortSchemaInstance(port, instance, nModuleType);
  }
  // The kept names first, so that a default one given after them takes a letter none of them holds.
  std::vector<int> unnamed;
  for (int port = 0; port < kModelPortCount; ++port) {
    if (GetPortSchemaInstance(port, nModuleType) == 0) continue;
    const CString& previous = previousNames[port];
    if (!previous.IsEmpty() && (GetDeviceFamilyCode(nModuleType, port) == previousFamilies[port] ||
                                !IsDefaultPortName(previousFamilies[port], previous)))
      SetPortName(nModuleType, port, previous);
    else
      unnamed.push_back(port);
  }
  for (int port : unnamed) AssignDefaultPortName(nModuleType, port);

  UpdateADCCapabilities();
  if (bModuleForm)
    TRACE_DUMP(3, tag, "Success - Object Tree Found.  Host SI: %d nModuleType: %d", host, nModuleType);
  else
    TRACE_DUMP(3, tag, "Success - Object Tree Found.  Host SI: %d Online: %d", host,
               nModuleType == kTreeOnline ? 1 : 0);
  for (int port = 0; port < kModelPortCount; ++port)
    TRACE_DUMP(3, tag, "Port: %d SI: %d", port, GetPortSchemaInstance(port, nModuleType));
  return 1;
}
