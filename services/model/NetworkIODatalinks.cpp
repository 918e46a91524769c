// Datalinks: which datalinks the adapter enables (as the drive online runs them, and as the project holds
// them), how many of a communication module's sixteen words are in use, the parameter numbers of the datalink
// and static-assembly words, and the datalinks re-pointed or cleared when a peripheral changes ports.
#include <map>
#include <vector>

#include "PVComponents/PortValidationInfo.h"
#include "PVComponents/TraceLog.h"
#include "model/DatalinkWords.h"
#include "model/DriveInterface.h"
#include "model/ParameterTable.h"

namespace {

// A datalink is a pair of words, so the word count has to stay twice the datalink count:
// GetIOParameters stores list k in elements 2k and 2k + 1 of the caller's array.
constexpr int kDatalinkCount = 4;
constexpr int kDatalinkWords = 8;
constexpr int kModuleWords = 16;
constexpr int kStaticAssemblyWords = 21;
constexpr LONG kModuleOutputList = 50;
constexpr LONG kModuleInputList = 51;
constexpr LONG kStaticAssemblyOutputList = 5;
constexpr LONG kStaticAssemblyInputList = 6;
// Builds the value of an indirect reference: parameter 12 of port 5 is held as 5 x 10000 + 12 =
// 50012. Taking a value apart is left to the parameter table's SplitIndirect.
constexpr int kIndirectPortFactor = 10000;

constexpr UINT kCaptionDatalinksUpdated = 169;
constexpr UINT kTextDatalinksUpdated = 170;
constexpr UINT kLineDatalinkCleared = 171;
constexpr UINT kLineDatalinkChanged = 172;
constexpr UINT kTextReviewParameters = 173;
constexpr UINT kTextHostPortMissing = 181;

// Enable bits of the adapter's datalink-enable parameter.
constexpr LONG kEnableCmdRef = 0x01;
constexpr LONG kEnableA = 0x02;
constexpr LONG kEnableB = 0x04;
constexpr LONG kEnableC = 0x08;
constexpr LONG kEnableD = 0x10;

// The view borrows the BSTR's buffer and must not outlive or survive a change of the CComBSTR. A
// null BSTR is how COM commonly passes an empty string, so it becomes an empty view instead of
// being measured through a null pointer.
std::u16string_view View(const CComBSTR& text) {
  return text.m_str != nullptr ? std::u16string_view(text.m_str) : std::u16string_view();
}

// Host families whose lists of the two directions are swapped.
bool SwapsDirections(int nFamily) { return nFamily == 64 || nFamily == 65; }

// Modules whose datalinks hold indirect references (port x 10000 + parameter): these product types with
// these product codes.
bool HasIndirectDatalinkType(LONG nProductType) {
  switch (nProductType) {
    case 110: case 120: case 123: case 128: case 129: case 140: case 142: case 143: case 152: return true;
    default: return false;
  }
}
bool HasIndirectDatalinkCode(LONG nProductCode) {
  return nProductCode == 1168 || nProductCode == 2192 || nProductCode == 3216 || nProductCode == 6288 ||
         nProductCode == 6544;
}
// Of those, the modules whose drive itself holds the datalinks (the others' communication module does).
bool HostHoldsDatalinks(LONG nProductType) {
  return nProductType == 120 || nProductType == 123 || nProductType == 129 || nProductType == 152;
}

}  // namespace

// Reads one bit-coded parameter of the online communication module and spreads it over the five
// flags as 0 or 1. A value of 0x0B (1 + 2 + 8) gives CmdRef, A and C as 1 and B and D as 0. The
// outputs are written only after the read has succeeded, so a result of 0 leaves the caller's
// variables as they were.
int CDriveInterface::GetActiveDatalinkEnables(LONG* pbCmdRef, LONG* pbDatalinkA, LONG* pbDatalinkB,
                                               LONG* pbDatalinkC, LONG* pbDatalinkD, int* pnParameter) {
  static constexpr char16_t kTag[] = u"  --CDriveInterface::GetActiveDatalinkEnables 01";
  if (pbCmdRef == nullptr || pbDatalinkA == nullptr || pbDatalinkB == nullptr || pbDatalinkC == nullptr ||
      pbDatalinkD == nullptr || pnParameter == nullptr)
    return 0;
  // The host is only checked for being present online; the parameter itself is read from the
  // communication module's instance.
  if (GetHostSchemaInstance(kTreeOnline) <= 0) return 0;
  int parameter = 0;
  if (!GetDatalinkEnableParameter(&parameter)) return 0;
  const int instance = GetPortSchemaInstance(GetConnectedCommModulePort(kTreeOnline), kTreeOnline);
  LONG value = 0;
  // A null interface is turned into E_POINTER so that it takes the same logged failure path as a
  // failed call.
  const HRESULT hr = m_pIQXDriveParameter != nullptr
                         ? m_pIQXDriveParameter->GetParameterValue(instance, parameter, 1, &value)
                         : E_POINTER;
  if (FAILED(hr)) {
    TRACE_DUMP(1, kTag, "ERROR: Failed call to GetParameterValue: %08X SI: %d Parameter: %d", hr, instance,
               parameter);
    return 0;
  }
  *pbCmdRef = (value & kEnableCmdRef) != 0 ? 1 : 0;
  *pbDatalinkA = (value & kEnableA) != 0 ? 1 : 0;
  *pbDatalinkB = (value & kEnableB) != 0 ? 1 : 0;
  *pbDatalinkC = (value & kEnableC) != 0 ? 1 : 0;
  *pbDatalinkD = (value & kEnableD) != 0 ? 1 : 0;
  *pnParameter = parameter;
  return 1;
}

// Yields how many of the four datalinks are enabled in the working tree, 0 to 4, not which ones.
// On failure the caller's count is left untouched.
int CDriveInterface::GetDatalinkEnables(int* pnCount) {
  static constexpr char16_t kTag[] = u"  --CDriveInterface::GetDatalinkEnables 01";
  if (pnCount == nullptr) return 0;
  const int port = GetConnectedCommModulePort(kTreeWorking);
  const int instance = GetPortSchemaInstance(port, kTreeWorking);
  LONG enables[kDatalinkCount] = {};
  const HRESULT hr = m_pIQXDrivePeerCommunication != nullptr
                         ? m_pIQXDrivePeerCommunication->GetDataLinkEnables(instance, &enables[0], &enables[1],
                                                                            &enables[2], &enables[3])
                         : E_POINTER;
  if (FAILED(hr)) {
    TRACE_DUMP(1, kTag, "ERROR: calling GetDataLinkEnables(%d): %08X Port: %d", instance, hr, port);
    return 0;
  }
  int count = 0;
  for (LONG enable : enables)
    if (enable != 0) ++count;
  *pnCount = count;
  return 1;
}

int CDriveInterface::GetEmbeddedDatalinks(int nIOType, int* pnCount) {
  return GetEmbeddedDatalinks(nIOType, pnCount, kTreeWorking);
}

// Counts the module's datalink words that are in use. The list gives the numbers of the parameters
// that hold the datalinks, and a word counts when its parameter's value is not zero. With
// parameters 1, 2 and 3 holding 10005, 0 and 20007 the count is 2. Type 1 selects the input list
// and any other type the output list.
int CDriveInterface::GetEmbeddedDatalinks(int nIOType, int* pnCount, int nModuleType) {
  static constexpr char16_t kTag[] = u"  --CDriveInterface::GetEmbeddedDatalinks 01";
  if (pnCount == nullptr || m_pIQXDrivePeerCommunication == nullptr) return 0;
  const int instance = GetPortSchemaInstance(GetConnectedCommModulePort(nModuleType), nModuleType);
  LONG entries = 0;
  LONG width = 0;
  CComBSTR list;
  HRESULT hr = m_pIQXDrivePeerCommunication->GetDataLinksList(
      instance, nIOType == 1 ? kModuleInputList : kModuleOutputList, &entries, &width, &list);
  if (FAILED(hr)) {
    TRACE_DUMP(1, kTag, "ERROR: calling GetDataLinksList: %08X ", hr);
    return 0;
  }
  // An empty list is a failure, not a count of zero, and the caller's count stays unwritten.
  if (list.Length() == 0) return 0;
  // Zero stands for "no parameter" in the counting loop, so positions the list does not fill are
  // skipped there.
  int words[kModuleWords] = {};
  drive_model::FillListWords(View(list), words, kModuleWords);
  drive_model::ParameterTable table(nullptr, nullptr, false);
  hr = drive_model::ReadParameterTable(m_pIQXDriveSchemaManager, m_pIQXDriveParameter, m_pIQXDriveVirtualParameter,
                                       instance, &table);
  if (FAILED(hr)) {
    TRACE_DUMP(1, kTag, "ERROR: calling GetDeviceAttribute: %08X ", hr);
    return 0;
  }
  int count = 0;
  for (int parameter : words) {
    LONG value = 0;
    // A word without a parameter, or whose value cannot be read, is not in use.
    if (parameter != 0 && SUCCEEDED(table.GetValue(instance, parameter, 0, &value)) && value != 0) ++count;
  }
  *pnCount = count;
  return 1;
}

// Fills eight elements with the drive's datalink parameter numbers, two for each of the four
// datalinks in order. The caller must supply room for all eight. The lists are read one at a time
// straight into that array, so when a later list fails the elements of the earlier ones have
// already been written; use the array only when the result is 1.
int CDriveInterface::GetIOParameters(int nIOType, int* pnParameters) {
  static constexpr char16_t kTag[] = u"  --CDriveInterface::GetIOParameters 01";
  if (pnParameters == nullptr || m_pIQXDrivePeerCommunication == nullptr) return 0;
  const int host = GetHostSchemaInstance(kTreeWorking);
  if (host <= 0) {
    CString text;
    text.Format(LoadModelString(kTextHostPortMissing, u"Host port of revision %d.%03d was unable to be created. This "
                                                      u"can be caused by a missing database."),
                GetMajorRevision(kTreeWorking, 0), GetMinorRevision(kTreeWorking, 0));
    ReportMessage(2, text);
  }
  // Here the direction must be exactly 1 or 2, whereas GetEmbeddedDatalinks and GetSAParameters
  // treat anything but 1 as output.
  if (nIOType != 1 && nIOType != 2) return 0;
  const bool swapped = SwapsDirections(GetDeviceFamilyCode(kTreeWorking, 0));
  // The inequality works as an exclusive or. For an ordinary family type 1 reads the lists from 20
  // and type 2 those from 10; for family 64 or 65 type 1 gives true != true, hence the lists from
  // 10, and type 2 gives false != true, hence those from 20.
  const bool inputLists = (nIOType == 1) != swapped;
  for (int k = 0; k < kDatalinkCount; ++k) {
    // One list per datalink: the ids run 20 to 23 or 10 to 13, so the third input datalink (k = 2)
    // is list 22.
    const LONG listId = (inputLists ? 20 : 10) + k;
    LONG entries = 0;
    LONG width = 0;
    CComBSTR list;
    const HRESULT hr = m_pIQXDrivePeerCommunication->GetDataLinksList(host, listId, &entries, &width, &list);
    if (FAILED(hr)) {
      TRACE_DUMP(1, kTag, "ERROR: calling GetDataLinksList(%d, %d): %08X ", host, static_cast<int>(listId), hr);
      return 0;
    }
    if (list.Length() == 0) {
      TRACE_DUMP(1, kTag, "ERROR: Invalid length: %d", static_cast<int>(list.Length()));
      return 0;
    }
    // Each list may fill two words at most, which keeps the last one (k = 3) within elements 6 and
    // 7.
    drive_model::FillListWords(View(list), pnParameters + 2 * k, 2);
  }
  if (g_bDumpDebugData) {
    TRACE_DUMP(3, kTag, "Load DataLinks");
    for (int i = 0; i < kDatalinkWords; ++i) TRACE_DUMP(3, kTag, "%d - Parameter %4d", i, pnParameters[i]);
  }
  return 1;
}

// Fills the caller's array with the parameter numbers, not the values, behind the static-assembly
// words of the working tree's host. The array needs room for 21 elements, since the debug dump
// reads all of them as well.
int CDriveInterface::GetSAParameters(int nIOType, int* pnParameters) {
  static constexpr char16_t kTag[] = u"  --CDriveInterface::GetSAParameters 01";
  if (pnParameters == nullptr || m_pIQXDrivePeerCommunication == nullptr) return 0;
  const int host = GetHostSchemaInstance(kTreeWorking);
  const LONG listId = nIOType == 1 ? kStaticAssemblyInputList : kStaticAssemblyOutputList;
  LONG count = 0;
  CComBSTR list;
  const HRESULT hr = m_pIQXDrivePeerCommunication->GetSALinkList(host, listId, &count, &list);
  if (FAILED(hr)) {
    TRACE_DUMP(1, kTag, "ERROR: calling GetSALinkList(%d, %d): %08X ", host, static_cast<int>(listId), hr);
    return 0;
  }
  if (list.Length() == 0) {
    TRACE_DUMP(1, kTag, "ERROR: Invalid length: %d", static_cast<int>(list.Length()));
    return 0;
  }
  drive_model::FillListWords(View(list), pnParameters, kStaticAssemblyWords);
  if (g_bDumpDebugData) {
    TRACE_DUMP(3, kTag, "Load Static Assembly Links");
    for (int i = 0; i < kStaticAssemblyWords; ++i) TRACE_DUMP(3, kTag, "%d - Parameter %4d", i, pnParameters[i]);
  }
  return 1;
}

// Follows a change of ports through the datalinks: it builds a map from old to new ports, gathers
// the parameters that hold the references, rewrites those whose port has moved and tells the user
// what changed. A result of 1 also covers having nothing to do. Up to the rewriting loop a failure
// returns 0 with no datalink changed; inside the loop a failing datalink is logged and skipped,
// and the others are still handled.
int CDriveInterface::UpdateDatalinksForPortDisplace(int nModuleType, const CString& csPortDisplacement) {
  static constexpr char16_t kTag2[] = u"  --CDriveInterface::UpdateDatalinksForPortDisplace 02";
  static constexpr char16_t kTag5[] = u"  --CDriveInterface::UpdateDatalinksForPortDisplace 05";
  static constexpr char16_t kTag6[] = u"  --CDriveInterface::UpdateDatalinksForPortDisplace 06";
  static constexpr char16_t kTag7[] = u"  --CDriveInterface::UpdateDatalinksForPortDisplace 07";
  static constexpr char16_t kTag9[] = u"  --CDriveInterface::UpdateDatalinksForPortDisplace 09";
  if (csPortDisplacement.IsEmpty()) return 1;

  // The pointer is used without AddRef or Release, so the module has to stay alive for the whole
  // call, including the step near the end that reapplies its definition.
  IModule* module = m_pNotRefcountedIModule;
  if (module == nullptr) return 0;
  LONG productType = 0;
  HRESULT hr = module->get_ProductType(&productType);
  if (FAILED(hr)) {
    TRACE_DUMP(1, kTag2, "ERROR: get_ProductType failed: %08X", hr);
    return 0;
  }
  // Both the product type here and the product code below must match. A module that fails either
  // test has no indirect references to correct, which is success rather than an error.
  if (!HasIndirectDatalinkType(productType)) return 1;
  LONG productCode = 0;
  hr = module->get_ProductCode(&productCode);
  if (FAILED(hr)) {
    TRACE_DUMP(1, kTag2, "ERROR: calling get_ProductCode: %08X", hr);
    return 0;
  }
  if (!HasIndirectDatalinkCode(productCode)) return 1;

  // Original port to replacement port: the displaced ports, then the primary move.
  const QXPortValidationInfo info = ParsePortValidationInfo(csPortDisplacement);
  // Entries with a negative original port are dropped. The primary move is stored last and so wins
  // over a further move of the same port: with 4 to 6 among the further moves and 4 to -1 as the
  // primary one, port 4 ends up mapped to -1, meaning deleted.
  std::map<int, int> portMap;
  for (const PortMove& move : info.m_FurtherMoves)
    if (move.first >= 0) portMap[move.first] = move.second;
  if (info.m_PrimaryMove.first >= 0) portMap[info.m_PrimaryMove.first] = info.m_PrimaryMove.second;

  // The drive's own lists are read as their datalink parameters: their values are the indirect references.
  const bool hostHeld = HostHoldsDatalinks(productType);
  // Eight lists of up to two words each, against two module lists of up to sixteen. The order here
  // is also the order in which the changes appear in the message to the user.
  static constexpr LONG kHostLists[] = {20, 21, 22, 23, 10, 11, 12, 13};
  static constexpr LONG kModuleLists[] = {kModuleInputList, kModuleOutputList};
  // Port 0 is the drive itself. The number is kept because the report lines name the port on which
  // each datalink is found.
  const int datalinkPort = hostHeld ? 0 : GetConnectedCommModulePort(nModuleType);
  const int instance = datalinkPort >= 0 ? GetPortSchemaInstance(datalinkPort, nModuleType) : 0;
  // Without a device to hold datalinks there is nothing to correct. This also covers a negative
  // module port, for which the instance was set to 0.
  if (instance < 1) return 1;
  if (m_pIQXDrivePeerCommunication == nullptr) return 0;

  // All the lists are collected before the first write, so a list that cannot be read stops the
  // update while every datalink still has its old value.
  std::vector<int> datalinkParameters;
  const LONG* lists = hostHeld ? kHostLists : kModuleLists;
  const size_t listCount = hostHeld ? std::size(kHostLists) : std::size(kModuleLists);
  for (size_t i = 0; i < listCount; ++i) {
    LONG entries = 0;
    LONG width = 0;
    CComBSTR list;
    hr = hostHeld ? m_pIQXDrivePeerCommunication->GetDataLinksParameterList(instance, lists[i], &entries, &width, &list)
                  : m_pIQXDrivePeerCommunication->GetDataLinksList(instance, lists[i], &entries, &width, &list);
    if (FAILED(hr) || list.Length() == 0) {
      TRACE_DUMP(1, kTag5, "ERROR: calling GetDataLinksList: %08X ", hr);
      return 0;
    }
    for (int parameter : drive_model::ReadListNumbers(View(list), hostHeld ? 2 : kModuleWords)) {
      // A number below 1 cannot name a parameter and ends the whole update, unlike
      // GetEmbeddedDatalinks, which passes over zero entries.
      if (parameter < 1) {
        TRACE_DUMP(1, kTag5, "ERROR: calling GetDataLinksList: %08X ", hr);
        return 0;
      }
      datalinkParameters.push_back(parameter);
    }
  }

  drive_model::ParameterTable table(nullptr, nullptr, false);
  hr = drive_model::ReadParameterTable(m_pIQXDriveSchemaManager, m_pIQXDriveParameter, m_pIQXDriveVirtualParameter,
                                       instance, &table);
  if (FAILED(hr)) {
    TRACE_DUMP(1, kTag6, "ERROR: calling GetDeviceAttribute: %08X ", hr);
    return 0;
  }

  CString report;
  for (int datalink : datalinkParameters) {
    LONG value = 0;
    hr = table.GetValue(instance, datalink, 1, &value);
    if (FAILED(hr)) {
      if (table.IsVirtual())
        TRACE_DUMP(1, kTag7, "ERROR: calling GetVirtualParameterValue: %08X ", hr);
      else
        TRACE_DUMP(1, kTag7, "ERROR: calling GetParameterValue: %08X ", hr);
      continue;
    }
    LONG port = 0;
    LONG parameter = 0;
    LONG bit = 0;
    hr = table.SplitIndirect(instance, datalink, value, &port, &parameter, &bit);
    if (FAILED(hr)) {
      TRACE_DUMP(1, kTag7, "ERROR: calling ConvertIndirectToPortParamBit: %08X ", hr);
      continue;
    }
    // Each reference is looked up once, under the port it held before the change, so moves do not
    // chain. With 4 to 5 and 5 to 6 in the map, a reference to port 4 becomes 5 and not 6.
    const auto moved = portMap.find(port);
    if (port < 0 || moved == portMap.end() || moved->second == port) continue;
    const int replacement = moved->second;
    // The parameter number is kept and only the port part changes. A reference to port 4,
    // parameter 123, moved to port 6 becomes 6 x 10000 + 123 = 60123; if port 4 was deleted
    // (replacement -1) the datalink is set to 0.
    const LONG newValue = replacement < 0 ? 0 : replacement * kIndirectPortFactor + parameter;
    hr = table.SetValue(instance, datalink, newValue);
    if (FAILED(hr)) {
      if (table.IsVirtual())
        TRACE_DUMP(1, kTag7, "ERROR: calling SetVirtualParameterValue: %08X ", hr);
      else
        TRACE_DUMP(1, kTag7, "ERROR: calling SetParameterValue: %08X ", hr);
      continue;
    }
    // The line is composed after the write has succeeded, so the user is told only of changes that
    // were made.
    CString line;
    if (newValue == 0)
      line.Format(LoadModelString(kLineDatalinkCleared, u"The Datalink at Port %d, Parameter %d, has been cleared "
                                                        u"because Port %d has been deleted."),
                  datalinkPort, datalink, static_cast<int>(port));
    else
      line.Format(LoadModelString(kLineDatalinkChanged, u"The Datalink at Port %d, Parameter %d, has been changed to "
                                                        u"match its source's new location at Port %d."),
                  datalinkPort, datalink, replacement);
    // Each entry starts with a line break, and an empty report is what later signals that nothing
    // was changed.
    report += u"\n";
    report += line;
  }
  if (report.IsEmpty()) return 1;

  // Changes in the cache tree are not marked as configuration changes, committed or applied to the
  // module; the message at the end is shown for that tree too.
  if (nModuleType != kTreeCache) {
    SetHostConfigChanged(1, 1, kTreeWorking);
    // Only an existing module that is offline is committed and has its type definition applied
    // again. Failures in fetching or applying the definition are logged without changing the
    // result, because the datalinks have already been rewritten.
    if (!m_bIsOnline && !m_bNewModule) {
      CommitModelImmediate();
      CComPtr<ITypeDefinition> definition;
      hr = module->get_TypeDefinitionInterface(&definition);
      if (FAILED(hr) || definition == nullptr) {
        TRACE_DUMP(1, kTag9, "ERROR: Failed calling get_TypeDefinitionInterface(): %08X", hr);
      } else {
        CComPtr<IModuleDefinitionApply> apply;
        // QueryInterface hands over a counted reference, which the CComPtr releases when it goes
        // out of scope.
        hr = module->QueryInterface(IID_IModuleDefinitionApply, reinterpret_cast<void**>(&apply));
        if (SUCCEEDED(hr) && apply != nullptr) hr = apply->ApplyTypeDefinition(definition);
        if (FAILED(hr) || apply == nullptr) TRACE_DUMP(1, kTag9, "ERROR: Failed calling ApplyTypeDefinition(): %08X", hr);
      }
    }
  }

  CString text = LoadModelString(kTextDatalinksUpdated, u"Datalinks have been updated to reflect the change in the "
                                                        u"module's topology.  The following changes have been made:");
  text += u"\n";
  text += report;
  text += u"\n\n";
  text += LoadModelString(kTextReviewParameters,
                          u"Please review the devices' parameters to see if any additional changes are required.");
  const CString caption = LoadModelString(kCaptionDatalinksUpdated, u"Datalinks Updated");
  // The message box is modal, so the method does not return to its caller until the user has
  // closed it.
  MessageBoxW(GetMainWindowHandle(), text, caption, MB_ICONEXCLAMATION | MB_OK);
  return 1;
}
