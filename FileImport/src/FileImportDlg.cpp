// The drive file import dialog: set-up, the two trees and their images, the ticks on the file's tree, the
// comparison of each port and the compare report of one. Import is in FileImportDlgImport.cpp.
#include "FileImport/FileImportDlg.h"

#include <iterator>

#include "PVComponents/PortValidationInfo.h"
#include "PVComponents/TextUtilities.h"
#include "PVComponents/TraceLog.h"
#include "drivedb/DriveDbCodes.h"
#include "drivedb/DriveDbPorts.h"
#include "services/DriveModuleCodes.h"

using namespace drivedb_codes;

namespace {

// CompareDevices and ShowCompareReport both get this value, so the marks on the ports and the
// report the user opens rest on the same compare options.
constexpr LONG kImportCompareOptions = 0x21000;
// Equals the number of entries in kImportTreeBitmaps. A device bitmap added there or taken away
// must change this number too, or CreateImageLists accepts an incomplete list or refuses a
// complete one.
constexpr int kImportMinimumImages = 14;
// The device images in the order they are loaded; the last eight fill the list only.
constexpr UINT kImportTreeBitmaps[] = {7003, 7019, 7007, 7020, 7024, 7021, 9015, 9016,
                                       9018, 9017, 9019, 9020, 9022, 9021};
// The state images by FileImportItemState (the first is the placeholder of "no state image").
constexpr UINT kImportStateBitmaps[] = {9013, 9013, 9014, 9010, 9012, 9011};

// White is the transparent colour. The image list copies the pixels, so the bitmap may go at the
// end of the function. The answer is the index of the new image, or -1 when the bitmap does not
// load.
int AddImportBitmap(CImageList& list, UINT id) {
  CBitmap bitmap;
  return bitmap.LoadBitmap(id) ? list.Add(&bitmap, RGB(255, 255, 255)) : -1;
}

// The narrow method name is widened through CString before it is formatted. Step 3 of BuildTree
// gives "  --CFileImportDlg::BuildTree 03", and the number tells the trace calls of one method
// apart.
CString ImportDlgTag(const char* method, int step) {
  CString tag;
  tag.Format(u"  --CFileImportDlg::%s %02d", CString(method).GetString(), step);
  return tag;
}

}  // namespace

// A click on either tree arrives as NM_CLICK and only chooses the port to compare. Ticks change in
// OnTreeStateClick alone, which has a message of its own.
BEGIN_MESSAGE_MAP(CFileImportDlg, CDialog)
  ON_MESSAGE(WM_TREE_STATE_CLICK, &CFileImportDlg::OnTreeStateClick)
  ON_NOTIFY(NM_CLICK, kFileImportModuleTree, &CFileImportDlg::OnModuleTreeClick)
  ON_NOTIFY(NM_CLICK, kFileImportFileTree, &CFileImportDlg::OnFileTreeClick)
  ON_BN_CLICKED(kFileImportCompare, &CFileImportDlg::OnCompare)
  ON_BN_CLICKED(kFileImportImport, &CFileImportDlg::OnImport)
  ON_BN_CLICKED(kFileImportCancel, &CFileImportDlg::OnCancelButton)
END_MESSAGE_MAP()

CFileImportDlg::CFileImportDlg(CWnd* page, IDriveModule* driveModule, IQXDriveSchemaManager* schemaManager,
                               const CString& caption, const CString& source, const FileImportInstanceTable& instances,
                               const FileImportDifferences& differences, BOOL commPortReplaced, int importCommPort,
                               CLongCOMOperation* longOperation, const FileImportResourceIds& resources,
                               FileImportPathDecoder decodeSource)
    : CDialog(kFileImportTemplate, page),
      m_pIDriveModule(driveModule),
      m_pIQXDriveSchemaManager(schemaManager),
      m_pLongCOMOperation(longOperation),
      m_resources(resources),
      m_decodeSource(decodeSource),
      m_strCaption(caption),
      m_strSource(source),
      m_anSchemaInstance(instances),
      m_anDifferences(differences),
      m_bCommPortReplaced(commPortReplaced),
      m_nImportCommPort(importCommPort) {
  // The schema manager is held as a raw pointer, so its reference is counted by hand and given
  // back in the destructor. The drive module sits in a CComPtr, which counts for itself.
  if (m_pIQXDriveSchemaManager != nullptr) m_pIQXDriveSchemaManager->AddRef();
}

// Leaves the drive module and the schema manager null. GetLegalPorts manages with the instance
// table alone, while OnInitDialog stops early when it finds either pointer null.
CFileImportDlg::CFileImportDlg(CWnd* page, const FileImportInstanceTable& instances)
    : CDialog(kFileImportTemplate, page), m_anSchemaInstance(instances) {}

CFileImportDlg::~CFileImportDlg() {
  // Null after the constructor that takes only the instances, which added no reference.
  if (m_pIQXDriveSchemaManager != nullptr) m_pIQXDriveSchemaManager->Release();
}

// ---- set-up ------------------------------------------------------------------------------------------------------

BOOL CFileImportDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  m_treeModule.SubclassDlgItem(kFileImportModuleTree, this);
  m_treeFile.SubclassDlgItem(kFileImportFileTree, this);
  // This and the later early exits return TRUE, which only lets Windows set the focus. The dialog
  // stays open with whatever was set up until then.
  if (m_pIDriveModule == nullptr || m_pIQXDriveSchemaManager == nullptr) return TRUE;
  // The tree type decides later how DeletePeripheralInTree removes a device: above 0 through the
  // drive module, otherwise through the schema manager.
  for (int tree = 0; tree < 2; ++tree) {
    int type = 0;
    const int host = m_anSchemaInstance[static_cast<size_t>(tree)][0];
    if (FAILED(m_pIDriveModule->GetModuleAttribute(drive_module::kModuleWhole, drive_module::kAttrTreeOfSchemaInstance,
                                                   host, &type))) {
      TRACE_DUMP(1, ImportDlgTag("OnInitDialog", 1).GetString(), u"ERROR: Call to GetModuleAttribute(%d, %d, %d)",
                 drive_module::kModuleWhole, drive_module::kAttrTreeOfSchemaInstance, host);
      // A failed call may have written something, so the type is set back to 0 and deletes in this
      // tree go through the schema manager.
      type = 0;
    }
    (tree == 0 ? m_nModuleTreeType : m_nFileTreeType) = type;
  }
  // Asked of the file's host, not the project's. UpdatePortImages uses the answer to lock the
  // ports that cannot be taken over.
  LONG flag = 0;
  if (FAILED(m_pIQXDriveSchemaManager->GetDeviceAttributeFlag(m_anSchemaInstance[1][0], kDevFlagLanguageLockedHost,
                                                              &flag)))
    TRACE_DUMP(1, ImportDlgTag("OnInitDialog", 2).GetString(), u"ERROR: call to GetDeviceAttributeFlag(%d): SI: %d",
               static_cast<int>(kDevFlagLanguageLockedHost), m_anSchemaInstance[1][0]);
  m_bFileHostFlag2026 = flag != 0;
  LONG embeddedControllerDrive = 0;
  if (FAILED(m_pIDriveModule->GetModuleAttributeFlag(
          drive_module::kModuleWorking, drive_module::kFlagEmbeddedControllerDrive, 0, 0, &embeddedControllerDrive)))
    TRACE_DUMP(1, ImportDlgTag("OnInitDialog", 3).GetString(), u"ERROR: Call to GetModuleAttributeFlag(%d, %d)",
               drive_module::kModuleWorking, drive_module::kFlagEmbeddedControllerDrive);
  m_bIsProductCode125 = embeddedControllerDrive != 0;
  // The embedded-controller drive has no communication module to place.
  if (m_bIsProductCode125) {
    m_nImportCommPort = 0;
    m_bCommPortReplaced = FALSE;
  }

  // Must come before BuildTree, which gives every item an image index that is set here.
  if (!CreateImageLists()) return TRUE;
  // Kept as a member because UpdatePortImages may replace it and ShowHint builds the shown text
  // from it after each click.
  m_strHint = LoadResourceText(m_resources.information);
  SetItemText(kFileImportInformation, m_strHint);
  for (int tree = 0; tree < 2; ++tree)
    if (!BuildTree(tree)) {
      TRACE_DUMP(1, ImportDlgTag("OnInitDialog", 4).GetString(), u"ERROR: the %s tree could not be built",
                 tree == 0 ? u"module" : u"file");
      return TRUE;
    }
  // The order of these calls matters. Stored data is reloaded before the project's addresses are
  // read, and the file's adapter gets those addresses before UpdatePortImages compares, since a
  // port's result is kept and not asked for again. ShowHint comes last because UpdatePortImages
  // may change m_strHint.
  LoadNotLoadedPortData();
  ReadProjectAddresses();
  AlignFileAddresses();
  UpdatePortImages();
  ShowHint();
  // The template names the icon; it shows when the resource library holds it.
  if (FindResourceW(AfxGetResourceHandle(), MAKEINTRESOURCE(m_resources.icon), RT_GROUP_ICON) != nullptr) {
    if (CWnd* icon = GetDlgItem(kFileImportIcon)) icon->ShowWindow(SW_SHOW);
  }
  SetItemText(kFileImportCaption, m_strCaption);
  CString readable;
  // Without a decoder, or when it answers FALSE, the encoded path is shown as it is.
  SetItemText(kFileImportSource, m_decodeSource != nullptr && m_decodeSource(m_strSource, readable) ? readable
                                                                                                    : m_strSource);
  if (CWnd* help = GetDlgItem(kFileImportHelp)) {
    help->ShowWindow(SW_SHOW);
    help->EnableWindow(TRUE);
  }
  return TRUE;
}

BOOL CFileImportDlg::CreateImageLists() {
  if (!m_imageList.Create(16, 16, ILC_COLOR8 | ILC_MASK, 14, 0) ||
      !m_stateImageList.Create(16, 16, ILC_COLOR8 | ILC_MASK, 5, 0))
    return FALSE;
  // The first six bitmaps of kImportTreeBitmaps fill these indexes by position, so both lists must
  // keep the same order: 7003 becomes m_idxBootMode and 7020, the fourth, m_idxPeripheral.
  int* const indices[] = {&m_idxBootMode,      &m_idxRoot,     &m_idxHost,
                          &m_idxPeripheral,    &m_idxHumanInterface, &m_idxCommPort};
  for (size_t i = 0; i < std::size(kImportTreeBitmaps); ++i) {
    const int index = AddImportBitmap(m_imageList, kImportTreeBitmaps[i]);
    if (i < std::size(indices)) *indices[i] = index;
  }
  // An image's position is the state number that shows it: kImportStateLocked is 4 and shows the
  // fifth entry, 9012. Position 0 needs a placeholder because a tree item with state 0 has no
  // state image.
  for (UINT id : kImportStateBitmaps) AddImportBitmap(m_stateImageList, id);
  if (m_imageList.GetImageCount() < kImportMinimumImages) {
    TRACE_DUMP(1, ImportDlgTag("CreateImageLists", 1).GetString(), u"ERROR: only %d images loaded",
               m_imageList.GetImageCount());
    return FALSE;
  }
  // A tree control does not own the lists it is given, so both are members that last as long as
  // the dialog.
  for (CTreeControl* tree : {&m_treeModule, &m_treeFile}) {
    tree->SetImageList(&m_imageList, TVSIL_NORMAL);
    tree->SetImageList(&m_stateImageList, TVSIL_STATE);
  }
  return TRUE;
}

// Fills one tree with a root and a child for each port that has an instance. A device whose flags
// or name cannot be read is left out and the rest is still built. FALSE comes back when the
// module's name cannot be read or a device names another port, and OnInitDialog then compares
// nothing.
BOOL CFileImportDlg::BuildTree(int tree) {
  constexpr char kMethod[] = "BuildTree";
  CTreeControl& control = Tree(tree);
  control.DeleteAllItems();
  const auto& instances = m_anSchemaInstance[static_cast<size_t>(tree)];
  CString rootText;
  if (tree == 0) {
    CComBSTR name;
    if (FAILED(m_pIDriveModule->GetModuleTextAttribute(drive_module::kModuleWorking, drive_module::kTextModuleName, 0,
                                                       &name))) {
      TRACE_DUMP(1, ImportDlgTag(kMethod, 1).GetString(), u"ERROR: Call to GetModuleTextAttribute(%d, %d)",
                 drive_module::kModuleWorking, drive_module::kTextModuleName);
      return FALSE;
    }
    // A null BSTR stands for an empty string, so it is replaced before it reaches CString.
    rootText = name.m_str != nullptr ? name.m_str : u"";
  } else {
    rootText = LoadResourceText(m_resources.fileTreeRoot);
  }
  const HTREEITEM root = control.InsertItem(rootText, m_idxRoot, m_idxRoot);
  auto rootDescriptor = std::make_unique<CDriveTreeItemDescriptor>();
  // Port -1 marks the root. HasDevice and IsPortImportable refuse it, so Compare is never enabled
  // for the root.
  rootDescriptor->SetItemHandle(root).SetSchemaInstance(instances[0]).SetPort(-1);
  // The item holds a bare pointer and m_descriptors owns the object. The pointer stays valid while
  // the vector grows, because only the unique_ptrs move. A descriptor must not be destroyed while
  // its item can still be asked for its port.
  control.SetItemData(root, reinterpret_cast<DWORD_PTR>(rootDescriptor.get()));
  m_descriptors.push_back(std::move(rootDescriptor));
  // Only the file's tree has ticks. Items of the project's tree keep state 0 and show no state
  // image.
  if (tree == 1) SetState(1, root, kImportStateNotTicked);

  // -1 means not asked yet. The connected port is read for the project's first plain peripheral
  // and reused for the ones after it.
  int commPort = -1;
  for (int port = 0; port < kFileImportPorts; ++port) {
    const int si = instances[static_cast<size_t>(port)];
    if (si == 0) continue;
    LONG boot = 0, host = 0, drive = 0, human = 0;
    if (FAILED(m_pIQXDriveSchemaManager->GetDeviceAttributeFlag(si, kDevFlagHostDevice, &host)) ||
        FAILED(m_pIQXDriveSchemaManager->GetDeviceAttributeFlag(si, kDevFlagDrive, &drive)) ||
        FAILED(m_pIQXDriveSchemaManager->GetDeviceAttributeFlag(si, kDevFlagHumanInterface, &human)) ||
        FAILED(m_pIQXDriveSchemaManager->GetDeviceAttributeFlag(si, kDevFlagBootMode, &boot))) {
      TRACE_DUMP(1, ImportDlgTag(kMethod, 2).GetString(), u"ERROR: device flags of SI: %d", si);
      continue;
    }
    // The first match wins: a device in boot mode shows that image even when it is also a host or
    // a drive, and a host or drive comes before a human interface.
    int image = boot != 0 ? m_idxBootMode : host != 0 || drive != 0 ? m_idxHost
                                          : human != 0               ? m_idxHumanInterface
                                                                     : m_idxPeripheral;
    // Only a project device that would get the plain peripheral image can be shown as the
    // communication module. The file's tree never shows that image.
    if (tree == 0 && image == m_idxPeripheral) {
      LONG hostCommPort = 0;
      if (FAILED(m_pIQXDriveSchemaManager->GetDeviceAttribute(instances[0], kDevAttrCommModulePort, &hostCommPort)) ||
          (commPort < 0 && FAILED(m_pIDriveModule->GetModuleAttribute(
                               drive_module::kModuleWorking, drive_module::kAttrConnectedCommPort, 0, &commPort)))) {
        TRACE_DUMP(1, ImportDlgTag(kMethod, 3).GetString(), u"ERROR: the comm module port of SI: %d", si);
        // Forgets the port so that the next peripheral asks again. The device at hand gets no
        // item.
        commPort = -1;
        continue;
      }
      if (port == commPort) image = m_idxCommPort;
    }
    LONG ownPort = -1;
    // A device must name the port under which the table holds it. Otherwise a tick on the item
    // would stand for another port than the device's own, so the whole tree is given up.
    if (FAILED(m_pIQXDriveSchemaManager->GetDeviceAttribute(si, kDevAttrOwnPort, &ownPort)) || ownPort != port) {
      TRACE_DUMP(1, ImportDlgTag(kMethod, 4).GetString(), u"ERROR: Device %d at port %d names port %d", si, port,
                 static_cast<int>(ownPort));
      return FALSE;
    }
    CComBSTR name;
    if (FAILED(m_pIQXDriveSchemaManager->GetDeviceTextAttribute(si, kDevTextTypeName, &name))) {
      TRACE_DUMP(1, ImportDlgTag(kMethod, 5).GetString(), u"ERROR: call to GetDeviceTextAttribute(%d): SI: %d",
                 static_cast<int>(kDevTextTypeName), si);
      continue;
    }
    CString deviceName(name.m_str != nullptr ? name.m_str : u"");
    deviceName.Trim();
    CString text;
    text.Format(u"%d %s", port, deviceName.GetString());
    // The loop runs upwards from port 0, so appending keeps the items in port order, with the host
    // on top.
    const HTREEITEM item = control.InsertItem(text, image, image, root, port == 0 ? TVI_FIRST : TVI_LAST);
    auto descriptor = std::make_unique<CDriveTreeItemDescriptor>();
    descriptor->SetItemHandle(item).SetSchemaInstance(si).SetPort(port);
    control.SetItemData(item, reinterpret_cast<DWORD_PTR>(descriptor.get()));
    m_descriptors.push_back(std::move(descriptor));
    // Only a starting state: UpdatePortImages then marks the identical ports and locks those that
    // cannot be taken.
    if (tree == 1) SetState(1, item, kImportStateNotTicked);
  }
  // Expanding has an effect only once the root has children, so it follows the loop.
  control.Expand(root, TVE_EXPAND);
  return TRUE;
}

// ---- the ports' images --------------------------------------------------------------------------------------------

void CFileImportDlg::LoadNotLoadedPortData() {
  // The definition dialogs' cache tree holds its own copies, which this command does not reach.
  if (m_nModuleTreeType != drive_module::kModuleWorking) return;
  int stillNotLoaded = 0;
  const HRESULT hr = m_pIDriveModule->DoCommand(drive_module::kModuleWorking, drive_module::kCmdLoadNotLoadedPortData,
                                                0, 0, &stillNotLoaded);
  if (FAILED(hr)) {
    TRACE_DUMP(1, ImportDlgTag("LoadNotLoadedPortData", 1).GetString(), u"ERROR: kCmdLoadNotLoadedPortData: %08X",
               static_cast<unsigned>(hr));
    // After a failure the mask is not used, and the ports are compared like loaded ones.
    stillNotLoaded = 0;
  }
  // One bit for each port: with ports 2 and 5 still not loaded the mask is 4 + 32 = 0x24.
  m_nPortsNotLoaded = stillNotLoaded;
  if (stillNotLoaded != 0)
    TRACE_DUMP(2, ImportDlgTag("LoadNotLoadedPortData", 2).GetString(),
               u"the project's devices of ports %08X hold defaults", static_cast<unsigned>(stillNotLoaded));
}

// Works out what each file port shows: it compares every importable port once, marks the identical
// ones, adapts the hint when nothing but revisions differs, and finally locks ports. It runs at
// opening and after every click on a state image. m_bPortCompared and m_bPortDiffers keep the
// results, so later runs only set the marks again.
void CFileImportDlg::UpdatePortImages() {
  constexpr char kMethod[] = "UpdatePortImages";
  CComPtr<IQXDriveCompare> compare;
  const HRESULT created = compare.CoCreateInstance(CLSID_QXDriveCompare);
  if (FAILED(created))
    TRACE_DUMP(1, ImportDlgTag(kMethod, 1).GetString(),
               u"ERROR: creating the compare object: %08X; ports not compared count as differing",
               static_cast<unsigned>(created));
  // Whether the file holds something to import beyond the firmware revisions of ports otherwise identical: an
  // identical port is taken like a ticked one, its revision with it, so a revision alone is something to import too.
  bool differsBeyondRevision = false;
  for (HTREEITEM item : PortItems(1)) {
    const int port = ItemPort(1, item);
    if (port < 0 || port >= kFileImportPorts) continue;
    const size_t p = static_cast<size_t>(port);
    if (!IsPortImportable(port)) {
      // A port that cannot be taken over still shows that the file and the project do not match,
      // so the hint must not say that they do.
      differsBeyondRevision = true;
      continue;
    }
    // Filling in the result beforehand skips CompareDevices, so the port can never be marked
    // identical. With a mask of 0x24, port 5 tests 1 << 5 = 32 and is caught here.
    if (!m_bPortCompared[p] && (m_nPortsNotLoaded & (1 << port)) != 0) {
      m_bPortCompared[p] = TRUE;
      m_bPortDiffers[p] = TRUE;
    }
    if (!m_bPortCompared[p]) {
      if (compare == nullptr) {
        // The port is not noted as compared, so the next run tries again with a new compare
        // object.
        differsBeyondRevision = true;
        continue;
      }
      LONG differs = 1;
      const HRESULT hr = compare->CompareDevices(m_anSchemaInstance[0][p], m_anSchemaInstance[1][p], 1, 1,
                                                 MainWindowForServer(), kImportCompareOptions, 0, &differs);
      if (FAILED(hr)) {
        TRACE_DUMP(1, ImportDlgTag(kMethod, 2).GetString(), u"ERROR: CompareDevices(%d, %d): %08X",
                   m_anSchemaInstance[0][p], m_anSchemaInstance[1][p], static_cast<unsigned>(hr));
        // A failed comparison counts as a difference, which leaves the port for the user to tick.
        // The result is kept, so the comparison is not repeated while the dialog is open.
        differs = 1;
      }
      m_bPortCompared[p] = TRUE;
      m_bPortDiffers[p] = differs != 0;
    }
    if (m_bPortDiffers[p]) differsBeyondRevision = true;
    else SetState(1, item, kImportStateIdentical);
  }
  m_bCompared = TRUE;
  // Reached with false only when every item of the file's tree is importable and identical. Import
  // is disabled only if the revisions match as well; with a revision difference it stays
  // available.
  if (!differsBeyondRevision) {
    const CString revisions = RevisionDifferences();
    if (revisions.IsEmpty()) {
      if (const HTREEITEM root = m_treeFile.GetRootItem()) SetState(1, root, kImportStateIdentical);
      EnableItem(kFileImportImport, FALSE);
      m_strHint = LoadResourceText(m_resources.nothingToImport);
    } else {
      // The user is told that the revisions are all an import takes, rather than that nothing differs.
      CString text;
      text.Format(LoadResourceText(m_resources.onlyRevisions).GetString(), revisions.GetString());
      m_strHint = text;
    }
  }
  compare.Release();
  int commPort = -1;
  if (!m_bFileHostFlag2026 && !m_bIsProductCode125) return;
  if (FAILED(m_pIDriveModule->GetModuleAttribute(drive_module::kModuleWorking, drive_module::kAttrConnectedCommPort, 0,
                                                 &commPort)))
    commPort = -1;
  // A connected port of 0 locks nothing, except for the embedded-controller drive. A failed read
  // gives -1, which is not 0, so the locks below still apply.
  if (commPort == 0 && !m_bIsProductCode125) return;
  // Runs after the identical marks and overwrites them, since a locked port is not taken while an
  // identical one is. With m_nImportCommPort 5, ports 1 to 4 and 6 to 14 are locked; on the
  // embedded-controller drive port 5 is locked too. The host at port 0 is never locked here.
  for (HTREEITEM item : PortItems(1)) {
    const int port = ItemPort(1, item);
    if (port == 0) continue;
    if (m_bIsProductCode125 || port != m_nImportCommPort) SetState(1, item, kImportStateLocked);
  }
}

// The difference bits only choose the ports; the numbers are read from the devices. A file
// revision 2.3 against a project revision 1.4 at port 0 gives "port 0: file 2.3, project 1.4". A
// port whose revisions cannot be read is traced and left out.
CString CFileImportDlg::RevisionDifferences() {
  CString list;
  for (int port = 0; port < kFileImportPorts; ++port) {
    if (!HasDevice(0, port) || !HasDevice(1, port) ||
        !IsFileImportRevisionDifference(m_anDifferences[static_cast<size_t>(port)]))
      continue;
    // First index the tree (0 the project's, 1 the file's), second 0 for major and 1 for minor.
    // After one failed read the remaining ones are skipped.
    LONG revision[2][2] = {};
    bool read = true;
    for (int tree = 0; tree < 2; ++tree)
      for (const auto& [attribute, into] : {std::pair{kDevAttrMajorRevision, &revision[tree][0]},
                                            std::pair{kDevAttrMinorRevision, &revision[tree][1]}})
        read = read && SUCCEEDED(m_pIQXDriveSchemaManager->GetDeviceAttribute(
                           m_anSchemaInstance[static_cast<size_t>(tree)][static_cast<size_t>(port)], attribute, into));
    if (!read) {
      TRACE_DUMP(1, ImportDlgTag("RevisionDifferences", 1).GetString(), u"ERROR: the revisions at port %d", port);
      continue;
    }
    CString item;
    item.Format(u"port %d: file %d.%d, project %d.%d", port, static_cast<int>(revision[1][0]),
                static_cast<int>(revision[1][1]), static_cast<int>(revision[0][0]), static_cast<int>(revision[0][1]));
    list += (list.IsEmpty() ? u"" : u"; ") + item;
  }
  return list;
}

// ---- ticks and clicks ------------------------------------------------------------------------------------------

LRESULT CFileImportDlg::OnTreeStateClick(WPARAM, LPARAM) {
  UINT flags = 0;
  // The message's parameters are not used; the place of the click comes from the tree control
  // itself.
  const HTREEITEM hit = m_treeFile.HitTest(m_treeFile.LastClickPoint(), &flags);
  if (hit != nullptr && (flags & TVHT_ONITEMSTATEICON) != 0) {
    const HTREEITEM root = m_treeFile.GetRootItem();
    std::vector<HTREEITEM> items = PortItems(1);
    std::vector<int> states;
    // The tick rules work on plain numbers, so the states are copied out here, changed, and
    // written back below. states[i] belongs to items[i] throughout.
    for (HTREEITEM item : items) states.push_back(StateOf(1, item));
    int rootState = StateOf(1, root);
    if (hit == root) {
      rootState = ClickFileImportRoot(rootState, states);
    } else {
      for (size_t i = 0; i < items.size(); ++i)
        if (items[i] == hit) states[i] = ClickFileImportPort(states[i]);
    }
    for (size_t i = 0; i < items.size(); ++i) SetState(1, items[i], states[i]);
    // Worked out from the ports after the click, so a click on a single port can change the root
    // as well.
    SetState(1, root, FileImportRootState(rootState, states));
  }
  // Sets the identical and locked marks again over what the click left. Ports compared before are
  // not compared again.
  UpdatePortImages();
  ShowHint();
  return 0;
}

void CFileImportDlg::OnModuleTreeClick(NMHDR*, LRESULT* result) {
  // A result of 0 lets the tree go on with its own handling of the click.
  if (result != nullptr) *result = 0;
  TreeClicked(0);
}

void CFileImportDlg::OnFileTreeClick(NMHDR*, LRESULT* result) {
  if (result != nullptr) *result = 0;
  TreeClicked(1);
}

void CFileImportDlg::TreeClicked(int tree) {
  CTreeControl& control = Tree(tree);
  UINT flags = 0;
  const HTREEITEM hit = control.HitTest(control.LastClickPoint(), &flags);
  // NM_CLICK arrives before the tree moves its own selection, so the item hit is selected here.
  // Otherwise the code below would judge the item selected before.
  if (hit != nullptr && (flags & (TVHT_ONITEMICON | TVHT_ONITEMLABEL | TVHT_ONITEMSTATEICON)) != 0)
    control.SelectItem(hit);
  HTREEITEM selected = control.GetSelectedItem();
  if (selected == nullptr) selected = control.GetRootItem();
  // With nothing selected the root is used, whose port -1 is not importable, so Compare is
  // disabled. m_pCompareTree changes only when a port qualifies and tells OnCompare whose
  // selection to read.
  if (IsPortImportable(ItemPort(tree, selected))) {
    EnableItem(kFileImportCompare, TRUE);
    m_pCompareTree = &control;
  } else {
    EnableItem(kFileImportCompare, FALSE);
  }
}

void CFileImportDlg::OnCompare() {
  if (m_pCompareTree == nullptr) return;
  const int tree = m_pCompareTree == &m_treeModule ? 0 : 1;
  const HTREEITEM item = m_pCompareTree->GetSelectedItem();
  if (item == nullptr) return;
  const int port = ItemPort(tree, item);
  // Checked again here because both instances are used as they stand in the table; it also stops a
  // port of -1 before it becomes an index.
  if (!HasDevice(0, port) || !HasDevice(1, port)) return;
  CComPtr<IQXDriveCompare> compare;
  HRESULT hr = compare.CoCreateInstance(CLSID_QXDriveCompare);
  if (FAILED(hr)) {
    TRACE_DUMP(1, ImportDlgTag("OnCompare", 1).GetString(), u"ERROR: creating the compare object: %08X",
               static_cast<unsigned>(hr));
    return;
  }
  // The project's device always comes first, whichever tree was clicked, so that the two titles
  // match their devices.
  const int projectSi = m_anSchemaInstance[0][static_cast<size_t>(port)];
  const int fileSi = m_anSchemaInstance[1][static_cast<size_t>(port)];
  CComBSTR title1(LoadResourceText(m_resources.reportTitleProject).GetString());
  CComBSTR title2(LoadResourceText(m_resources.reportTitleFile).GetString());
  CComBSTR caption(m_strCaption.GetString());
  CComBSTR source(m_strSource.GetString());
  LONG result = 1;
  hr = compare->ShowCompareReport(projectSi, fileSi, 1, 1, MainWindowForServer(), title1, title2, caption, source,
                                  kImportCompareOptions, &result);
  if (FAILED(hr))
    TRACE_DUMP(1, ImportDlgTag("OnCompare", 2).GetString(), u"ERROR: ShowCompareReport(%d, %d): %08X", projectSi,
               fileSi, static_cast<unsigned>(hr));
}

void CFileImportDlg::OnCancelButton() { EndDialog(IDCANCEL); }

// ---- ports -------------------------------------------------------------------------------------------------------

bool CFileImportDlg::GetLegalPorts(int port, CString* text) {
  constexpr char kMethod[] = "GetLegalPorts";
  // Emptied first, so a caller that gets false never finds an older list in it.
  if (text != nullptr) text->Empty();
  CComPtr<IQXPortValidation> validation;
  HRESULT hr = validation.CoCreateInstance(CLSID_QXPortValidation);
  if (FAILED(hr)) {
    TRACE_DUMP(1, ImportDlgTag(kMethod, 1).GetString(), u"ERROR: creating IQXPortValidation: %08X ",
               static_cast<unsigned>(hr));
    return false;
  }
  CComBSTR places;
  // Asks about the project's host, using nothing of the dialog but the instance table, so the
  // short constructor is enough for it.
  hr = validation->GetLocationRestriction(m_anSchemaInstance[0][0], CComBSTR(u""), port, 1, &places);
  if (FAILED(hr)) {
    TRACE_DUMP(1, ImportDlgTag(kMethod, 2).GetString(), u"ERROR: Call to GetLocationRestriction(%d, %d): %08X",
               m_anSchemaInstance[0][0], port, static_cast<unsigned>(hr));
    return false;
  }
  const CString answer(places.m_str != nullptr ? places.m_str : u"");
  if (text != nullptr) *text = answer;
  return !answer.IsEmpty();
}

// Keeps the order and any repeated port: records moving port 5 to 3 and then to 7 give 3, 7. An
// empty list of records gives an empty vector.
std::vector<int> CFileImportDlg::LegalPortNumbers(const CString& text) {
  std::vector<QXPortValidationInfo> records;
  ParsePortValidationInfoList(text, records);
  std::vector<int> ports;
  for (const QXPortValidationInfo& record : records) ports.push_back(record.m_PrimaryMove.second);
  return ports;
}

bool CFileImportDlg::HasDevice(int tree, int port) const {
  // The range is tested before the table is indexed, so callers may pass -1 or 15. An instance of
  // 0 means that the port is empty.
  return port >= 0 && port < kFileImportPorts &&
         m_anSchemaInstance[static_cast<size_t>(tree)][static_cast<size_t>(port)] != 0;
}

bool CFileImportDlg::IsPortImportable(int port) const {
  // Needed in addition to HasDevice's own test, because m_anDifferences is indexed here as well. A
  // lock is not considered: it exists only in the item's state.
  if (port < 0 || port >= kFileImportPorts) return false;
  return IsFileImportPortImportable(HasDevice(0, port), HasDevice(1, port),
                                    m_anDifferences[static_cast<size_t>(port)], port);
}

bool CFileImportDlg::IsPortTicked(int port) {
  // Identical ports count as ticked. A port without an item, or a tree without a window, gives
  // false.
  const HTREEITEM item = PortItem(1, port);
  return item != nullptr && IsFileImportTaken(StateOf(1, item));
}

bool CFileImportDlg::IsPortIdentical(int port) {
  const HTREEITEM item = PortItem(1, port);
  return item != nullptr && StateOf(1, item) == kImportStateIdentical;
}

BOOL CFileImportDlg::DeletePeripheralInTree(int tree, int port) {
  // Port 0 is the tree's host and is never removed this way.
  if (!HasDevice(tree, port) || port == 0) return FALSE;
  const int type = tree == 0 ? m_nModuleTreeType : m_nFileTreeType;
  const int host = m_anSchemaInstance[static_cast<size_t>(tree)][0];
  const HRESULT hr = type > 0 ? m_pIDriveModule->DeletePeripheral(type, port)
                              : m_pIQXDriveSchemaManager->DeleteAdapterPort(host, port);
  if (FAILED(hr)) {
    TRACE_DUMP(1, ImportDlgTag("DeletePeripheralInTree", 1).GetString(),
               type > 0 ? u"ERROR: Call to DeletePeripheral(%d, %d): %08X" : u"ERROR: Call to DeleteAdapterPort(%d, %d): %08X",
               type > 0 ? type : host, port, static_cast<unsigned>(hr));
    return FALSE;
  }
  // Cleared only after the delete succeeded; from then on HasDevice answers false for the port.
  // The item in the tree control stays.
  m_anSchemaInstance[static_cast<size_t>(tree)][static_cast<size_t>(port)] = 0;
  return TRUE;
}

// ---- items -----------------------------------------------------------------------------------------------------

std::vector<HTREEITEM> CFileImportDlg::PortItems(int tree) {
  std::vector<HTREEITEM> items;
  CTreeControl& control = Tree(tree);
  // The tree has no window until OnInitDialog attaches it, and the list is then empty rather than
  // an error.
  const HTREEITEM root = control.GetSafeHwnd() != nullptr ? control.GetRootItem() : nullptr;
  if (root == nullptr) return items;
  for (HTREEITEM item = control.GetChildItem(root); item != nullptr; item = control.GetNextSiblingItem(item))
    items.push_back(item);
  return items;
}

HTREEITEM CFileImportDlg::PortItem(int tree, int port) {
  for (HTREEITEM item : PortItems(tree))
    if (ItemPort(tree, item) == port) return item;
  return nullptr;
}

int CFileImportDlg::ItemPort(int tree, HTREEITEM item) {
  // The root, a null item and an item without a descriptor all give -1, which the port checks
  // refuse.
  const auto* descriptor =
      item != nullptr ? reinterpret_cast<const CDriveTreeItemDescriptor*>(Tree(tree).GetItemData(item)) : nullptr;
  return descriptor != nullptr ? descriptor->GetPort() : -1;
}

int CFileImportDlg::StateOf(int tree, HTREEITEM item) {
  // Windows keeps the state image's index in bits 12 to 15: a locked item holds 0x4000, which
  // shifts down to 4. The mask removes other state bits that may come along.
  return static_cast<int>((Tree(tree).GetItemState(item, TVIS_STATEIMAGEMASK) & TVIS_STATEIMAGEMASK) >> 12);
}

void CFileImportDlg::SetState(int tree, HTREEITEM item, int state) {
  // The mask limits the change to the state image, so selection and expansion are left alone.
  // State 4 is written as 0x4000, the reverse of StateOf.
  Tree(tree).SetItemState(item, INDEXTOSTATEIMAGEMASK(static_cast<UINT>(state)), TVIS_STATEIMAGEMASK);
}

void CFileImportDlg::SetItemText(int id, const CString& text) {
  if (CWnd* item = GetDlgItem(id)) item->SetWindowText(text);
}

void CFileImportDlg::EnableItem(int id, BOOL enable) {
  if (CWnd* item = GetDlgItem(id)) item->EnableWindow(enable);
}

LONG CFileImportDlg::MainWindowForServer() const {
  CWnd* main = AfxGetMainWnd();
  // The compare interface takes the owner window as a LONG. Window handles on 64-bit Windows carry
  // only 32 significant bits, so the cast loses nothing; without a main window the value is 0.
  return static_cast<LONG>(reinterpret_cast<intptr_t>(main != nullptr ? main->GetSafeHwnd() : nullptr));
}
