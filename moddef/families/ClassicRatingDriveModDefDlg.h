// The definition dialog of rating-coded drives whose communication adapter carries the classic four datalinks A
// to D (template 9026): the rating choices of its base, and the datalink grid — an enable box per datalink
// (the adapter's) and, for each of the eight words in each direction, the parameter the word carries (the value
// of one of the drive's own datalink parameters, an indirect reference port x 10000 + parameter). Enables and
// word values are edited in the drive database at once; OK checks for duplicates and records whether the
// datalinks changed.
#pragma once
#include <array>

#include "families/RatingDriveModDefDlg.h"

class CClassicRatingDriveModDefDlg : public CRatingDriveModDefDlg {
  DECLARE_DYNAMIC(CClassicRatingDriveModDefDlg)

 public:
  explicit CClassicRatingDriveModDefDlg(CWnd* parent = nullptr);
  ~CClassicRatingDriveModDefDlg() override;

  BOOL OnInitDialog() override;
  void OnGridClickedButton(long row, long column, int flags) override;
  BOOL UpdateIOControls() override;

  // Results 1 for success or nothing to do, 0 for failure.
  int UpdateDatalinkEnablesCacheFromDBMgr();
  int UpdateDatalinkEnablesDBMgrFromCache();
  int UpdateDataLinksCacheFromDBMgr();
  int UpdateParameterCacheFromDBMgr();
  int UpdateDataLinksControlsFromCache(BOOL copy);
  int UpdateDatalinkEnableControls();
  int CheckDuplicateDatalinks(BOOL* duplicate);

 protected:
  DECLARE_MESSAGE_MAP()

  void OnOK() override;
  void OnEnglishTagsShown();
  void OnCreateDB();
  void OnDblclkLbRevisionList();
  void OnSync();

  static constexpr int kWords = 8, kDatalinks = 4;

  int m_nFirstDatalinkRow = 4;
  int m_nEnableColumn = 1;
  std::array<int, kWords> m_anInputDatalinkParameters{};
  std::array<int, kWords> m_anInputDatalinkValues{};
  std::array<int, kWords> m_anInputDatalinkValuesCopy{};
  std::array<int, kWords> m_anOutputDatalinkParameters{};
  std::array<int, kWords> m_anOutputDatalinkValues{};
  std::array<int, kWords> m_anOutputDatalinkValuesCopy{};
  BOOL m_bControlsLoaded = 0;
  BOOL m_bParametersLoaded = 0;
  std::array<int, kDatalinks> m_anDatalinkEnables{};
  std::array<int, kDatalinks> m_anDatalinkEnablesLoaded{};
  // The datalinks as the dialog opened on them. A refresh takes new copies of what the drive database holds,
  // edits included: OK compares with these too, so that an edit followed by a refresh still counts.
  std::array<int, kWords> m_anInputValuesAtOpening{};
  std::array<int, kWords> m_anOutputValuesAtOpening{};
  std::array<int, kDatalinks> m_anEnablesAtOpening{};

 private:
  void SetOperation(const WCHAR* operation);
  // The adapter's schema instance in the cache tree; 0 (traced) when there is none.
  int CommModuleInstance(const WCHAR* method, int firstStep);
  // Re-reads the enables and the lists, then refreshes the controls (after a revision, database or sync change).
  void ReloadDatalinks();
  // The text of word `word` of a column (0 input, 1 output) for an enabled datalink.
  CString WordCellText(int column, int word);
  // Whether the enables or the words differ from their copies or from what the dialog opened on.
  bool DatalinksDifferFromCopies() const;
};
