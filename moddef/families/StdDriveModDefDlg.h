// The definition dialog of the standard drive family (template 153): the base's revision, keying, code and field
// controls, and the four datalinks A to D of the drive's communication adapter in the module data grid. Each
// datalink has an enable check box (column 1) and two words, each carrying one drive parameter as input
// (column 2) and as output (column 3); OK writes the edited datalinks back to the drive database before the base
// applies the definition.
#pragma once
#include <array>
#include <map>
#include <string>

#include "definition/BaseDriveModDefDlg.h"
#include "definition/ModDefIds.h"
#include "families/DatalinkListText.h"

class CStdDriveModDefDlg : public CBaseDriveModDefDlg {
  DECLARE_DYNAMIC(CStdDriveModDefDlg)

 public:
  static constexpr UINT kTemplateId = moddef_ids::kStdDriveTemplate;

  explicit CStdDriveModDefDlg(CWnd* parent = nullptr);
  ~CStdDriveModDefDlg() override;

  BOOL OnInitDialog() override;
  BOOL OnParameterChange(long row, long column, int* result, int flags) override;
  void OnGridClickedButton(long row, long column, int flags) override;
  BOOL UpdateIOControls() override;
  HRESULT OnMajorRevChange() override;
  HRESULT OnMinorRevChange() override;
  HRESULT OnFieldChange(int field) override;

  // ---- datalink data: caches and the drive database -----------------------------------------------------------
  // The datalink mode from m_lConfigID; 0 for an id that is not recognised.
  int UpdateDatalinkCountsFromConfigID();
  int UpdateDatalinkEnablesCacheFromDBMgr();
  int UpdateDatalinkEnablesDBMgrFromCache();
  int UpdateDataLinksCacheFromDBMgr(BOOL keepLoaded);
  int UpdateDataLinksDBMgrFromCache();
  int UpdateDatalinksCacheAndChoicesCacheFromDBMgr();
  int ExtractDatalinksFromDialog();
  int CheckDuplicateDatalinks(BOOL* duplicate);

  // ---- datalink cells -----------------------------------------------------------------------------------------
  int UpdateDatalinksChoicesControlsFromCache();
  int UpdateDatalinkControlsFromCache();
  int UpdateDatalinkEnablesControlsFromCache();
  int UpdateDatalinksFromDatalinksEnablesCache();
  int OnDatalinkEnableChanged(int datalink);
  // >= 1 a parameter, 0 the cell's undefined entry, -1 not resolvable.
  int GetGridParameterNumber(long row, long column, BOOL resolveMirror);
  void SetCellToUndefined(long row, long column);
  int UpdateSecondDatalinkCacheAndControlFromFirstControl(int column, int datalink, int* mirrored);
  int UpdateDatalinkCacheFromCell(int column, int word);
  bool IsSecondWordMirrored(int column, int datalink);

 protected:
  DECLARE_MESSAGE_MAP()

  void OnOK() override;
  // The command and status enable of the communication module, with a cache tree and the drive database.
  void WriteOKChoicesToCache() override;
  void OnSelchangeCbConfigCode();
  void OnSortByName();
  void OnEnglishTagsShown();
  void OnDblclkLbRevisionList();
  void OnCreateDB();
  void OnWebUpdate();
  void OnSync();
  afx_msg void OnDestroy();
  void LoadDisplaySettings();
  int SetCommandAndStatus();

  static constexpr int kWords = 8, kDatalinks = 4;
  // A choice map from text (ordered without regard to case) to parameter, and its reverse.
  using ChoiceToParameter = std::map<std::u16string, int, std_drive::CaseBlindLess>;
  using ParameterToChoice = std::map<int, std::u16string>;
  template <typename Map>
  using ChoiceMaps = std::array<std::array<std::array<Map, 2>, 2>, 2>;  // [word][column][sort]

  int m_nFirstDatalinkRow = 4;
  int m_nEnableColumn = 1;
  ChoiceMaps<ChoiceToParameter> m_mapChoiceToParameter;
  ChoiceMaps<ParameterToChoice> m_mapParameterToChoice;
  BOOL m_bSortByNumber = 0;
  BOOL m_bInParameterChange = 0;
  std::array<int, kWords> m_anInputDatalinks{};
  std::array<int, kWords> m_anInputDatalinksLoaded{};
  std::array<int, kWords> m_anOutputDatalinks{};
  std::array<int, kWords> m_anOutputDatalinksLoaded{};
  CWnd* m_pSortByNameCheck = nullptr;
  CWnd* m_pEnglishTagsCheck = nullptr;
  BOOL m_bChoicesLoaded = 0;
  BOOL m_bDatalinksLoaded = 0;
  BOOL m_bSettingsLoaded = 0;
  std::array<int, kDatalinks> m_anDatalinkEnables{};
  std::array<int, kDatalinks> m_anDatalinkEnablesLoaded{};
  int m_nFixedDatalinkWords = -1;
  int m_nSelectableDatalinkWords = -1;
  int m_nDatalinkWidth = 0;
  BOOL m_bSortByName = 1;

 private:
  // The cached words of a column (0 input, 1 output).
  std::array<int, kWords>& Words(int column) { return column == 0 ? m_anInputDatalinks : m_anOutputDatalinks; }
  // The input and output lists of datalink k (families 64 and 65 swap the directions).
  long InputListId(int datalink) const;
  long OutputListId(int datalink) const;
  // Locked: the controller online and the host project older than 17, the drive online or the module not new.
  BOOL AreDatalinksLocked();
  // The parameter's data type (attribute 5); FALSE when it cannot be read (traced under `method`, `step`).
  BOOL ReadParameterType(int parameter, long* type, const WCHAR* method, int step);
  static bool Is32BitType(long type) { return type == 4 || type == 6 || type == 15; }
  // The connected communication module's schema instance of the cache tree; 0 (traced) when there is none.
  int CommModuleInstance(const WCHAR* method, int firstStep);
  bool IsAmongChoices(int word, int column, int parameter) const;
  CString UndefinedText(int word) const;
  CString ChoiceList(int word, int column) const;
  void SetOperation(const WCHAR* operation);
  // The parameter's choice text ("name - number" or "number - name") in the maps of the current sort.
  const std::u16string* ChoiceText(int word, int column, int parameter) const;
  int ShowDatalinkBox(UINT text, UINT caption, UINT type, int a = 0, int b = 0, int c = 0, int d = 0);
  void SetWordCellStatic(long row, long column, const CString& text);
  BOOL SetWordCellDropDown(long row, long column);
  void TraceWords(const char16_t* heading, int column);
};
