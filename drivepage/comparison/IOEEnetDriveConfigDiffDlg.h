// The I/O configuration differences dialog of the drives with an embedded EtherNet adapter: the adapter's
// sixteen input and sixteen output datalink parameters (lists 51 and 50), whose values name the drive
// parameters the datalinks carry, shown for the project and the drive (inputs in columns 1-2, outputs in 3-4,
// rows 4 to 19) and copied in one direction. Offline, for products whose links may point into other ports, the
// project's links into ports whose device no longer fits are cleared first.
#pragma once
#include <set>

#include "comparison/IOConfigDifferencesDlg.h"

class CIOEEnetDriveConfigDiffDlg : public CIOConfigDifferencesDlg {
 public:
  static constexpr int kLinksPerList = 16;

  CIOEEnetDriveConfigDiffDlg(CWnd* parent, IDriveModule* driveModule, IQXDriveSchemaManager* schemaManager,
                             BOOL onlineCorrelation, const CString& moduleLocation, const CString& driveAddress,
                             int cacheSI, int onlineSI, int commModulePort, BOOL statusBit18, BOOL statusBit1,
                             CLongCOMOperation* longOperation, BOOL listedProductCode);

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
  CString GetDatalinkName(int list, int index, int row) override;

 protected:
  // What the windowless runs need that OnInitDialog otherwise prepares: the server objects, the adapter's
  // instances and its kind, the links and their checks.
  BOOL PrepareWithoutWindow();
  // One group's datalink parameters of one side (exactly sixteen), FALSE (traced) otherwise.
  BOOL ReadLinkParameters(LONG si, LONG list, int side, std::vector<IoLinkPair>& parameters, const WCHAR* tag);
  // One group's links of both sides; links of the project into ports whose device no longer fits are cleared
  // offline and their ports noted.
  BOOL LoadGroup(const std::vector<IoLinkPair>& parameters, std::vector<IoLinkPair>& links, BOOL inputs,
                 std::set<int>& clearedPorts);
  // Whether the project's link into `port` (parameter `parameter` there) no longer fits the drive.
  BOOL IndirectLinkIsBad(LONG port, LONG parameter, BOOL inputs, BOOL& bad);

  std::vector<IoLinkPair> m_nInputLinkParams;
  std::vector<IoLinkPair> m_nOutputLinkParams;
};
