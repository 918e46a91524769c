// The communication adapter table and the model's look-ups in it. Every look-up reads the working tree's
// adapter codes, except the datalink enables, which belong to the adapter found online.
#include "model/CommAdapterTable.h"

#include <iterator>

#include "model/DriveInterface.h"

namespace comm_adapter {
namespace {

// Maps the family and configuration code of a communication adapter to its address type, default
// port and parameter numbers. The model's look-ups fetch a row by its two codes and turn one cell
// into an answer, with 0 in a parameter cell meaning that the adapter has none. Two markers share
// the columns with plain numbers and must be tested before the cell is used: one leaves the port
// to the host's family, the other says the node address cannot be configured.
constexpr int P = kPortByHostFamily;
constexpr int N = kNodeNotConfigurable;

// family, config, address type, default port, datalink enable, BOOTP, node cfg, node actual, address selection,
// address source, IP, mask, gateway, active IP, active mask, active gateway, active values are diagnostic items
constexpr Row kRows[] = {
    {0, 3, 1, 2, 23, 0, N, 2, 0, 0, 0, 0, 0, 0, 0, 0, false},
    {0, 9, 2, 2, 33, 2, 0, 0, 0, 0, 3, 7, 11, 15, 19, 23, false},
    {0, 26, 1, P, 14, 0, 3, 4, 0, 0, 0, 0, 0, 0, 0, 0, false},
    {0, 28, 1, P, 14, 0, 3, 4, 0, 0, 0, 0, 0, 0, 0, 0, false},
    {0, 32, 2, P, 24, 3, 0, 0, 0, 0, 4, 8, 12, 37, 41, 45, true},
    {0, 43, 2, P, 26, 3, 0, 0, 3, 0, 4, 8, 12, 37, 41, 45, true},
    {0, 132, 2, 1, 0, 2, 0, 0, 0, 0, 3, 7, 11, 34, 38, 42, true},
    {0, 133, 2, 5, 0, 2, 0, 0, 0, 0, 3, 7, 11, 34, 38, 42, true},
    {0, 139, 1, 1, 0, 0, 2, 3, 0, 0, 0, 0, 0, 0, 0, 0, false},
    {0, 140, 1, 5, 0, 0, 2, 3, 0, 0, 0, 0, 0, 0, 0, 0, false},
    {160, 128, 2, 13, 0, 36, 0, 0, 0, 37, 38, 42, 46, 49, 53, 57, true},
    {160, 225, 2, 5, 0, 4, 0, 0, 5, 6, 7, 11, 15, 55, 59, 63, true},
    {160, 228, 1, 5, 0, 0, 5, 6, 0, 0, 0, 0, 0, 0, 0, 0, false},
};

bool IsRatingDriveFamily(int nHostFamily) { return nHostFamily == 144 || nHostFamily == 145; }

}  // namespace

// The row points into the constant table, so it stays valid and must not be freed; null means that
// the pair is not listed.
const Row* Find(int nFamily, int nConfig) {
  for (const Row& row : kRows)
    if (row.family == nFamily && row.config == nConfig) return &row;
  return nullptr;
}

int DefaultPort(const Row& row, int nHostFamily) {
  if (row.defaultPort != kPortByHostFamily) return row.defaultPort;
  // For adapter 0/26 this gives port 6 on host family 144, port 4 on 145 and port 5 on others; 0/9
  // has a fixed port 2 and never gets here.
  return nHostFamily == 144 ? 6 : nHostFamily == 145 ? 4 : 5;
}

// The host family is tested first: configuration 3 gives 28 on family 144 but 31 on a host outside
// 144 and 145. The adapter's own family is not looked at.
int KeyingId(int nConfig, int nHostFamily) {
  if (IsRatingDriveFamily(nHostFamily)) return 28;
  switch (nConfig) {
    case 3:
    case 9:
      return 31;
    case 26:
    case 28:
    case 32:
    case 43:
      return 30;
    case 132:
    case 133:
    case 139:
    case 140:
      return 29;
    default:
      return 0;
  }
}

// Has to name the same families as kRows: for a family missing here GetAddressType returns 1
// without looking at its rows.
bool HasFamily(int nFamily) { return nFamily == 0 || nFamily == 160; }

const Row* OfWorkingTree(const CDriveInterface& model) {
  return Find(model.m_nConnectedCommModuleFamilyCode, model.m_nConnectedCommModuleConfigCode);
}

}  // namespace comm_adapter

namespace {

// The four numbers from the first; the outputs are cleared first and stay 0 when there is none.
int FourNumbers(int nFirst, int nStatusWhenNone, int* pnSeg1, int* pnSeg2, int* pnSeg3, int* pnSeg4, int* pnStatus) {
  // The four numbers are consecutive: first 8 gives 8, 9, 10 and 11. The status is written only on
  // failure, so on success the caller's value stands.
  if (nFirst == 0) {
    *pnStatus = nStatusWhenNone;
    return 0;
  }
  *pnSeg1 = nFirst;
  *pnSeg2 = nFirst + 1;
  *pnSeg3 = nFirst + 2;
  *pnSeg4 = nFirst + 3;
  return 1;
}

}  // namespace

int CDriveInterface::GetAddressType(int* pnAddressType) {
  if (pnAddressType == nullptr) return 0;
  if (!comm_adapter::HasFamily(m_nConnectedCommModuleFamilyCode)) return 1;  // the caller's value stands
  const comm_adapter::Row* row = comm_adapter::OfWorkingTree(*this);
  if (row == nullptr) return 0;
  *pnAddressType = row->addressType;
  return 1;
}

// Returns 1 even when no row is found and the port was not written, so callers must preset the
// port and check it.
int CDriveInterface::GetDefaultCommModulePort(int* pnPort) {
  const comm_adapter::Row* row = comm_adapter::OfWorkingTree(*this);
  if (row != nullptr && pnPort != nullptr) *pnPort = comm_adapter::DefaultPort(*row, m_nDeviceFamilyCode);
  return 1;
}

// The port where an adapter is expected while none is connected, or -1. The preset -1 shows when
// the table had no row, and the range check keeps the result usable as a port index; port 0 is
// refused.
int CDriveInterface::PortOfAdapterToCome(int nModuleType) {
  if (IsProductType125() || m_bUsesConnectedCommModule || GetConnectedCommModulePort(nModuleType) > 0) return -1;
  int port = -1;
  if (!GetDefaultCommModulePort(&port) || port < 1 || port >= kModelPortCount) return -1;
  return port;
}

int CDriveInterface::GetCommModuleKeyingId() {
  return comm_adapter::KeyingId(m_nConnectedCommModuleConfigCode, m_nDeviceFamilyCode);
}

int CDriveInterface::GetDatalinkEnableParameter(int* pnParameter) {
  const comm_adapter::Row* row =
      comm_adapter::Find(m_nConnectedCommModuleFamilyCode, m_nOnlineConnectedCommModuleConfigCode);
  if (row == nullptr || row->datalinkEnable == 0 || pnParameter == nullptr) return 0;
  *pnParameter = row->datalinkEnable;
  return 1;
}

int CDriveInterface::GetNodeAddressParameter(int* pnParameter, int* pbHasParameter) {
  const comm_adapter::Row* row = comm_adapter::OfWorkingTree(*this);
  if (row == nullptr || row->nodeConfigured == 0) return 0;
  if (row->nodeConfigured == comm_adapter::kNodeNotConfigurable) {
    // The flag is written only in this case, so the caller presets it to nonzero to tell the two
    // successes apart. The parameter is left alone.
    if (pbHasParameter != nullptr) *pbHasParameter = 0;
    return 1;
  }
  if (pnParameter != nullptr) *pnParameter = row->nodeConfigured;
  return 1;
}

int CDriveInterface::GetActualNodeAddressParameter(int* pnParameter) {
  const comm_adapter::Row* row = comm_adapter::OfWorkingTree(*this);
  // Independent of the configured address: adapter 0/3 has no configurable node address, yet it
  // has parameter 2 here.
  if (row == nullptr || row->nodeActual == 0 || pnParameter == nullptr) return 0;
  *pnParameter = row->nodeActual;
  return 1;
}

// nAddressType selects 1 the IP address, 2 the mask, 3 the gateway: for adapter 0/32 type 2 gives
// 8 to 11. A missing address is tested before the selector, so status 2 wins over 3. The output
// pointers must not be null.
int CDriveInterface::GetIPAddressParameters(int nAddressType, int* pnSeg1, int* pnSeg2, int* pnSeg3, int* pnSeg4,
                                            int* pnStatus) {
  *pnSeg1 = *pnSeg2 = *pnSeg3 = *pnSeg4 = 0;
  const comm_adapter::Row* row = comm_adapter::OfWorkingTree(*this);
  if (row == nullptr || row->ipAddress == 0) {
    *pnStatus = 2;
    return 0;
  }
  const int first[] = {row->ipAddress, row->subnetMask, row->gateway};
  if (nAddressType < 1 || nAddressType > static_cast<int>(std::size(first))) {
    *pnStatus = 3;
    return 0;
  }
  return FourNumbers(first[nAddressType - 1], 2, pnSeg1, pnSeg2, pnSeg3, pnSeg4, pnStatus);
}

// Works like GetIPAddressParameters on the active columns, and also tells whether the numbers are
// diagnostic items: adapter 160/128 type 3 gives 57 to 60 with the flag 1, 0/9 type 2 gives 19 to
// 22 with 0.
int CDriveInterface::GetActiveIPAddressItems(int nAddressType, int* pnSeg1, int* pnSeg2, int* pnSeg3, int* pnSeg4,
                                             int* pbDiagnosticItems, int* pnStatus) {
  *pnSeg1 = *pnSeg2 = *pnSeg3 = *pnSeg4 = 0;
  *pbDiagnosticItems = 0;
  const comm_adapter::Row* row = comm_adapter::OfWorkingTree(*this);
  if (row == nullptr || row->activeIpAddress == 0) {
    *pnStatus = 2;
    return 0;
  }
  const int first[] = {row->activeIpAddress, row->activeSubnetMask, row->activeGateway};
  if (nAddressType < 1 || nAddressType > static_cast<int>(std::size(first))) {
    *pnStatus = 3;
    return 0;
  }
  *pbDiagnosticItems = row->activeAreItems ? 1 : 0;
  return FourNumbers(first[nAddressType - 1], 2, pnSeg1, pnSeg2, pnSeg3, pnSeg4, pnStatus);
}
