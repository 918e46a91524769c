// The adapter's address settings and the drive file import. A drive's file taken into another drive must not move
// the project's module to the address of the drive it came from, nor take an address the file lacks: the import
// leaves the project's adapter its IP address, subnet mask and gateway whatever the file holds. The file's adapter
// is given them before anything is compared, so that a port differing only there is no difference to import, and
// they are put back after the import for the ways in which it takes the adapter from elsewhere. One that cannot be
// put back leaves the import unfinished (nothing committed), never done with the file's setting in the project.
#include "FileImport/FileImportDlg.h"

#include "PVComponents/TraceLog.h"
#include "drivedb/DriveDbIds.h"
#include "services/DriveModuleCodes.h"

namespace {

bool IsEmptyAddress(const std::array<int, 4>& address) {
  return address[0] == 0 && address[1] == 0 && address[2] == 0 && address[3] == 0;
}

CString AddressTag(const char* method, int step) {
  CString tag;
  tag.Format(u"  --CFileImportDlg::%s %02d", CString(method).GetString(), step);
  return tag;
}

}  // namespace

void CFileImportDlg::ReadProjectAddresses() {
  for (int setting = 1; setting <= kFileImportKeptAddressSettings; ++setting) {
    const size_t index = static_cast<size_t>(setting - 1);
    std::array<int, 4>& address = m_projectAddresses[index];
    int status = 0;
    // An adapter without the setting (or a module without an adapter) has nothing to keep.
    m_projectAddressKept[index] =
        SUCCEEDED(m_pIDriveModule->GetIPAddress(drive_module::kModuleWorking, setting, &address[0], &address[1],
                                                &address[2], &address[3], &status)) &&
        status == 0 && !IsEmptyAddress(address);
  }
}

void CFileImportDlg::AlignFileAddresses() {
  constexpr char kMethod[] = "AlignFileAddresses";
  // Only a file's adapter that can be taken as the project's holds settings an import would keep; one the
  // project's module replaces is not taken at all.
  if (m_bIsProductCode125 || m_bCommPortReplaced || !IsFileImportPeripheralPort(m_nImportCommPort) ||
      !HasDevice(1, m_nImportCommPort))
    return;
  bool anyKept = false;
  for (bool kept : m_projectAddressKept) anyKept = anyKept || kept;
  if (!anyKept) return;
  CComPtr<IQXDriveParameter> parameters;
  HRESULT hr = parameters.CoCreateInstance(CLSID_QXDriveParameter);
  if (FAILED(hr)) {
    TRACE_DUMP(1, AddressTag(kMethod, 1).GetString(), u"ERROR: creating IQXDriveParameter: %08X",
               static_cast<unsigned>(hr));
    return;
  }
  const int fileSi = m_anSchemaInstance[1][static_cast<size_t>(m_nImportCommPort)];
  for (int setting = 1; setting <= kFileImportKeptAddressSettings; ++setting) {
    const size_t index = static_cast<size_t>(setting - 1);
    if (!m_projectAddressKept[index]) continue;
    int first = 0;
    hr = m_pIDriveModule->GetModuleAttribute(drive_module::kModuleWorking, drive_module::kAttrAddressSettingParameter,
                                             setting, &first);
    if (FAILED(hr)) {
      TRACE_DUMP(1, AddressTag(kMethod, 2).GetString(), u"ERROR: Call to GetModuleAttribute(%d, %d, %d): %08X",
                 drive_module::kModuleWorking, drive_module::kAttrAddressSettingParameter, setting,
                 static_cast<unsigned>(hr));
      continue;
    }
    for (int byte = 0; byte < 4; ++byte) {
      hr = parameters->SetParameterValue(fileSi, first + byte, m_projectAddresses[index][static_cast<size_t>(byte)]);
      if (FAILED(hr))
        TRACE_DUMP(1, AddressTag(kMethod, 3).GetString(), u"ERROR: Call to SetParameterValue(%d): %08X SI: %d",
                   first + byte, static_cast<unsigned>(hr), fileSi);
    }
  }
}

BOOL CFileImportDlg::KeepProjectAddresses(CString& failure) {
  constexpr char kMethod[] = "KeepProjectAddresses";
  failure.Empty();
  for (int setting = 1; setting <= kFileImportKeptAddressSettings; ++setting) {
    const size_t index = static_cast<size_t>(setting - 1);
    if (!m_projectAddressKept[index]) continue;
    std::array<int, 4> now{};
    int status = 0;
    const std::array<int, 4>& kept = m_projectAddresses[index];
    if (SUCCEEDED(m_pIDriveModule->GetIPAddress(drive_module::kModuleWorking, setting, &now[0], &now[1], &now[2],
                                                &now[3], &status)) &&
        status == 0 && now == kept)
      continue;
    status = 0;
    const HRESULT hr = m_pIDriveModule->SetIPAddress(drive_module::kModuleWorking, setting, kept[0], kept[1], kept[2],
                                                     kept[3], &status);
    if (SUCCEEDED(hr) && status == 0) continue;
    TRACE_DUMP(1, AddressTag(kMethod, 1).GetString(), u"ERROR: SetIPAddress(%d): %08X status %d", setting,
               static_cast<unsigned>(hr), status);
    // The other settings are still put back; the first that was not is named.
    if (failure.IsEmpty())
      failure.Format(u"SetIPAddress(%d): %08X status %d", setting, static_cast<unsigned>(hr), status);
  }
  return failure.IsEmpty() ? TRUE : FALSE;
}
