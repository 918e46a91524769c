// The settings of one drive slot of the multi-drive adapter (template 104): the drive's type, name and
// description, firmware revision, configuration code and mode choice; the drive can be renamed, moved to another
// slot (the drives in between give way) or deleted. It works on the multi-drive dialog's cache tree; its changes
// are made only at OK (and by Cancel of a drive just added, which removes it again).
#pragma once
#include <utility>
#include <vector>

#include "PVComponents/DriveDbListFetch.h"
#include "PVComponents/LongCOMOperation.h"
#include "definition/ModDefIds.h"
#include "drivedb/DriveDb.h"
#include "kpl/afx.h"
#include "services/IDriveModule.h"

class CVK4MultiDriveModDefDlg;

class CMultiDriveSettings : public CDialog {
  DECLARE_DYNAMIC(CMultiDriveSettings)

 public:
  static constexpr UINT kTemplateId = moddef_ids::kMultiDriveSettingsTemplate;

  CMultiDriveSettings(int slot, BOOL newDrive, CLongCOMOperation* longOperation, CVK4MultiDriveModDefDlg* parent);
  ~CMultiDriveSettings() override;

  // After DoModal: -1 when the drive was deleted, another slot after a move; the swaps that realised it.
  int GetCurrentPort() const { return m_nCurrentPort; }
  const std::vector<std::pair<int, int>>& GetSwapList() const { return m_SwapList; }

 protected:
  DECLARE_MESSAGE_MAP()
  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;

  void OnWebUpdate();
  void OnCreateDatabase();
  void OnSelchangeConfigCode();
  void OnDblclkLbRevisionList();
  void OnSelchangeMajorRevision();
  void OnSelchangeMinorRevision();
  void OnUpdateName();
  void OnUpdateDescription();
  void OnBnClickedDelete();
  void OnCbnSelchangePort();

  BOOL InitializeInterfaces();
  BOOL InitializeOriginalValues();
  BOOL InitializeTypeDefinitionChoice();
  BOOL InitializeDriveControl();
  BOOL InitializeRevisionControls(BOOL keepMinor);
  BOOL InitializeConfigControls(BOOL keepConfig);
  void InitializePortsControls();
  void RefreshControls(int level, BOOL keepConfig, BOOL keepMinor);
  void UpdateControlStates();
  // Puts the heading, an empty line and `text` into the explanation, shows the error icon and the error state.
  void ShowSettingsError(const CString& text);
  // Asks the drive database whether the drives the description names may be displaced.
  BOOL VerifyDisplacement(const std::u16string& description, BOOL* agreed);
  // Replaces the drive by one of the current identity; a failed add puts the old one back.
  BOOL ReplaceDrive();
  // The definition key of the drive chosen, in the form the drive database gives a drive added to a slot (so
  // that a choice taken back stores what the slot held); the slot's own form where the database lacks the drive.
  CString ChosenDriveKey();

  // Controls reached by the handlers.
  CComboBox m_cbMajorRevision;
  CComboBox m_cbMinorRevision;
  CComboBox m_cbTypeDefinition;
  CListBox m_lbRevisionList;
  CComboBox m_cbConfigCode;
  CComboBox m_cbPort;
  CEdit m_edName;
  CEdit m_edDescription;

  CComPtr<IDriveModule> m_spIDriveModule;
  IQXDriveDBManager* m_pIQXDriveDBManager = nullptr;
  IQXDriveSchemaManager* m_pIQXDriveSchemaManager = nullptr;
  IQXDrivePeerCommunication01* m_pIQXDrivePeerCommunication01 = nullptr;
  IQXDriveParameter* m_pIQXDriveParameter = nullptr;

  int m_nBrand = 0, m_nLanguage = 0, m_nFamily = -1, m_nConfigCode = 0, m_nMajor = 0, m_nMinor = 0;
  int m_nCurrentPort = 0;
  CString m_csName, m_csDescription;
  int m_nTypeDefinitionChoice = -1;
  std::vector<std::pair<int, int>> m_SwapList;
  BOOL m_bErrorState = 0;
  BOOL m_bSupportedDrive = 0;
  BOOL m_bIsCommModulePort = 0;
  BOOL m_bRevisionValid = 0;
  BOOL m_bConfigCodeValid = 0;
  int m_nInitialBrand = 0, m_nInitialLanguage = 0, m_nInitialFamily = -1, m_nInitialConfigCode = 0,
      m_nInitialMajor = 0, m_nInitialMinor = 0, m_nInitialPort = 0;
  CString m_csInitialName, m_csInitialDescription;
  int m_nInitialTypeDefinitionChoice = -1;
  CString m_csTraceName;
  CVK4MultiDriveModDefDlg* m_pParent = nullptr;
  CLongCOMOperation* m_pLongOperation = nullptr;
  BOOL m_bNewDrive = 0;
  BOOL m_bDeleteOnCancel = 0;

 private:
  // The drive's revision list, asked inside the parent's long COM operation bracket.
  drive_model::DriveDbListRequest RevisionListRequest();
  // Whether the name edit is being rewritten by the name rule (its own change notice is then ignored).
  BOOL m_bRewritingName = 0;
};
