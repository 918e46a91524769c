// The device properties of one device of the drive: the drive database server's dialog opens with the device's
// keying and automatic device configuration settings, and whatever it changed (a moved or replaced device,
// new settings, a new keying choice) is carried into the drive model and the project afterwards.
#include <algorithm>
#include <vector>

#include "DrivePageIds.h"
#include "PVBaseDrivePage.h"
#include "PVComponents/PortValidationInfo.h"
#include "PVComponents/TextUtilities.h"
#include "PVComponents/TraceLog.h"
#include "host/Module.h"
#include "host/ModuleData.h"
#include "services/DeviceCodes.h"
#include "services/DriveModuleCodes.h"

namespace {

constexpr long kDeviceFlagAdcParticipant = 2003;  // the dialog gets it inverted
constexpr long kDeviceFlagAdcMode = 154;
constexpr LONG kDialogCancelled = 2;
constexpr int kDeviceKeyingUnset = -2;
constexpr int kNewDeviceKeying = 2;
// The device whose port keeps a safety password in the model.
constexpr LONG kPasswordDeviceFamily = 160;
constexpr LONG kPasswordDeviceConfig = 65;

CString DevicePropertiesTag(const char* step) {
  CString tag;
  tag.Format(u"  --CPVBaseDrivePage::OnDeviceProperties %s", CString(step).GetString());
  return tag;
}

// The devices that a new addition keys as compatible (keying choice 2).
bool KeyedOnAddition(LONG family, LONG config) {
  return family == 255 || (family == 160 && (config == 128 || config == 129)) ||
         (family == 0 && (config == 19 || config == 37 || config == 38));
}

// Which pages the dialog hides: each profile value at 0 hides its page.
struct DevicePropertiesPage {
  const WCHAR* name;
  int byDefault;
  LONG hideFlag;
};
constexpr DevicePropertiesPage kDevicePropertiesPages[] = {
    {u"ShowGeneralPage", 1, 0x01},   {u"ShowComponentDetailsPage", 1, 0x02}, {u"ShowStatusPage", 1, 0x04},
    {u"ShowAttributesPage", 0, 0x08}, {u"ShowProcessDisplayPage", 1, 0x10},
};
constexpr LONG kHideComponentDetails = 0x02;

LONG ReadDevicePropertiesPageFlags() {
  CWinApp* app = AfxGetApp();
  LONG flags = 0;
  for (const DevicePropertiesPage& page : kDevicePropertiesPages) {
    const int value = app != nullptr ? static_cast<int>(app->GetProfileInt(u"DevicePropertiesDlg", page.name, page.byDefault))
                                     : page.byDefault;
    if (app != nullptr) app->WriteProfileInt(u"DevicePropertiesDlg", page.name, value);
    if (value == 0) flags |= page.hideFlag;
  }
  return flags;
}

// The host's values whose change after the dialog means the project must be applied rather than committed
// as a composite; each one the host does not give reads 0.
struct DevicePropertiesHostValues {
  VARIANT_BOOL moduleValue = 0;
  VARIANT_BOOL connectionValue = 0;
  int unicastSupported = 0;
  bool operator==(const DevicePropertiesHostValues&) const = default;
};

DevicePropertiesHostValues ReadDevicePropertiesHostValues(IUnknown* module, IDriveModule* model, LONG connectionIndex) {
  DevicePropertiesHostValues values;
  if (module != nullptr) {
    CComPtr<IModuleConnectionOptions> options;
    if (SUCCEEDED(module->QueryInterface(IID_IModuleConnectionOptions, reinterpret_cast<void**>(&options))) &&
        options != nullptr)
      options->get_UnicastUnavailable(&values.moduleValue);
    CComPtr<IModule> host;
    CComPtr<IConnection> connection;
    CComPtr<IConnection3> connection3;
    if (SUCCEEDED(module->QueryInterface(IID_IModule, reinterpret_cast<void**>(&host))) && host != nullptr &&
        SUCCEEDED(host->get_ConnectionInterface(connectionIndex, &connection)) && connection != nullptr &&
        SUCCEEDED(connection->QueryInterface(IID_IConnection3, reinterpret_cast<void**>(&connection3))) &&
        connection3 != nullptr)
      connection3->get_EtherNetUnicast(&values.connectionValue);
  }
  if (FAILED(model->GetModuleAttribute(drive_module::kModuleWorking, drive_module::kAttrUnicastSupportedByCommModule, 0,
                                       &values.unicastSupported)))
    values.unicastSupported = 0;
  return values;
}

// Stores the safety password of the port's device and leaves the port's mode and enables as they are. The model
// keeps the password whatever the mode, but with the mode off it refuses the enables that come with it: the
// password read back tells whether it was kept.
HRESULT StoreSafetyPassword(IDriveModule& model, int port, ULONG password) {
  LONG mode = 0, enabled = 0, shutDown = 0;
  ULONG current = 0;
  HRESULT hr = model.GetPortADCSupport(port, &mode, &enabled, &shutDown, &current);
  if (FAILED(hr)) return hr;
  current = 0;
  hr = model.SetPortADCSupport(port, enabled, shutDown, password);
  if (SUCCEEDED(hr) || mode != 0) return hr;
  ULONG kept = 0;
  const HRESULT read = model.GetPortADCSupport(port, &mode, &enabled, &shutDown, &kept);
  const bool stored = SUCCEEDED(read) && kept == password;
  kept = 0;
  return stored ? S_OK : hr;
}

// The user's values the dialog may change.
struct DevicePropertiesChoices {
  LONG keying = kDeviceKeyingUnset;
  LONG adcEnabled = 0;
  LONG failDriveConnection = 0;
  ULONG safetyValue = 0;
  bool operator==(const DevicePropertiesChoices&) const = default;
};

// The port's device and its configuration texts, before and after the dialog.
struct DevicePropertiesSnapshot {
  int instance = 0;
  CString first;
  CString second;
  bool operator==(const DevicePropertiesSnapshot& other) const {
    return instance == other.instance && first == other.first && second == other.second;
  }
};

bool ReadDevicePropertiesSnapshot(CPVBaseDrivePage& page, int port, DevicePropertiesSnapshot* snapshot) {
  return page.GetPortDeviceDataTexts(port, &snapshot->instance, &snapshot->first, &snapshot->second) != FALSE;
}

// Owns the keying choices list handed to the dialog.
class KeyingChoiceList {
 public:
  KeyingChoiceList() = default;
  KeyingChoiceList(const KeyingChoiceList&) = delete;
  KeyingChoiceList& operator=(const KeyingChoiceList&) = delete;
  ~KeyingChoiceList() { Reset(nullptr); }
  SAFEARRAY** Receive() {
    Reset(nullptr);
    return &array_;
  }
  SAFEARRAY* get() const { return array_; }
  // The list becomes exactly these choices.
  void Replace(const std::vector<LONG>& choices) {
    Reset(SafeArrayCreateVector(VT_I4, 0, static_cast<ULONG>(choices.size())));
    for (LONG i = 0; array_ != nullptr && i < static_cast<LONG>(choices.size()); ++i) {
      LONG value = choices[static_cast<size_t>(i)];
      SafeArrayPutElement(array_, &i, &value);
    }
  }

 private:
  void Reset(SAFEARRAY* array) {
    if (array_ != nullptr) SafeArrayDestroy(array_);
    array_ = array;
  }
  SAFEARRAY* array_ = nullptr;
};

}  // namespace

int CPVBaseDrivePage::OnDeviceProperties(int mode, BOOL newDevice, int port, int schemaInstance) {
  const bool instanceGiven = schemaInstance != 0;
  // 1. The device: the arguments, the selected item, or the port's instance.
  if (!instanceGiven) {
    if (port < 0) {
      const CDriveTreeItemDescriptor* selected = GetSelectedTreeItemDescriptor();
      schemaInstance = selected != nullptr ? selected->GetSchemaInstance() : 0;
      // The module's root item carries no port: it stands for the host device at port 0.
      port = selected != nullptr ? std::max(selected->GetPort(), 0) : -1;
      TRACE_DUMP(3, DevicePropertiesTag("01").GetString(), u"Device Schema Instance: %d", schemaInstance);
    } else if (FAILED(ReadAttribute(drive_module::kModuleWorking, drive_module::kAttrPortSchemaInstance, port,
                                    schemaInstance, DevicePropertiesTag("01").GetString()))) {
      return 0;
    }
  }
  if (schemaInstance == 0 || port < 0) {
    TRACE_DUMP(1, DevicePropertiesTag("02").GetString(), u"ERROR: Invalid Schema Instance: %d", schemaInstance);
    return 0;
  }
  const int startPort = port;

  // 2. The host, the working instances, the title and what automatic device configuration allows.
  const int tree = SelectedTree();
  int host = 0;
  if (FAILED(ReadAttribute(tree, drive_module::kAttrDriveSchemaInstance, 0, host,
                           DevicePropertiesTag("02.1").GetString())))
    return 0;
  TRACE_DUMP(3, DevicePropertiesTag("02.1").GetString(), u"Drive Schema Instance: %d", host);
  int stored = 0;
  if (FAILED(RunCommand(drive_module::kModuleWorking, drive_module::kCmdGetStoredOption, 0, 0, stored,
                        DevicePropertiesTag("02.2").GetString())))
    stored = 0;
  int workingHost = host, workingDevice = schemaInstance;
  if (stored == 1 && (FAILED(ReadAttribute(drive_module::kModuleWorking, drive_module::kAttrPortSchemaInstance, 0,
                                           workingHost, DevicePropertiesTag("02.3").GetString())) ||
                      FAILED(ReadAttribute(drive_module::kModuleWorking, drive_module::kAttrPortSchemaInstance, port,
                                           workingDevice, DevicePropertiesTag("02.3").GetString()))))
    return 0;
  const int titleAttribute = port == 0 ? drive_module::kTextParentName : drive_module::kTextModuleName;
  CComBSTR title;
  HRESULT hr = m_pIDriveModule->GetModuleTextAttribute(drive_module::kModuleWorking, titleAttribute, 0, &title);
  if (FAILED(hr)) {
    TRACE_DUMP(1, DevicePropertiesTag("02.4").GetString(), u"ERROR: Call to GetModuleTextAttribute(%d, %d): %08X",
               drive_module::kModuleWorking, titleAttribute, static_cast<unsigned>(hr));
    return 0;
  }
  LONG adcSupported = 0;
  if (FAILED(hr = m_pIDriveModule->ADCSupportedTxq(&adcSupported))) {
    TRACE_DUMP(1, DevicePropertiesTag("02.5").GetString(), u"ERROR: getting ADCSupportedTxq: %08X ",
               static_cast<unsigned>(hr));
    return 0;
  }
  LONG adcParticipant = 0;
  if (FAILED(hr = m_pIQXDriveSchemaManager->GetDeviceAttributeFlag(schemaInstance, kDeviceFlagAdcParticipant, &adcParticipant))) {
    TRACE_DUMP(1, DevicePropertiesTag("02.6").GetString(), u"ERROR: call to GetDeviceAttributeFlag(%d): %08X SI: %d",
               static_cast<int>(kDeviceFlagAdcParticipant), static_cast<unsigned>(hr), schemaInstance);
    return 0;
  }

  // 3. Keying.
  KeyingChoiceList keyingChoices;
  DevicePropertiesChoices choices;
  LONG family = 0, config = 0;
  if (adcSupported != 0 || adcParticipant != 0) {
    int keying = kDeviceKeyingUnset;
    if (FAILED(hr = m_pIDriveModule->GetKeyingChoices(port, keyingChoices.Receive(), &keying))) {
      TRACE_DUMP(1, DevicePropertiesTag("02.7").GetString(), u"ERROR:  GetKeyingChoices: %08X ", static_cast<unsigned>(hr));
      return 0;
    }
    choices.keying = keying;
    for (auto [attribute, out] : {std::pair{drivepage::kDeviceAttrFamily, &family},
                                  std::pair{drivepage::kDeviceAttrConfigCode, &config}}) {
      if (FAILED(hr = m_pIQXDriveSchemaManager->GetDeviceAttribute(schemaInstance, attribute, out))) {
        TRACE_DUMP(1, DevicePropertiesTag("02.8").GetString(), u"ERROR: call to GetDeviceAttribute(%d): %08X SI: %d",
                   static_cast<int>(attribute), static_cast<unsigned>(hr), schemaInstance);
        return 0;
      }
    }
    if (newDevice && KeyedOnAddition(family, config)) choices.keying = kNewDeviceKeying;
  }

  // 4. Automatic device configuration.
  LONG adcMode = 0, notAdcParticipant = 0;
  if (adcSupported != 0) {
    CComPtr<IDrivesADCSettings> settings;
    hr = m_pNotRefcountedIModule != nullptr
             ? m_pNotRefcountedIModule->QueryInterface(IID_IDrivesADCSettings, reinterpret_cast<void**>(&settings))
             : E_NOINTERFACE;
    if (FAILED(hr)) {
      TRACE_DUMP(1, DevicePropertiesTag("02.9").GetString(), u"ERROR: creating IDrivesADCSettings: %08X ",
                 static_cast<unsigned>(hr));
      return 0;
    }
    notAdcParticipant = adcParticipant != 0 ? 0 : 1;
    if (!newDevice) {
      if (FAILED(hr = m_pIDriveModule->GetPortADCSupport(port, &adcMode, &choices.adcEnabled, &choices.failDriveConnection,
                                                         &choices.safetyValue))) {
        TRACE_DUMP(1, DevicePropertiesTag("02.10").GetString(), u"ERROR:  GetPortADCSupport: %08X ",
                   static_cast<unsigned>(hr));
        return 0;
      }
    } else {
      // A new device takes the communication module's mode.
      int commPort = 0, commInstance = 0;
      if (SUCCEEDED(m_pIDriveModule->GetModuleAttribute(tree, drive_module::kAttrConnectedCommPort, 0, &commPort)) &&
          SUCCEEDED(m_pIDriveModule->GetModuleAttribute(tree, drive_module::kAttrPortSchemaInstance, commPort,
                                                        &commInstance)) &&
          FAILED(m_pIQXDriveSchemaManager->GetDeviceAttributeFlag(commInstance, kDeviceFlagAdcMode, &adcMode)))
        adcMode = 0;
    }
  }

  // 5, 6. The drive database follows the connected port; the dialog and its pages.
  m_pIDriveModule->UpdateDBMgrFromConnectedPort(drive_module::kModuleWorking);
  CComPtr<IQXDriveProperties> dialog;
  if (FAILED(hr = dialog.CoCreateInstance(CLSID_QXDriveProperties, nullptr, CLSCTX_ALL))) {
    TRACE_DUMP(1, DevicePropertiesTag("03").GetString(), u"ERROR: creating IQXDriveProperties: %08X ",
               static_cast<unsigned>(hr));
    return 0;
  }
  TRACE_DUMP(3, DevicePropertiesTag("03").GetString(), u"Success creating instance of IQXDriveProperties");
  LONG pageFlags = ReadDevicePropertiesPageFlags();
  if (!m_bOnlineView) pageFlags |= kHideComponentDetails;

  // 7. What the result is compared with afterwards.
  DevicePropertiesSnapshot snapshotBefore;
  if (!ReadDevicePropertiesSnapshot(*this, port, &snapshotBefore)) return 0;
  const LONG kind = ModuleConfigId();
  const LONG connectionIndex = kind == device_codes::kFormatLinksAndCard ? 2 : 0;
  if (kind == device_codes::kFormatLinksAndCard && device_codes::IsSafetyCard(family, config)) {
    if (choices.keying < 0) choices.keying = 0;
    keyingChoices.Replace({0, 1});
  }
  const DevicePropertiesHostValues hostBefore =
      ReadDevicePropertiesHostValues(m_pNotRefcountedIModule, m_pIDriveModule, connectionIndex);
  const DevicePropertiesChoices choicesBefore = choices;

  // 8, 9. No composite commit while the dialog's changes are carried over; the safety card opens with ADC off.
  m_pIDriveModule->SetAllowCompositeModuleCommit(FALSE);
  bool writeAdcSettings = false;
  if (device_codes::IsSafetyCard(family, config) && (adcMode != 0 || notAdcParticipant != 0)) {
    adcMode = notAdcParticipant = 0;
    writeAdcSettings = choices.adcEnabled != 0 || choices.failDriveConnection != 0;
    choices.adcEnabled = choices.failDriveConnection = 0;
  }

  // 10. The dialog.
  LONG result = 0;
  LONG safety = static_cast<LONG>(choices.safetyValue);
  const bool byHost = host > 0;
  hr = dialog->OpenDrivePropertiesDlg(byHost ? host : schemaInstance, byHost ? workingHost : workingDevice, port,
                                      pageFlags, mode, MainWindowId(), title, keyingChoices.get(), &choices.keying,
                                      adcMode, &choices.adcEnabled, adcSupported != 0 ? notAdcParticipant : 0,
                                      &choices.failDriveConnection, &safety, &result);
  choices.safetyValue = static_cast<ULONG>(safety);
  CComBSTR resultText;
  if (SUCCEEDED(hr)) dialog->GetResultText(&resultText);
  dialog.Release();
  if (FAILED(hr)) {
    TRACE_DUMP(1, DevicePropertiesTag("04").GetString(), u"ERROR: calling OpenDrivePropertiesDlg: %08X ",
               static_cast<unsigned>(hr));
    m_pIDriveModule->SetAllowCompositeModuleCommit(TRUE);
    return 0;
  }

  // 11. Online, the drive changes at once: the user confirms what changes.
  // The model keeps the password with the port's automatic device configuration settings, which it has only
  // where the host module supports them.
  const bool passwordChanged = adcSupported != 0 && family == kPasswordDeviceFamily &&
                               config == kPasswordDeviceConfig && choices.safetyValue != choicesBefore.safetyValue;
  bool declined = result == kDialogCancelled;
  if (!declined && m_bIsControllerOnline) {
    CString changes;
    const std::pair<bool, UINT> lines[] = {
        {choices.keying != choicesBefore.keying, drivepage::kStrPropertiesKeyingChanged},
        {choices.adcEnabled != choicesBefore.adcEnabled, drivepage::kStrPropertiesAdcEnabledChanged},
        {choices.failDriveConnection != choicesBefore.failDriveConnection, drivepage::kStrPropertiesFaultActionChanged},
        {passwordChanged, drivepage::kStrPropertiesSafetyPasswordChanged}};
    for (const auto& [changed, text] : lines)
      if (changed) changes += LoadResourceText(text) + u"\n";
    if (!changes.IsEmpty()) {
      CString warning;
      warning.Format(LoadResourceText(drivepage::kStrPropertiesOnlineWarning).GetString(), changes.GetString());
      declined = MessageBox(warning, LoadResourceText(drivepage::kStrUploadChangedPortCaption),
                            MB_YESNO | MB_ICONWARNING) != IDYES;
    }
  }

  if (declined) {
    // 12. Nothing of the dialog is kept; a device added for it goes again.
    if (newDevice && instanceGiven) {
      int deleted = 0;
      if (FAILED(RunCommand(drive_module::kModuleWorking, drive_module::kCmdQueryDeviceDeletion, WindowId(), port,
                            deleted, DevicePropertiesTag("05").GetString())) ||
          deleted == 0) {
        m_pIDriveModule->SetAllowCompositeModuleCommit(TRUE);
        return 1;
      }
    } else if (newDevice) {
      DeletePeripheral(port, FALSE);
    } else {
      choices.keying = choicesBefore.keying;
      choices.adcEnabled = choicesBefore.adcEnabled;
      choices.failDriveConnection = choicesBefore.failDriveConnection;
      choices.safetyValue = choicesBefore.safetyValue;
    }
  } else if (!AcceptDeviceProperties(newDevice, adcSupported != 0, CString(resultText.m_str != nullptr ? resultText.m_str : u""),
                                     &port, adcMode == 1 || writeAdcSettings, passwordChanged,
                                     choices.keying != choicesBefore.keying,
                                     choices.keying, choices.adcEnabled, choices.failDriveConnection,
                                     choices.safetyValue)) {
    return 0;
  }

  // 14. What changed.
  m_pIDriveModule->SetAllowCompositeModuleCommit(TRUE);
  DevicePropertiesSnapshot snapshotAfter;
  int modified = 0, typeDefinitionDirty = 0;
  if (!ReadDevicePropertiesSnapshot(*this, port, &snapshotAfter) ||
      FAILED(ReadFlag(tree, drive_module::kFlagModified, 0, 0, modified, DevicePropertiesTag("5.5").GetString())) ||
      FAILED(ReadFlag(tree, drive_module::kFlagTypeDefinitionDirty, 0, 0, typeDefinitionDirty,
                      DevicePropertiesTag("5.5").GetString())))
    return 0;
  const DevicePropertiesHostValues hostAfter =
      ReadDevicePropertiesHostValues(m_pNotRefcountedIModule, m_pIDriveModule, connectionIndex);

  // 15. Nothing changed: nothing to commit.
  if (snapshotAfter == snapshotBefore && choices == choicesBefore && typeDefinitionDirty == 0 && port == startPort)
    return 1;

  // 16. The change reaches the project.
  if (adcSupported != 0 && !m_bIsNewModule) {
    if (typeDefinitionDirty == 0 && hostAfter == hostBefore) {
      if (FAILED(hr = m_pIDriveModule->CompositeModuleCommit())) {
        TRACE_DUMP(1, DevicePropertiesTag("07").GetString(), u"ERROR:  CompositeModuleCommit: %08X ",
                   static_cast<unsigned>(hr));
        return 0;
      }
    } else if (!ApplyHostProfile(DevicePropertiesTag("07").GetString(), DevicePropertiesTag("07").GetString())) {
      ReportHostDidNotApply(drivepage::kStrDevicePropertiesCaption);
      return 0;
    }
  }
  // 17. The safety formats keep the module's safety interface in step with the card.
  if (kind == device_codes::kFormatLinksAndCard || kind == device_codes::kFormatCardOnly) {
    int ignored = 0;
    RunCommand(drive_module::kModuleWorking, drive_module::kCmdUpdateSafetyInterface, 0, 0, ignored,
               DevicePropertiesTag("07").GetString());
  }
  EnableToolbar();
  return 1;
}

BOOL CPVBaseDrivePage::AcceptDeviceProperties(BOOL newDevice, bool adcSupported, const CString& resultText, int* port,
                                              bool writeAdcSettings, bool passwordChanged, bool keyingChanged,
                                              LONG keying, LONG adcEnabled, LONG failDriveConnection,
                                              ULONG safetyValue) {
  const auto failed = [this]() {
    m_pIDriveModule->SetAllowCompositeModuleCommit(TRUE);
    return FALSE;
  };
  // 13.1 Offline, the model takes the port layout the dialog left.
  int instancesKept = 0;
  if (!m_bOnlineView) {
    if (FAILED(RunCommand(drive_module::kModuleWorking, drive_module::kCmdRefreshPortSchemas, 0, 0, instancesKept,
                          DevicePropertiesTag("06").GetString())))
      return failed();
    const HRESULT hr =
        m_pIDriveModule->UpdateDatalinksForPortDisplace(drive_module::kModuleWorking, CComBSTR(resultText.GetString()));
    if (FAILED(hr)) {
      TRACE_DUMP(1, DevicePropertiesTag("06").GetString(), u"ERROR: calling UpdateDatalinksForPortDisplace: %08X ",
                 static_cast<unsigned>(hr));
      return failed();
    }
  }
  // 13.2 A modified model commits; without automatic device configuration the host applies as well.
  if (!m_bIsNewModule) {
    int modified = 0, typeDefinitionDirty = 0;
    if (FAILED(ReadFlag(drive_module::kModuleWorking, drive_module::kFlagModified, 0, 0, modified,
                        DevicePropertiesTag("06").GetString())) ||
        FAILED(ReadFlag(drive_module::kModuleWorking, drive_module::kFlagTypeDefinitionDirty, 0, 0, typeDefinitionDirty,
                        DevicePropertiesTag("06").GetString())))
      return failed();
    if (modified != 0 || typeDefinitionDirty != 0 || newDevice) {
      int ignored = 0;
      if (modified != 0 && FAILED(RunCommand(drive_module::kModuleWorking, drive_module::kCmdCommitModel, 0, 0, ignored,
                                             DevicePropertiesTag("06").GetString())))
        return failed();
      if (!adcSupported &&
          !ApplyHostProfile(DevicePropertiesTag("06").GetString(), DevicePropertiesTag("06").GetString())) {
        ReportHostDidNotApply(drivepage::kStrDevicePropertiesCaption);
        return failed();
      }
    }
  }
  // 13.3 A changed port layout: the tree again, with the device where the dialog put it.
  if (instancesKept == 0 || newDevice) {
    int keptInstance = 0, keptPort = -1;
    UpdateTreeView(&keptInstance, &keptPort);
    const QXPortValidationInfo moved = ParsePortValidationInfo(resultText);
    if (moved.m_PrimaryMove.second >= 0) *port = moved.m_PrimaryMove.second;
    SelectPortInTreeView(keptPort == *port || *port < 0 ? keptPort : *port);
  }
  // 13.4 The device view of the port.
  int instance = 0;
  if (FAILED(ReadAttribute(drive_module::kModuleWorking, drive_module::kAttrPortSchemaInstance, *port, instance,
                           DevicePropertiesTag("06").GetString())) ||
      UpdateDeviceTextData(instance, *port) == 0)
    return failed();
  // 13.5, 13.6 The settings and the keying the user chose. Without the settings to write, a new safety password
  // still reaches the model, which keeps it with the port's settings whatever their mode.
  HRESULT hr = S_OK;
  if (writeAdcSettings && FAILED(hr = m_pIDriveModule->SetPortADCSupport(*port, adcEnabled, failDriveConnection, safetyValue))) {
    TRACE_DUMP(1, DevicePropertiesTag("06").GetString(), u"ERROR:  SetPortADCSupport: %08X ", static_cast<unsigned>(hr));
    return failed();
  }
  if (!writeAdcSettings && passwordChanged && FAILED(hr = StoreSafetyPassword(*m_pIDriveModule, *port, safetyValue))) {
    TRACE_DUMP(1, DevicePropertiesTag("06").GetString(), u"ERROR:  storing the safety password: %08X ",
               static_cast<unsigned>(hr));
    return failed();
  }
  if (adcSupported && keyingChanged && FAILED(hr = m_pIDriveModule->SetKeyingChoice(*port, static_cast<int>(keying)))) {
    TRACE_DUMP(1, DevicePropertiesTag("06").GetString(), u"ERROR:  SetKeyingChoices: %08X ", static_cast<unsigned>(hr));
    return failed();
  }
  return TRUE;
}
