// The common base of the definition dialogs of drives sized by a rating code and rating options (template 9026):
// the voltage choice (1000, filled by the dialog base from the rating list), the special option (1001) and the
// duty mode (1002). The rating table turns the three selections into a rating code and options; as soon as these
// differ from the drive's, the drive model's cache tree takes them (ChangeRatingCode). Statics 285 and 286 show
// the rating and catalog texts; box 276 chooses English tag names. OK runs inside the composite-commit bracket.
#pragma once
#include "definition/BaseDriveModDefDlg.h"
#include "definition/ModDefIds.h"
#include "definition/RatingList.h"
#include "drivedb/DriveDbTools.h"
#include "families/RatingSelectionText.h"
#include "services/DeviceCodes.h"

class CRatingDriveModDefDlg : public CBaseDriveModDefDlg {
  DECLARE_DYNAMIC(CRatingDriveModDefDlg)

 public:
  static constexpr UINT kTemplateId = moddef_ids::kRatingDriveTemplate;
  // The card-only safety format: no datalinks and no rating choices of its own.
  static constexpr long kCardOnlyConfigId = device_codes::kFormatCardOnly;

  explicit CRatingDriveModDefDlg(CWnd* parent = nullptr);
  ~CRatingDriveModDefDlg() override;

  BOOL OnInitDialog() override;
  HRESULT OnMajorRevChange() override;
  HRESULT OnMinorRevChange() override;

  // Results 1 for success, 0 for failure.
  int LoadSpecialOptionsList();
  int LoadDutyModeList();
  int GetAndUpdateRatingCodeAndOptionsFromSelections(int* ratingCode, int* ratingOptions);
  int UpdateRatingAndCatalogTexts();
  // The name of the parameter a datalink word carries: "" for none, "P<port>_<name>" for a parameter of the
  // device at a port, the name alone for the drive's own; a valid tag name when `makeTagName`.
  CString GetDatalinkParameterName(int schemaInstance, int datalinkParameter, int datalinkValue, bool makeTagName);
  // The value of datalink parameter `datalinkParameter` of `schemaInstance` (0 when it cannot be read).
  LONG ReadDatalinkValue(int schemaInstance, int datalinkParameter, bool virtualTable);
  // The value of a datalink parameter (mode 0), or the failure of its read (value 0).
  HRESULT TryReadDatalinkValue(int schemaInstance, int datalinkParameter, bool virtualTable, LONG* value);
  // Runs the drive database's editor of datalink parameter `datalinkParameter`. A value entered that names no
  // parameter the drive has would be stored and then shown as no link at all: it is put back to what the link
  // carried before, and the user is told why and what to enter.
  void EditDatalinkParameter(int schemaInstance, int datalinkParameter, bool virtualTable, const CString& tag);
  void InitRatingControls();
  int SetCommandAndStatus();

 protected:
  DECLARE_MESSAGE_MAP()

  void OnOK() override;
  // The command and status enable of the communication module, with a cache tree and the drive database.
  void WriteOKChoicesToCache() override;
  void OnSelchangeCbConfigCode();
  void OnSelchangeCbRatingOptions();
  void OnSelchangeCbDutyMode();
  void OnDblclkLbRevisionList();
  afx_msg void OnDestroy();
  void OnCreateDB();
  void OnSync();

  // The rating list entry of the voltage choice's selection, or null (traced under `method`, `step`).
  RatingData* SelectedRatingData(const WCHAR* method, int step);
  // The special option choice's selected text ("" without a selection).
  CString SelectedSpecialOption();
  // The rating code and options the rating table gives the duty-mode choice's `dutyModeSelection` (its item data)
  // with the voltage entry `rating` and `specialOption`.
  HRESULT RatingOfDutyModeSelection(const RatingData& rating, const CString& specialOption, BOOL variants,
                                    int dutyModeSelection, LONG* code, LONG* options);
  // The duty-mode choice's item data whose rating is the drive's, where the selection derived from the drive's
  // rating options gives those options with another rating code (the duties share their options); else the
  // present selection.
  int DriveDutyModeSelection(const RatingData& rating, const std::vector<rating_selection::DutyModeChoice>& choices,
                             BOOL variants);
  // Whether the rating table reports duty-mode variants for the selections; FALSE also when it cannot tell.
  BOOL HasVariants(const RatingData& rating, const CString& specialOption);
  // The schema instance whose names the dialog shows (the English cache when English tags are shown).
  int DisplayedSchemaInstance() const { return m_pnTagSchemaInstance != nullptr ? *m_pnTagSchemaInstance : 0; }
  // Whether the names are made valid tag names: English tags shown, or an English drive.
  bool MakesTagNames() const { return m_bEnglishTagsShown == 1 || m_nDeviceLanguageCode == 0; }
  // A classic configuration (its id modulo 100 is 0 to 4) fixes what the module exchanges by its format: the
  // connection keeps the host's data types, so no datalink chosen here would reach the controller, and the
  // dialog offers none (as the standard drive's dialog shows its fixed datalinks).
  bool FormatFixesDatalinks() const;
  // The style of a datalink cell that offers nothing: static, disabled, read-only, button face, showing `value`.
  static CGXStyle OfferingNothing(const WCHAR* value);
  // A datalink edit at a configuration whose data types follow the datalinks changes the data types too.
  void MarkDatalinksChanged();
  // Device attribute 506 of `instance`; FALSE when it cannot be read.
  BOOL ReadParameterServerKind(int instance, LONG* kind);

  CWnd* m_pSpecialOptionsComboBox = nullptr;
  CWnd* m_pDutyModeComboBox = nullptr;
  int m_nDutyModeSelection = -1;
  IQXDriveParmProperties* m_pIQXDriveParmProperties = nullptr;
  BOOL m_bRatingControlsReady = 0;
  CWnd* m_pEnglishTagsCheck = nullptr;

 private:
  // The comm port's device attribute 506 decides where the parameters' names come from.
  BOOL ReadVirtualParameterFlag(const WCHAR* method, int step);
};
