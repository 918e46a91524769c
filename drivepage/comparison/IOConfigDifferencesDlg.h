// The modal dialog that shows a drive's I/O links side by side, as the project holds them (the comparison's
// cache tree) and as the drive reports them, marks the rows that differ and settles the difference in one
// direction: upload (the drive's links into the project) or download (the project's links into the drive). It
// also offers the reset of the drive's communication adapter. Each drive family derives its own dialog, which
// decides which links are loaded, how rows are named, how links are moved and which directions are allowed.
//
// The dialog lives on the comparison thread that creates it, with the drive page's window as parent; it can
// also run an upload or a download without a window (AutoUpload, AutoDownload).
#pragma once
#include <array>
#include <vector>

#include "drivedb/DriveDbCore.h"
#include "kpl/afx.h"
#include "kpl/grid/grid.h"
#include "services/IDriveModule.h"

class CLongCOMOperation;

// Controls of the I/O configuration differences templates.
inline constexpr int kCtrlIoLinkGrid = 221;
inline constexpr int kCtrlIoMessageIcon = 290;
inline constexpr int kCtrlIoMessageText = 289;
inline constexpr int kCtrlIoUpload = 7502;
inline constexpr int kCtrlIoDownload = 7552;
inline constexpr int kCtrlIoResetCommModule = 7553;
inline constexpr int kCtrlIoModuleLocation = 7570;
inline constexpr int kCtrlIoDriveAddress = 7571;
inline constexpr int kCtrlIoClose = 7572;
inline constexpr int kCtrlIoHelp = 57670;
inline constexpr UINT kTemplateIoStandardDrive = 9026;
inline constexpr UINT kTemplateIoEmbeddedController = 9027;

// One link row: the project's value (position 0) and the drive's (position 1); 0 is "not assigned".
using IoLinkPair = std::array<int, 2>;

class CIOConfigDifferencesDlg : public CDialog {
 public:
  ~CIOConfigDifferencesDlg() override;

  void SetInformationOnly(BOOL informationOnly) { m_bInformationOnly = informationOnly; }
  // Links were written by MoveLinks.
  BOOL GetLinksChanged() const { return m_bLinksChanged; }
  // A move wrote some of the links and then failed: the target holds part of the source's links. Callers
  // treat it as a change (the target is no longer what it was).
  BOOL GetLinksPartiallyWritten() const { return m_bLinksPartiallyWritten; }

  BOOL OnInitDialog() override;

  // ---- overridables, in this order
  virtual BOOL AutoUpload();
  virtual BOOL AutoDownload();
  virtual void OnPbUpload();
  virtual void OnPbDownload();
  virtual void OnPbResetCommModule();
  virtual void OnPbOK();
  virtual BOOL UpdateLinksFromDBMgr();
  virtual void UpdateMessage();
  virtual void UpdateControls(BOOL disableButtons);
  virtual BOOL GetUndefinedLinkName(CString& text, int row, int flag);
  virtual BOOL PreDefinedLink(CString& text, int row, int flag);
  virtual BOOL MoveLinks(int targetSI, int sourceIndex);
  virtual BOOL VerifyLinks();
  virtual BOOL VerifyOnlineIndirects();
  virtual CString GetDatalinkName(int list, int index, int row);

  // Read by tests and by the families.
  const std::vector<IoLinkPair>& InputLinks() const { return m_InputLinks; }
  const std::vector<IoLinkPair>& OutputLinks() const { return m_OutputLinks; }
  BOOL DownloadAllowed() const { return m_bDownloadAllowed; }
  BOOL UploadAllowed() const { return m_bUploadAllowed; }
  BOOL LinksDiffer() const { return m_bLinksDiffer; }

 protected:
  CIOConfigDifferencesDlg(UINT templateId, CWnd* parent, IDriveModule* driveModule,
                          IQXDriveSchemaManager* schemaManager, BOOL onlineCorrelation, const CString& moduleLocation,
                          const CString& driveAddress, int cacheSI, int onlineSI, int commModulePort,
                          BOOL statusBit18, BOOL statusBit1, CLongCOMOperation* longOperation,
                          BOOL listedProductCode);

  void DoDataExchange(CDataExchange* dx) override;

  BOOL CreateDriveDBInterfaces();
  // The communication adapter's instances in the online and the cache tree (m_nOnlineCommPortSI,
  // m_nCacheCommPortSI); FALSE (traced) when either cannot be read or there is none.
  BOOL ReadCommPortInstances();
  void ReleaseDriveDBInterfaces();
  void InitDialogTexts();
  // The grid of the families whose links run past the window: vertical scrolling with the wheel and thumb
  // tracking, the title row frozen, the columns sharing the width (the remainder to the last), locked.
  void LayOutScrollingGrid();
  // The link grid's frame every layout starts from, inside a GridUnlock: its size, no selection, plain column
  // headers, read-only static cells (with a plain font where `plainCellFont`) and the row header hidden.
  void SetUpLinkGrid(BOOL plainCellFont);
  void HighlightDifferences();
  // Whether the project's and the drive's link differ in any row of the inputs or outputs.
  BOOL AnyLinkDiffers() const;
  // Whether one side (0 the project, 1 the drive) of a table carries no parameter twice; 0 is no link.
  static bool CarriesEachParameterOnce(const std::vector<IoLinkPair>& table, size_t side);
  // An information-only dialog offers neither transfer.
  void HideTransfersIfInformationOnly();
  BOOL UploadLinks();
  BOOL DownloadLinks();
  // Whether the online drive refuses a download now (running, or its NVS blocked): every write to the drive
  // asks it at the write itself, whatever the buttons show.
  BOOL DriveRefusesDownload();
  BOOL ProjectHoldsDefaultLinks();
  // Records a move that wrote part of its lists and tells the user which were not written.
  void ReportPartialMove(const CString& notWritten);
  // A message box owned by this dialog's window, else by its parent; none without either (then IDCANCEL).
  int OwnedMessageBox(const CString& text, const CString& caption, UINT type);
  // Sets the layout values and sizes both link tables with zeros.
  void SetLayout(int firstLinkRow, int linkCount, int inputCol, int outputCol, int firstGroupCol);
  // Of six texts, the one for the directions offered: online a (no download) or b (download); offline c
  // (neither), d (upload only), e (download only) or f (both).
  UINT ChooseMessageText(UINT a, UINT b, UINT c, UINT d, UINT e, UINT f) const;
  // The instruction: the dialogs' icon and the text.
  void ShowInstruction(UINT textId);
  void SetItemText(int id, const CString& text);
  void EnableItem(int id, BOOL enable);
  void ShowItem(int id, BOOL show);
  // Grid writes with the read-only lock lifted for the duration.
  class GridUnlock {
   public:
    explicit GridUnlock(CGXGridWnd& grid);
    ~GridUnlock();
    GridUnlock(const GridUnlock&) = delete;
    GridUnlock& operator=(const GridUnlock&) = delete;

   private:
    CGXGridWnd& m_grid;
  };

  afx_msg void OnUploadClicked() { OnPbUpload(); }
  afx_msg void OnDownloadClicked() { OnPbDownload(); }
  afx_msg void OnResetClicked() { OnPbResetCommModule(); }
  afx_msg void OnCloseClicked() { OnPbOK(); }
  DECLARE_MESSAGE_MAP()

  CGXGridWnd m_wndLinkGrid;
  BOOL m_bIsDualPort = FALSE;
  int m_nFirstLinkRow = 0;
  int m_nLastRow = 0;
  int m_nInputCol = 0;
  int m_nOutputCol = 0;
  int m_nOfflineIndex = 0;
  int m_nOnlineIndex = 1;
  int m_nFirstGroupCol = 0;
  int m_nLastCol = 0;
  int m_nLinkCount = 0;
  std::vector<IoLinkPair> m_InputLinks;
  std::vector<IoLinkPair> m_OutputLinks;
  CComPtr<IDriveModule> m_pIDriveModule;
  IQXDriveSchemaManager* m_pIQXDriveSchemaManager = nullptr;
  CComPtr<IQXDrivePeerCommunication01> m_pIQXDrivePeerCommunication01;
  CComPtr<IQXDriveParameter> m_pIQXDriveParameter;
  CComPtr<IQXDriveVirtualParameter> m_pIQXDriveVirtualParameter;
  CLongCOMOperation* m_pLongCOMOperation = nullptr;
  BOOL m_bOnlineCorrelation = FALSE;
  int m_nCacheSI = 0;
  int m_nOnlineSI = 0;
  int m_nCommModulePort = 0;
  int m_nOnlineCommPortSI = 0;
  int m_nCacheCommPortSI = 0;
  int m_nDriveFamilyCode = 0;
  BOOL m_bLinksDiffer = FALSE;
  BOOL m_bLinksChanged = FALSE;
  BOOL m_bLinksPartiallyWritten = FALSE;
  BOOL m_bStatusBit18 = FALSE;  // the drive's non-volatile storage refuses downloads
  BOOL m_bStatusBit1 = FALSE;   // the drive is running
  BOOL m_bDownloadAllowed = FALSE;
  BOOL m_bUploadAllowed = FALSE;
  BOOL m_bInformationOnly = FALSE;
  CString m_strModuleLocation;
  CString m_strDriveAddress;
  BOOL m_bListedProductCode = FALSE;
};
