// The definition dialog of the multi-drive communication adapter (template 103): the adapter's own revision and
// up to five drives in its ports 0 to 4, one four-row slot each in the module data grid (type with its button,
// display name, the I/O member names, and the network start and reference choices). A slot's button adds a drive
// through the drive database's device chooser or opens the slot's settings (CMultiDriveSettings); OK checks the
// names and the slot sequence before the base's apply.
#pragma once
#include <array>
#include <set>

#include "definition/BaseDriveModDefDlg.h"
#include "definition/ModDefIds.h"

class CVK4MultiDriveModDefDlg : public CBaseDriveModDefDlg {
  DECLARE_DYNAMIC(CVK4MultiDriveModDefDlg)

 public:
  static constexpr UINT kTemplateId = moddef_ids::kMultiDriveTemplate;

  explicit CVK4MultiDriveModDefDlg(CWnd* parent = nullptr);
  ~CVK4MultiDriveModDefDlg() override;

  BOOL OnInitDialog() override;
  void OnGridClickedButton(long row, long column, int flags) override;
  BOOL UpdateIOControls() override;
  BOOL UpdateRevisionChangeFlag() override;
  // Moves the adapter (not a drive) of the cache tree to the chosen firmware revision.
  BOOL UpdateCacheForRevisionChange(BOOL* changed) override;
  BOOL UpdateCacheForConfigCodeChange(BOOL* changed) override;
  BOOL LoadDeviceAttributes(int moduleType) override;
  BOOL ApplyNetworkSettings(BOOL checkOnly) override;

  HRESULT OnMajorRevChange() override;
  HRESULT OnMinorRevChange() override;

  // The definition key of a slot drive with these codes, as the drive model stores a slot's drive.
  static CString SlotDriveKey(int brand, int language, int family, int config, int major, int minor);

  // ---- what the slot settings read of this dialog ---------------------------------------------------------------
  int LastDriveSlot() const { return m_nLastDriveSlot; }
  const std::set<int>& DriveFamilies() const { return m_DriveFamilies; }
  // A negative port becomes the adapter's port (read once); E_FAIL unless the port is 0 to 14.
  HRESULT GetProperModuleType(int* port);
  // One module attribute of `port` of tree `moduleType` (family preset -1, the others 0).
  HRESULT GetSchemaInstance(int moduleType, int port, int* value);
  HRESULT GetBrandCode(int moduleType, int port, int* value);
  HRESULT GetLanguageCode(int moduleType, int port, int* value);
  HRESULT GetFamilyCode(int moduleType, int port, int* value);
  HRESULT GetConfigCode(int moduleType, int port, int* value);
  HRESULT GetMajorRevision(int moduleType, int port, int* value);
  HRESULT GetMinorRevision(int moduleType, int port, int* value);
  // The slot's name in the project ("" after a failed read, which is explained).
  CString GetDrivePortName(int slot);
  // The name the slot shows: the port name or "Drive_<slot>"; "" above the last drive.
  CString GetDriveDisplayName(int slot);
  // The family text of the drive's firmware database file ("" when none matches); 0 on a failed read.
  BOOL GetDriveTypeName(int brand, int language, int family, int configCode, int major, int minor, CString& type);
  IQXPortValidation* GetPortValidation();
  IQXOfflineFileInterface* GetOfflineFileInterface();
  // Whether a drive sits in the slot, and whether its family is one this adapter takes.
  void GetDriveSlotState(int slot, BOOL* present, BOOL* supported);
  // Explains a failure in the dialog's error state.
  void ExplainFailure(const CString& operation) { ShowErrorExplanation(operation); }

 protected:
  DECLARE_MESSAGE_MAP()

  void OnOK() override;
  void OnCreateDB();
  void OnSyncCommand();
  void OnWebUpdate();
  void OnRevisionListChange();

  // m_nLastDriveSlot from the cache tree; 0 on a failed read.
  BOOL UpdateDrivesCount();
  // Rewrites the slot's cells; `newDrive` preselects "1" in both choices, `reset` drops the choices' values.
  BOOL UpdateDrivePortControls(int slot, BOOL newDrive, BOOL reset);
  // The slot's button and the enables of its choices.
  BOOL UpdateDriveSlotEnables(int slot);
  // Adds a device to the empty slot through the device chooser: TRUE when a drive was added.
  BOOL AddDriveToSlot(int slot, BOOL* added);
  // The OK checks of the slots in order: FALSE when one failed (its message shown, or the gap question declined).
  BOOL CheckDriveSlots();

  // The cell value of a slot's choice, and its value set.
  CString ChoiceValue(int row);
  void SetChoiceValue(int row, const CString& value);

  int m_nButtonCol = 1;
  int m_nStartRowOffset = 1;
  int m_nSecondPairOffset = 2;
  int m_nRowsPerDrive = 4;
  int m_nDriveSlots = 5;
  int m_nLastDriveSlot = -1;
  int m_nAdapterPort = -1;
  std::array<int, 15> m_TagLengths{};
  // The port validation object is the base's (m_pIQXPortValidation), made here when the base could not.
  IQXOfflineFileInterface* m_pIQXOfflineFileInterface = nullptr;
  std::set<int> m_DriveFamilies;

 private:
  HRESULT ReadSlotAttribute(int moduleType, int port, int attribute, int preset, int* value);
  // The grid's value of (row, col), and a value written under the grid's lock.
  CString CellValue(long row, long col);
  void WriteCell(long row, long col, const CString& value);
};
