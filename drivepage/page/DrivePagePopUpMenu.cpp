// The device tree's pop-up menu: its kind from the selected item's image, the support flags of the selected
// device, the greying rules per kind, and the dispatcher of the chosen command (also reached by the page's
// own WM_EXECUTE_POPUP_COMMAND).
#include <initializer_list>

#include "DrivePageIds.h"
#include "PVBaseDrivePage.h"
#include "PVComponents/TextUtilities.h"
#include "PVComponents/TraceLog.h"
#include "host/Module.h"
#include "host/ModuleData.h"
#include "services/DeviceCodes.h"
#include "services/DriveModuleCodes.h"

namespace {

// Image roles (places in the tree's image list) and the pop-up kind each opens.
struct PopUpKindOfRole {
  // An index into m_anTreeImage, not an image number itself; the tree's actual image is looked up
  // through that array when the two are compared.
  int role;
  // Position of the sub-menu inside kPopUpMenuResource, since ShowPopUpMenu hands it straight to
  // GetSubMenu. Reordering the sub-menus in the resource means renumbering this column.
  int kind;
};
constexpr PopUpKindOfRole kPopUpKindsByRole[] = {
    {1, 1},  {2, 3},  {5, 5},  {6, 2},  {7, 2},  {8, 7},
    {9, 6},  {10, 2}, {11, 8}, {12, 9}, {13, 10},
};
constexpr int kRoleHost = 2;
constexpr int kRoleNoMenu = 4;
constexpr int kRoleCommPort = 10;
// Differs from kind 0, which an unlisted image gets: -1 stops before ShowPopUpMenu is called,
// while 0 goes in and returns 1 there without a menu.
constexpr int kKindNoMenu = -1;

// Only ever greys, never enables, so the rules add up and a command named by several of them
// simply stays grey. A command that the menu doesn't contain is ignored, which lets one list serve
// menus with different items.
void GreyItems(CMenu& menu, std::initializer_list<UINT> commands) {
  for (const UINT command : commands) menu.EnableMenuItem(command, MF_BYCOMMAND | MF_GRAYED);
}

// ShowPopUpMenu stores -1 when the state can't be read; that falls outside the three accepted
// values, so an unknown state blocks transfers.
bool StateAllowsTransfers(int state) { return state == 0 || state == 8 || state == 9; }

// The families whose host menu carries the Veltrane entry.
bool HasVeltraneEntry(LONG family) { return (family >= 72 && family <= 74) || (family >= 76 && family <= 78); }

}  // namespace

// Compares the image with the two special roles first, then walks the table and takes the first
// match. The host must be tested before the table because its kind also depends on
// m_bIsProductCode125, which a fixed table entry can't express.
int CPVBaseDrivePage::PopUpMenuKindOfImage(int image) const {
  using namespace drivepage;
  if (image == m_anTreeImage[kRoleNoMenu]) return kKindNoMenu;
  if (image == m_anTreeImage[kRoleHost]) return m_bIsProductCode125 ? 4 : 3;
  for (const PopUpKindOfRole& entry : kPopUpKindsByRole)
    if (image == m_anTreeImage[entry.role]) return entry.kind;
  return 0;
}

// The coordinates are relative to the tree's client area; ShowPopUpMenu converts them to screen
// coordinates. Nothing selected, or an image that can't be read, ends quietly without a menu.
void CPVBaseDrivePage::GetPopUpMenuKindOfSelection(int x, int y) {
  using namespace drivepage;
  if (m_pDeviceTree == nullptr) return;
  const HTREEITEM item = m_pDeviceTree->GetSelectedItem();
  int image = 0, selectedImage = 0;
  if (item == nullptr || !m_pDeviceTree->GetItemImage(item, image, selectedImage)) return;
  const int kind = PopUpMenuKindOfImage(image);
  if (kind == kKindNoMenu) return;
  // Roles 6, 7 and 10 all open kind 2, so the kind alone no longer tells a comm port from the
  // others. The flag carries that difference on to GreyPeripheralMenu.
  ShowPopUpMenu(kind, x, y, image == m_anTreeImage[kRoleCommPort] ? TRUE : FALSE);
}

// Returns 1 only when every read succeeded. After a 0 the outputs may be partly filled, because
// they are written one by one, so callers must discard them all.
int CPVBaseDrivePage::GetSupportFlagsForPopUpMenu(int* diagItems, int* nvs, int* veltrane, int* drvTxq, int* lowInterface,
                                                  int* classicDL, int* newModule, int* activeFE, int* commModule) {
  using namespace drivepage;
  // All nine pointers are checked before the chained assignment below writes through any of them.
  for (int* out : {diagItems, nvs, veltrane, drvTxq, lowInterface, classicDL, newModule, activeFE, commModule})
    if (out == nullptr) return 0;
  *diagItems = *nvs = *veltrane = *drvTxq = *lowInterface = *classicDL = *newModule = *activeFE = *commModule = 0;
  // A result of 1 therefore also proves both interfaces are present. ShowPopUpMenu,
  // CanAddPeripheral and the greying methods rely on this and use the pointers without a check of
  // their own.
  if (m_pIQXDriveSchemaManager == nullptr || m_pIDriveModule == nullptr) return 0;
  const int schemaInstance = GetSelectedSchemaInstance();
  // Reads through a local, so a failed call is traced and leaves the caller's value at the 0 set
  // above.
  auto deviceFlag = [&](long flag, int* value) {
    LONG read = 0;
    const HRESULT hr = m_pIQXDriveSchemaManager->GetDeviceAttributeFlag(schemaInstance, flag, &read);
    if (FAILED(hr)) {
      TRACE_DUMP(1, u"  --CPVBaseDrivePage::GetSupportFlagsForPopUpMenu 01",
                 u"ERROR: Call to GetDeviceAttributeFlag(%d, %d): %08X", schemaInstance, static_cast<int>(flag),
                 static_cast<unsigned>(hr));
      return false;
    }
    *value = static_cast<int>(read);
    return true;
  };
  if (!deviceFlag(kDeviceFlagDiagItems, diagItems)) return 0;
  // NVS only online, without an alert, and only when the shown tree has a host device.
  int host = 0;
  if (FAILED(ReadAttribute(SelectedTree(), drive_module::kAttrDriveSchemaInstance, 0, host,
                           u"  --CPVBaseDrivePage::GetSupportFlagsForPopUpMenu 02")))
    return 0;
  // This flag counts in reverse: online without an alert, a flag of 0 gives *nvs 1, and a flag of
  // 1 gives 0.
  int nvsFlag = 0;
  if (host > 0 && !deviceFlag(kDeviceFlagNvs, &nvsFlag)) return 0;
  *nvs = m_bOnlineView && !m_bDriveStatusAlert && nvsFlag == 0 ? 1 : 0;
  if (!deviceFlag(kDeviceFlagVeltrane, veltrane) || !deviceFlag(kDeviceFlagDrvTxq, drvTxq) ||
      !deviceFlag(kDeviceFlagInterfaceLow, lowInterface))
    return 0;
  // With m_bIsProductCode125 set the read is skipped and *classicDL stays 0, so GreyHostMenu
  // always greys the datalinks item for such a module.
  if (!m_bIsProductCode125 && FAILED(ReadFlag(drive_module::kModuleWorking, drive_module::kFlagClassicDatalinks, 0, 0,
                                              *classicDL, u"  --CPVBaseDrivePage::GetSupportFlagsForPopUpMenu 03")))
    return 0;
  if (FAILED(ReadFlag(drive_module::kModuleWorking, drive_module::kFlagNewModule, 0, 0, *newModule,
                      u"  --CPVBaseDrivePage::GetSupportFlagsForPopUpMenu 04")))
    return 0;
  LONG family = 0;
  if (const HRESULT hr = m_pIQXDriveSchemaManager->GetDeviceAttribute(schemaInstance, kDeviceAttrFamily, &family); FAILED(hr)) {
    TRACE_DUMP(1, u"  --CPVBaseDrivePage::GetSupportFlagsForPopUpMenu 05", u"ERROR: Call to GetDeviceAttribute(%d, %d): %08X",
               schemaInstance, static_cast<int>(kDeviceAttrFamily), static_cast<unsigned>(hr));
    return 0;
  }
  *activeFE = family == kFamilyActiveFrontEnd ? 1 : 0;
  if (FAILED(ReadFlag(drive_module::kModuleWorking, drive_module::kFlagUsesConnectedCommModule, 0, 0, *commModule,
                      u"  --CPVBaseDrivePage::GetSupportFlagsForPopUpMenu 06")))
    return 0;
  TRACE_DUMP(3, u"  --CPVBaseDrivePage::GetSupportFlagsForPopUpMenu 07",
             u"DiagItems: %d NVS: %d Veltrane: %d DrvTxq: %d ClassicDL: %d NewModule: %d ActiveFE: %d", *diagItems, *nvs,
             *veltrane, *drvTxq, *classicDL, *newModule, *activeFE);
  return 1;
}

// Asks the module itself, but only after the cheaper refusals: online view, product code 125, low
// interface or a connected comm module. It collects its own flags instead of taking the menu's
// state, so it can be called without a menu being built. Any failure counts as no.
int CPVBaseDrivePage::CanAddPeripheral() {
  using namespace drivepage;
  if (m_bOnlineView) return 0;
  PopUpMenuState s;
  if (!GetSupportFlagsForPopUpMenu(&s.diagItems, &s.nvs, &s.veltrane, &s.drvTxq, &s.lowInterface, &s.classicDL, &s.newModule,
                                   &s.activeFE, &s.commModule))
    return 0;
  if (m_bIsProductCode125 || s.lowInterface || s.commModule) return 0;
  int valid = 0;
  const HRESULT hr =
      m_pIDriveModule->DoCommand(drive_module::kModuleWorking, drive_module::kCmdCheckPortValidation, 0, 0, &valid);
  if (FAILED(hr)) {
    TRACE_DUMP(1, u"  --CPVBaseDrivePage::CanAddPeripheral 01", u"Error: Failed DoCommand(%d %d) hr: %08X",
               drive_module::kModuleWorking, drive_module::kCmdCheckPortValidation, static_cast<unsigned>(hr));
    return 0;
  }
  // Exactly 1 is a yes; any other value the command reports is treated as a refusal.
  return valid == 1 ? 1 : 0;
}

// Gathers the state, loads the menu, greys it by kind, waits for the choice and runs it. Returns 0
// when nothing is selected or a needed read fails, 1 when the kind has no menu, and otherwise the
// dispatcher's result.
int CPVBaseDrivePage::ShowPopUpMenu(int kind, int x, int y, BOOL commFlag) {
  using namespace drivepage;
  const CDriveTreeItemDescriptor* selected = GetSelectedTreeItemDescriptor();
  if (selected == nullptr) return 0;
  PopUpMenuState s;
  s.schemaInstance = selected->GetSchemaInstance();
  if (!GetSupportFlagsForPopUpMenu(&s.diagItems, &s.nvs, &s.veltrane, &s.drvTxq, &s.lowInterface, &s.classicDL, &s.newModule,
                                   &s.activeFE, &s.commModule))
    return 0;
  // An image without a menu is not an error, hence 1 and no trace. The bound also keeps an index
  // past the known sub-menus from reaching GetSubMenu.
  if (kind <= 0 || kind >= kPopUpMenuKinds) return 1;
  CMenu menus;
  if (!menus.LoadMenu(kPopUpMenuResource)) {
    TRACE_DUMP(1, u"  --CPVBaseDrivePage::ShowPopUpMenu 01", u"ERROR: loading menu %d", static_cast<int>(kPopUpMenuResource));
    return 0;
  }
  // The sub-menu belongs to menus and must not be deleted here; the pointer is good only until
  // menus is destroyed.
  CMenu* menu = menus.GetSubMenu(kind);
  if (menu == nullptr) {
    TRACE_DUMP(1, u"  --CPVBaseDrivePage::ShowPopUpMenu 02", u"ERROR: menu %d has no sub-menu %d",
               static_cast<int>(kPopUpMenuResource), kind);
    return 0;
  }
  // Asked only in the online view; offline, embedded keeps its initial value. A failure here gives
  // up the whole menu, unlike the two reads that follow, which only lead to more grey items.
  if (m_bOnlineView && FAILED(RunCommand(drive_module::kModuleWorking, drive_module::kCmdEmbeddedConfiguration, 0, 0,
                                         s.embedded, u"  --CPVBaseDrivePage::ShowPopUpMenu 03")))
    return 0;
  CComBSTR ports;
  const HRESULT portsRead = m_pIDriveModule->GetModuleTextAttribute(drive_module::kModuleWorking,
                                                                    drive_module::kTextAvailablePorts, 0, &ports);
  if (FAILED(portsRead))
    TRACE_DUMP(1, u"  --CPVBaseDrivePage::ShowPopUpMenu 04", u"ERROR: Call to GetModuleTextAttribute(%d, %d): %08X",
               drive_module::kModuleWorking, drive_module::kTextAvailablePorts, static_cast<unsigned>(portsRead));
  // Only whether the text is empty matters, not what it lists. A failed read counts as no free
  // port, so offline the add and replace items go grey but the menu still opens.
  s.portsFree = SUCCEEDED(portsRead) && ports.Length() > 0;
  if (FAILED(ReadAttribute(drive_module::kModuleWhole, drive_module::kAttrCorrelationState, 0, s.state,
                           u"  --CPVBaseDrivePage::ShowPopUpMenu 05")))
    s.state = -1;
  // Kinds without a case are shown just as the resource defines them.
  switch (kind) {
    case 1: GreyModuleMenu(*menu, s); break;
    case 2: GreyPeripheralMenu(*menu, s, commFlag); break;
    // The extra sub-menu comes from the same loaded resource and only lends the text of one item,
    // so it has to be fetched before menus is destroyed.
    case 3: GreyHostMenu(*menu, s, true, menus.GetSubMenu(kVeltraneSourceKind)); break;
    case 4: GreyHostMenu(*menu, s, false, nullptr); break;
    default: break;
  }
  CPoint point(x, y);
  m_pDeviceTree->ClientToScreen(&point);
  // No command-update pass: the rules above decide alone (the tool bar's update handler of 32024 would enable
  // it again in the online view).
  const UINT chosen = static_cast<UINT>(
      menu->TrackPopupMenu(TPM_RETURNCMD | TPM_LEFTALIGN | TPM_RIGHTBUTTON | TPM_NONOTIFY, point.x, point.y, this));
  // The choice is already held in chosen, so the menu can go before the command runs, which may
  // take long or open dialogs. The menu pointer is invalid from here on.
  menus.DestroyMenu();
  return ExecutePopUpMenuCommand(chosen);
}

// Each rule stands alone and only adds grey items, so an overlap such as the repeated
// add-peripheral entries is harmless. Online, downloading, importing and creating a database are
// ruled out; uploading remains unless there is an alert, an embedded configuration or an
// unsuitable state.
void CPVBaseDrivePage::GreyModuleMenu(CMenu& menu, const PopUpMenuState& s) {
  using namespace drivepage;
  if (!CanAddPeripheral()) GreyItems(menu, {kPopUpAddPeripheral});
  if (m_bOnlineView) {
    GreyItems(menu, {kPopUpAddPeripheral, kPopUpImport, kPopUpModuleDownloadAll, kCmdCreateDatabase});
    if (m_bDriveStatusAlert) GreyItems(menu, {kPopUpModuleUploadAll});
    if (s.embedded) GreyItems(menu, {kPopUpModuleUploadAll, kPopUpImport, kPopUpProperties});
  } else if (!s.portsFree) {
    GreyItems(menu, {kPopUpAddPeripheral});
  }
  if (m_bIsProductCode125 || s.lowInterface) GreyItems(menu, {kPopUpAddPeripheral});
  // With state 8 nothing changes here; with state 1, or the -1 of a failed read, all four transfer
  // commands go grey.
  if (!StateAllowsTransfers(s.state)) GreyItems(menu, {kPopUpModuleDownloadAll, kPopUpModuleUploadAll, kPopUpImport,
                                                       kCmdCreateDatabase});
  if (m_bIsNewModule) GreyItems(menu, {kPopUpModuleDownloadAll});
}

// Online, the items that would change the set of peripherals go grey along with import and
// download; offline, it is the faults and events item that goes instead.
void CPVBaseDrivePage::GreyPeripheralMenu(CMenu& menu, const PopUpMenuState& s, BOOL commFlag) {
  using namespace drivepage;
  if (m_bOnlineView) {
    GreyItems(menu, {kPopUpDeletePeripheral, kPopUpReplacePeripheral, kPopUpMovePeripheral, kPopUpImport,
                     kCmdDownloadAll});
    if (m_bDriveStatusAlert) GreyItems(menu, {kPopUpPeripheralFaultsAndEvents, kCmdUploadAll,
                                              kPopUpPeripheralProperties});
    if (s.embedded) GreyItems(menu, {kCmdUploadAll, kPopUpImport, kPopUpPeripheralProperties});
  } else {
    GreyItems(menu, {kPopUpPeripheralFaultsAndEvents});
    if (commFlag) GreyItems(menu, {kPopUpDeletePeripheral});
    LONG family = 0, config = 0;
    // Both reads must succeed before the card is judged. If either fails, this rule is skipped and
    // the delete item keeps whatever the other rules gave it.
    if (SUCCEEDED(m_pIQXDriveSchemaManager->GetDeviceAttribute(s.schemaInstance, kDeviceAttrFamily, &family)) &&
        SUCCEEDED(m_pIQXDriveSchemaManager->GetDeviceAttribute(s.schemaInstance, kDeviceAttrConfigCode, &config)) &&
        IsCardOfTheModuleFormat(family, config))
      GreyItems(menu, {kPopUpDeletePeripheral});
    if (!s.portsFree) GreyItems(menu, {kPopUpReplacePeripheral});
  }
  if (s.activeFE) GreyItems(menu, {kPopUpReplacePeripheral});
  PopulateWizards(&menu, s.schemaInstance, s.embedded);
  if (!StateAllowsTransfers(s.state)) GreyItems(menu, {kCmdDownloadAll, kCmdUploadAll, kPopUpImport,
                                                       kPopUpDeletePeripheral, kPopUpReplacePeripheral,
                                                       kPopUpMovePeripheral});
  if (m_bIsNewModule) GreyItems(menu, {kCmdDownloadAll});
}

// Serves both host kinds. Kind 3 passes withHostRules as true and gets the first block plus the
// common rules; kind 4, the host of a product code 125 module, gets the common rules alone and
// needs no source menu.
void CPVBaseDrivePage::GreyHostMenu(CMenu& menu, const PopUpMenuState& s, bool withHostRules, CMenu* veltraneSource) {
  using namespace drivepage;
  if (withHostRules) {
    // Starts at 0, which is outside both ranges of HasVeltraneEntry, so a read that leaves it
    // untouched adds no entry.
    LONG family = 0;
    m_pIQXDriveSchemaManager->GetDeviceAttribute(s.schemaInstance, kDeviceAttrFamily, &family);
    if (m_bOnlineView && m_bDriveStatusAlert) GreyItems(menu, {kPopUpHostUpload, kPopUpHostDownload});
    if (s.embedded) GreyItems(menu, {kPopUpHostUpload, kPopUpImport, kPopUpProperties});
    if (HasVeltraneEntry(family) && veltraneSource != nullptr) {
      CString text;
      veltraneSource->GetMenuString(kPopUpSpeedProfiles, text, MF_BYCOMMAND);
      // With MF_BYCOMMAND the first argument names the item to insert before, so the new entry
      // lands just above the fault and event item. Family 73 gets it, family 75 doesn't.
      menu.InsertMenu(kCmdFaultEventAlarm, MF_BYCOMMAND | MF_STRING, kPopUpSpeedProfiles, text);
    }
    LONG datalinks = 0;
    if (const HRESULT hr = m_pIQXDriveSchemaManager->GetDeviceAttributeFlag(s.schemaInstance, kDeviceFlagDatalinks, &datalinks);
        FAILED(hr)) {
      TRACE_DUMP(1, u"  --CPVBaseDrivePage::ShowPopUpMenu 06", u"ERROR: Call to GetDeviceAttributeFlag(%d): %08X",
                 static_cast<int>(kDeviceFlagDatalinks), static_cast<unsigned>(hr));
      // A failed read is treated as a device without datalinks: the item goes grey and the menu
      // still opens.
      datalinks = 0;
    }
    if (datalinks == 0) GreyItems(menu, {kPopUpDatalinks});
  }
  // The rules of the embedded-controller host, which every host menu carries. A host's "Upload All" and
  // "Download All" act on every port, as the module's do, so they are greyed where either menu greys its own:
  // an embedded configuration online is not uploaded as a whole.
  if (!s.classicDL) GreyItems(menu, {kPopUpDatalinks});
  if (!CanAddPeripheral()) GreyItems(menu, {kPopUpAddPeripheral});
  if (m_bOnlineView) {
    GreyItems(menu, {kPopUpAddPeripheral, kPopUpModuleDownloadAll, kPopUpImport});
    if (!s.nvs) GreyItems(menu, {kPopUpNonVolatileStorage});
    if (s.embedded) GreyItems(menu, {kPopUpModuleUploadAll});
    if (m_bDriveStatusAlert) GreyItems(menu, {kCmdFaultEventAlarm, kPopUpNonVolatileStorage, kPopUpModuleUploadAll,
                                              kPopUpProperties, kPopUpHostUpload, kPopUpHostDownload});
  } else {
    GreyItems(menu, {kCmdFaultEventAlarm, kPopUpNonVolatileStorage});
    if (!s.portsFree) GreyItems(menu, {kPopUpAddPeripheral});
  }
  if (m_bIsProductCode125 || s.lowInterface) GreyItems(menu, {kPopUpAddPeripheral});
  PopulateWizards(&menu, s.schemaInstance, s.embedded);
  // Wider than the same rule in GreyModuleMenu: an unsuitable state here also blocks adding a
  // peripheral and the properties.
  if (!StateAllowsTransfers(s.state)) GreyItems(menu, {kPopUpModuleDownloadAll, kPopUpModuleUploadAll, kPopUpImport,
                                                       kPopUpAddPeripheral, kPopUpProperties});
  if (m_bIsNewModule) GreyItems(menu, {kPopUpModuleDownloadAll, kPopUpHostDownload});
}

// Walks from the module to its type definition and reads the configuration id there. Every failure
// on the way gives 0, so callers can't tell a failed read from an id of 0.
int CPVBaseDrivePage::ModuleConfigId() {
  using namespace drivepage;
  if (m_pNotRefcountedIModule == nullptr) return 0;
  CComPtr<IModule> module;
  // QueryInterface hands over a counted reference, which the CComPtr releases on every return
  // path. The member pointer holds no count of its own and must not be released here.
  if (FAILED(m_pNotRefcountedIModule->QueryInterface(IID_IModule, reinterpret_cast<void**>(&module))) || module == nullptr)
    return 0;
  CComPtr<ITypeDefinition> definition;
  if (FAILED(module->get_TypeDefinitionInterface(&definition)) || definition == nullptr) return 0;
  LONG configId = 0;
  return SUCCEEDED(definition->get_ConfigID(&configId)) ? static_cast<int>(configId) : 0;
}

bool CPVBaseDrivePage::CardPortKeepsNothing() {
  return device_codes::FormatKeepsNothingOfTheCardPort(ModuleConfigId());
}

bool CPVBaseDrivePage::IsCardOfTheModuleFormat(long family, long config) {
  // The family and config test comes first, so the interface calls in ModuleConfigId are made only
  // for a safety card.
  return device_codes::IsSafetyCard(family, config) && ModuleConfigId() == device_codes::kFormatLinksAndCard;
}

// Returns 0 only for an unknown command. A 1 means the command was handed to its handler, not that
// the handler succeeded, since no handler's result is looked at.
int CPVBaseDrivePage::ExecutePopUpMenuCommand(UINT command) {
  using namespace drivepage;
  // Switches MFC to this module's state until the method returns, so that dialogs and strings
  // opened by the handlers load from this module's resources and not the host program's. It has to
  // come before any handler call.
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  // Wizard items are added at run time and have no case of their own. The range includes both
  // ends, so any fixed command whose id fell inside it would never reach the switch.
  if (command >= kFirstWizardItem && command <= kBrowseAllWizardsItem) {
    OnLaunchWizard(command);
  } else {
    switch (command) {
      case kPopUpAddPeripheral: OnAddPeripheral(); break;
      // Both share one handler, which is given the id so that it can tell them apart.
      case kPopUpReplacePeripheral: case kPopUpMovePeripheral: ExplainPeripheralCommand(command); break;
      case kPopUpDeletePeripheral: DeleteSelectedPeripheral(); break;
      case kPopUpPeripheralParameters: case kPopUpHostParameters: case kPopUpParameters:
      case kPopUpPortParameters: case kPopUpPeripheralParameterList: case kPopUpSecondDataTable:
        OnParameterListEditor(0);
        break;
      case kPopUpDatalinks: OnDataLinks(); break;
      case kPopUpDiagnosticItems: case kPopUpHostDiagnosticItems: OnDiagnosticItems(); break;
      case kPopUpLogicSetup: OnFennick(); break;
      case kPopUpSpeedProfiles: OnVeltrane(); break;
      case kPopUpHostDownload: case kPopUpPortDownload: case kCmdDownloadAll: OnDownloadPort(); break;
      case kCmdFaultEventAlarm: case kPopUpPeripheralFaultsAndEvents: OnFaultEventAlarm(); break;
      case kPopUpNonVolatileStorage: OnNVS(); break;
      case kPopUpProperties: case kPopUpPeripheralProperties: OnCmdDeviceProperties(); break;
      case kPopUpHostUpload: case kPopUpPortUpload: case kCmdUploadAll: OnUploadPort(); break;
      case kPopUpWizards: case kPopUpPeripheralWizards: OnWizardBrowser(); break;
      case kPopUpExport: OnExport(); break;
      case kPopUpImport: OnImport(); break;
      // Needs no handler: leaving the switch leads to the tree repaint below, which every accepted
      // command gets.
      case kPopUpRefresh: case kPopUpRefreshDiagrams: break;
      case kPopUpModuleUploadAll: OnUploadAll(); break;
      case kPopUpModuleDownloadAll: OnDownloadAll(); break;
      case kCmdCreateDatabase: OnCreateDatabase(); break;
      case kPopUpFirmwareUpdate: OnWebUpdate(); break;
      case kPopUpParameterDialog: case kPopUpPortParameterDialog: OnParameterDialog(); break;
      case kPopUpDiagrams: OnDiagrams(); break;
      default:
        TRACE_DUMP(1, u"  --CPVBaseDrivePage::ExecutePopUpMenuCommand 01", u"ERROR: Invalid command selected: %d",
                   static_cast<int>(command));
        return 0;
    }
  }
  // Checked after the handler has run, because Invalidate needs a tree that still has a window.
  if (m_pDeviceTree != nullptr && m_pDeviceTree->GetSafeHwnd() != nullptr) m_pDeviceTree->Invalidate(TRUE);
  return 1;
}
