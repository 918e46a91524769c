// The I/O configuration differences dialog of the drive with an embedded controller: the 21 input and 21
// output links of the drive's static assembly (inputs in columns 1-2, outputs in 3-4, rows 2 to 22). The first
// links of each list are predefined members of the controller's tag for the assembly's configuration and show
// their member names; the others show the parameter's name or, unassigned, an undefined real or integer member.
#pragma once
#include "comparison/IOConfigDifferencesDlg.h"

class CIOFennickConfigDiffDlg : public CIOConfigDifferencesDlg {
 public:
  static constexpr int kLinksPerList = 21;

  CIOFennickConfigDiffDlg(CWnd* parent, IDriveModule* driveModule, IQXDriveSchemaManager* schemaManager,
                          BOOL onlineCorrelation, const CString& moduleLocation, const CString& driveAddress,
                          int cacheSI, int onlineSI, int commModulePort, BOOL statusBit18, BOOL statusBit1,
                          CLongCOMOperation* longOperation);

  // The instruction text the dialog shows for its present state.
  UINT MessageTextId() const;

  BOOL OnInitDialog() override;
  BOOL AutoUpload() override;
  BOOL AutoDownload() override;
  BOOL UpdateLinksFromDBMgr() override;
  void UpdateMessage() override;
  void UpdateControls(BOOL disableButtons) override;
  BOOL GetUndefinedLinkName(CString& text, int row, int flag) override;
  BOOL PreDefinedLink(CString& text, int row, int flag) override;
  BOOL MoveLinks(int targetSI, int sourceIndex) override;
  BOOL VerifyLinks() override;

  // One side's static-assembly link list (exactly 21 numbers) into one table; FALSE (traced) otherwise.
  BOOL LoadSALinks(int si, BOOL output, int index, int list);

 protected:
  // The grid rows where each group's real and integer members begin, from the model's member counts of the
  // assembly's configuration; FALSE (traced) while the model cannot tell them.
  BOOL ReadRowBoundaries();

  int m_nFirstInputRealRow = -1;
  int m_nFirstInputIntegerRow = -1;
  int m_nFirstOutputRealRow = -1;
  int m_nFirstOutputIntegerRow = -1;
  int m_nSAConfigId = -1;
};
