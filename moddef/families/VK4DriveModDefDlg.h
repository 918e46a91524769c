// The definition dialog of a single drive of the adapter family (template 154): the base's revision, keying and
// caches, and one four-row drive block in the module data grid — the default tags in rows 1 and 3 and the drive's
// two network choices (start and reference, "1": from the network) in rows 2 and 4 of the value column, applied
// to port 0 on OK.
#pragma once
#include "definition/BaseDriveModDefDlg.h"
#include "definition/ModDefIds.h"

class CVK4DriveModDefDlg : public CBaseDriveModDefDlg {
  DECLARE_DYNAMIC(CVK4DriveModDefDlg)

 public:
  static constexpr UINT kTemplateId = moddef_ids::kVK4DriveTemplate;
  // Value-column rows of the two network choices.
  static constexpr long kStartRow = 2, kReferenceRow = 4;

  explicit CVK4DriveModDefDlg(CWnd* parent = nullptr);
  ~CVK4DriveModDefDlg() override;

  BOOL OnInitDialog() override;
  BOOL UpdateIOControls() override;
  BOOL ApplyNetworkSettings(BOOL checkOnly) override;

 protected:
  DECLARE_MESSAGE_MAP()

  void OnOK() override;
  void OnCreateDB();
  void OnDblclkLbRevisionList();

 private:
  // Styles the value cell of `row` as a drop-down of `choices`, enabled when `offered` (the choice can change
  // what OK stores); "1" when `consistent` says the drive's setting already comes from the network.
  void InitNetworkChoice(long row, UINT choices, BOOL consistent, BOOL offered);
  // Whether the value cell of `row` holds the choice "from the network".
  BOOL IsNetworkChoiceSet(long row);
};
