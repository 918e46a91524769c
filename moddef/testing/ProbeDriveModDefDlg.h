// For tests of the drive definition dialog base: a family dialog of its own on CBaseDriveModDefDlg, with a
// template in memory that holds every control the base handles, a family OK as the drive families have it, the
// settings that families make in their constructors, and the base's state open to the test.
#pragma once
#include <cstdint>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "definition/BaseDriveModDefDlg.h"
#include "definition/ModDefIds.h"

namespace quenmoor_testing {

// The base's control ids, all present in the probe's template unless omitted.
inline constexpr int kProbeControlIds[] = {moddef_ids::kKeyingChoice, moddef_ids::kMajorRevisionChoice,
                                           moddef_ids::kExplanationText, moddef_ids::kRevisionLabel,
                                           moddef_ids::kKeyingLabel, moddef_ids::kFieldGrid, moddef_ids::kCodeLabel,
                                           moddef_ids::kDataGrid, moddef_ids::kSpecialOptionsLabel,
                                           moddef_ids::kDutyModeLabel, moddef_ids::kNoteText, moddef_ids::kNoteIcon,
                                           moddef_ids::kMinorRevisionChoice, moddef_ids::kSortByNameCheck,
                                           moddef_ids::kWebUpdateButton, moddef_ids::kCreateDatabaseButton,
                                           moddef_ids::kEnglishTagsCheck, moddef_ids::kSyncButton,
                                           moddef_ids::kOptionCheck, moddef_ids::kRatingText,
                                           moddef_ids::kCatalogNumberText, moddef_ids::kImportButton,
                                           moddef_ids::kNoActionButton, moddef_ids::kCodeChoice,
                                           moddef_ids::kSpecialOptionsChoice, moddef_ids::kDutyModeChoice,
                                           moddef_ids::kRevisionListLabel, moddef_ids::kRevisionList,
                                           moddef_ids::kNoEnglishDatabaseText, moddef_ids::kOptionText};

// What the family dialogs set in their constructors.
struct ProbeFamily {
  BOOL usesRatingCode = 0;
  BOOL multiDrive = 0;
  BOOL fourRowTagLayout = 0;
  // Ids left out of the template.
  std::set<int> omittedControls;
  // The template resource to open from (the test deliverable's bundle); 0: the template built in memory.
  UINT templateId = 0;
};

// The probe's template in the test deliverable's bundle.
inline constexpr UINT kProbeTemplateId = 9900;

// Makes every row of the family dialog choice open the probe from template `templateId` (0: in memory): the
// rating rows rating-coded, the multi-drive row multi-drive.
void InstallProbeFamilyHooks(UINT templateId);
// Puts the built hooks back.
void RemoveProbeFamilyHooks();

class CProbeDriveModDefDlg : public CBaseDriveModDefDlg {
 public:
  explicit CProbeDriveModDefDlg(ProbeFamily family = {});
  ~CProbeDriveModDefDlg() override;

  // Creates the window (modeless) from the probe's template in memory; OnInitDialog runs.
  bool Open();
  // The family OK: clears the veto, runs the base OK and ends the dialog with IDOK unless the base vetoed.
  void OnOK() override;
  BOOL OnParameterChange(long row, long column, int* result, int flags) override;
  // Counts the refreshes of every control, then runs the base's.
  HRESULT UpdateControls() override;
  // The base's move of the cache tree to the chosen revision, unless a test scripts its answer (result,
  // changed).
  BOOL UpdateCacheForRevisionChange(BOOL* changed) override;
  void OnGridClickedButton(long row, long column, int flags) override;
  // The base's initialisation, its answer kept.
  BOOL OnInitDialog() override;

  // The cells that reached the grid handlers, and how the dialog ended (0 while it has not).
  std::vector<std::pair<long, long>> parameterChanges;
  std::vector<std::pair<long, long>> clickedButtons;
  int endedWith = 0;
  std::optional<BOOL> initResult;
  int updateControlsCalls = 0;
  std::optional<std::pair<BOOL, BOOL>> scriptedRevisionChange;
  int revisionChangeCalls = 0;

  using CBaseDriveModDefDlg::m_cbElectronicKeying;
  using CBaseDriveModDefDlg::m_cbMajorRevision;
  using CBaseDriveModDefDlg::m_cbMinorRevision;
  using CBaseDriveModDefDlg::m_gridModData;
  using CBaseDriveModDefDlg::m_gridModDef;
  using CBaseDriveModDefDlg::OnCancel;
  using CBaseDriveModDefDlg::m_bCodeListLoaded;
  using CBaseDriveModDefDlg::m_bConfigCodeChanged;
  using CBaseDriveModDefDlg::m_bRatingCodeChanged;
  using CBaseDriveModDefDlg::m_bDatatypesChanged;
  using CBaseDriveModDefDlg::m_bEmbeddedIOChanged;
  using CBaseDriveModDefDlg::m_bSyncedToDrive;
  using CBaseDriveModDefDlg::m_btnSyncToDrive;
  using CBaseDriveModDefDlg::m_bSafetyCardAdded;
  using CBaseDriveModDefDlg::m_bPortMoved;
  using CBaseDriveModDefDlg::m_bSafetyCardChanged;
  using CBaseDriveModDefDlg::m_bSafetyCardKeyingChanged;
  using CBaseDriveModDefDlg::m_bDatalinksChanged;
  using CBaseDriveModDefDlg::m_bDatabaseCreated;
  using CBaseDriveModDefDlg::m_bRPIRead;
  using CBaseDriveModDefDlg::m_bEtherNetUnicast;
  using CBaseDriveModDefDlg::m_bEtherNetUnicastRead;
  using CBaseDriveModDefDlg::m_bIsControllerOnline;
  using CBaseDriveModDefDlg::m_bDefinitionEditable;
  using CBaseDriveModDefDlg::m_lPreviousConfigID;
  using CBaseDriveModDefDlg::m_pConfigCodeComboBox;
  using CBaseDriveModDefDlg::m_lRPI;
  using CBaseDriveModDefDlg::WriteConnectionSettings;
  using CBaseDriveModDefDlg::m_lSelectedConfigID;
  using CBaseDriveModDefDlg::m_lOriginalConfigID;
  using CBaseDriveModDefDlg::m_bNetworkReferenceChanged;
  using CBaseDriveModDefDlg::m_bNetworkStartChanged;
  using CBaseDriveModDefDlg::m_nOpenSequence;
  using CBaseDriveModDefDlg::m_csCodeList;
  using CBaseDriveModDefDlg::m_bDBErrorsExist;
  using CBaseDriveModDefDlg::m_bDriveDBAvailable;
  using CBaseDriveModDefDlg::m_bEnglishTagsShown;
  using CBaseDriveModDefDlg::m_bErrorState;
  using CBaseDriveModDefDlg::m_bFourRowTagLayout;
  using CBaseDriveModDefDlg::m_bIsFennick;
  using CBaseDriveModDefDlg::m_bIsMultiDrive;
  using CBaseDriveModDefDlg::m_bIsNewModule;
  using CBaseDriveModDefDlg::m_bDriveChangesCommitted;
  using CBaseDriveModDefDlg::m_bIsSafetyLocked;
  using CBaseDriveModDefDlg::m_bIsValidConfigCode;
  using CBaseDriveModDefDlg::m_bInMinorRevChange;
  using CBaseDriveModDefDlg::m_bIsValidRatingCode;
  using CBaseDriveModDefDlg::m_bRevisionChanged;
  using CBaseDriveModDefDlg::m_bS3SafetyOptionsSupported;
  using CBaseDriveModDefDlg::m_nDeviceFamilyCode;
  using CBaseDriveModDefDlg::m_nMajorRevision;
  using CBaseDriveModDefDlg::m_nMinorRevision;
  using CBaseDriveModDefDlg::m_pIQXPortValidation;
  using CBaseDriveModDefDlg::m_pIQXDriveDBManager;
  using CBaseDriveModDefDlg::m_bSyncInProgress;
  using CBaseDriveModDefDlg::m_bCommModuleDualPort;
  using CBaseDriveModDefDlg::OnKickIdle;
  using CBaseDriveModDefDlg::m_nImportPort;
  using CBaseDriveModDefDlg::m_bImportPortByValidation;
  using CBaseDriveModDefDlg::m_nImportMismatch;
  using CBaseDriveModDefDlg::m_bIsValidRevision;
  using CBaseDriveModDefDlg::m_bRatingCodeListLoaded;
  using CBaseDriveModDefDlg::m_csRatingCodeList;
  using CBaseDriveModDefDlg::m_nDeviceConfigCode;
  using CBaseDriveModDefDlg::m_pIQXRatingTable;
  using CBaseDriveModDefDlg::m_pRatingList;
  using CBaseDriveModDefDlg::m_bNetworkReferenceDataRead;
  using CBaseDriveModDefDlg::m_bOKRefused;
  using CBaseDriveModDefDlg::m_bParentLocksDefinition;
  using CBaseDriveModDefDlg::m_bTagCellsCovered;
  using CBaseDriveModDefDlg::m_bUsesRatingCode;
  using CBaseDriveModDefDlg::m_csDefaultTag;
  using CBaseDriveModDefDlg::m_csErrorSource;
  using CBaseDriveModDefDlg::m_lConfigID;
  using CBaseDriveModDefDlg::m_nCachedEnglishSchemaInstance;
  using CBaseDriveModDefDlg::m_nCachedSchemaInstance;
  using CBaseDriveModDefDlg::m_nCommModuleSchemaInstance;
  using CBaseDriveModDefDlg::m_nDeviceLanguageCode;
  using CBaseDriveModDefDlg::m_nDeviceRatingOptions;
  using CBaseDriveModDefDlg::m_nGridParkColumn;
  using CBaseDriveModDefDlg::m_nGridRowCount;
  using CBaseDriveModDefDlg::m_nGridValueColumn;
  using CBaseDriveModDefDlg::m_nNetworkReferenceData;
  using CBaseDriveModDefDlg::m_pIQXDriveParameter;
  using CBaseDriveModDefDlg::m_pIQXDriveSchemaManager;
  using CBaseDriveModDefDlg::m_pnTagSchemaInstance;
  using CBaseDriveModDefDlg::m_spIDriveModule;
  // English tags shown or not, with the tag schema instance following as the constructor sets it.
  void ShowEnglishTags(BOOL shown);

 private:
  std::vector<uint8_t> m_template;
};

}  // namespace quenmoor_testing
