// The automatic device configuration settings of a drive module's ports: one grid row per port that holds a
// device, with whether its device is configured automatically and whether its fault fails the drive's
// connection, and the safety password of the family 160 / configuration 65 device. OK writes every row back
// to the drive model and commits; Cancel writes nothing. The owner hands over the drive model and the schema
// manager (both setters) before running it.
#pragma once
#include "drivedb/DriveDbCore.h"
#include "kpl/afx.h"
#include "kpl/atl.h"
#include "kpl/grid/grid.h"
#include "services/IDriveModule.h"
#include "SelectionIds.h"

class ADCSettingsDlg;

// The settings grid: passes each check box click on to its dialog once the box holds its new value.
class ADCSettingsGrid : public CGXGridWnd {
 public:
  ADCSettingsGrid() = default;
  void SetOwnerDialog(ADCSettingsDlg* dialog) { m_pOwnerDialog = dialog; }
  void OnClickedButtonRowCol(ROWCOL row, ROWCOL col) override;

 private:
  ADCSettingsDlg* m_pOwnerDialog = nullptr;
};

class ADCSettingsDlg : public CDialog {
  DECLARE_DYNAMIC(ADCSettingsDlg)

 public:
  explicit ADCSettingsDlg(CWnd* parent = nullptr);

  // Holds a reference of its own to the drive model; releases the one it held.
  void SetDriveModule(const CComPtr<IDriveModule>& driveModule);
  // Borrowed: the owner keeps the schema manager alive while the dialog runs.
  void SetSchemaManager(IQXDriveSchemaManager* schemaManager) { m_pIQXDriveSchemaManager = schemaManager; }

  BOOL OnInitDialog() override;
  virtual void OnGridClickedButton(ROWCOL row, ROWCOL col);

 protected:
  void DoDataExchange(CDataExchange* dx) override;
  void OnOK() override;
  afx_msg void OnHelpCommand();
  DECLARE_MESSAGE_MAP()

 private:
  BOOL ReadPortDevices();
  void SetUpGrid(ROWCOL rows);
  BOOL FillRows();
  BOOL ShowSafetyPassword();
  BOOL IsTicked(ROWCOL row, ROWCOL col);
  void RefuseTypedPassword();

  ADCSettingsGrid m_wndGrid;
  CEdit m_editSafetyPassword;
  CStatic m_staticPasswordLabel;
  CStatic m_staticPasswordNote;
  CComPtr<IDriveModule> m_pIDriveModule;
  IQXDriveSchemaManager* m_pIQXDriveSchemaManager = nullptr;
  CString m_arrPortText[selection_ids::kAdcPortCount];
  int m_anPortSchemaInstance[selection_ids::kAdcPortCount] = {};
  int m_nSafetyPasswordPort = -1;
  int m_nSafetyPasswordRow = 0;
  int m_nHostPort = -1;
  int m_nHostRow = 0;
  // OK writes only what a complete initialisation showed: rows never filled would switch every port off.
  BOOL m_bInitComplete = FALSE;
};
