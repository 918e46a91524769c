// The safety option card's electronic key passed to the host, the controller's safety lock, and whether the
// host module reports an internal state (the controller online) that keeps the key as it is; the card a drive made
// under the links-and-card format is given.
#include "PVComponents/TraceLog.h"
#include "model/ConfigScriptHost.h"
#include "model/DriveInterface.h"
#include "services/DeviceCodes.h"

namespace {

// UpdateSafetyInterface clears the key for this configuration id and returns before it looks for a
// card.
constexpr LONG kConfigIdWithoutSafetyKey = 115;
// The fixed values of the safety key: device type, product code and key format.
constexpr LONG kSafetyKeyDeviceType = 46;
constexpr LONG kSafetyKeyProductCode = 1;
constexpr LONG kSafetyKeyFormat = 31;

}  // namespace

// Gives 1 only when the module offers IModuleInternal and its mode reads 1 to 6, so 0 or 7 gives
// 0. A null module, a missing interface or a failed read also counts as 0, and
// UpdateSafetyInterface then goes on to write the key.
int CDriveInterface::HasModuleInternalState() {
  if (m_pNotRefcountedIModule == nullptr) return 0;
  CComPtr<IModuleInternal> internal;
  const HRESULT hr = m_pNotRefcountedIModule->QueryInterface(IID_IModuleInternal, reinterpret_cast<void**>(&internal));
  if (FAILED(hr) || internal == nullptr) return 0;
  LONG state = 0;
  if (FAILED(internal->GetTessarMode(&state))) return 0;
  return state >= 1 && state <= 6 ? 1 : 0;
}

// Builds the host's key from the card found in the working tree. S_OK does not prove that a key
// was written: it also comes back when there is no module, when the module's state holds the key,
// or when the host lacks the safety interface. A card that cannot be found or read gives a failure
// code.
HRESULT CDriveInterface::UpdateSafetyInterface() {
  static constexpr char16_t kTag[] = u"  --CDriveInterface::UpdateSafetyInterface 01";
  if (m_pNotRefcountedIModule == nullptr || HasModuleInternalState() == 1) return S_OK;
  CComPtr<ISafetyDrivesKPLOnly> safety;
  HRESULT hr = m_pNotRefcountedIModule->QueryInterface(IID_ISafetyDrivesKPLOnly, reinterpret_cast<void**>(&safety));
  if (FAILED(hr) || safety == nullptr) {
    TRACE_DUMP(1, kTag, "ERROR: QueryInterface IID_ISafetyDrivesKPLOnly failed: %08X", FAILED(hr) ? hr : E_NOINTERFACE);
    return S_OK;
  }
  const LONG configId = config_script::TypeDefinitionConfigId(m_pNotRefcountedIModule, "UpdateSafetyInterface");
  if (configId == kConfigIdWithoutSafetyKey) return safety->ClearSafetyKey();
  // This format does not return here: the old key goes first and the card's key is set below. If
  // the card lookup then fails, the host is left with the cleared key.
  if (configId == device_codes::kFormatLinksAndCard) safety->ClearSafetyKey();

  const int port = FindFamily160Config66Port(kTreeWorking);
  if (port < 0) return E_FAIL;
  CComPtr<IModule> card;
  if (!GetModulePort(&card, port, 0) || card == nullptr) return E_FAIL;
  CComPtr<IConfigurableCIPKey2> key;
  hr = card->QueryInterface(IID_IConfigurableCIPKey2, reinterpret_cast<void**>(&key));
  if (FAILED(hr) || key == nullptr) {
    hr = FAILED(hr) ? hr : E_NOINTERFACE;
    TRACE_DUMP(1, kTag, "ERROR: QueryInterface IConfigurableCIPKey2 failed: %08X", hr);
    return hr;
  }
  LONG vendor = 0;
  LONG major = 0;
  LONG minor = 0;
  VARIANT_BOOL compatible = VARIANT_FALSE;
  key->get_VendorID(&vendor);
  key->get_MajorRevision(&major);
  key->get_MinorRevision(&minor);
  key->get_CompatibleModule(&compatible);
  // The low seven bits carry the major revision and the top bit says that a compatible module is
  // accepted. Revision 13 gives 0x0D for an exact match and 0x8D with the compatible flag set.
  const LONG majorByte = (major & 0x7F) | (compatible != VARIANT_FALSE ? 0x80 : 0);
  return safety->SetSafetyKey(vendor, kSafetyKeyDeviceType, kSafetyKeyProductCode, majorByte, minor,
                              kSafetyKeyFormat, port);
}

// A signed configuration counts as locked too. Only the two formats with a card are asked; any
// other configuration id answers 0 without touching the safety interface.
int CDriveInterface::IsSafetyLocked() {
  static constexpr char16_t kTag[] = u"  --CDriveInterface::IsSafetyLocked 01";
  if (m_pNotRefcountedIModule == nullptr) return 0;
  const LONG configId = config_script::TypeDefinitionConfigId(m_pNotRefcountedIModule, "IsSafetyLocked");
  if (configId != device_codes::kFormatLinksAndCard && configId != device_codes::kFormatCardOnly) return 0;
  CComPtr<ISafety> safety;
  HRESULT hr = m_pNotRefcountedIModule->QueryInterface(IID_ISafety, reinterpret_cast<void**>(&safety));
  if (FAILED(hr) || safety == nullptr) {
    TRACE_DUMP(1, kTag, "ERROR: QueryInterface IID_ISafety failed: %08X", FAILED(hr) ? hr : E_NOINTERFACE);
    return 0;
  }
  // Both flags start as false, so a getter that fails only loses its own answer and the other can
  // still make the result 1.
  VARIANT_BOOL locked = VARIANT_FALSE;
  VARIANT_BOOL signedConfiguration = VARIANT_FALSE;
  if (FAILED(hr = safety->get_ControllerIsSafetyLocked(&locked)))
    TRACE_DUMP(1, kTag, "ERROR: Call to get_ControllerIsSafetyLocked failed: %08X", hr);
  if (FAILED(hr = safety->get_ControllerIsSafetySigned(&signedConfiguration)))
    TRACE_DUMP(1, kTag, "ERROR: Call to get_ControllerIsSafetySigned failed: %08X", hr);
  return locked == VARIANT_TRUE || signedConfiguration == VARIANT_TRUE ? 1 : 0;
}

// Puts back the card that TakeOutSafetyCardBeforeNewDrive recorded, or adds a default one. Only a
// card that cannot be added gives 0; a failure in the keying, the script save or the host's key
// leaves the result at 1.
int CDriveInterface::AddSafetyCardToNewDrive() {
  static constexpr char16_t kTag[] = u"  --CDriveInterface::AddSafetyCardToNewDrive 01";
  // The kept values are copied and reset before the first return, so they serve one new drive only
  // and cannot reach a later one.
  const int keptPort = m_nPortOfCardTakenOut;
  const CString keptDefinition = m_csDefinitionOfCardTakenOut;
  const int keying = m_nKeyingOfCardWithoutChild;
  m_nPortOfCardTakenOut = -1;
  m_csDefinitionOfCardTakenOut.Empty();
  m_nKeyingOfCardWithoutChild = -1;
  if (FindFamily160Config66Port(kTreeWorking) > 0) return 1;
  int port = -1;
  const int host = GetHostSchemaInstance(kTreeWorking);
  if (keptPort > 0 && !keptDefinition.IsEmpty() && host > 0) {
    // The card as the definition left it: its revision at its port, or, where the drive's adapter or another
    // device now holds that port, at the first port a new card may take. A default card in its place would drop
    // the revision the user gave it.
    int occupied = 1;
    // The flag starts as occupied, so a failed query counts as a taken port and sends the card to
    // the first free one.
    const int place = IsPortOccupied(kTreeWorking, keptPort, &occupied) && !occupied
                          ? keptPort
                          : FirstPortForNewSafetyCard(kTreeWorking, nullptr, nullptr);
    int instance = 0;
    int revisionChanged = 0;
    if (place > 0)
      GetSchemaForDeviceDefinition(kTreeWorking, keptDefinition, host, place, 1, 1, &instance, &revisionChanged);
    // The port is set only when the definition gave an instance and the tree took it. Otherwise it
    // stays -1 and the default card below steps in.
    if (instance > 0 && AddPeripheral(kTreeWorking, place, instance, 0, CString(), CcvInfo())) port = place;
    if (port <= 0)
      TRACE_DUMP(1, kTag, "ERROR: the card taken out at port %d could not be put back (free port %d): a new one",
                 keptPort, place);
  }
  if (port <= 0) port = AddSafetyCard(kTreeWorking, 0);
  if (port <= 0) {
    TRACE_DUMP(1, kTag, "ERROR: the safety card could not be added: %d", port);
    return 0;
  }
  // A keying of -1 means that none was kept, and the card keeps the choice it came with.
  if (keying >= 0 && !SetKeyingChoice(port, keying))
    TRACE_DUMP(1, kTag, "ERROR: the safety card's keying %d could not be set", keying);
  if (IsConfigScriptSupported() == 1) {
    m_bWritingNewDrivesCard = 1;
    int written = 0;
    SaveDeviceDataToConfigScript(&written, port, 0);
    m_bWritingNewDrivesCard = 0;
  }
  // This comes after the card is in the working tree, because the key is built from the card found
  // there.
  UpdateSafetyInterface();
  return 1;
}

// Returns 1 with nothing recorded when the drive has no card. A failed deletion gives 0 and also
// leaves the kept port and definition as they were.
int CDriveInterface::TakeOutSafetyCardBeforeNewDrive() {
  const int port = FindFamily160Config66Port(kTreeWorking);
  if (port <= 0) return 1;
  CString definition;
  // The definition has to be read while the card is still in the tree. An unreadable one is kept
  // as empty, which makes AddSafetyCardToNewDrive fall back to a default card.
  if (!GetPortDefinition(kTreeWorking, port, definition)) definition.Empty();
  if (!DeletePeripheral(kTreeWorking, port, 0)) return 0;
  m_nPortOfCardTakenOut = port;
  m_csDefinitionOfCardTakenOut = definition;
  return 1;
}
