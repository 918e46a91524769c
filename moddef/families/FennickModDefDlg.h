// The definition dialog of the drive with an embedded controller (template 155). Its I/O data is a static
// assembly of 21 input and 21 output words whose layout the configuration id selects (100 to 109): fixed words
// named by the drive module, then REAL and INTEGER words. For ids 100 to 104 each REAL and INTEGER word carries a
// drive parameter the user chooses (the static-assembly links); ids 105 to 109 show the words unassigned. The
// dialog keeps the configuration id and the drive database's active static-assembly number in step and writes
// changed links back at OK before the base applies the definition.
#pragma once
#include <array>
#include <map>
#include <string>

#include "definition/BaseDriveModDefDlg.h"
#include "definition/ModDefIds.h"
#include "families/DatalinkListText.h"

class CFennickModDefDlg : public CBaseDriveModDefDlg {
  DECLARE_DYNAMIC(CFennickModDefDlg)

 public:
  static constexpr UINT kTemplateId = moddef_ids::kFennickTemplate;
  static constexpr int kWords = std_drive::kStaticAssemblyWords;

  explicit CFennickModDefDlg(CWnd* parent = nullptr);
  ~CFennickModDefDlg() override;

  BOOL OnInitDialog() override;
  BOOL OnParameterChange(long row, long column, int* result, int flags) override;
  BOOL UpdateIOControls() override;
  HRESULT OnMajorRevChange() override;
  HRESULT OnMinorRevChange() override;
  HRESULT OnFieldChange(int field) override;

  // ---- layout and static-assembly number --------------------------------------------------------------------------
  int GetIOMemberData(long configId);
  int UpdateDBMgrForConfigID();
  int UpdateConfigIDFromDBMgr();
  void LoadDisplaySettings();

  // ---- static-assembly links --------------------------------------------------------------------------------------
  int UpdateSAlinksCacheFromDBMgr(BOOL keepLoaded);
  int UpdateSAlinksCacheAndChoicesCacheFromDBMgr();
  int UpdateSAlinksChoicesControlsFromCache();
  int UpdateSAlinksControlsFromCache();
  int UpdateSAlinkCacheFromCell(int direction, int word);
  void SetCellToUndefined(long row, long column);
  int CheckDuplicateSAlinks(BOOL* duplicate);
  int ExtractSALinksFromDialog();
  int UpdateSAlinksDBMgrFromCache();

 protected:
  DECLARE_MESSAGE_MAP()

  void OnOK() override;
  void OnSelchangeCbConfigCode();
  void OnSortByName();
  void OnEnglishTagsShown();
  void OnDblclkLbRevisionList();
  void OnCreateDB();
  void OnWebUpdate();
  void OnSync();
  afx_msg void OnDestroy();

  // A choice map from text (ordered without regard to case) to parameter, and its reverse.
  using ChoiceToParameter = std::map<std::u16string, int, std_drive::CaseBlindLess>;
  using ParameterToChoice = std::map<int, std::u16string>;
  template <typename Map>
  using ChoiceMaps = std::array<std::array<std::array<Map, 2>, 2>, 2>;  // [kind][column][sort]
  using Links = std::array<int, kWords>;

  int m_nFirstRealInputRow = -1;
  int m_nFirstIntegerInputRow = -1;
  int m_nFirstRealOutputRow = -1;
  int m_nFirstIntegerOutputRow = -1;
  int m_nLastSALinkRow = kWords;
  int m_nFirstSALinkRow = 1;
  ChoiceMaps<ChoiceToParameter> m_mapChoiceToParameter;
  ChoiceMaps<ParameterToChoice> m_mapParameterToChoice;
  BOOL m_bSortByNumber = 0;
  Links m_anInputSALinks{};
  Links m_anInputSALinksLoaded;
  Links m_anOutputSALinks{};
  Links m_anOutputSALinksLoaded;
  CWnd* m_pSortByNameCheck = nullptr;
  CWnd* m_pEnglishTagsCheck = nullptr;
  BOOL m_bChoicesLoaded = 0;
  BOOL m_bSALinksLoaded = 0;
  BOOL m_bSortByName = 1;
  int m_nInputFixedWords = 0;
  int m_nOutputFixedWords = 0;
  int m_nInputRealWords = 0;
  int m_nInputIntegerWords = 0;
  int m_nOutputRealWords = 0;
  int m_nOutputIntegerWords = 0;
  BOOL m_bConfigIDChanged = 0;
  BOOL m_bSettingsLoaded = 0;

 private:
  static bool AreLinksSelectable(long id) { return id >= 100 && id <= 104; }
  static bool IsKnownConfigID(long id) { return id >= 100 && id <= 109; }
  Links& DirectionLinks(int direction) { return direction == 0 ? m_anInputSALinks : m_anOutputSALinks; }
  int FirstRealRow(int direction) const { return direction == 0 ? m_nFirstRealInputRow : m_nFirstRealOutputRow; }
  int FirstIntegerRow(int direction) const {
    return direction == 0 ? m_nFirstIntegerInputRow : m_nFirstIntegerOutputRow;
  }
  // 0 REAL, 1 INTEGER: the kind of the word in `row` of a direction.
  int KindOfRow(int direction, int row) const { return row >= FirstIntegerRow(direction) ? 1 : 0; }
  void SetOperation(const WCHAR* operation);
  // Reads one static-assembly list (6 input, 5 output) into `links`; explained and 0 on a failure.
  int ReadLinkList(long list, Links& links, int failureStep, UINT emptyText);
  // The parameter's choice text in the maps of the current sort, or nullptr.
  const std::u16string* ChoiceText(int kind, int direction, int parameter) const;
  bool IsAmongChoices(int kind, int direction, int parameter) const;
  CString ChoiceList(int kind, int direction) const;
  CString UndefinedText(int direction, int row) const;
  void SetStaticCell(long row, long column, const CString& text);
  // The member name of a fixed word; FALSE (traced) when the drive module cannot name it.
  BOOL FixedMemberName(long configId, int direction, int word, CString* name);
  // Adds parameter p with its English tag name to the choice maps of one direction.
  void EnterChoice(int direction, int parameter, const CString& name);
  void TraceLinks(const CString& tag, const char16_t* heading, const Links& links);
  void ShowExplanationText(UINT text);
};
