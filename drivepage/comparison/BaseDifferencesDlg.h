// The detailed upload and download dialogs of the comparison thread and their common base: the project's
// devices (cache tree 3) and the drive's devices (online tree 2) side by side, one item per port, each with a
// device image that marks how the port differs and a check-box state image on the tree whose ports the user
// ticks for the transfer; the drive database server's compare report for one port; the transfer of the
// ticked ports one after another.
//
// The dialogs run modally on the comparison thread with the drive page's window as parent. They own copies of
// the thread's port records; the thread learns of their work only through the modal result and
// GetPortUploaded.
#pragma once
#include <array>
#include <memory>
#include <set>
#include <vector>

#include "PVComponents/DriveTreeItemDescriptor.h"
#include "PVComponents/LongCOMOperation.h"
#include "PVComponents/TreeControl.h"
#include "common/CorrelationRecords.h"
#include "drivedb/DriveDbCore.h"
#include "kpl/afx.h"
#include "services/IDriveModule.h"

inline constexpr UINT kUploadDetailTemplate = 9008;
inline constexpr UINT kDownloadDetailTemplate = 9023;
inline constexpr int kCtrlOfflineTree = 7566;
inline constexpr int kCtrlOnlineTree = 7567;
inline constexpr int kCtrlComparePort = 7561;
inline constexpr int kCtrlCloseDetail = 7565;
inline constexpr int kCtrlUploadPorts = 7553;
inline constexpr int kCtrlDownloadPorts = 7562;
inline constexpr int kCtrlTransferText = 7501;
inline constexpr int kCtrlTransferIcon = 266;
inline constexpr int kCtrlAllowUpload = 7593;
inline constexpr int kCtrlAllowDownload = 7594;
// Fewer images than this in the device image list stops the dialog's set-up.
inline constexpr int kMinimumDifferenceImages = 14;

// Positions of the state images (the order matters: states at or above disabled-unchecked cannot be ticked).
enum PortCheckState : int {
  kStateNone = 0,
  kStateChecked = 1,
  kStateUnchecked = 2,
  kStatePartlyChecked = 3,
  kStateDisabledUnchecked = 4,
  kStateDisabledChecked = 5,
};

class CBaseDifferencesDlg : public CDialog {
 public:
  CBaseDifferencesDlg(UINT templateId, CWnd* parent, IDriveModule* driveModule, IQXDriveSchemaManager* server,
                      const CString& moduleLocation, const CString& driveAddress, CLongCOMOperation* longOperation);
  ~CBaseDifferencesDlg() override;

  // Restricts the dialog to one pair of ports before the modal loop: only that pair can be transferred.
  void SelectPortPair(int onlinePort, int offlinePort);
  // A project that holds no peripherals (the drive with an embedded controller keeps none): the drive's ports other
  // than the drive itself are never uploaded, nor can a download give the drive the project's side of them; a
  // device that differs there is left, the dialog says so from the start, and the run names it. Called before the
  // modal loop.
  void RefusePeripherals() { m_bPeripheralsRefused = TRUE; }

  BOOL BuildTree(CTreeControl& tree, int moduleType);
  HTREEITEM AddPortItem(int si, int port, CTreeControl& tree, int moduleType);
  BOOL CreateImageLists();
  // The root's child of that port; the root when there is none.
  HTREEITEM FindPortItem(CTreeControl& tree, int port);

  // What the tests and the thread read after the modal loop.
  const std::set<int>& FailedPorts() const { return m_failedPorts; }
  BOOL TransferHappened() const { return m_bPortTransferred; }

 protected:
  BOOL OnInitDialog() override;

  // ---- notifications
  afx_msg void OnOfflineTreeClick(NMHDR* header, LRESULT* result);
  afx_msg void OnOnlineTreeClick(NMHDR* header, LRESULT* result);
  afx_msg LRESULT OnTreeStateClick(WPARAM, LPARAM);
  afx_msg void OnTransfer();
  afx_msg void OnAllowConfigObjects();
  afx_msg void OnCloseButton();
  afx_msg void OnCompareButton();
  DECLARE_MESSAGE_MAP()

  // ---- operations the two dialogs share or fill in
  virtual void OnStateImageClicked();
  virtual void OnPbClose();
  virtual void OnPbCompare();
  virtual BOOL UpdatePortImages(BOOL uncheckMatchingPorts) = 0;
  virtual BOOL UpdatePortImage(HTREEITEM item);
  virtual void CheckAllPorts();
  virtual void UncheckAllPorts();
  virtual void TogglePortCheck(HTREEITEM item);
  virtual BOOL ApplyPortChanges(int port) = 0;
  virtual BOOL IsPortComparable(CTreeControl& tree, int port);
  virtual void CheckPortItem(int port);
  // One port's transfer (DownloadPort or UploadPort); an online port of -1 means the same port.
  virtual BOOL TransferPort(int offlinePort, BOOL& cancelled, int onlinePort, BOOL allow) = 0;
  // The tree whose ports are ticked, the transfer button and the texts of static 7501.
  virtual CTreeControl& CheckTree() = 0;
  virtual int TransferButton() const = 0;
  virtual int AllowBox() const = 0;
  virtual const WCHAR* AllowProfileEntry() const = 0;
  virtual UINT StartText() const = 0;
  virtual UINT AfterTransferText() const = 0;
  // Whether a port item of the check tree still keeps the transfer from being complete.
  virtual BOOL PortStillDiffers(int port) const;
  // The check tree's port that is never transferred, whatever differs there (-1: none): what is left there does not
  // keep the dialog from completing once everything else went.
  virtual int NeverTransferredPort() const { return -1; }
  // Whether the check tree's port is one that is never transferred.
  virtual BOOL NeverTransfers(int port) const { return port == NeverTransferredPort() ? TRUE : FALSE; }

  // The subclasses' constructors: the thread's records copied in, and the allow box's profile value read
  // (default 1) and written straight back.
  void TakeRecords(const std::array<CorrelationPortInfo, kCorrelationPortCount>& ports,
                   const ConnectedCommModuleInfo& commModule,
                   const std::array<int, kCorrelationPortCount>& ccvDifferences);
  void LoadAllowProfile(const WCHAR* entry);

  void UpdateRootCheck();
  // The start's text when a device differs at a port other than the drive's own that the transfer leaves (under
  // RefusePeripherals any such device; in a download of any drive one on one side only or of another kind, which
  // a download cannot give the drive or take from it): that the device stays, and why, followed by the start text
  // where a port stands ticked for the transfer (else that nothing else differs); empty where no such device
  // differs.
  CString PeripheralsLeftText();
  void TransferSelectedPort();
  BOOL CompletionReached();

  // ---- steps both transfers share
  // The schema instances of the project's port `offlinePort` and the drive's port `onlinePort`; FALSE when a
  // port is out of range or either instance is missing.
  BOOL PortInstances(int offlinePort, int onlinePort, int& projectSi, int& driveSi);
  // A firmware revision of the drive's record taken into the project's port; FALSE, traced under `tag`, when the
  // change fails.
  BOOL TakeDriveRevision(int port, const WCHAR* tag);
  // The end of a completed transfer from tree `fromModule` (instance `fromSi`) into tree `toModule` (`toSi`):
  // the configuration read again on both sides, copied as the configuration object for the same port and as
  // the instance's configuration data for a moved one.
  BOOL FinishPortTransfer(int fromModule, int toModule, int fromSi, int toSi, int driveSi, int offlinePort,
                          int onlinePort);

  // ---- items, images and states
  int ItemPort(CTreeControl& tree, HTREEITEM item) const;
  int ItemSchemaInstance(CTreeControl& tree, HTREEITEM item) const;
  int StateOf(CTreeControl& tree, HTREEITEM item) const;
  void SetState(CTreeControl& tree, HTREEITEM item, int state);
  void SetImage(CTreeControl& tree, HTREEITEM item, int image);
  int ImageOf(CTreeControl& tree, HTREEITEM item) const;
  std::vector<HTREEITEM> PortItems(CTreeControl& tree) const;
  // The device image AddPortItem gives the instance in tree `moduleType`; FALSE when an attribute read fails.
  BOOL DeviceImage(int si, int port, int moduleType, int& image);
  // Steps shared by both dialogs' images: the revision and unknown-comparison images of a port item of the
  // project's tree. FALSE when a read fails.
  BOOL ApplyDifferenceImage(HTREEITEM item, int port, int bits);
  // The connected communication module's port online; -1 for a drive without one.
  int CommModulePort() const {
    return m_CommModuleInfo.m_nDriveSchemaInstance > 0 ? m_CommModuleInfo.m_nDrivePort : -1;
  }
  CTreeControl& OtherTree(CTreeControl& tree) { return &tree == &m_treeOnline ? m_treeOffline : m_treeOnline; }
  void SetItemText(int id, const CString& text);
  void EnableItem(int id, BOOL enable);
  // The drive's window handle as the server takes it.
  LONG WindowForServer() const;
  // The drive's online instance (port 0 of tree 2), which DownloadBlocked reads.
  LONG OnlineDriveInstance();

  CComPtr<IDriveModule> m_pIDriveModule;
  IQXDriveSchemaManager* m_pIQXDriveSchemaManager;
  CLongCOMOperation* m_pLongCOMOperation;
  CTreeControl m_treeOnline;
  CTreeControl m_treeOffline;
  CImageList m_imageList;
  CImageList m_stateImageList;
  int m_idxRoot = -1;
  int m_idxBootMode = -1;        // 7003
  int m_idxHostDevice = -1;      // 7007
  int m_idxHumanInterface = -1;  // 7024
  int m_idxCommPort = -1;        // 7021
  int m_idxDevice = -1;          // 7020
  int m_idxMovedChecked = -1;    // 9022
  int m_idxDriveDiffers = -1;    // 9016
  int m_idxPortDiffers = -1;     // 9021
  int m_idxCommPortDiffers = -1; // 9017
  int m_idxDriveUnknown = -1;    // 9044
  int m_idxCommPortUnknown = -1; // 9046
  int m_idxPortUnknown = -1;     // 9045
  CTreeControl* m_pActiveTree = nullptr;
  CString m_strModuleLocation;
  CString m_strDriveAddress;
  std::array<int, kCorrelationPortCount> m_nDifferences{};
  int m_nOnlinePort = -1;
  int m_nOfflinePort = -1;
  BOOL m_bSinglePort = FALSE;
  std::array<CorrelationPortInfo, kCorrelationPortCount> m_PortInfo{};
  ConnectedCommModuleInfo m_CommModuleInfo;

  // The allow check box, read from the profile by the subclass's constructor and written back at once.
  BOOL m_bAllowConfigObjects = TRUE;
  BOOL m_bPeripheralsRefused = FALSE;
  // A port was transferred in this run: Close then ends with OK (unless a port failed).
  BOOL m_bPortTransferred = FALSE;
  // Ports whose changes or transfer failed; the cache tree may hold changes for them, so the dialog never ends
  // with OK while one is listed.
  std::set<int> m_failedPorts;

 private:
  // The tree items' descriptors, owned here and deleted with their items.
  std::vector<std::unique_ptr<CDriveTreeItemDescriptor>>& DescriptorsOf(CTreeControl& tree) {
    return &tree == &m_treeOnline ? m_onlineDescriptors : m_offlineDescriptors;
  }
  void TreeClicked(CTreeControl& tree);
  std::vector<std::unique_ptr<CDriveTreeItemDescriptor>> m_onlineDescriptors;
  std::vector<std::unique_ptr<CDriveTreeItemDescriptor>> m_offlineDescriptors;
};

// The ticks on the project's tree; Download writes each ticked port into the drive.
class CCorrelationDownloadDlg : public CBaseDifferencesDlg {
 public:
  CCorrelationDownloadDlg(CWnd* parent, IDriveModule* driveModule, IQXDriveSchemaManager* server,
                          const CString& moduleLocation, const CString& driveAddress,
                          const std::array<CorrelationPortInfo, kCorrelationPortCount>& ports,
                          const ConnectedCommModuleInfo& commModule,
                          const std::array<int, kCorrelationPortCount>& ccvDifferences,
                          CLongCOMOperation* longOperation);

  BOOL DownloadPort(int offlinePort, BOOL& cancelled, int onlinePort, BOOL allow);

 protected:
  BOOL UpdatePortImages(BOOL uncheckMatchingPorts) override;
  BOOL ApplyPortChanges(int port) override;
  BOOL TransferPort(int offlinePort, BOOL& cancelled, int onlinePort, BOOL allow) override {
    return DownloadPort(offlinePort, cancelled, onlinePort, allow);
  }
  CTreeControl& CheckTree() override { return m_treeOffline; }
  int TransferButton() const override { return kCtrlDownloadPorts; }
  int AllowBox() const override { return kCtrlAllowDownload; }
  const WCHAR* AllowProfileEntry() const override;
  UINT StartText() const override { return 8106; }
  UINT AfterTransferText() const override { return 8107; }
  BOOL PortStillDiffers(int port) const override;

 private:
  // The moved device's download through two fresh instances; both are deleted on every path.
  BOOL DownloadMovedDevice(int offlinePort, int onlinePort, const CString& path, LONG flags, LONG& reply);
};

// The ticks on the drive's tree; Upload reads each ticked port into the project.
class CCorrelationUploadDlg : public CBaseDifferencesDlg {
 public:
  CCorrelationUploadDlg(CWnd* parent, IDriveModule* driveModule, IQXDriveSchemaManager* server,
                        const CString& moduleLocation, const CString& driveAddress,
                        const std::array<CorrelationPortInfo, kCorrelationPortCount>& ports,
                        const ConnectedCommModuleInfo& commModule,
                        const std::array<int, kCorrelationPortCount>& ccvDifferences,
                        CLongCOMOperation* longOperation);

  BOOL UploadPort(int offlinePort, BOOL& cancelled, int onlinePort, BOOL allow);
  BOOL GetPortUploaded() const { return m_bPortUploaded; }
  // The project's port whose values the project cannot hold (the safety card's under the module's safety
  // configuration, whose port keeps no configuration of its own): never offered, never uploaded, and a difference
  // there is told at the start. -1 (the default) for none. Called before the modal loop.
  void RefusePort(int port) { m_nRefusedPort = port; }
 protected:
  BOOL OnInitDialog() override;
  BOOL UpdatePortImages(BOOL uncheckMatchingPorts) override;
  void CheckPortItem(int port) override;
  int NeverTransferredPort() const override { return RefusedOnlinePort(); }
  BOOL NeverTransfers(int port) const override {
    return port == RefusedOnlinePort() || (m_bPeripheralsRefused && port >= 1) ? TRUE : FALSE;
  }
  BOOL ApplyPortChanges(int port) override;
  BOOL TransferPort(int offlinePort, BOOL& cancelled, int onlinePort, BOOL allow) override {
    return UploadPort(offlinePort, cancelled, onlinePort, allow);
  }
  CTreeControl& CheckTree() override { return m_treeOnline; }
  int TransferButton() const override { return kCtrlUploadPorts; }
  int AllowBox() const override { return kCtrlAllowUpload; }
  const WCHAR* AllowProfileEntry() const override;
  UINT StartText() const override { return 8104; }
  UINT AfterTransferText() const override { return 8105; }

 private:
  // The drive's port item that stands for the refused port: the same port, or in a single-port run the drive's
  // port of the pair when the project's is the refused one; -1 for none.
  int RefusedOnlinePort() const;

  BOOL m_bPortUploaded = FALSE;
  int m_nRefusedPort = -1;
};
