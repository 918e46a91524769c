// The I/O configuration differences dialog of the standard drive, whose communication adapter carries four
// datalinks, A to D, in each direction, each of two 16-bit words (A1, A2 ... D2), and one enable per datalink.
// It loads both sides' link words and enables, checks whether each side's links are valid for the drive, shows
// them (enables in columns 1-2, inputs in 3-4, outputs in 5-6; link words in rows 4 to 11) and moves links and
// enables in the chosen direction.
#pragma once
#include <set>

#include "comparison/IOConfigDifferencesDlg.h"

class CIOStdDriveConfigDiffDlg : public CIOConfigDifferencesDlg {
 public:
  static constexpr int kDatalinkCount = 4;
  static constexpr int kWordsPerDatalink = 2;

  CIOStdDriveConfigDiffDlg(CWnd* parent, IDriveModule* driveModule, IQXDriveSchemaManager* schemaManager,
                           BOOL onlineCorrelation, const CString& moduleLocation, const CString& driveAddress,
                           int cacheSI, int onlineSI, int commModulePort, BOOL statusBit18, BOOL statusBit1,
                           CLongCOMOperation* longOperation, BOOL listedProductCode);

  // Enables were written (UploadDatalinkEnables or DownloadDatalinkEnables).
  BOOL GetEnablesChanged() const { return m_bEnablesChanged; }
  BOOL EnablesDiffer() const { return m_bEnablesDiffer; }
  const std::array<IoLinkPair, kDatalinkCount>& DatalinkEnables() const { return m_DatalinkEnables; }

  BOOL UpdateDatalinkEnablesFromDBMgr();
  BOOL UploadDatalinkEnables();
  // The project's enables into the drive. With a window the user is then asked whether to reset the adapter;
  // without one nothing is asked (the question is traced and answered "no").
  BOOL DownloadDatalinkEnables(BOOL fromButton);

  // The server's list codes of datalink k (0 for A ... 3 for D): families 64 and 65 keep their inputs in the
  // lists 10 + k, every other family in 20 + k.
  LONG InputListCode(int datalink) const;
  LONG OutputListCode(int datalink) const;
  // The instruction text the dialog shows for its present state.
  UINT MessageTextId() const;

  BOOL OnInitDialog() override;
  BOOL AutoUpload() override;
  BOOL AutoDownload() override;
  void OnPbUpload() override;
  void OnPbDownload() override;
  BOOL UpdateLinksFromDBMgr() override;
  void UpdateMessage() override;
  void UpdateControls(BOOL disableButtons) override;
  BOOL GetUndefinedLinkName(CString& text, int row, int flag) override;
  BOOL PreDefinedLink(CString& text, int row, int flag) override;
  BOOL MoveLinks(int targetSI, int sourceIndex) override;
  BOOL VerifyLinks() override;
  CString GetDatalinkName(int list, int index, int row) override;
  // Whether the link at (row, position) of `table` may stand; FALSE only when the server fails. An invalid
  // link clears `allowed` and answers TRUE.
  virtual BOOL CheckLinkValid(int row, int position, const std::vector<IoLinkPair>& table, BOOL& allowed,
                              int wordMode, std::set<int>& linked, BOOL restrictedTypeClass, BOOL output);

 protected:
  // One side's link words and datalink parameters of one direction; FALSE when a list cannot be read or
  // holds fewer than two words.
  BOOL LoadLinkSide(LONG si, int position, BOOL inputs);

  int m_nEnableCol = 1;
  std::array<IoLinkPair, kDatalinkCount> m_DatalinkEnables{};
  std::vector<IoLinkPair> m_nInputParameters;
  std::vector<IoLinkPair> m_nOutputParameters;
  BOOL m_bEnablesDiffer = FALSE;
  BOOL m_bEnablesChanged = FALSE;
};
