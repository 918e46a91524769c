// The module's network address: the node number or IP address the host project gives it, the communication
// adapter's own address settings held as its parameters (BOOTP, node number, IP address, subnet mask,
// gateway, address selection and source), the active values the adapter reports, and the copy of the
// project's address into the adapter. Every parameter number comes from the communication adapter table.
//
// Status codes (pnCode, cleared on entry): 1 no adapter port or instance in the tree, 2 the adapter has no such
// setting, 3 address type out of range, 4 product type 125 (no network address), 5 read failed, 6 write failed.
#include "PVComponents/TraceLog.h"
#include "kpl/text/wcs.h"
#include "model/AddressText.h"
#include "model/CommAdapterTable.h"
#include "model/DriveInterface.h"

namespace {

// These numbers reach callers through pnCode, so an existing value must not be renumbered.
enum NetworkStatus : int {
  kNoAdapterInstance = 1,
  kNoSuchSetting = 2,
  kTypeOutOfRange = 3,
  kEmbeddedControllerModule = 4,
  kReadFailed = 5,
  kWriteFailed = 6,
};

// Address types of GetENetIPAddress / SetENetIPAddress.
constexpr int kProjectAddress = 4;
// Types 5 to 7 ask for the active values the adapter reports. Taking away kProjectAddress turns
// them into 1 to 3 for GetActiveIPAddressItems.
constexpr int kFirstActiveType = 5;
constexpr int kLastActiveType = 7;

// Pending own-write columns: ordinary parameter notifications, and those of the second kind.
constexpr int kOrdinaryNotification = 0;
// Both values are the second index of the pending-write arrays, not just labels.
constexpr int kSecondKindNotification = 1;

constexpr LONG kGenericRefreshSANumber = 1052;

// The parameter and diagnostic calls take 1 to read the online side; every tree other than the
// online one reads with 0.
int OnlineFlag(int nModuleType) { return nModuleType == kTreeOnline ? 1 : 0; }

// The schema instance of the tree's connected communication module; 0 when the port or the instance is missing.
int CommAdapterInstance(const CDriveInterface& model, int nModuleType) {
  const int port = model.GetConnectedCommModulePort(nModuleType);
  // Port 0 counts as no communication port here, and the upper bound keeps the number within the
  // model's ports before it is used for the lookup.
  if (port < 1 || port >= kModelPortCount) return 0;
  const int instance = model.GetPortSchemaInstance(port, nModuleType);
  return instance >= 1 ? instance : 0;
}

// The column of the pending own writes whose notifications these products report as the second kind.
int PendingWriteColumnOfProduct(const CDriveInterface& model) {
  const int type = model.GetProductType();
  // Recording a write in the other column would keep it from being matched with the notification
  // that these products send for it.
  return type == 142 || type == 143 ? kSecondKindNotification : kOrdinaryNotification;
}

// Records an own write in the first free row of the column; with all ten rows taken it goes unrecorded.
void RecordPendingWrite(CDriveInterface& model, int nSchemaInstance, int nParameter, int nColumn) {
  for (int row = 0; row < 10; ++row) {
    // Instance 0 marks a free row. Both arrays are filled at the same row and column, so the
    // instance and the parameter stay a pair.
    if (model.m_nPendingWriteSI[row][nColumn] != 0) continue;
    model.m_nPendingWriteSI[row][nColumn] = nSchemaInstance;
    model.m_nPendingWriteParameter[row][nColumn] = nParameter;
    return;
  }
}

// Reads one number either as a diagnostic item or as a parameter; the two number ranges are
// separate, so the flag has to match where the number came from. A missing interface gives
// E_POINTER, which callers handle like any failed read.
HRESULT ReadAdapterValue(const CDriveInterface& model, int nSchemaInstance, int nNumber, int nOnline,
                         bool bDiagnosticItem, LONG* pnValue) {
  if (bDiagnosticItem)
    return model.m_pIQXDriveDiagnosticItem != nullptr
               ? model.m_pIQXDriveDiagnosticItem->GetDiagnosticItemValue(nSchemaInstance, nNumber, nOnline, pnValue)
               : E_POINTER;
  return model.m_pIQXDriveParameter != nullptr
             ? model.m_pIQXDriveParameter->GetParameterValue(nSchemaInstance, nNumber, nOnline, pnValue)
             : E_POINTER;
}

HRESULT WriteAdapterParameter(CDriveInterface& model, int nSchemaInstance, int nParameter, LONG nValue,
                              int nColumn) {
  // Recorded before the write, so a notification raised while the call is still running already
  // finds its entry.
  RecordPendingWrite(model, nSchemaInstance, nParameter, nColumn);
  return model.m_pIQXDriveParameter != nullptr
             ? model.m_pIQXDriveParameter->SetParameterValue(nSchemaInstance, nParameter, nValue)
             : E_POINTER;
}

// One address-selection or address-source parameter of the tree's adapter.
int ReadSelectionParameter(const CDriveInterface& model, int nModuleType, int nParameter, int* pnValue, int* pnCode,
                           const char16_t* pszTag) {
  *pnCode = 0;
  // Parameter number 0 stands for a setting this adapter does not have. The comma expression
  // stores the code first and then returns 0, a form used throughout these methods.
  if (nParameter == 0) return *pnCode = kNoSuchSetting, 0;
  const int instance = CommAdapterInstance(model, nModuleType);
  if (instance == 0) return *pnCode = kNoAdapterInstance, 0;
  LONG value = 0;
  const HRESULT hr = ReadAdapterValue(model, instance, nParameter, OnlineFlag(nModuleType), false, &value);
  // The output is set only after a successful read, so on any failure the caller's value stays as
  // it was.
  if (FAILED(hr)) {
    TRACE_DUMP(1, pszTag, "ERROR: Failed call to GetParameterValue: %08X SI: %d nNetAddrSelParameter: %d", hr,
               instance, nParameter);
    return *pnCode = kReadFailed, 0;
  }
  *pnValue = value;
  return 1;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// Single parameters

int CDriveInterface::GetBootp(int nModuleType, LONG* pbEnabled, int* pnCode) {
  *pnCode = 0;
  // Tested before the table lookup, so this product gets code 4 whatever the adapter table would
  // say.
  if (IsProductType125()) return *pnCode = kEmbeddedControllerModule, 0;
  // The parameter number comes from the working tree's adapter even when the value is read from
  // another tree; only the instance and the online flag follow nModuleType.
  const comm_adapter::Row* row = comm_adapter::OfWorkingTree(*this);
  if (row == nullptr || row->bootp == 0) return *pnCode = kNoSuchSetting, 0;
  const int instance = CommAdapterInstance(*this, nModuleType);
  if (instance == 0) return *pnCode = kNoAdapterInstance, 0;
  LONG value = 0;
  const HRESULT hr = ReadAdapterValue(*this, instance, row->bootp, OnlineFlag(nModuleType), false, &value);
  if (FAILED(hr)) {
    TRACE_DUMP(1, u"  --CDriveInterface::GetBootp 01",
               "ERROR: Failed call to GetParameterValue: %08X SI: %d nBootpParameter: %d", hr, instance, row->bootp);
    return *pnCode = kReadFailed, 0;
  }
  *pbEnabled = value;
  return 1;
}

int CDriveInterface::SetBootp(int /*nModuleType: the working tree's adapter is written*/, LONG bEnabled,
                              int* pnCode) {
  *pnCode = 0;
  if (IsProductType125()) return *pnCode = kEmbeddedControllerModule, 0;
  const comm_adapter::Row* row = comm_adapter::OfWorkingTree(*this);
  if (row == nullptr || row->bootp == 0) return *pnCode = kNoSuchSetting, 0;
  // The instance is taken from the same tree as the table row, so the parameter number and the
  // instance belong to the same adapter.
  const int instance = CommAdapterInstance(*this, kTreeWorking);
  if (instance == 0) return *pnCode = kNoAdapterInstance, 0;
  // The pending-write column depends on the product here: types 142 and 143 use the second kind,
  // others the ordinary one.
  const HRESULT hr = WriteAdapterParameter(*this, instance, row->bootp, bEnabled, PendingWriteColumnOfProduct(*this));
  if (FAILED(hr)) {
    TRACE_DUMP(1, u"  --CDriveInterface::SetBootp 01",
               "ERROR: Failed call to SetParameterValue: %08X SI: %d nBootpParameter: %d", hr, instance, row->bootp);
    return *pnCode = kWriteFailed, 0;
  }
  return 1;
}

int CDriveInterface::GetNetAddrSel(int nModuleType, int* pnSelection, int* pnCode) {
  // Without a table row the number passed on is 0, which ReadSelectionParameter answers with code
  // 2. Unlike GetBootp there is no separate test for product type 125.
  const comm_adapter::Row* row = comm_adapter::OfWorkingTree(*this);
  return ReadSelectionParameter(*this, nModuleType, row != nullptr ? row->addressSelection : 0, pnSelection, pnCode,
                                u"  --CDriveInterface::GetNetAddrSel 01");
}

int CDriveInterface::GetNetAddrSrc(int nModuleType, int* pnSource, int* pnCode) {
  // Takes the same path as GetNetAddrSel, but with the source parameter, for which there is no
  // setter here.
  const comm_adapter::Row* row = comm_adapter::OfWorkingTree(*this);
  return ReadSelectionParameter(*this, nModuleType, row != nullptr ? row->addressSource : 0, pnSource, pnCode,
                                u"  --CDriveInterface::GetNetAddrSrc 01");
}

int CDriveInterface::SetNetAddrSel(int /*nModuleType: the working tree's adapter is written*/, int nSelection,
                                   int* pnCode) {
  *pnCode = 0;
  const comm_adapter::Row* row = comm_adapter::OfWorkingTree(*this);
  if (row == nullptr || row->addressSelection == 0) return *pnCode = kNoSuchSetting, 0;
  const int instance = CommAdapterInstance(*this, kTreeWorking);
  if (instance == 0) return *pnCode = kNoAdapterInstance, 0;
  // The address selection is recorded under the second kind for every product, unlike BOOTP and
  // the IP segments, where the product decides.
  const HRESULT hr = WriteAdapterParameter(*this, instance, row->addressSelection, nSelection, kSecondKindNotification);
  if (FAILED(hr)) {
    TRACE_DUMP(1, u"  --CDriveInterface::SetNetAddrSel 01",
               "ERROR: Failed call to SetParameterValue: %08X SI: %d nNetAddrSelParameter: %d", hr, instance,
               row->addressSelection);
    return *pnCode = kWriteFailed, 0;
  }
  return 1;
}

int CDriveInterface::GetNetAddrSelMaxValue(int nModuleType, int* pnMaximum, int* pnCode) {
  // Unlike its neighbours this one reports 1 for success and 0 for a missing instance or a failed query.
  *pnCode = 0;
  const comm_adapter::Row* row = comm_adapter::OfWorkingTree(*this);
  if (row == nullptr || row->addressSelection == 0) return *pnCode = kNoSuchSetting, 0;
  const int instance = CommAdapterInstance(*this, nModuleType);
  if (instance == 0 || m_pIQXDriveParameter == nullptr) return 0;
  // The attribute query fills all of these in one call; only the maximum is used, and the CComBSTR
  // objects free the returned strings on leaving.
  CComBSTR name, units, description, defaultText;
  LONG defaultValue = 0, minimum = 0, decimals = 0, multiplier = 0, access = 0, dataType = 0;
  ULONG maximum = 0;
  const HRESULT hr = m_pIQXDriveParameter->GetParameterAttributesFull(
      instance, row->addressSelection, &name, &units, &description, &defaultText, &defaultValue, &minimum, &maximum,
      &decimals, &multiplier, &access, &dataType);
  if (FAILED(hr)) {
    TRACE_DUMP(1, u"  --CDriveInterface::GetNetAddrSelMaxValue 01",
               "ERROR: Failed call to GetParameterValue: %08X SI: %d nNetAddrSelParameter: %d", hr, instance,
               row->addressSelection);
    return 0;
  }
  *pnMaximum = static_cast<int>(maximum);
  *pnCode = 1;
  return 1;
}

// ---------------------------------------------------------------------------------------------------------
// Node numbers

int CDriveInterface::GetCNETAddress(int nModuleType, LONG bActual, int* pnNode, int* pnCode) {
  *pnCode = 0;
  // The number read is either the node the adapter is really using or the configured one,
  // depending on bActual. If the parameter lookup itself fails, the answer is 0 with the code
  // still 0.
  int parameter = 0;
  if (bActual) {
    if (!GetActualNodeAddressParameter(&parameter)) return 0;
  } else {
    int hasParameter = 1;
    if (!GetNodeAddressParameter(&parameter, &hasParameter)) return 0;
    // Adapters without a node parameter still count as a success, with -1 as the node, so callers
    // must test for -1 before using the number. The actual address has no such case.
    if (!hasParameter) {
      *pnNode = -1;  // set on the adapter itself
      return 1;
    }
  }
  const int instance = CommAdapterInstance(*this, nModuleType);
  if (instance == 0) return *pnCode = kNoAdapterInstance, 0;
  LONG value = 0;
  const HRESULT hr = ReadAdapterValue(*this, instance, parameter, OnlineFlag(nModuleType), false, &value);
  if (FAILED(hr)) {
    TRACE_DUMP(1, u"  --CDriveInterface::GetCNETAddress 01",
               "ERROR: Failed call to GetParameterValue: %08X SI: %d nNodeParam: %d", hr, instance, parameter);
    return *pnCode = kReadFailed, 0;
  }
  *pnNode = value;
  return 1;
}

// Reads the configured node number of the working tree only, with the online flag fixed at 0.
// SyncHostAddressToDrive uses it to decide whether a write is needed.
int CDriveInterface::GetCNetNodeAddress(int* pnNode, int* pbHasParameter) {
  int parameter = 0;
  int hasParameter = 1;
  if (!GetNodeAddressParameter(&parameter, &hasParameter)) return 0;
  // Success without a node number: pnNode is left alone, so callers look at pbHasParameter first.
  if (!hasParameter) {
    *pbHasParameter = 0;
    return 1;
  }
  const int instance = CommAdapterInstance(*this, kTreeWorking);
  if (instance == 0) return 0;
  LONG value = 0;
  const HRESULT hr = ReadAdapterValue(*this, instance, parameter, 0, false, &value);
  if (FAILED(hr)) {
    TRACE_DUMP(1, u"  --CDriveInterface::GetCNetNodeAddress 01",
               "ERROR: Failed call to GetParameterValue: %08X SI: %d nNodeConfigParameter: %d", hr, instance,
               parameter);
    return 0;
  }
  *pnNode = value;
  *pbHasParameter = 1;
  return 1;
}

int CDriveInterface::SetCNetNodeAddress(int nNode) {
  int parameter = 0;
  int hasParameter = 1;
  if (!GetNodeAddressParameter(&parameter, &hasParameter)) return 0;
  if (!hasParameter) return 1;  // nothing to write: the node number is set on the adapter
  // The server refuses a write to a missing instance; that failure is the answer.
  const int port = GetConnectedCommModulePort(kTreeWorking);
  // CommAdapterInstance is not used here: port 0 is let through, and a port out of range gives
  // instance 0, which still goes on to the write.
  const int instance = port >= 0 && port < kModelPortCount ? GetPortSchemaInstance(port, kTreeWorking) : 0;
  // The node number is recorded in the ordinary column for every product.
  const HRESULT hr = WriteAdapterParameter(*this, instance, parameter, nNode, kOrdinaryNotification);
  if (FAILED(hr)) {
    TRACE_DUMP(1, u"  --CDriveInterface::SetCNetNodeAddress 01",
               "ERROR: Failed call to SetParameterValue: %08X SI: %d Parameter: %d", hr, instance, parameter);
    return 0;
  }
  return 1;
}

// ---------------------------------------------------------------------------------------------------------
// IP addresses

int CDriveInterface::GetENetIPAddress(int nModuleType, int nAddressType, int* pnAddr1, int* pnAddr2, int* pnAddr3,
                                      int* pnAddr4, int* pnCode) {
  *pnCode = 0;
  if (IsProductType125()) return *pnCode = kEmbeddedControllerModule, 0;
  // The project's address comes from the host and not from the adapter, so no parameter numbers or
  // instance are needed. GetAddress sets no code, so a failure there leaves it at 0.
  if (nAddressType == kProjectAddress) return GetAddress(2, pnAddr1, pnAddr2, pnAddr3, pnAddr4);

  int numbers[4] = {};
  int items = 0;
  // Types 1 to 3 are the adapter's own settings, kept as four parameters each, one per segment.
  // Type 1 is the address that SyncHostAddressToDrive compares with the project's.
  if (nAddressType >= 1 && nAddressType < kProjectAddress) {
    if (!GetIPAddressParameters(nAddressType, &numbers[0], &numbers[1], &numbers[2], &numbers[3], pnCode)) return 0;
  } else if (nAddressType >= kFirstActiveType && nAddressType <= kLastActiveType) {
    // Type 6, for example, asks for active item group 2. The call also tells through `items`
    // whether the four numbers are diagnostic items or parameters.
    if (!GetActiveIPAddressItems(nAddressType - kProjectAddress, &numbers[0], &numbers[1], &numbers[2], &numbers[3],
                                 &items, pnCode))
      return 0;
  } else {
    return 0;
  }
  const int instance = CommAdapterInstance(*this, nModuleType);
  if (instance == 0) return *pnCode = kNoAdapterInstance, 0;

  // All four segments are gathered before any output is set, so a failure on the third does not
  // leave the caller with half an address.
  LONG values[4] = {};
  for (int i = 0; i < 4; ++i) {
    const HRESULT hr = ReadAdapterValue(*this, instance, numbers[i], OnlineFlag(nModuleType), items != 0, &values[i]);
    if (FAILED(hr)) {
      CString text;
      text.Format(u"ERROR: Failed call to GetParameterValue: %08X SI: %d nSegmentParameter%d: %d", hr, instance,
                  i + 1, numbers[i]);
      TRACE_DUMP(1, u"  --CDriveInterface::GetENetIPAddress 01", "%s", text);
      return *pnCode = kReadFailed, 0;
    }
  }
  *pnAddr1 = values[0];
  *pnAddr2 = values[1];
  *pnAddr3 = values[2];
  *pnAddr4 = values[3];
  return 1;
}

int CDriveInterface::SetENetIPAddress(int nModuleType, int nAddressType, int nAddr1, int nAddr2, int nAddr3,
                                      int nAddr4, int* pnCode) {
  *pnCode = 0;
  if (IsProductType125()) return *pnCode = kEmbeddedControllerModule, 0;
  int numbers[4] = {};
  // Only the types that GetIPAddressParameters knows can be written; it sets the code itself when
  // it refuses one.
  if (!GetIPAddressParameters(nAddressType, &numbers[0], &numbers[1], &numbers[2], &numbers[3], pnCode)) return 0;
  const int instance = CommAdapterInstance(*this, nModuleType);
  if (instance == 0) return *pnCode = kNoAdapterInstance, 0;
  const int bytes[4] = {nAddr1, nAddr2, nAddr3, nAddr4};
  for (int i = 0; i < 4; ++i) {
    const HRESULT hr = WriteAdapterParameter(*this, instance, numbers[i], bytes[i], PendingWriteColumnOfProduct(*this));
    if (FAILED(hr)) {
      CString text;
      text.Format(u"ERROR: Failed call to SetParameterValue: %08X SI: %d nSegmentParameter%d: %d", hr, instance,
                  i + 1, numbers[i]);
      TRACE_DUMP(1, u"  --CDriveInterface::SetENetIPAddress 01", "%s", text);
      return *pnCode = kWriteFailed, 0;
    }
  }
  return 1;
}

// ---------------------------------------------------------------------------------------------------------
// The project's address

int CDriveInterface::GetAddress(int nAddressType, int* pnAddr1, int* pnAddr2, int* pnAddr3, int* pnAddr4) {
  static constexpr char16_t kTag[] = u"  --CDriveInterface::GetAddress 01";
  // The host's address is reached in steps: module to ITopology, its port to IPort2, and then the
  // address as text. Each CComPtr releases its interface on every return path.
  CComPtr<ITopology> topology;
  HRESULT hr = m_pNotRefcountedIModule != nullptr
                   ? m_pNotRefcountedIModule->QueryInterface(IID_ITopology, reinterpret_cast<void**>(&topology))
                   : E_POINTER;
  if (FAILED(hr) || topology == nullptr) {
    // A call can succeed and still hand back null, so the trace puts an error code in place of the
    // success code.
    TRACE_DUMP(1, kTag, "ERROR: creating ITopology: %08X", FAILED(hr) ? hr : E_NOINTERFACE);
    return 0;
  }
  CComPtr<IPort> port;
  hr = topology->get_Port(&port);
  if (FAILED(hr) || port == nullptr) {
    TRACE_DUMP(1, kTag, "ERROR: creating IPort: %08X", FAILED(hr) ? hr : E_POINTER);
    return 0;
  }
  CComPtr<IPort2> port2;
  hr = port->QueryInterface(IID_IPort2, reinterpret_cast<void**>(&port2));
  if (FAILED(hr) || port2 == nullptr) {
    TRACE_DUMP(1, kTag, "ERROR: creating IPort2: %08X", FAILED(hr) ? hr : E_NOINTERFACE);
    return 0;
  }
  CComBSTR address;
  hr = port2->get_Address(&address);
  if (FAILED(hr)) {
    TRACE_DUMP(1, kTag, "ERROR: calling get_Address: %08X", hr);
    return 0;
  }
  const CString text = address.m_str != nullptr ? CString(address.m_str) : CString();
  // Type 1 is a node number: "12" gives 12, and a text that does not start with a number gives 0,
  // which SyncHostAddressToDrive refuses.
  if (nAddressType == 1) {
    *pnAddr1 = _wtoi(text);
    return 1;
  }
  // Type 2 is an IP address; any other type fails without touching the outputs.
  if (nAddressType != 2) return 0;
  VARIANT_BOOL valid = VARIANT_FALSE;
  hr = port2->IsValidENetAddress(address, &valid);
  if (FAILED(hr)) {
    TRACE_DUMP(1, kTag, "ERROR: calling IsValidENetAddress: %08X", hr);
    return 0;
  }
  if (IsNewModule() && text.IsEmpty()) {
    // A module just added has no address yet.
    *pnAddr1 = *pnAddr2 = *pnAddr3 = *pnAddr4 = 0;
    return 1;
  }
  if (valid == VARIANT_FALSE) {
    TRACE_DUMP(1, kTag, "ERROR: Invalid ENet Address: %s", text);
    return 0;
  }
  return ParseAddressText(text, pnAddr1, pnAddr2, pnAddr3, pnAddr4);
}

int CDriveInterface::ParseAddressText(const CString& csText, int* pnAddr1, int* pnAddr2, int* pnAddr3,
                                      int* pnAddr4) {
  // The outputs are read here before anything is written, so callers must have initialised them.
  // That also holds for callers of GetAddress with type 2, and of GetENetIPAddress with type 4,
  // which pass their pointers through.
  int segments[4] = {*pnAddr1, *pnAddr2, *pnAddr3, *pnAddr4};
  // A text that cannot be split leaves the four outputs as they were, and the answer is still 1,
  // so success does not prove that an address was parsed.
  if (address_text::SplitDottedAddress(std::u16string_view(csText.GetString(), csText.GetLength()), segments)) {
    *pnAddr1 = segments[0];
    *pnAddr2 = segments[1];
    *pnAddr3 = segments[2];
    *pnAddr4 = segments[3];
  }
  return 1;
}

int CDriveInterface::GetAddressText(CString& csAddress) {
  if (IsProductType125()) return 0;
  int type = 0;
  // Only node numbers (1) and IP addresses (2) have a text form; for other types csAddress is left
  // unchanged.
  if (!GetAddressType(&type) || (type != 1 && type != 2)) return 0;
  int a[4] = {};
  if (!GetAddress(type, &a[0], &a[1], &a[2], &a[3])) return 0;
  if (type == 1)
    csAddress.Format(u"%d", a[0]);
  else
    csAddress.Format(u"%d.%d.%d.%d", a[0], a[1], a[2], a[3]);
  return 1;
}

// ---------------------------------------------------------------------------------------------------------
// The project's address copied into the adapter

int CDriveInterface::SyncHostAddressToDrive(int* pbChanged) {
  // These modules have no adapter address to bring in line, so the answer is success and pbChanged
  // keeps whatever the caller put there.
  if (IsEmbeddedConfigId() || IsProductType125()) return 1;
  *pbChanged = 0;
  // An adapter whose stored data was not loaded holds a default address, not the one the project stores.
  const int adapterPort = GetConnectedCommModulePort(kTreeWorking);
  if (adapterPort >= 0 && adapterPort < kModelPortCount && m_bPortStoredDataNotLoaded[adapterPort]) return 1;
  int type = 0;
  if (!GetAddressType(&type) || (type != 1 && type != 2)) return 0;
  int project[4] = {};
  if (!GetAddress(type, &project[0], &project[1], &project[2], &project[3])) return 0;

  // The adapter's notifications of these writes are the model's own, not changes made in the drive.
  struct WritingInstance {
    // The member is reset to 0 on every way out from here on, including the failed writes, so a
    // later change made in the drive is not taken for the model's own.
    int& member;
    ~WritingInstance() { member = 0; }
  } writing{m_nWritingSchemaInstance};

  if (type == 1) {
    // Zero or less is not accepted as a project node number, so an address text without a number
    // never reaches the adapter.
    if (project[0] <= 0) return 0;
    int configured = 0, hasParameter = 1;
    if (!GetCNetNodeAddress(&configured, &hasParameter)) return 0;
    // Nothing to write when the node is set on the adapter or already matches; pbChanged stays 0.
    // With 5 configured and 7 in the project the write goes ahead.
    if (!hasParameter || configured == project[0]) return 1;
    // Set just before the write, because notifications can arrive while the write is still
    // running.
    m_nWritingSchemaInstance = CommAdapterInstance(*this, kTreeWorking);
    if (!SetCNetNodeAddress(project[0])) return 0;
  } else {
    // With NAT in use the adapter's own address is left alone even if it differs from the
    // project's, and the answer is success without a change.
    if (m_bUsingNAT) return 1;
    int configured[4] = {};
    int code = 0;
    if (!GetENetIPAddress(kTreeWorking, 1, &configured[0], &configured[1], &configured[2], &configured[3], &code))
      return 0;
    // All four segments must match to skip the write; one difference rewrites the whole address,
    // not just that segment.
    if (std::equal(std::begin(configured), std::end(configured), std::begin(project))) return 1;
    m_nWritingSchemaInstance = CommAdapterInstance(*this, kTreeWorking);
    if (!SetENetIPAddress(kTreeWorking, 1, project[0], project[1], project[2], project[3], &code)) return 0;
  }
  *pbChanged = 1;
  // The adapter's configuration is no longer the one its configuration-change value was read with (an upload
  // may just have taken the drive's address and value): a comparison must look at its values again rather than
  // trust an equal value.
  const int commPort = GetConnectedCommModulePort(kTreeWorking);
  // A default-constructed CcvInfo replaces the stored one. Port 0 and ports out of range are left
  // out, the same range that CommAdapterInstance accepts.
  if (commPort >= 1 && commPort < kModelPortCount) SetPortCcvInfo(commPort, CcvInfo(), kTreeWorking);
  // The stored texts date from before the address was written, so both the working tree's and the
  // cache's are emptied. This is reached only after a successful write; an address that already
  // matched keeps them.
  SetModuleText(kTreeWorking, CString());
  SetModuleText(kTreeCache, CString());
  return 1;
}

// Writes the project's address without comparing it first. Unlike SyncHostAddressToDrive it does
// not look at NAT or at the port's stored data, does not mark the writing instance and does not
// reset the configuration-change value, so the two are not interchangeable.
int CDriveInterface::WriteProjectAddressToDrive() {
  if (IsEmbeddedConfigId() || IsProductType125()) return 1;
  int type = 0;
  if (!GetAddressType(&type)) return 0;
  int project[4] = {};
  if (!GetAddress(type, &project[0], &project[1], &project[2], &project[3])) return 0;
  // An adapter without a node parameter makes this a success with nothing written.
  if (type == 1) return SetCNetNodeAddress(project[0]);
  int code = 0;
  // The detailed status code is dropped; callers learn only whether the write succeeded.
  if (type == 2) return SetENetIPAddress(kTreeWorking, 1, project[0], project[1], project[2], project[3], &code);
  return 0;
}

// ---------------------------------------------------------------------------------------------------------
// Static assemblies of the drive with the embedded controller

int CDriveInterface::GetSANumber(int* pnNumber, int nModuleType) {
  // The reverse of the address methods above: only product type 125 gets past this test.
  if (!IsProductType125()) return 0;
  const int host = GetHostSchemaInstance(nModuleType);
  // The number belongs to the host's schema instance, not to a communication adapter, and
  // instances start at 1.
  if (host < 1 || m_pIQXDrivePeerCommunication == nullptr) return 0;
  LONG number = 0;
  const HRESULT hr = m_pIQXDrivePeerCommunication->GetActiveSANumber(host, &number);
  if (FAILED(hr)) {
    TRACE_DUMP(1, u"  --CDriveInterface::GetSANumber 01", "ERROR: calling GetActiveSANumber: %08X SI: %d", hr, host);
    return 0;
  }
  *pnNumber = number;
  return 1;
}

// Sends the refresh request for the host instance and reports only whether it was accepted. The
// number itself is not returned here; GetSANumber reads it.
int CDriveInterface::UpdateSANumberFromDBMgr(int nModuleType) {
  if (!IsProductType125()) return 0;
  const int host = GetHostSchemaInstance(nModuleType);
  if (m_pIQXDriveSchemaManager == nullptr) return 0;
  CComBSTR empty(u"");
  LONG unused = 0;
  const HRESULT hr = m_pIQXDriveSchemaManager->SetGenericData(host, kGenericRefreshSANumber, empty, 0, &unused);
  if (FAILED(hr)) {
    TRACE_DUMP(1, u"  --CDriveInterface::UpdateSANumberFromDBMgr 01",
               "ERROR: Failed call to SetGenericData(%d %d): %08X", kGenericRefreshSANumber, host, hr);
    return 0;
  }
  return 1;
}
