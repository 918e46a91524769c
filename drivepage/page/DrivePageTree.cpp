// The drive page's device tree: the module as a root item, one item per port that holds a device (port 0
// first), and under each port the entries of its parameter lists, diagnostic items and diagrams. In the online
// view it shows the drive as found online and marks the ports that differ from the project; in the offline view
// it shows the project's working tree. Every item carries a descriptor the page owns.
#include "DrivePageIds.h"
#include "PVBaseDrivePage.h"
#include "PVComponents/TextUtilities.h"
#include "PVComponents/TraceLog.h"
#include "services/DriveModuleCodes.h"

using namespace drivepage;

namespace {

// Indices into the page's image table, in the order the images were added (CreateTreeImageLists).
enum TreeImage {
  kImageBoot = 0,
  kImageRoot = 1,
  kImageHost = 2,
  // The numbers 3 to 5 have no name here. The values index m_anTreeImage, so the gap must not be
  // closed by renumbering.
  kImagePeripheral = 6,
  kImageHim = 7,
  kImageDiagnostics = 8,
  kImagePortZeroParameters = 9,
  kImageCommPort = 10,
  kImageDiagrams = 11,
  kImagePeripheralParameters = 12,
  kImageSecondTable = 13,
};
// Indices into the state image table.
enum StateImage { kStateUnsecured = 1, kStateUnsecuredNamed = 3, kStateSecuredNamed = 4 };

// These codes tell a port's entries apart in their descriptors. Port items and the root carry -1
// instead, so the codes must stay distinct from it and from each other for FindTreeItemDescriptor
// to find the right item.
constexpr int kFileParameters = -2, kFileDiagnostics = -3, kFileDiagrams = -4, kFileSecondTable = -5;

constexpr unsigned kStrParameterList = 8006;
constexpr unsigned kStrDiagnosticItems = 8013;
constexpr unsigned kStrDiagrams = 8236;
constexpr unsigned kStrSecondTable = 8241;
constexpr unsigned kStrPeripheralParameters = 8242;

// The kFlag values go to GetDeviceAttributeFlag and the kAttr values to GetDeviceAttribute;
// kTextName goes to GetDeviceTextAttribute. A number belongs to its own call and cannot be used
// with another.
constexpr long kFlagHost = 2003, kFlagDrive = 2020, kFlagHim = 2005, kFlagBootMode = 2013, kFlagDiagnostics = 1009,
               kFlagPeripheralLook = 28;
constexpr long kAttrFamily = 1, kAttrKind = 10, kAttrConfig = 3, kAttrDatabasePort = 14, kAttrOptions = 506,
               kAttrNamedPort = 202, kAttrSecurityMask = 503;
constexpr long kTextName = 15;

}  // namespace

// ---- item queries ------------------------------------------------------------------------------------------------

CDriveTreeItemDescriptor* CPVBaseDrivePage::GetTreeItemDescriptor(HTREEITEM item) {
  // The item data is a plain pointer to a descriptor owned by m_lstTreeItemDescriptors. It stays
  // valid until the next StartRebuild, so callers must not keep it across UpdateTreeView.
  if (item == nullptr || m_pDeviceTree == nullptr) return nullptr;
  return reinterpret_cast<CDriveTreeItemDescriptor*>(m_pDeviceTree->GetItemData(item));
}

CDriveTreeItemDescriptor* CPVBaseDrivePage::GetSelectedTreeItemDescriptor() {
  // With nothing selected, GetSelectedItem yields null, which GetTreeItemDescriptor turns into a
  // null descriptor.
  return m_pDeviceTree != nullptr ? GetTreeItemDescriptor(m_pDeviceTree->GetSelectedItem()) : nullptr;
}

// Searches in order of insertion and returns the first descriptor that matches all four values;
// the port is not compared. The list can also hold a descriptor whose item could not be inserted,
// so the caller has to check its item handle.
CDriveTreeItemDescriptor* CPVBaseDrivePage::FindTreeItemDescriptor(int schemaInstance, int file, int group,
                                                                   int diagnostic) {
  for (POSITION at = m_lstTreeItemDescriptors.GetHeadPosition(); at != nullptr;) {
    CDriveTreeItemDescriptor* descriptor = m_lstTreeItemDescriptors.GetNext(at);
    if (descriptor->GetSchemaInstance() == schemaInstance && descriptor->GetFile() == file &&
        descriptor->GetGroup() == group && descriptor->GetDiagItem() == diagnostic)
      return descriptor;
  }
  return nullptr;
}

// Looks only at the level directly below the root. The entries under a port carry the same schema
// instance, so a search through all descriptors by instance alone could not tell them from the
// port.
HTREEITEM CPVBaseDrivePage::FindPortItem(int schemaInstance) {
  if (m_pDeviceTree == nullptr) return nullptr;
  const HTREEITEM root = m_pDeviceTree->GetRootItem();
  for (HTREEITEM item = root != nullptr ? m_pDeviceTree->GetChildItem(root) : nullptr; item != nullptr;
       item = m_pDeviceTree->GetNextSiblingItem(item)) {
    const CDriveTreeItemDescriptor* descriptor = GetTreeItemDescriptor(item);
    if (descriptor != nullptr && descriptor->GetSchemaInstance() == schemaInstance && descriptor->GetDiagItem() < 0)
      return item;
  }
  return nullptr;
}

int CPVBaseDrivePage::GetSelectedPort() {
  const CDriveTreeItemDescriptor* descriptor = GetSelectedTreeItemDescriptor();
  // -2 means that no item is selected. The root item answers -1, so a caller can tell the two
  // apart, and any real port is 0 or higher.
  return descriptor != nullptr ? descriptor->GetPort() : -2;
}

int CPVBaseDrivePage::GetSelectedSchemaInstance() {
  const CDriveTreeItemDescriptor* descriptor = GetSelectedTreeItemDescriptor();
  // The root's descriptor holds the host's instance, which is 0 for a multi-drive module without a
  // host. Callers that need a device therefore test for a value above 0.
  return descriptor != nullptr ? descriptor->GetSchemaInstance() : -2;
}

CString CPVBaseDrivePage::GetPortItemText(int schemaInstance) {
  const HTREEITEM item = FindPortItem(schemaInstance);
  return item != nullptr ? m_pDeviceTree->GetItemText(item) : CString();
}

void CPVBaseDrivePage::SetItemStateImage(HTREEITEM item, int index) {
  // The mask confines the change to the state image bits, so selection and expansion are left
  // alone. The macro shifts the index up by 12 bits: index 3 becomes 0x3000. An index of 0 means
  // no state image.
  if (m_pDeviceTree != nullptr && item != nullptr)
    m_pDeviceTree->SetItemState(item, INDEXTOSTATEIMAGEMASK(static_cast<UINT>(index)), TVIS_STATEIMAGEMASK);
}

// The port is turned into a schema instance through the working module, and the item is then
// looked up by that instance. When either step fails, 0 is returned and the selection is
// unchanged.
int CPVBaseDrivePage::SelectPortInTreeView(int port) {
  int instance = 0;
  if (FAILED(ReadAttribute(drive_module::kModuleWorking, drive_module::kAttrPortSchemaInstance, port, instance,
                           u"  --CPVBaseDrivePage::SelectPortInTreeView 01")))
    return 0;
  const HTREEITEM item = FindPortItem(instance);
  if (item == nullptr) return 0;
  m_pDeviceTree->SelectItem(item);
  return 1;
}

// ---- rebuilds ------------------------------------------------------------------------------------------------------

int CPVBaseDrivePage::UpdateTreeView(int* selectedSchemaInstance, int* selectedPort) {
  // An existing wrapper was initialized with schema instances of the tree being replaced.
  // Releasing it first makes GetDiagramInterface create a new one while the ports are added.
  ReleaseDiagramWrapper(u"  --CPVBaseDrivePage::UpdateTreeView 01");
  return m_bOnlineView ? UpdateDriveTreeView(selectedSchemaInstance, selectedPort)
                       : UpdateArchiveTreeView(selectedSchemaInstance, selectedPort);
}

void CPVBaseDrivePage::ReleaseDiagramWrapper(const WCHAR* tag) {
  if (m_pIQXDriveDiagramWrapper == nullptr) return;
  try {
    m_pIQXDriveDiagramWrapper->Close();
    // Only the message about an open diagram is ended here; any other status message stays on the
    // page.
    if (m_bStatusMessageShown && m_nStatusMessageId == kStrDiagramOpen) ShowStatusMessage(FALSE, kStrDiagramOpen);
    m_pIQXDriveDiagramWrapper->Release();
    // GetDiagramInterface takes a non-null pointer as a ready wrapper, so the member has to be
    // cleared once the reference is given up.
    m_pIQXDriveDiagramWrapper = nullptr;
  } catch (...) {
    TRACE_DUMP(1, tag, u"ERROR: Destroying m_pIQXDriveDiagramWrapper m_pIQXDriveDiagramWrapper=%08X",
               static_cast<unsigned>(reinterpret_cast<uintptr_t>(m_pIQXDriveDiagramWrapper)));
  }
}

// Empties the tree for both kinds of rebuild and returns the old selection as plain values,
// because the descriptor they come from is destroyed here. Either output pointer may be null. The
// caller must have checked m_pDeviceTree.
CPVBaseDrivePage::TreeSelection CPVBaseDrivePage::StartRebuild(int* selectedSchemaInstance, int* selectedPort,
                                                              const WCHAR* tag) {
  TreeSelection selection;
  if (const CDriveTreeItemDescriptor* descriptor = GetSelectedTreeItemDescriptor()) {
    selection = {descriptor->GetSchemaInstance(), descriptor->GetPort(), descriptor->GetFile(), descriptor->GetGroup(),
                 descriptor->GetDiagItem()};
  }
  TRACE_DUMP(2, tag, u"SI: %d Port: %d File: %d Group: %d Diag: %d pSelDTID: %08X", selection.schemaInstance,
             selection.port, selection.file, selection.group, selection.diagnostic, 0u);
  if (selectedSchemaInstance != nullptr) *selectedSchemaInstance = selection.schemaInstance;
  if (selectedPort != nullptr) *selectedPort = selection.port;
  // The items go before the descriptors: as long as an item exists its data points to one, and a
  // notification during the deletion may still look at it.
  m_pDeviceTree->DeleteAllItems();
  while (!m_lstTreeItemDescriptors.IsEmpty()) delete m_lstTreeItemDescriptors.RemoveHead();
  return selection;
}

// Creates an item and its descriptor together. The image is an index from TreeImage, translated
// through m_anTreeImage, and the same picture serves the selected and the unselected state.
// Returns null if the tree refuses the item.
HTREEITEM CPVBaseDrivePage::InsertItemWithDescriptor(const CString& text, int image, HTREEITEM parent, HTREEITEM after,
                                                     int schemaInstance, int port, int file, int mismatch) {
  auto* descriptor = new CDriveTreeItemDescriptor();
  descriptor->SetSchemaInstance(schemaInstance).SetPort(port).SetFile(file).SetItemData(mismatch);
  // The list owns the descriptor whether or not the item can be made.
  m_lstTreeItemDescriptors.AddTail(descriptor);
  const int index = m_anTreeImage[image];
  const HTREEITEM item = m_pDeviceTree->InsertItem(text, index, index, parent, after);
  if (item == nullptr) return nullptr;
  descriptor->SetItemHandle(item);
  // From here on GetTreeItemDescriptor finds the descriptor. While InsertItem runs the item's data
  // is still 0, so a lookup made during the insertion gets null.
  m_pDeviceTree->SetItemData(item, reinterpret_cast<DWORD_PTR>(descriptor));
  return item;
}

// The name comes from the working module in both views. If it cannot be read, the root gets an
// empty label, since the rebuild needs a root to hang the ports under.
HTREEITEM CPVBaseDrivePage::InsertRootItem(int hostSchemaInstance) {
  CComBSTR name;
  if (FAILED(m_pIDriveModule->GetModuleTextAttribute(drive_module::kModuleWorking, drive_module::kTextModuleName, 0,
                                                     &name)))
    name.Empty();
  return InsertItemWithDescriptor(CString(name.m_str != nullptr ? static_cast<const WCHAR*>(name.m_str) : u""),
                                  kImageRoot, TVI_ROOT, TVI_LAST, hostSchemaInstance, -1, -1, 0);
}

// Tries the former selection first and then port 0's parameter list. Returns 0 if port 0 has no
// entries or neither target can be found.
int CPVBaseDrivePage::RestoreSelection(HTREEITEM portZero, const TreeSelection& selection, const WCHAR* tag) {
  m_pDeviceTree->Expand(portZero, TVE_EXPAND);
  const HTREEITEM first = m_pDeviceTree->GetChildItem(portZero);
  if (first == nullptr) {
    TRACE_DUMP(1, tag, u"%s", u"ERROR: Drive root does not have a linear list child item!");
    return 0;
  }
  // The former item is recognized by its values, not its handle. If instance 7 with file -2 was
  // selected, the same entry is selected again provided instance 7 is in the new tree; if the port
  // now has another instance, the default below applies.
  if (const CDriveTreeItemDescriptor* found =
          FindTreeItemDescriptor(selection.schemaInstance, selection.file, selection.group, selection.diagnostic);
      found != nullptr && found->GetItemHandle() != nullptr) {
    m_pDeviceTree->SelectItem(found->GetItemHandle());
    return 1;
  }
  // The parameter list is recognized by its image because it need not be the first child:
  // AddPortChildren puts the diagrams entry ahead of it when there is one.
  for (HTREEITEM child = first; child != nullptr; child = m_pDeviceTree->GetNextSiblingItem(child)) {
    int image = 0, selectedImage = 0;
    if (m_pDeviceTree->GetItemImage(child, image, selectedImage) && image == m_anTreeImage[kImagePortZeroParameters]) {
      m_pDeviceTree->SelectItem(child);
      return 1;
    }
  }
  TRACE_DUMP(1, tag, u"%s", u"ERROR: Could not select default tree item");
  return 0;
}

// A return of 0 can leave the tree empty or partly filled, because the old items are deleted first
// and nothing is put back. The two output values are those of the selection before the rebuild.
int CPVBaseDrivePage::UpdateDriveTreeView(int* selectedSchemaInstance, int* selectedPort) {
  constexpr WCHAR kTag[] = u"  --CPVBaseDrivePage::UpdateDriveTreeView 01";
  if (m_pDeviceTree == nullptr) return 0;
  const TreeSelection selection = StartRebuild(selectedSchemaInstance, selectedPort, kTag);
  int onlineHost = 0;
  if (FAILED(ReadAttribute(drive_module::kModuleOnline, drive_module::kAttrDriveSchemaInstance, 0, onlineHost, kTag)))
    return 0;
  // The root has to exist before the loop, since AddPortToTreeView asks the tree for its root and
  // fails without one.
  if (InsertRootItem(onlineHost) == nullptr) return 0;
  if (!m_bOnlineView) return 1;
  if (m_pIQXDriveSchemaManager == nullptr) {
    // Without the drive database the ports cannot be compared.
    TRACE_DUMP(1, kTag, u"%s", u"ERROR: no drive database objects");
    return 0;
  }
  HTREEITEM portZero = nullptr;
  for (int port = 0; port < kPortCount; ++port) {
    int online = 0, working = 0;
    if (FAILED(ReadAttribute(drive_module::kModuleOnline, drive_module::kAttrPortSchemaInstance, port, online, kTag)))
      return 0;
    // Instance 0 means that the port is empty online. It gets no item, even if the project has a
    // device there.
    if (online == 0) continue;
    if (FAILED(ReadAttribute(drive_module::kModuleWorking, drive_module::kAttrPortSchemaInstance, port, working, kTag)))
      return 0;
    // A device the project lacks counts as a mismatch without comparison. Otherwise one differing
    // value among the three is enough: equal first and second values with a third of 4 online and
    // 5 in the project give 1. A value that cannot be read ends the rebuild rather than counting
    // as different.
    int mismatch = 1;
    if (working != 0) {
      mismatch = 0;
      for (long attribute : {kAttrFamily, kAttrKind, kAttrConfig}) {
        LONG onlineValue = 0, workingValue = 0;
        if (FAILED(m_pIQXDriveSchemaManager->GetDeviceAttribute(online, attribute, &onlineValue)) ||
            FAILED(m_pIQXDriveSchemaManager->GetDeviceAttribute(working, attribute, &workingValue))) {
          TRACE_DUMP(1, kTag, u"ERROR: adding port to tree.  SI: %d Port: %d", online, port);
          return 0;
        }
        if (onlineValue != workingValue) mismatch = 1;
      }
    }
    // The mismatch value is stored in the descriptor of the port item and in those of all its
    // entries.
    const HTREEITEM item = AddPortToTreeView(online, port, mismatch);
    if (item == nullptr) {
      TRACE_DUMP(1, kTag, u"ERROR: adding port to tree.  SI: %d Port: %d", online, port);
      return 0;
    }
    if (port == 0) portZero = item;
  }
  LONG bootMode = 0;
  m_pIQXDriveSchemaManager->GetDeviceAttributeFlag(onlineHost, kFlagBootMode, &bootMode);
  m_bHostInBootMode = bootMode != 0;
  TRACE_DUMP(2, kTag, u"HostInBootMode: %d", m_bHostInBootMode);
  // This walks the port items already in the tree, so it has to come after the loop.
  if (!UpdatePortSecurityStates()) return 0;
  if (portZero == nullptr) return 0;
  // A port in boot mode gets no entries beneath it, and RestoreSelection fails on a port 0 without
  // children. The port item itself is selected instead, and the former selection is dropped.
  if (m_bHostInBootMode) {
    m_pDeviceTree->SelectItem(portZero);
    return 1;
  }
  return RestoreSelection(portZero, selection, kTag);
}

// Follows the same steps as UpdateDriveTreeView but reads only the working module. Nothing is
// compared, so each port is added with a mismatch of 0, and neither the boot mode member nor the
// security images are touched.
int CPVBaseDrivePage::UpdateArchiveTreeView(int* selectedSchemaInstance, int* selectedPort) {
  constexpr WCHAR kTag[] = u"  --CPVBaseDrivePage::UpdateArchiveTreeView 01";
  if (m_pDeviceTree == nullptr) return 0;
  const TreeSelection selection = StartRebuild(selectedSchemaInstance, selectedPort, kTag);
  int host = 0;
  if (FAILED(ReadAttribute(drive_module::kModuleWorking, drive_module::kAttrDriveSchemaInstance, 0, host, kTag)))
    return 0;
  // Only a multi-drive module may lack a host device; for any other module an instance of 0 ends
  // the rebuild with just the emptied tree.
  if (!IsMultiDrive() && host == 0) return 0;
  const HTREEITEM root = InsertRootItem(host);
  if (root == nullptr) return 0;
  HTREEITEM portZero = nullptr;
  for (int port = 0; port < kPortCount; ++port) {
    int instance = 0;
    if (FAILED(
            ReadAttribute(drive_module::kModuleWorking, drive_module::kAttrPortSchemaInstance, port, instance, kTag)))
      return 0;
    if (instance == 0) continue;
    const HTREEITEM item = AddPortToTreeView(instance, port, 0);
    if (item == nullptr) {
      TRACE_DUMP(1, kTag, u"ERROR: adding port to tree.  SI: %d Port: %d", instance, port);
      return 0;
    }
    if (port == 0) portZero = item;
  }
  if (portZero != nullptr) return RestoreSelection(portZero, selection, kTag);
  // A multi-drive module without a host device: the module itself is the selection.
  m_pDeviceTree->Expand(root, TVE_EXPAND);
  m_pDeviceTree->SelectItem(root);
  return 1;
}

// Reads the device's flags, picks an image, checks the port number, and inserts the item with its
// entries. Null means failure, and both callers then abandon the rebuild.
HTREEITEM CPVBaseDrivePage::AddPortToTreeView(int schemaInstance, int port, int mismatch) {
  constexpr WCHAR kTag[] = u"  --CPVBaseDrivePage::AddPortToTreeView 01";
  if (m_pDeviceTree == nullptr || m_pIQXDriveSchemaManager == nullptr) return nullptr;
  LONG isHost = 0, isDrive = 0, isHim = 0, bootMode = 0, diagnostics = 0, peripheralLook = 0;
  const std::pair<long, LONG*> flags[] = {{kFlagHost, &isHost},       {kFlagDrive, &isDrive},
                                          {kFlagHim, &isHim},         {kFlagBootMode, &bootMode},
                                          {kFlagDiagnostics, &diagnostics}, {kFlagPeripheralLook, &peripheralLook}};
  // All six flags are needed below, so a single failed read gives up on the port before anything
  // is inserted.
  for (const auto& [flag, value] : flags) {
    const HRESULT hr = m_pIQXDriveSchemaManager->GetDeviceAttributeFlag(schemaInstance, flag, value);
    if (FAILED(hr)) {
      TRACE_DUMP(1, kTag, u"ERROR: call to GetDeviceAttributeFlag(%d): %08X SI: %d", static_cast<int>(flag),
                 static_cast<unsigned>(hr), schemaInstance);
      return nullptr;
    }
  }
  // The first match chooses the image.
  int image = kImagePeripheral;
  // Both stay true except for a peripheral in a tree without a host. There the port number is not
  // compared and no diagrams are looked for.
  bool checkPort = true;
  bool treeHasHost = true;
  if (bootMode) image = kImageBoot;
  else if (isHost) image = kImageHost;
  else if (isDrive && !peripheralLook) image = kImageHost;
  else if (isHim) image = kImageHim;
  // A drive that has kFlagPeripheralLook set keeps the peripheral image but does not enter this
  // block, so its port number is still checked.
  if (image == kImagePeripheral && !isDrive) {
    int host = 0, commPort = -1;
    ReadAttribute(SelectedTree(), drive_module::kAttrDriveSchemaInstance, 0, host, kTag);
    ReadAttribute(SelectedTree(), drive_module::kAttrConnectedCommPort, 0, commPort, kTag);
    if (host == 0) {
      checkPort = false;
      treeHasHost = false;
    }
    // commPort starts at -1, which matches no port, so the communication image depends on the
    // number read from the tree on display.
    if (port == commPort) image = kImageCommPort;
    TRACE_DUMP(3, kTag, u"Port: %d CommModPort: %d IndexBMP: %d", port, commPort, image);
  }
  TRACE_DUMP(3, kTag, u"IsHost: %d IsDrive: %d IsHIM: %d BootMode: %d DISpt: %d PortSI: %d IndexBMP: %d",
             static_cast<int>(isHost), static_cast<int>(isDrive), static_cast<int>(isHim), static_cast<int>(bootMode),
             static_cast<int>(diagnostics), schemaInstance, image);
  if (schemaInstance < 1) {
    TRACE_DUMP(1, kTag, u"ERROR: Invalid PortSchemaInstanceNumber: %d", schemaInstance);
    return nullptr;
  }
  const HTREEITEM root = m_pDeviceTree->GetRootItem();
  if (root == nullptr) {
    TRACE_DUMP(1, kTag, u"ERROR: Invalid root tree item: %d", 0);
    return nullptr;
  }
  CComBSTR name;
  LONG databasePort = 0;
  HRESULT hr = m_pIQXDriveSchemaManager->GetDeviceTextAttribute(schemaInstance, kTextName, &name);
  if (SUCCEEDED(hr)) hr = m_pIQXDriveSchemaManager->GetDeviceAttribute(schemaInstance, kAttrDatabasePort, &databasePort);
  int comm = 0;
  if (FAILED(hr) ||
      FAILED(ReadFlag(drive_module::kModuleWorking, drive_module::kFlagUsesConnectedCommModule, 0, 0, comm, kTag))) {
    TRACE_DUMP(1, kTag, u"ERROR: call to GetDeviceAttribute(%d): %08X SI: %d", static_cast<int>(kAttrDatabasePort),
               static_cast<unsigned>(hr), schemaInstance);
    return nullptr;
  }
  // The position in the module and the port recorded in the database must agree: 5 and 5 pass, 5
  // and 4 do not. A recorded 0 is accepted for another port only when the module uses a connected
  // communication module, so 4 and 0 pass with comm set and fail without it.
  if (checkPort && port != databasePort && !(comm && databasePort == 0)) {
    TRACE_DUMP(1, kTag, u"ERROR: Tarnwick port number (%d) does not match DBMgr port number (%d).  SI: %d", port,
               static_cast<int>(databasePort), schemaInstance);
    return nullptr;
  }
  CString trimmed(name.m_str != nullptr ? static_cast<const WCHAR*>(name.m_str) : u"");
  trimmed.Trim();
  CString label;
  // The label is the port number, a space and the name without its surrounding blanks, so a device
  // on port 3 named " Abc " shows as "3 Abc".
  label.Format(u"%d %s", port, trimmed.GetString());
  const HTREEITEM item = InsertItemWithDescriptor(label, image, root, port == 0 ? TVI_FIRST : TVI_LAST, schemaInstance,
                                                  port, -1, mismatch);
  if (item == nullptr) {
    TRACE_DUMP(1, kTag, u"ERROR: Failed to insert the new port item into the tree control!  PortSI: %d", schemaInstance);
    return nullptr;
  }
  // For a device in boot mode the port item is the whole result; its tables and diagrams are not
  // queried.
  if (bootMode) return item;
  // When an entry cannot be added, the port item stays in the tree although null is returned.
  if (!AddPortChildren(item, schemaInstance, port, mismatch, treeHasHost, isDrive != 0, diagnostics != 0)) return nullptr;
  return item;
}

// Adds the entries in display order: diagrams, parameter tables, diagnostic items. An entry that
// does not apply is left out without error; FALSE means that a required read or an insertion
// failed.
BOOL CPVBaseDrivePage::AddPortChildren(HTREEITEM item, int schemaInstance, int port, int mismatch, bool treeHasHost,
                                       bool isDrive, bool diagnostics) {
  constexpr WCHAR kTag[] = u"  --CPVBaseDrivePage::AddPortToTreeView 02";
  // Each entry repeats the port's instance, number and mismatch, and differs in text, image and
  // file code only. This is why a lookup needs the file code as well as the instance.
  auto add = [&](unsigned stringId, int image, int file) {
    return InsertItemWithDescriptor(LoadResourceText(stringId), image, item, TVI_LAST, schemaInstance, port, file,
                                    mismatch) != nullptr;
  };
  if (treeHasHost) {
    int working = 0;
    if (!WorkingSchemaInstanceOfPort("AddPortToTreeView", port, &working)) return FALSE;
    LONG has = 0;
    // Diagrams are optional: if the wrapper cannot be created or does not answer, the port simply
    // has no such entry. Only a failed insertion of an existing one is an error.
    if (GetDiagramInterface(schemaInstance, working) && m_pIQXDriveDiagramWrapper != nullptr &&
        SUCCEEDED(m_pIQXDriveDiagramWrapper->HasDiagrams(port, &has)) && has != 0 &&
        !add(kStrDiagrams, kImageDiagrams, kFileDiagrams))
      return FALSE;
  }
  // Port 0 gets its parameter list without a look at options or table size, and RestoreSelection
  // relies on that entry as its default target.
  if (port == 0) {
    if (!add(kStrParameterList, kImagePortZeroParameters, kFileParameters)) return FALSE;
  } else {
    LONG options = 0;
    HRESULT hr = m_pIQXDriveSchemaManager->GetDeviceAttribute(schemaInstance, kAttrOptions, &options);
    if (FAILED(hr)) {
      TRACE_DUMP(1, kTag, u"ERROR: call to GetDeviceAttribute(%d): %08X SI: %d", static_cast<int>(kAttrOptions),
                 static_cast<unsigned>(hr), schemaInstance);
      return FALSE;
    }
    // Fills entries with the size of a table and returns false if it cannot be read. Callers treat
    // that as a failure, whereas a size of 0 just means no entry.
    auto count = [&](LONG table, LONG& entries) {
      LONG first = 0, last = 0;
      const HRESULT read = m_pIQXDriveSchemaManager->GetDataTableStatistics(schemaInstance, table, &first, &last, &entries);
      if (FAILED(read))
        TRACE_DUMP(1, kTag, u"ERROR: call to GetDataTableStatistics(%d): %08X SI: %d", static_cast<int>(table),
                   static_cast<unsigned>(read), schemaInstance);
      return SUCCEEDED(read);
    };
    LONG entries = 0;
    if (options & 1) {
      if (!count(2, entries)) return FALSE;
      if (entries > 0 && !add(isDrive ? kStrParameterList : kStrPeripheralParameters, kImagePeripheralParameters,
                              kFileParameters))
        return FALSE;
    }
    if (options & 2) {
      // The two bits decide together which table is meant. Options 3 gives table 2 with file -2
      // and table 13 with file -5. Options 2 alone gives table 2 with file -2, though under the
      // second table's text and image.
      if (!count((options & 1) ? 13 : 2, entries)) return FALSE;
      if (entries > 0 && !add(kStrSecondTable, kImageSecondTable, (options & 1) ? kFileSecondTable : kFileParameters))
        return FALSE;
    }
  }
  // The device must report diagnostics and the page must be in the online view; the project's tree
  // never shows this entry.
  if (diagnostics && m_bOnlineView && !add(kStrDiagnosticItems, kImageDiagnostics, kFileDiagnostics)) return FALSE;
  return TRUE;
}

// Marks the ports according to the online host's mask and named port. Outside the online view it
// does nothing and reports success.
int CPVBaseDrivePage::UpdatePortSecurityStates() {
  constexpr WCHAR kTag[] = u"  --CPVBaseDrivePage::UpdatePortSecurityStates 01";
  if (!m_bOnlineView) return 1;
  const HTREEITEM root = m_pDeviceTree != nullptr ? m_pDeviceTree->GetRootItem() : nullptr;
  if (root == nullptr) {
    TRACE_DUMP(1, kTag, u"%s", u"ERROR: Called UpdatePortSecurityStates() but there were no items in the tree control!");
    return 0;
  }
  int host = 0;
  if (m_pIQXDriveSchemaManager == nullptr ||
      FAILED(ReadAttribute(drive_module::kModuleOnline, drive_module::kAttrDriveSchemaInstance, 0, host, kTag)))
    return 0;
  LONG named = 0, mask = 0;
  for (const auto& [attribute, value] : {std::pair<long, LONG*>{kAttrNamedPort, &named}, {kAttrSecurityMask, &mask}}) {
    const HRESULT hr = m_pIQXDriveSchemaManager->GetDeviceAttribute(host, attribute, value);
    if (FAILED(hr)) {
      TRACE_DUMP(1, kTag, u"Error calling GetDeviceAttribute(%d): %08X SI: %d", static_cast<int>(attribute),
                 static_cast<unsigned>(hr), host);
      return 0;
    }
  }
  for (HTREEITEM item = m_pDeviceTree->GetChildItem(root); item != nullptr; item = m_pDeviceTree->GetNextSiblingItem(item)) {
    const CDriveTreeItemDescriptor* descriptor = GetTreeItemDescriptor(item);
    const int port = descriptor != nullptr ? descriptor->GetPort() : 0;
    // Port 0 is left unmarked, and an item without a descriptor is treated like it. The upper
    // limit keeps the shift below within a 32-bit mask.
    if (port <= 0 || port >= 32) continue;
    // Bit n belongs to port n: a mask of 40 has bits 3 and 5 set, so those two ports are secured
    // and the others are not.
    const bool secured = (static_cast<unsigned long>(mask) >> port) & 1u;
    // An unsecured port gets one of two images, depending on whether it is the named port. A
    // secured port is marked only if it is the named one; otherwise its state image is not
    // changed.
    if (!secured)
      SetItemStateImage(item, m_anTreeStateImage[port == named ? kStateUnsecuredNamed : kStateUnsecured]);
    else if (port == named)
      SetItemStateImage(item, m_anTreeStateImage[kStateSecuredNamed]);
  }
  return 1;
}

// Creates the wrapper at the first call and keeps it for the following ports. The two instances
// matter only then: while a wrapper exists they are ignored, until ReleaseDiagramWrapper clears
// it.
int CPVBaseDrivePage::GetDiagramInterface(int schemaInstance, int workingSchemaInstance) {
  if (m_pIQXDriveDiagramWrapper != nullptr) return 1;
  if (FAILED(CoCreateInstance(CLSID_QXDriveDiagramWrapper, nullptr, CLSCTX_ALL, IID_IQXDriveDiagramWrapper,
                              reinterpret_cast<void**>(&m_pIQXDriveDiagramWrapper)))) {
    m_pIQXDriveDiagramWrapper = nullptr;
    return 0;
  }
  if (SUCCEEDED(m_pIQXDriveDiagramWrapper->Initialize(schemaInstance, workingSchemaInstance, 0))) return 1;
  // A wrapper that could not be initialized must not stay in the member, or the next call would
  // take it as ready.
  ReleaseDiagramWrapper(u"  --CPVBaseDrivePage::GetDiagramInterface 01");
  return 0;
}
