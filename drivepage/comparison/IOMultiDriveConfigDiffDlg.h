// The I/O configuration differences dialog of several drives behind one communication adapter: ports 0 to 4
// of the module compared by the devices' family and configuration (rows 1 to 5, the project's device name in
// column 1, the drive's in column 2). It offers only the upload: every differing port takes the device found
// online into the project's cache tree.
#pragma once
#include <array>

#include "comparison/IOConfigDifferencesDlg.h"

class CIOMultiDriveConfigDiffDlg : public CIOConfigDifferencesDlg {
 public:
  static constexpr int kPortCount = 5;

  CIOMultiDriveConfigDiffDlg(CWnd* parent, IDriveModule* driveModule, IQXDriveSchemaManager* schemaManager,
                             BOOL onlineCorrelation, const CString& moduleLocation, const CString& driveAddress,
                             int onlineSI, const std::array<int, kPortCount>& projectPortSI, BOOL statusBit18,
                             BOOL statusBit1, CLongCOMOperation* longOperation);

  // The upload changed the project's devices.
  BOOL GetPeripheralsChanged() const { return m_bPeripheralsChanged; }
  BOOL PeripheralsMatch() const { return m_bPeripheralsMatch; }
  BOOL PortDiffers(int port) const { return m_bPortDiffers[static_cast<size_t>(port)]; }

  BOOL UpdatePeripherals();
  // Every differing port's online device into the project's cache tree. A port whose device was deleted but
  // whose replacement could not be made stays empty: the result is then FALSE and recorded as partly written,
  // so that the caller drops the cache tree instead of committing it.
  BOOL UploadPeripherals();

  BOOL OnInitDialog() override;
  BOOL AutoUpload() override;
  void OnPbUpload() override;
  void UpdateMessage() override;
  void UpdateControls(BOOL disableButtons) override;

 protected:
  // One device's family, configuration and name (nothing for an instance below 1); FALSE (traced) on failure.
  BOOL ReadDevice(LONG si, LONG& family, LONG& config, CString& name);

  BOOL m_bPeripheralsChanged = FALSE;
  BOOL m_bPeripheralsMatch = TRUE;
  std::array<CString, kPortCount> m_strOnlineDeviceNames;
  std::array<CString, kPortCount> m_strProjectDeviceNames;
  std::array<int, kPortCount> m_nProjectPortSI{};
  std::array<int, kPortCount> m_nOnlinePortSI{};
  std::array<BOOL, kPortCount> m_bPortDiffers{};
  int m_nProjectCol = 1;
  int m_nDriveCol = 2;
};
