// The common base of the detailed transfer dialogs: set-up, the two port trees and their images, the clicks
// on the trees, the compare report and Close.
#include "comparison/BaseDifferencesDlg.h"
#include "comparison/TransferRules.h"

#include <iterator>

#include "PVComponents/TextUtilities.h"
#include "PVComponents/TraceLog.h"
#include "comparison/CorrelateMsgDlg.h"
#include "common/CorrelationMessages.h"
#include "common/Utilities.h"
#include "drivedb/DriveDbCodes.h"
#include "drivedb/DriveDbPorts.h"
#include "services/DriveModuleCodes.h"

using namespace drive_module;
using namespace drivedb_codes;

namespace {

constexpr UINT kDifferencesIcon = 9026;
constexpr UINT kTextReportProject = 8182;
constexpr UINT kTextReportDrive = 8183;
constexpr UINT kTextPortsFailed = 8979;
constexpr UINT kTextDifferencesCaption = 8154;
constexpr LONG kCompareReportOptions = 0x21000;

// The device images in the order they are loaded; 9015, 9018, 9019, 9020 and 9047 fill the list only.
constexpr UINT kDifferenceBitmaps[] = {7019, 7003, 7007, 7024, 7021, 7020, 9022, 9016, 9021,
                                       9017, 9044, 9046, 9045, 9015, 9018, 9019, 9020, 9047};
// The state images, by PortCheckState (the first is the placeholder of "no state image").
constexpr UINT kDifferenceStateBitmaps[] = {9013, 9013, 9014, 9010, 9012, 9011};

// Returns the image's index, or -1 when the bitmap cannot be loaded. White pixels become the
// transparent part of the image.
int AddDifferenceBitmap(CImageList& list, UINT id) {
  CBitmap bitmap;
  return bitmap.LoadBitmap(id) ? list.Add(&bitmap, RGB(255, 255, 255)) : -1;
}

}  // namespace

// Both directions share their handlers: the two transfer buttons lead to OnTransfer and the two
// allow boxes to OnAllowConfigObjects. TransferButton and AllowBox tell which control the dialog
// at hand uses.
BEGIN_MESSAGE_MAP(CBaseDifferencesDlg, CDialog)
  ON_NOTIFY(NM_CLICK, kCtrlOfflineTree, &CBaseDifferencesDlg::OnOfflineTreeClick)
  ON_NOTIFY(NM_CLICK, kCtrlOnlineTree, &CBaseDifferencesDlg::OnOnlineTreeClick)
  ON_MESSAGE(WM_TREE_STATE_CLICK, &CBaseDifferencesDlg::OnTreeStateClick)
  ON_BN_CLICKED(kCtrlUploadPorts, &CBaseDifferencesDlg::OnTransfer)
  ON_BN_CLICKED(kCtrlDownloadPorts, &CBaseDifferencesDlg::OnTransfer)
  ON_BN_CLICKED(kCtrlAllowUpload, &CBaseDifferencesDlg::OnAllowConfigObjects)
  ON_BN_CLICKED(kCtrlAllowDownload, &CBaseDifferencesDlg::OnAllowConfigObjects)
  ON_BN_CLICKED(kCtrlCloseDetail, &CBaseDifferencesDlg::OnCloseButton)
  ON_BN_CLICKED(kCtrlComparePort, &CBaseDifferencesDlg::OnCompareButton)
END_MESSAGE_MAP()

CBaseDifferencesDlg::CBaseDifferencesDlg(UINT templateId, CWnd* parent, IDriveModule* driveModule,
                                         IQXDriveSchemaManager* server, const CString& moduleLocation,
                                         const CString& driveAddress, CLongCOMOperation* longOperation)
    : CDialog(templateId, parent),
      m_pIDriveModule(driveModule),
      m_pIQXDriveSchemaManager(server),
      m_pLongCOMOperation(longOperation),
      m_strModuleLocation(moduleLocation),
      m_strDriveAddress(driveAddress) {}

CBaseDifferencesDlg::~CBaseDifferencesDlg() = default;

// Has to run before SelectPortPair, which clears entries of the difference flags that this call
// would overwrite, and before the dialog opens, because the texts and the comparability of ports
// are worked out from these copies.
void CBaseDifferencesDlg::TakeRecords(const std::array<CorrelationPortInfo, kCorrelationPortCount>& ports,
                                      const ConnectedCommModuleInfo& commModule,
                                      const std::array<int, kCorrelationPortCount>& ccvDifferences) {
  m_PortInfo = ports;
  m_CommModuleInfo = commModule;
  m_nDifferences = ccvDifferences;
}

// A missing entry counts as 1, so the objects are allowed until the user says otherwise. The value
// is written back at once, which creates the entry and turns a number such as 5 into 1. Without an
// application object the member keeps its value.
void CBaseDifferencesDlg::LoadAllowProfile(const WCHAR* entry) {
  CWinApp* app = AfxGetApp();
  if (app == nullptr) {
    TRACE_DUMP(1, u"  --CBaseDifferencesDlg::LoadAllowProfile 01", "ERROR: no application profile: %d",
               m_bAllowConfigObjects);
    return;
  }
  m_bAllowConfigObjects = app->GetProfileInt(transfer_rules::kProfileSection, entry, 1) != 0 ? TRUE : FALSE;
  app->WriteProfileInt(transfer_rules::kProfileSection, entry, m_bAllowConfigObjects);
}

// Limits the dialog to one device pair whose two ports may differ, as after a move. The difference
// flags are indexed by the project's port, so that port keeps its flag and the others are cleared.
void CBaseDifferencesDlg::SelectPortPair(int onlinePort, int offlinePort) {
  m_nOnlinePort = onlinePort;
  m_nOfflinePort = offlinePort;
  m_bSinglePort = TRUE;
  for (int port = 0; port < kCorrelationPortCount; ++port)
    if (port != offlinePort) m_nDifferences[static_cast<size_t>(port)] = 0;
}

// The order matters: the items carry image indexes, so the image lists come before the trees; the
// ticks are set before the text and the root check that are worked out from them. When a list or a
// tree cannot be made, the dialog still opens, but without the steps that follow.
BOOL CBaseDifferencesDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  m_treeOffline.SubclassDlgItem(kCtrlOfflineTree, this);
  m_treeOnline.SubclassDlgItem(kCtrlOnlineTree, this);
  if (!CreateImageLists() || !BuildTree(m_treeOffline, kModuleCache) || !BuildTree(m_treeOnline, kModuleOnline))
    return TRUE;
  UpdatePortImages(TRUE);
  // The port to tick belongs to the side whose tree carries the check boxes: the project's port
  // for the offline tree, the drive's port for the online one. A negative port means that there is
  // none to tick.
  const int ownPort = &CheckTree() == &m_treeOffline ? m_nOfflinePort : m_nOnlinePort;
  if (ownPort >= 0) CheckPortItem(ownPort);

  if (FindResourceW(AfxGetResourceHandle(), MAKEINTRESOURCE(kDifferencesIcon), RT_GROUP_ICON) != nullptr) {
    if (CWnd* icon = GetDlgItem(kCtrlTransferIcon)) icon->ShowWindow(SW_SHOW);
  }
  // Has to follow UpdatePortImages and CheckPortItem, since the text depends on which ports stand
  // ticked by then.
  const CString peripheralsLeft = PeripheralsLeftText();
  SetItemText(kCtrlTransferText, peripheralsLeft.IsEmpty() ? LoadResourceText(StartText()) : peripheralsLeft);
  SetItemText(kCtrlLocation, m_strModuleLocation);
  CString readable;
  // An address that cannot be decoded is shown in its encoded form, so the field still identifies
  // the drive.
  SetItemText(kCtrlDriveAddress, CUtilities::DecodeCIPPath(m_strDriveAddress, readable) ? readable : m_strDriveAddress);
  if (CWnd* help = GetDlgItem(kCtrlHelp)) {
    help->ShowWindow(SW_SHOW);
    help->EnableWindow(TRUE);
  }
  // Runs after the last change to the port ticks, because the root's state is derived from them.
  UpdateRootCheck();
  CheckDlgButton(AllowBox(), m_bAllowConfigObjects ? BST_CHECKED : BST_UNCHECKED);
  return TRUE;
}

namespace {

// "%s": the drive's ports whose device the project cannot hold ("3", "3, 4").
constexpr UINT kTextUploadLeavesPeripherals = 8117;
constexpr UINT kTextDownloadLeavesPeripherals = 8118;
constexpr UINT kTextNothingElseDiffers = 8119;
// "%s": the ports whose devices differ, which a download of any drive leaves as the drive holds them.
constexpr UINT kTextDownloadKeepsDevices = 8139;

}  // namespace

// Collects the ports that the transfer will leave alone and adds what the dialog still offers. An
// empty text means that there is nothing to report, and OnInitDialog then shows the plain start
// text. Port 0, the drive itself, is not counted. A port whose only difference is its revision
// (0x8) is listed when peripherals are refused, but not for an ordinary download, where 0x8 masked
// with 0x7 gives 0.
CString CBaseDifferencesDlg::PeripheralsLeftText() {
  const bool download = TransferButton() == kCtrlDownloadPorts;
  if (!m_bPeripheralsRefused && !download) return CString();
  CString ports;
  for (int port = 1; port < kCorrelationPortCount; ++port) {
    const int differences = m_PortInfo[static_cast<size_t>(port)].m_nPortDifferences;
    // Under RefusePeripherals every device that differs stays; a download leaves each device that differs, as it
    // cannot give the drive a device or take one from it.
    const int left = m_bPeripheralsRefused ? differences
                                           : differences & (kPortOnlyInProject | kPortOnlyInDrive | kPortCodesDiffer);
    if (left == 0) continue;
    CString number;
    number.Format(u"%d", port);
    if (!ports.IsEmpty()) ports += u", ";
    ports += number;
  }
  if (ports.IsEmpty()) return CString();
  // What the dialog offers besides: a port of the tree the user ticks that stands ticked for the transfer.
  bool offered = false;
  // One ticked port is enough to show the start text; otherwise the user is told that nothing else
  // differs.
  for (HTREEITEM item : PortItems(CheckTree())) offered = offered || StateOf(CheckTree(), item) == kStateChecked;
  // Without refused peripherals this point is reached by a download alone, because an upload has
  // already returned an empty text. That is why the first case needs no test of the direction.
  CString text = FormatCorrelationMessage(!m_bPeripheralsRefused ? kTextDownloadKeepsDevices
                                          : download              ? kTextDownloadLeavesPeripherals
                                                                  : kTextUploadLeavesPeripherals,
                                          ports);
  text += u" ";
  text += LoadResourceText(offered ? StartText() : kTextNothingElseDiffers);
  return text;
}

// ---- images and trees ----------------------------------------------------------------------------------------------

BOOL CBaseDifferencesDlg::CreateImageLists() {
  // The handle test keeps a list that already exists, since creating an image list twice on one
  // object is not allowed.
  if (m_imageList.GetSafeHandle() == nullptr && !m_imageList.Create(16, 16, ILC_COLOR8 | ILC_MASK, 14, 0)) return FALSE;
  if (m_stateImageList.GetSafeHandle() == nullptr && !m_stateImageList.Create(16, 16, ILC_COLOR8 | ILC_MASK, 5, 0))
    return FALSE;
  // These members pair up by position with the first 13 entries of kDifferenceBitmaps: m_idxRoot
  // gets the index of 7019, m_idxPortUnknown that of 9045. A change in the order of one table
  // needs the same change in the other.
  int* const indices[] = {&m_idxRoot,           &m_idxBootMode,        &m_idxHostDevice,  &m_idxHumanInterface,
                          &m_idxCommPort,       &m_idxDevice,          &m_idxMovedChecked, &m_idxDriveDiffers,
                          &m_idxPortDiffers,    &m_idxCommPortDiffers, &m_idxDriveUnknown, &m_idxCommPortUnknown,
                          &m_idxPortUnknown};
  for (size_t i = 0; i < std::size(kDifferenceBitmaps); ++i) {
    const int index = AddDifferenceBitmap(m_imageList, kDifferenceBitmaps[i]);
    if (i < std::size(indices)) *indices[i] = index;
  }
  for (UINT id : kDifferenceStateBitmaps) AddDifferenceBitmap(m_stateImageList, id);
  if (m_imageList.GetImageCount() < kMinimumDifferenceImages) {
    TRACE_DUMP(1, u"  --CBaseDifferencesDlg::CreateImageLists 01", "ERROR: only %d images loaded",
               m_imageList.GetImageCount());
    return FALSE;
  }
  for (CTreeControl* tree : {&m_treeOffline, &m_treeOnline}) {
    tree->SetImageList(&m_imageList, TVSIL_NORMAL);
    tree->SetImageList(&m_stateImageList, TVSIL_STATE);
  }
  return TRUE;
}

// Fills one tree from the model: a root for the module and below it an item for each port with a
// device. The items go before their descriptors, because each item holds a bare pointer to its
// descriptor and must not outlive it. FALSE can leave a tree that is filled in part.
BOOL CBaseDifferencesDlg::BuildTree(CTreeControl& tree, int moduleType) {
  tree.DeleteAllItems();
  DescriptorsOf(tree).clear();
  BSTR name = nullptr;
  if (FAILED(m_pIDriveModule->GetModuleTextAttribute(moduleType, kTextModuleName, 0, &name))) return FALSE;
  CString rootText(name != nullptr ? name : u"");
  SysFreeString(name);
  int driveSi = 0;
  if (FAILED(m_pIDriveModule->GetModuleAttribute(moduleType, kAttrDriveSchemaInstance, 0, &driveSi))) return FALSE;
  const HTREEITEM root = tree.InsertItem(rootText, m_idxRoot, m_idxRoot);
  auto descriptor = std::make_unique<CDriveTreeItemDescriptor>();
  descriptor->SetItemHandle(root).SetSchemaInstance(driveSi);
  tree.SetItemData(root, reinterpret_cast<DWORD_PTR>(descriptor.get()));
  // The vector takes ownership of the descriptor. Moving the unique_ptr does not move the object,
  // so the pointer stored in the item stays valid until the descriptors are cleared.
  DescriptorsOf(tree).push_back(std::move(descriptor));
  // The check tree's root starts unticked; UpdateRootCheck makes it follow the ports.
  if (&tree == &CheckTree()) SetState(tree, root, kStateUnchecked);

  for (int port = 0; port < kCorrelationPortCount; ++port) {
    int si = 0;
    if (FAILED(m_pIDriveModule->GetModuleAttribute(moduleType, kAttrPortSchemaInstance, port, &si))) return FALSE;
    // Instance 0 is an empty port and gets no item. A port that has a device but cannot be added
    // ends the build.
    if (si != 0 && AddPortItem(si, port, tree, moduleType) == nullptr) return FALSE;
  }
  // Expanding has to wait for the port items, because a tree control does not expand an item
  // without children.
  tree.Expand(root, TVE_EXPAND);
  return TRUE;
}

// The tests run from the strongest trait to the weakest, and the first that fits decides: a drive
// in boot mode gets the boot image, not the host image. What is left is told apart by its port:
// the connected communication module's port or another. A failed read gives FALSE and leaves
// `image` unchanged.
BOOL CBaseDifferencesDlg::DeviceImage(int si, int port, int moduleType, int& image) {
  LONG flag = 0;
  if (FAILED(m_pIQXDriveSchemaManager->GetDeviceAttributeFlag(si, kDevFlagBootMode, &flag))) return FALSE;
  if (flag != 0) {
    image = m_idxBootMode;
    return TRUE;
  }
  LONG host = 0, drive = 0;
  if (FAILED(m_pIQXDriveSchemaManager->GetDeviceAttributeFlag(si, kDevFlagHostDevice, &host)) ||
      FAILED(m_pIQXDriveSchemaManager->GetDeviceAttributeFlag(si, kDevFlagDrive, &drive)))
    return FALSE;
  if (host != 0 || drive != 0) {
    image = m_idxHostDevice;
    return TRUE;
  }
  if (FAILED(m_pIQXDriveSchemaManager->GetDeviceAttributeFlag(si, kDevFlagHumanInterface, &flag))) return FALSE;
  if (flag != 0) {
    image = m_idxHumanInterface;
    return TRUE;
  }
  int driveSi = 0, commPort = 0;
  LONG unused = 0;
  if (FAILED(m_pIDriveModule->GetModuleAttribute(moduleType, kAttrDriveSchemaInstance, 0, &driveSi)) ||
      FAILED(m_pIQXDriveSchemaManager->GetDeviceAttribute(driveSi, kDevAttrCommModulePort, &unused)) ||
      FAILED(m_pIDriveModule->GetModuleAttribute(moduleType, kAttrConnectedCommPort, 0, &commPort)))
    return FALSE;
  image = port == commPort ? m_idxCommPort : m_idxDevice;
  return TRUE;
}

// The item is inserted after the last check that can fail, so a null result leaves nothing behind
// in the tree. BuildTree takes null as the failure of the whole tree.
HTREEITEM CBaseDifferencesDlg::AddPortItem(int si, int port, CTreeControl& tree, int moduleType) {
  int image = m_idxDevice;
  if (!DeviceImage(si, port, moduleType, image)) return nullptr;
  const HTREEITEM root = tree.GetRootItem();
  if (si < 1 || root == nullptr) return nullptr;
  BSTR name = nullptr;
  if (FAILED(m_pIQXDriveSchemaManager->GetDeviceTextAttribute(si, kDevTextTypeName, &name))) return nullptr;
  CString deviceName(name != nullptr ? name : u"");
  SysFreeString(name);
  LONG ownPort = -1;
  // The device has to name the same port the model listed it under. The start value of -1 matches
  // no port of the loop in BuildTree.
  if (FAILED(m_pIQXDriveSchemaManager->GetDeviceAttribute(si, kDevAttrOwnPort, &ownPort)) || ownPort != port) {
    TRACE_DUMP(1, u"  --CBaseDifferencesDlg::AddPortItem 01", "Device %d at port %d names port %d: left out", si, port,
               static_cast<int>(ownPort));
    return nullptr;
  }
  deviceName.Trim();
  CString text;
  text.Format(u"%d %s", port, deviceName.GetString());
  // BuildTree comes with rising port numbers, so adding at the end keeps the ports sorted, and the
  // drive at port 0 stands first in any case.
  const HTREEITEM item = tree.InsertItem(text, image, image, root, port == 0 ? TVI_FIRST : TVI_LAST);
  auto descriptor = std::make_unique<CDriveTreeItemDescriptor>();
  descriptor->SetItemHandle(item).SetSchemaInstance(si).SetPort(port);
  tree.SetItemData(item, reinterpret_cast<DWORD_PTR>(descriptor.get()));
  DescriptorsOf(tree).push_back(std::move(descriptor));
  // The ports of the check tree start ticked; UpdatePortImages unticks those with nothing to transfer.
  if (&tree == &CheckTree()) SetState(tree, item, kStateChecked);
  return item;
}

// A port without an item gives the root, not null. A caller that needs a real port item has to
// compare the result with the root, as IsPortComparable does.
HTREEITEM CBaseDifferencesDlg::FindPortItem(CTreeControl& tree, int port) {
  const HTREEITEM root = tree.GetRootItem();
  for (HTREEITEM item : PortItems(tree))
    if (ItemPort(tree, item) == port) return item;
  return root;
}

// Returns a copy of the handles in display order, without the root, so callers can change states
// and images while they walk it. The list is empty for a tree that was not built.
std::vector<HTREEITEM> CBaseDifferencesDlg::PortItems(CTreeControl& tree) const {
  std::vector<HTREEITEM> items;
  const HTREEITEM root = tree.GetRootItem();
  if (root == nullptr) return items;
  for (HTREEITEM item = tree.GetChildItem(root); item != nullptr; item = tree.GetNextSiblingItem(item))
    items.push_back(item);
  return items;
}

// -1 stands for no item or an item without a descriptor; the range checks of the callers turn it
// away.
int CBaseDifferencesDlg::ItemPort(CTreeControl& tree, HTREEITEM item) const {
  const auto* descriptor = item != nullptr ? reinterpret_cast<const CDriveTreeItemDescriptor*>(tree.GetItemData(item))
                                           : nullptr;
  return descriptor != nullptr ? descriptor->GetPort() : -1;
}

// 0 stands for no item or an item without a descriptor, just as the model uses 0 for a port
// without a device.
int CBaseDifferencesDlg::ItemSchemaInstance(CTreeControl& tree, HTREEITEM item) const {
  const auto* descriptor = item != nullptr ? reinterpret_cast<const CDriveTreeItemDescriptor*>(tree.GetItemData(item))
                                           : nullptr;
  return descriptor != nullptr ? descriptor->GetSchemaInstance() : 0;
}

// The tree control keeps the number of the state image in bits 12 to 15 of the item state: 0x2000
// shifted right by 12 gives 2. SetState does the reverse.
int CBaseDifferencesDlg::StateOf(CTreeControl& tree, HTREEITEM item) const {
  return static_cast<int>((tree.GetItemState(item, TVIS_STATEIMAGEMASK) & TVIS_STATEIMAGEMASK) >> 12);
}

// The mask limits the change to the state image, so the item's selected, expanded and bold bits
// stay as they are.
void CBaseDifferencesDlg::SetState(CTreeControl& tree, HTREEITEM item, int state) {
  tree.SetItemState(item, INDEXTOSTATEIMAGEMASK(static_cast<UINT>(state)), TVIS_STATEIMAGEMASK);
}

void CBaseDifferencesDlg::SetImage(CTreeControl& tree, HTREEITEM item, int image) {
  tree.SetItemImage(item, image, image);
}

// Gives the normal image. SetImage writes the same index for the selected image, so reading one of
// the two is enough; -1 remains when the tree does not answer.
int CBaseDifferencesDlg::ImageOf(CTreeControl& tree, HTREEITEM item) const {
  int image = -1, selected = -1;
  tree.GetItemImage(item, image, selected);
  return image;
}

// ---- clicks --------------------------------------------------------------------------------------------------------

void CBaseDifferencesDlg::OnOfflineTreeClick(NMHDR*, LRESULT* result) {
  if (result != nullptr) *result = 0;
  TreeClicked(m_treeOffline);
}

void CBaseDifferencesDlg::OnOnlineTreeClick(NMHDR*, LRESULT* result) {
  if (result != nullptr) *result = 0;
  TreeClicked(m_treeOnline);
}

// The click notification arrives before the tree has moved its selection, so the item under the
// pointer is selected here first; otherwise the previous item's port would be judged. A click
// beside the items keeps the selection, and with no selection the root is used.
void CBaseDifferencesDlg::TreeClicked(CTreeControl& tree) {
  UINT flags = 0;
  const HTREEITEM hit = tree.HitTest(tree.LastClickPoint(), &flags);
  if (hit != nullptr && (flags & (TVHT_ONITEMICON | TVHT_ONITEMLABEL | TVHT_ONITEMSTATEICON)) != 0)
    tree.SelectItem(hit);
  HTREEITEM selected = tree.GetSelectedItem();
  if (selected == nullptr) selected = tree.GetRootItem();
  const int port = ItemPort(tree, selected);
  // The clicked tree already shows the port, so the other tree is asked whether it has a
  // counterpart. The active tree changes together with enabling the button, because OnPbCompare
  // later takes the port from that tree's selection.
  if (IsPortComparable(OtherTree(tree), port)) {
    EnableItem(kCtrlComparePort, TRUE);
    m_pActiveTree = &tree;
  } else {
    EnableItem(kCtrlComparePort, FALSE);
  }
}

LRESULT CBaseDifferencesDlg::OnTreeStateClick(WPARAM, LPARAM) {
  OnStateImageClicked();
  return 0;
}

// Handles clicks on the check boxes, which exist in the check tree alone. The position is the one
// the tree remembered from the click, and a hit on the text or the device image is ignored.
void CBaseDifferencesDlg::OnStateImageClicked() {
  CTreeControl& tree = CheckTree();
  UINT flags = 0;
  const HTREEITEM item = tree.HitTest(tree.LastClickPoint(), &flags);
  if (item == nullptr || (flags & TVHT_ONITEMSTATEICON) == 0) return;
  if (item == tree.GetRootItem()) {
    // A partly ticked root is treated like an unticked one: the first click ticks the ports, the
    // next one unticks them.
    const int state = StateOf(tree, item);
    if (state == kStateUnchecked || state == kStatePartlyChecked) CheckAllPorts();
    else if (state == kStateChecked) UncheckAllPorts();
  } else {
    TogglePortCheck(item);
  }
  // Done after a click on the root as well as on a port, since the root shows what the ports add
  // up to and not what was clicked.
  UpdateRootCheck();
}

// `port` comes from one tree and `tree` is the opposite one, as TreeClicked passes them. For a
// single pair with project port 5 and drive port 4, a click on port 5 in the offline tree asks
// about the online tree with 5, which matches m_nOfflinePort.
BOOL CBaseDifferencesDlg::IsPortComparable(CTreeControl& tree, int port) {
  if (m_bSinglePort)
    return (&tree == &m_treeOffline && port == m_nOnlinePort) || (&tree == &m_treeOnline && port == m_nOfflinePort);
  if (port < 0 || port >= kCorrelationPortCount) return FALSE;
  // FindPortItem answers with the root when the port has no item, so the root counts as not found
  // here.
  const HTREEITEM item = FindPortItem(tree, port);
  if (item == nullptr || item == tree.GetRootItem()) return FALSE;
  // A differing revision does not prevent a comparison: 0x8 masked with 0x7 gives 0. A device
  // missing on one side or another device at the port does.
  return (m_PortInfo[static_cast<size_t>(port)].m_nPortDifferences &
          (kPortOnlyInProject | kPortOnlyInDrive | kPortCodesDiffer)) == 0;
}

// ---- the compare report --------------------------------------------------------------------------------------------

void CBaseDifferencesDlg::OnCompareButton() { OnPbCompare(); }

// Works out the project's and the drive's device, lets the compare object show its report and
// keeps the report's verdict for the port. Each failure before the verdict returns early and
// leaves the difference flag as it was.
void CBaseDifferencesDlg::OnPbCompare() {
  constexpr const WCHAR* kTag = u"  --CBaseDifferencesDlg::OnPbCompare 01";
  int port = -1, projectSi = 0, driveSi = 0;
  // The ports of a single pair may differ, so each side's instance comes from the record of its
  // own port. Without a pair, both trees are asked for the same port.
  if (m_bSinglePort) {
    if (m_nOfflinePort < 0 || m_nOfflinePort >= kCorrelationPortCount || m_nOnlinePort < 0 ||
        m_nOnlinePort >= kCorrelationPortCount)
      return;
    // The verdict is stored under the project's port, the one entry that SelectPortPair left
    // uncleared.
    port = m_nOfflinePort;
    projectSi = m_PortInfo[static_cast<size_t>(m_nOfflinePort)].m_nProjectSchemaInstance;
    driveSi = m_PortInfo[static_cast<size_t>(m_nOnlinePort)].m_nDriveSchemaInstance;
  } else {
    if (m_pActiveTree == nullptr) return;
    const HTREEITEM item = m_pActiveTree->GetSelectedItem();
    if (item == nullptr) return;
    port = ItemPort(*m_pActiveTree, item);
    if (port < 0 || port >= kCorrelationPortCount) return;
    if (FAILED(m_pIDriveModule->GetModuleAttribute(kModuleCache, kAttrPortSchemaInstance, port, &projectSi)) ||
        FAILED(m_pIDriveModule->GetModuleAttribute(kModuleOnline, kAttrPortSchemaInstance, port, &driveSi)))
      return;
  }
  // Instance 0 means that one side has no device at the port, so there is nothing to compare.
  if (projectSi == 0 || driveSi == 0) return;
  CComPtr<IQXDriveCompare> compare;
  HRESULT hr = compare.CoCreateInstance(CLSID_QXDriveCompare);
  if (FAILED(hr)) {
    TRACE_DUMP(1, kTag, "ERROR: creating the compare object: %08X", static_cast<unsigned>(hr));
    return;
  }
  for (int si : {projectSi, driveSi}) {
    LONG channels = 0, helpData = 0;
    if (FAILED(m_pIQXDriveSchemaManager->GetDeviceAttribute(si, kDevAttrChannelKind, &channels)) ||
        FAILED(m_pIQXDriveSchemaManager->GetDeviceAttributeFlag(si, kDevFlagHelpData, &helpData)))
      return;
  }
  // The four texts are held in local objects so that they live until the call returns and are then
  // freed on each path out.
  CComBSTR title1(LoadResourceText(kTextReportProject).GetString());
  CComBSTR title2(LoadResourceText(kTextReportDrive).GetString());
  CComBSTR location(m_strModuleLocation.GetString());
  CComBSTR address(m_strDriveAddress.GetString());
  // Starts as different, so a report that succeeds without setting it does not mark the port as
  // equal.
  LONG differs = 1;
  hr = compare->ShowCompareReport(projectSi, driveSi, 1, 1, WindowForServer(), title1, title2, location, address,
                                  kCompareReportOptions, &differs);
  if (FAILED(hr)) {
    TRACE_DUMP(1, kTag, "ERROR: ShowCompareReport(%d, %d): %08X", projectSi, driveSi, static_cast<unsigned>(hr));
    return;
  }
  // The verdict replaces the earlier finding: a port that was flagged becomes 0 when the report
  // finds no difference. The image of the port is then redrawn from the new flag, except for a
  // single pair.
  m_nDifferences[static_cast<size_t>(port)] = differs != 0 ? 1 : 0;
  if (!m_bSinglePort) UpdatePortImage(FindPortItem(m_treeOffline, port));
  compare.Release();
  const HTREEITEM selected = m_pActiveTree != nullptr ? m_pActiveTree->GetSelectedItem() : nullptr;
  EnableItem(kCtrlComparePort, selected != nullptr && IsPortComparable(*m_pActiveTree, ItemPort(*m_pActiveTree, selected)));
}

// ---- Close ---------------------------------------------------------------------------------------------------------

void CBaseDifferencesDlg::OnCloseButton() { OnPbClose(); }

// OK only after a transfer and while no port failed: a failed port may have left changes in the cache tree that
// must not be committed. The button's text plays no part (a translation must not turn a success into a cancel).
void CBaseDifferencesDlg::OnPbClose() {
  // A failed port outweighs the successful ones: with port 2 transferred and port 5 failed, the
  // user is told about "5" and the dialog ends with IDCANCEL.
  if (!m_failedPorts.empty()) {
    CString ports;
    for (int port : m_failedPorts) {
      if (!ports.IsEmpty()) ports += u", ";
      CString number;
      number.Format(u"%d", port);
      ports += number;
    }
    MessageBox(FormatCorrelationMessage(kTextPortsFailed, ports), LoadResourceText(kTextDifferencesCaption),
               MB_OK | MB_ICONEXCLAMATION);
    EndDialog(IDCANCEL);
    return;
  }
  EndDialog(m_bPortTransferred ? IDOK : IDCANCEL);
}

// ---- small helpers -------------------------------------------------------------------------------------------------

void CBaseDifferencesDlg::SetItemText(int id, const CString& text) {
  // A control that the dialog's template does not contain is passed over, so the shared code can
  // name controls that one of the dialogs lacks.
  if (CWnd* item = GetDlgItem(id)) item->SetWindowText(text);
}

void CBaseDifferencesDlg::EnableItem(int id, BOOL enable) {
  if (CWnd* item = GetDlgItem(id)) item->EnableWindow(enable);
}

// Window handles carry 32 significant bits even in a 64-bit process, so narrowing to LONG loses
// nothing. The result is 0 when there is no window.
LONG CBaseDifferencesDlg::WindowForServer() const {
  return static_cast<LONG>(reinterpret_cast<intptr_t>(GetSafeHwnd()));
}

// Returns 0 when the model does not answer, an instance for which CUtilities::DownloadBlocked
// reports writes as refused.
LONG CBaseDifferencesDlg::OnlineDriveInstance() {
  int si = 0;
  if (FAILED(m_pIDriveModule->GetModuleAttribute(kModuleOnline, kAttrDriveSchemaInstance, 0, &si))) return 0;
  return si;
}

// The choice is stored with the click and not on closing, so it is kept even when the dialog ends
// with IDCANCEL. The entry comes from AllowProfileEntry, and LoadAllowProfile reads such entries
// from the same section.
void CBaseDifferencesDlg::OnAllowConfigObjects() {
  m_bAllowConfigObjects = IsDlgButtonChecked(AllowBox()) == BST_CHECKED ? TRUE : FALSE;
  if (CWinApp* app = AfxGetApp()) app->WriteProfileInt(transfer_rules::kProfileSection, AllowProfileEntry(), m_bAllowConfigObjects);
}
