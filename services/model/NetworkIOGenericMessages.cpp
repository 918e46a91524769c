// Generic CIP messages to the devices of the online tree, and the small settings applied to the host device
// when a module is created or its communication format is forced: the static-assembly selection, the network
// reference and the network start selection.
#include "PVComponents/TraceLog.h"
#include "model/DriveInterface.h"
#include "model/GenericDataText.h"

namespace {

// Each setting has one type number for writing and another for reading: 3023 and 3036 for the
// reference, 3025 and 3037 for the start.
constexpr LONG kGenericNetworkReferenceWrite = 3023;
constexpr LONG kGenericNetworkStartWrite = 3025;
constexpr LONG kGenericNetworkReferenceRead = 3036;
constexpr LONG kGenericNetworkStartRead = 3037;
// The network reference these families may take from port 15, which is not a port of the tree.
constexpr int kReferenceFromPort15 = 15;

bool TakesReferenceFromPort15(int nFamily) { return nFamily >= 72 && nFamily <= 74; }

}  // namespace

// csData carries the request in and the answer out. A set empties it whether or not the call
// succeeds. A get replaces it with the reply as text, and on failure leaves the request text in
// place, as do the checks made before anything is sent.
int CDriveInterface::SendGeneric(int nPort, LONG bVirtual, LONG bSet, int nClass, int nInstance, int nAttribute,
                                 CString& csData) {
  const int instance = GetPortSchemaInstance(nPort, kTreeOnline);
  if (instance == 0) {
    TRACE_DUMP(1, u"  --CDriveInterface::SendGeneric 01", "ERROR: No online schema instance at port %d", nPort);
    return 0;
  }
  std::vector<BYTE> request;
  if (!drive_model::ParseGenericDataText(csData, &request)) {
    // The request buffer holds 128 bytes: a longer request is refused rather than cut.
    TRACE_DUMP(1, u"  --CDriveInterface::SendGeneric 02", "ERROR: More than %d data values", drive_model::kMaxGenericBytes);
    return 0;
  }
  IQXDriveControlWithGenericStreamAccess* generic = m_pIQXDriveControlWithGenericStreamAccess;
  if (generic == nullptr) return 0;
  const LONG count = static_cast<LONG>(request.size());

  if (bSet) {
    const HRESULT hr = bVirtual ? generic->VirtualSetAttribute(instance, nClass, nInstance, nAttribute, count, request.data())
                                : generic->SetAttribute(instance, nClass, nInstance, nAttribute, count, request.data());
    csData.Empty();
    if (FAILED(hr)) {
      TRACE_DUMP(1, u"  --CDriveInterface::SendGeneric 03", "ERROR: Failed generic set: %08X SI: %d", hr, instance);
      return 0;
    }
    return 1;
  }

  // This is a raw COM pointer, so each path must release it exactly once: the failure branch does
  // so when a stream was returned, and the reading path does so right after Read.
  IStream* reply = nullptr;
  HRESULT hr = S_OK;
  // A get without data values uses the plain call; the variant with data is used only when there
  // are bytes to send along.
  if (count == 0) {
    hr = bVirtual ? generic->VirtualGetAttribute(instance, nClass, nInstance, nAttribute, &reply)
                  : generic->GetAttribute(instance, nClass, nInstance, nAttribute, &reply);
  } else {
    hr = bVirtual
             ? generic->VirtualGetAttributeWithData(instance, nClass, nInstance, nAttribute, count, request.data(), &reply)
             : generic->GetAttributeWithData(instance, nClass, nInstance, nAttribute, count, request.data(), &reply);
  }
  if (FAILED(hr) || reply == nullptr) {
    if (reply != nullptr) reply->Release();
    TRACE_DUMP(1, u"  --CDriveInterface::SendGeneric 04", "ERROR: Failed generic get: %08X SI: %d", hr, instance);
    return 0;
  }
  BYTE answer[drive_model::kMaxGenericBytes] = {};
  ULONG read = 0;
  LARGE_INTEGER start{};
  // A stream's position can stand at its end after it was filled, so it is moved back to the
  // start; otherwise Read could return nothing.
  hr = reply->Seek(start, STREAM_SEEK_SET, nullptr);
  // Read takes at most the buffer's size and may return fewer bytes. Only the number it reports is
  // formatted, so the zeros that pad the buffer never show up as data.
  if (SUCCEEDED(hr)) hr = reply->Read(answer, sizeof(answer), &read);
  reply->Release();
  if (FAILED(hr)) {
    TRACE_DUMP(1, u"  --CDriveInterface::SendGeneric 05", "ERROR: Failed reading the reply: %08X SI: %d", hr, instance);
    return 0;
  }
  csData = drive_model::FormatGenericDataText(answer, read > sizeof(answer) ? sizeof(answer) : read);
  return 1;
}

// Accepts 100 to 109, both ends included, and only for the product type tested. A refused number
// leaves the earlier selection standing. The choice is just stored in the member here; nothing is
// sent to a device.
int CDriveInterface::SetStaticAssemblySelection(int nConfigId) {
  if (!IsProductType125() || nConfigId < 100 || nConfigId > 109) return 0;
  m_nStaticAssemblySelection = nConfigId;
  return 1;
}

// Points the host's network reference at the communication module's port, but only when it is set
// to something else. With the module on port 5, a value of 0 or 5 is left alone and 4 is replaced
// by 5; 15 is kept for families 72 to 74 and replaced by 5 for the others. Leaving the value alone
// counts as success.
int CDriveInterface::SetNetworkReference(int nModuleType) {
  const int host = GetHostSchemaInstance(nModuleType);
  const int port = GetConnectedCommModulePort(nModuleType);
  if (host < 1 || m_pIQXDriveSchemaManager == nullptr) return 0;
  CComBSTR text(u"");
  // Starting at -1 keeps a read that succeeds without supplying a value from looking like 0, which
  // means "leave the setting alone".
  LONG value = -1;
  LONG status = 0;
  HRESULT hr = m_pIQXDriveSchemaManager->GetGenericData(host, kGenericNetworkReferenceRead, &text, &value, &status);
  if (FAILED(hr)) {
    TRACE_DUMP(1, u"  --CDriveInterface::SetNetworkReference 01",
               "ERROR: Call to GetGenericData Failed: %08X Type: %d SI: %d", hr,
               static_cast<int>(kGenericNetworkReferenceRead), host);
    return 0;
  }
  if (value == 0 || value == port ||
      (TakesReferenceFromPort15(GetDeviceFamilyCode(nModuleType, 0)) && value == kReferenceFromPort15))
    return 1;
  // The text that came with the read is handed back unchanged; only the number is replaced.
  hr = m_pIQXDriveSchemaManager->SetGenericData(host, kGenericNetworkReferenceWrite, text, port, &status);
  if (FAILED(hr)) {
    TRACE_DUMP(1, u"  --CDriveInterface::SetNetworkReference 02",
               "ERROR: Call to SetGenericData Failed: %08X Type: %d SI: %d", hr,
               static_cast<int>(kGenericNetworkReferenceWrite), host);
    return 0;
  }
  return 1;
}

// Works like SetNetworkReference with its own pair of type numbers, but has no exception for port
// 15: any value other than 0 or the module's port is overwritten with that port.
int CDriveInterface::SetNetworkStart(int nModuleType) {
  const int host = GetHostSchemaInstance(nModuleType);
  const int port = GetConnectedCommModulePort(nModuleType);
  if (host < 1) {
    TRACE_DUMP(1, u"  --CDriveInterface::SetNetworkStart 01", "ERROR: Invalid schema instance: %d", host);
    return 0;
  }
  if (m_pIQXDriveSchemaManager == nullptr) return 0;
  CComBSTR text(u"");
  LONG value = -1;
  LONG status = 0;
  HRESULT hr = m_pIQXDriveSchemaManager->GetGenericData(host, kGenericNetworkStartRead, &text, &value, &status);
  if (FAILED(hr)) {
    TRACE_DUMP(1, u"  --CDriveInterface::SetNetworkStart 02", "ERROR: Call to GetGenericData Failed: %08X Type: %d SI: %d",
               hr, static_cast<int>(kGenericNetworkStartRead), host);
    return 0;
  }
  if (value == 0 || value == port) return 1;
  hr = m_pIQXDriveSchemaManager->SetGenericData(host, kGenericNetworkStartWrite, text, port, &status);
  if (FAILED(hr)) {
    TRACE_DUMP(1, u"  --CDriveInterface::SetNetworkStart 03", "ERROR: Call to SetGenericData Failed: %08X Type: %d SI: %d",
               hr, static_cast<int>(kGenericNetworkStartWrite), host);
    return 0;
  }
  return 1;
}
