// The sixteen-datalink rating dialog's safety option card: the card in a port of the drive (link-and-card
// format), the card-only format's four module properties, the card button, and the format change of the
// type definition's configuration id.
#include "PVComponents/TextUtilities.h"
#include "PVComponents/TraceLog.h"
#include "families/Rating16DLDriveModDefDlg.h"
#include "families/RatingDriveTrace.h"
#include "families/SafetyCardPropDlgs.h"
#include "host/ModuleData.h"
#include "services/DriveModuleCodes.h"

namespace {

// Both are ids of texts OnSafetyCard shows in place of the card dialog: the first when no card can
// be found or added, the second when the cache holds no schema instance for the drive.
constexpr UINT kCardNotFoundText = 125, kCardNoCacheText = 127;
// A link's value that names a parameter of a port's device: port x 10000 + parameter.
constexpr int kIndirectPortFactor = 10000;
// The plug-in's texts that name the card-only format's properties: port, major, minor revision, keying.
constexpr UINT kCardPropertyNames[4] = {6, 7, 8, 9};

CString CardTag(const WCHAR* method, int step) { return rating_drive::Tag(u"C16DLRatingDriveModDefDlg", method, step); }

// A decimal text, read whole; nothing for an empty or malformed text or one beyond the int range.
bool CardDecimal(const CString& text, int* value) {
  // The caller's value is written only on success, so a field handed in here keeps what it held
  // when the text is refused.
  if (text.IsEmpty()) return false;
  long long read = 0;
  int at = 0;
  const bool negative = text[0] == u'-';
  if (negative) ++at;
  // A lone minus sign ends here, since no digit follows it.
  if (at >= text.GetLength()) return false;
  for (; at < text.GetLength(); ++at) {
    if (text[at] < u'0' || text[at] > u'9') return false;
    read = read * 10 + (text[at] - u'0');
    // Checking after each digit keeps the running number far below the long long limit, however
    // long the text is. The bound applies to the magnitude, so "-2147483647" is read but
    // "-2147483648" is refused although an int could hold it.
    if (read > 0x7FFFFFFF) return false;
  }
  *value = static_cast<int>(negative ? -read : read);
  return true;
}

// Gives a null pointer for a null module or one without the interface, so callers test the result
// before use. The reference QueryInterface adds is released by the smart pointer.
CComPtr<IExtendedProperties> CardProperties(IModule* module) {
  CComPtr<IExtendedProperties> properties;
  if (module != nullptr) module->QueryInterface(IID_IExtendedProperties, reinterpret_cast<void**>(&properties));
  return properties;
}

// The stored text of a property; false when it cannot be read.
bool ReadCardProperty(IExtendedProperties* properties, UINT nameId, CString* text) {
  CComVariant value;
  const CComBSTR name(LoadResourceText(nameId).GetString());
  // A value of another type counts as unreadable, while a null string counts as a stored empty
  // text and gives true. On false the caller's text is left as it was.
  if (FAILED(properties->get_Property(name, &value)) || value.vt != VT_BSTR) return false;
  *text = value.bstrVal != nullptr ? CString(value.bstrVal) : CString();
  return true;
}

}  // namespace

// The command's value; 0 when the call fails, whatever its out value was left holding.
int C16DLRatingDriveModDefDlg::CommandResult(int tree, int code, int data1, HRESULT* hr) {
  int value = 0;
  *hr = m_spIDriveModule != nullptr ? m_spIDriveModule->DoCommand(tree, code, data1, 0, &value) : E_POINTER;
  // A successful command may itself return 0, so a caller that must tell this from a failure has
  // to look at hr.
  if (SUCCEEDED(*hr)) return value;
  TRACE_DUMP(1, CardTag(u"DoCommand", 1), "ERROR: Call to DoCommand(%d, %d): %08X", tree, code,
             rating_drive::Hex(*hr));
  return 0;
}

// The answer is left in m_nSafetyCardPort and the return value is always 1. A failed command, 0
// and a negative port all become -1, so after this call the member is either -1 or a port above 0.
int C16DLRatingDriveModDefDlg::FindSafetyCardPort() {
  HRESULT hr = S_OK;
  const int port = CommandResult(drive_module::kModuleCache, drive_module::kCmdFindSafetyCardPort, 0, &hr);
  m_nSafetyCardPort = SUCCEEDED(hr) && port > 0 ? port : -1;
  return 1;
}

// Tries three sources in order: a card already in the cache, the module's own card put back, and
// last a new card. It gives 0 only when adding a new card fails.
int C16DLRatingDriveModDefDlg::FindOrAddSafetyCard() {
  FindSafetyCardPort();
  if (m_nSafetyCardPort >= 0) return 1;
  HRESULT hr = S_OK;
  // The card the module holds, taken out of the cache by a format without the card in this opening, comes back
  // as the module holds it: it is no new card. A new one only where the module holds none.
  if (PutBackSafetyCard() > 0) return 1;
  // The window handle travels in the command's int argument. The cast loses nothing that matters,
  // because Windows handles carry only 32 significant bits, on 64-bit systems too.
  const int port = CommandResult(drive_module::kModuleCache, drive_module::kCmdAddSafetyCard,
                                 static_cast<int>(reinterpret_cast<intptr_t>(m_hWnd)), &hr);
  if (FAILED(hr) || port <= 0) return 0;
  m_nSafetyCardPort = port;
  MarkChanged(TRUE, FALSE);
  // Set only for a card made here, not for one found or put back. OnFieldChange relies on this to
  // decide whether the card takes over the card-only format's values.
  m_bSafetyCardAdded = 1;
  return 1;
}

bool C16DLRatingDriveModDefDlg::ReadModuleSafetyCardKeying(int* keying) {
  // For a new module the host is not asked; the keying is simply 0.
  if (m_bIsNewModule) {
    *keying = 0;
    return true;
  }
  SAFEARRAY* choices = nullptr;
  // The call writes to a local copy, so a failure leaves the caller's keying as it was.
  int read = *keying;
  const HRESULT hr =
      m_spIDriveModule != nullptr ? m_spIDriveModule->GetKeyingChoices(m_nSafetyCardPort, &choices, &read) : E_POINTER;
  // Only the keying is wanted here, but the array of choices belongs to the caller and is
  // destroyed whether the call succeeded or not.
  if (choices != nullptr) SafeArrayDestroy(choices);
  if (FAILED(hr)) {
    TRACE_DUMP(1, CardTag(u"OnSafetyCard", 2), "ERROR: Call to GetKeyingChoices: %08X", rating_drive::Hex(hr));
    return false;
  }
  *keying = read;
  return true;
}

void C16DLRatingDriveModDefDlg::ReadSafetyCardKeying() {
  // A keying of 0 or more has been read or chosen already and is not overwritten. A negative one
  // means it is still to be read, which is why TakeOutSafetyCard sets it to -2.
  if (m_nSafetyCardKeyingID >= 0) return;
  int keying = m_nSafetyCardKeyingID;
  if (!ReadModuleSafetyCardKeying(&keying)) return;
  m_nSafetyCardKeyingID = keying;
  // The 0 given to a new module was not read from the module, so it is flagged as a change to be
  // written.
  if (m_bIsNewModule) {
    m_bSafetyCardKeyingChanged = 1;
    MarkChanged(TRUE, FALSE);
  }
}

int C16DLRatingDriveModDefDlg::ReadSafetyOnlyCardSettings() {
  CComPtr<IExtendedProperties> properties = CardProperties(GetModule());
  if (properties == nullptr) return 0;
  // The order must match kCardPropertyNames, since the loop pairs property and field by index.
  int* values[4] = {&m_nSafetyOnlyCardPort, &m_nSafetyOnlyCardMajorRevision, &m_nSafetyOnlyCardMinorRevision,
                    &m_nSafetyOnlyCardKeying};
  for (int i = 0; i < 4; ++i) {
    CString text;
    // A property that is missing, empty or malformed leaves its field unchanged, and only the
    // malformed one is traced. The method therefore returns 1 even if no field was filled; 0 means
    // just that the module offers no extended properties.
    if (ReadCardProperty(properties, kCardPropertyNames[i], &text) && !CardDecimal(text, values[i]) && !text.IsEmpty())
      TRACE_DUMP(1, CardTag(u"ReadSafetyOnlyCardSettings", 1), "ERROR: property %d is no number", i);
  }
  return 1;
}

// Returns 0 if the properties cannot be reached or if a write fails, but one failed write does not
// stop the remaining ones. The optional flag tells whether at least one property was really
// written, so it can be true even when the result is 0.
int C16DLRatingDriveModDefDlg::WriteSafetyOnlyCardSettings(bool* wrote) {
  if (wrote != nullptr) *wrote = false;
  CComPtr<IExtendedProperties> properties = CardProperties(GetModule());
  if (properties == nullptr) return 0;
  const int values[4] = {m_nSafetyOnlyCardPort, m_nSafetyOnlyCardMajorRevision, m_nSafetyOnlyCardMinorRevision,
                         m_nSafetyOnlyCardKeying};
  int result = 1;
  for (int i = 0; i < 4; ++i) {
    CString stored, wanted;
    wanted.Format(u"%d", values[i]);
    // Equal properties are skipped, which keeps the module from being written without need. The
    // comparison is by text: a stored "05" differs from the wanted "5" and is rewritten.
    if (ReadCardProperty(properties, kCardPropertyNames[i], &stored) && stored == wanted) continue;
    const HRESULT hr = properties->put_Property(CComBSTR(LoadResourceText(kCardPropertyNames[i]).GetString()),
                                                CComVariant(wanted.GetString()));
    if (SUCCEEDED(hr) && wrote != nullptr) *wrote = true;
    if (FAILED(hr)) {
      TRACE_DUMP(1, CardTag(u"WriteSafetyOnlyCardSettings", 1), "ERROR: writing property %d: %08X", i,
                 rating_drive::Hex(hr));
      result = 0;
    }
  }
  return result;
}

void C16DLRatingDriveModDefDlg::RemoveSafetyOnlyCardSettings() {
  CComPtr<IExtendedProperties> properties = CardProperties(GetModule());
  if (properties == nullptr) return;
  for (UINT nameId : kCardPropertyNames) {
    CString stored;
    // A property that is absent or holds no text is passed over, so removing the settings twice
    // does no harm.
    if (!ReadCardProperty(properties, nameId, &stored)) continue;
    const HRESULT hr = properties->RemoveProperty(CComBSTR(LoadResourceText(nameId).GetString()));
    if (FAILED(hr))
      TRACE_DUMP(1, CardTag(u"RemoveSafetyOnlyCardSettings", 1), "ERROR: removing property %u: %08X", nameId,
                 rating_drive::Hex(hr));
  }
}

// Completes a move of the card to another port: the port schemas are resynchronised, the cache is
// marked modified, the datalinks are updated from the move's description, and only then does the
// dialog take the new port. Failures on the way are traced but do not stop the rest, and the
// result is always 1.
int C16DLRatingDriveModDefDlg::FinishPortMove(const CString& portMoveDescription, int newPort) {
  HRESULT hr = S_OK;
  CommandResult(drive_module::kModuleCache, drive_module::kCmdResyncPortSchemas, 0, &hr);
  m_bPortMoved = 1;
  CommandResult(drive_module::kModuleCache, drive_module::kCmdSetModified, 1, &hr);
  if (m_spIDriveModule != nullptr) {
    hr = m_spIDriveModule->UpdateDatalinksForPortDisplace(drive_module::kModuleCache,
                                                          CComBSTR(portMoveDescription.GetString()));
    if (FAILED(hr))
      TRACE_DUMP(1, CardTag(u"FinishPortMove", 3), "ERROR: Call to UpdateDatalinksForPortDisplace %08X",
                 rating_drive::Hex(hr));
  }
  m_nSafetyCardPort = newPort;
  m_gridModDef.RefreshValueCells();
  return 1;
}

int C16DLRatingDriveModDefDlg::PortOfAdapterToCome() {
  int port = -1;
  // The failure path returns -1 explicitly rather than the variable, which a failed call may have
  // overwritten.
  if (m_spIDriveModule == nullptr ||
      FAILED(m_spIDriveModule->GetModuleAttribute(drive_module::kModuleCache, drive_module::kAttrAdapterPortToCome, 0,
                                                  &port)))
    return -1;
  return port;
}

// Link-and-card works on a card device in the cache, while the card-only format works on four
// numbers kept in this dialog. Both branches open a modal dialog, but only the second has to undo
// its changes on Cancel itself.
void C16DLRatingDriveModDefDlg::OnSafetyCard() {
  if (!IsSafetyFormat()) return;
  BOOL online = 0;
  IsControllerOnline(&online);
  if (m_lConfigID == kLinkAndCardConfigId) {
    FindOrAddSafetyCard();
    if (m_nSafetyCardPort < 0) {
      ShowErrorExplanation(LoadResourceText(kCardNotFoundText));
      return;
    }
    if (m_nCachedSchemaInstance == 0) {
      ShowErrorExplanation(LoadResourceText(kCardNoCacheText));
      return;
    }
    // The keying has to be read before the card dialog is built, as the dialog gets a pointer to
    // it.
    ReadSafetyCardKeying();
    CStdSafetyCardPropDlg card(this, online, m_pIQXDriveSchemaManager, m_pIQXDriveDBManager, m_pIQXPortValidation,
                               m_nSafetyCardPort, m_nCachedSchemaInstance, this, &m_bSafetyCardChanged,
                               &m_bSafetyCardKeyingChanged, &m_nSafetyCardKeyingID);
    card.SetDirector(this);
    // The port can change while the dialog is open, because FinishPortMove stores the new one in
    // the member; the copy makes that visible afterwards.
    const int portBefore = m_nSafetyCardPort;
    if (card.DoModal() == IDOK) {
      // A value the user chose in the card's dialog is theirs: the question at OK no longer says it was not kept.
      if (card.RevisionReplaced()) m_csCardRevisionNotKept.Empty();
      if (m_nSafetyCardPort != portBefore) m_csCardPortNotKept.Empty();
      UpdateIOControls();
    }
    return;
  }
  // A port below 1 means the settings have not been loaded yet. Once loaded they are not read
  // again here, so values the user changed earlier in this opening survive.
  if (m_nSafetyOnlyCardPort < 1) ReadSafetyOnlyCardSettings();
  // The dialog gets pointers to the four members, so these copies serve twice: to detect after OK
  // which values changed, and to restore all four after any other ending.
  const int port = m_nSafetyOnlyCardPort, major = m_nSafetyOnlyCardMajorRevision,
            minor = m_nSafetyOnlyCardMinorRevision, keying = m_nSafetyOnlyCardKeying;
  CSafetyOnlyCardPropDlg card(this, online, &m_nSafetyOnlyCardPort, &m_nSafetyOnlyCardMajorRevision,
                              &m_nSafetyOnlyCardMinorRevision, &m_nSafetyOnlyCardKeying);
  card.SetDirector(this);
  if (card.DoModal() == IDOK) {
    if (m_nSafetyOnlyCardPort != port) m_bPortMoved = 1;
    if (m_nSafetyOnlyCardMajorRevision != major || m_nSafetyOnlyCardMinorRevision != minor) m_bSafetyCardChanged = 1;
    if (m_nSafetyOnlyCardKeying != keying) m_bSafetyCardKeyingChanged = 1;
    return;
  }
  m_nSafetyOnlyCardPort = port;
  m_nSafetyOnlyCardMajorRevision = major;
  m_nSafetyOnlyCardMinorRevision = minor;
  m_nSafetyOnlyCardKeying = keying;
}

// Gives the dialog a valid revision once the format is no longer card-only. It takes the revision
// selected in the lists if that is valid, otherwise the module's defaults, and then refreshes the
// revision list, tags and grid. E_FAIL means the database flag could not be read or no default was
// found.
HRESULT C16DLRatingDriveModDefDlg::TakeRevisionAfterCardOnly() {
  constexpr const WCHAR* kMethod = u"OnFieldChange";
  LONG available = 0;
  const HRESULT flagHr = m_spIDriveModule != nullptr ? m_spIDriveModule->GetModuleAttributeFlag(
                                                           drive_module::kModuleWorking,
                                                           drive_module::kFlagDatabaseObjectsCreated, 0, 0, &available)
                                                     : E_POINTER;
  if (FAILED(flagHr)) return E_FAIL;
  m_bDriveDBAvailable = available != 0;
  CreateDriveDBInterfaces();
  // The members are the starting values, so a list whose window does not exist simply leaves its
  // part of the revision as it was.
  int major = m_nMajorRevision, minor = m_nMinorRevision;
  if (m_cbMajorRevision.m_hWnd != nullptr) m_cbMajorRevision.GetSelectedRevision(&major);
  if (m_cbMinorRevision.m_hWnd != nullptr) m_cbMinorRevision.GetSelectedRevision(&minor);
  BOOL valid = 0;
  IsNewRevisionValid(major, minor, &valid);
  if (valid) {
    m_nMajorRevision = major;
    m_nMinorRevision = minor;
  } else {
    HRESULT hr = S_OK;
    const int defaultMajor = CommandResult(drive_module::kModuleWhole, drive_module::kCmdDefaultMajorRevision, 0, &hr);
    // The minor default depends on the major one, so it is asked for only when a major was found.
    // A result of 0 counts as failure for either, even if the command itself succeeded.
    const int defaultMinor =
        defaultMajor != 0
            ? CommandResult(drive_module::kModuleWhole, drive_module::kCmdDefaultMinorRevision, defaultMajor, &hr)
            : 0;
    if (defaultMajor == 0 || defaultMinor == 0) {
      TRACE_DUMP(1, CardTag(kMethod, 2), "Error: Failed DoCommand(%d %d) hr: %08X", drive_module::kModuleWhole,
                 defaultMajor == 0 ? drive_module::kCmdDefaultMajorRevision : drive_module::kCmdDefaultMinorRevision,
                 rating_drive::Hex(hr));
      return E_FAIL;
    }
    m_nMajorRevision = defaultMajor;
    m_nMinorRevision = defaultMinor;
    UpdateMajorRevisionControl();
    UpdateMinorRevisionControl(m_nMajorRevision);
  }
  OnDblclkLbRevisionList();
  UpdateDefaultTags();
  m_gridModDef.UpdateCells();
  return S_OK;
}

// Used when the opening began in the card-only format: the module's properties already describe
// the card, so they are neither rewritten nor replaced, and only the card device that another
// format left in the cache is taken out.
void C16DLRatingDriveModDefDlg::KeepModuleSafetyOnlyCard() {
  FindSafetyCardPort();
  if (m_nSafetyCardPort > 0) RemoveCardLeftByFormat();
}

// Used when the opening began in another format: port, revision and keying are copied from the
// card device in the cache into the card-only fields and written to the module's properties. The
// card device itself stays in the cache.
void C16DLRatingDriveModDefDlg::TakeSafetyOnlyCardFromCache() {
  FindSafetyCardPort();
  // The module's own card, taken out by a format without it earlier in this opening, is the card this format
  // takes, as it takes it when chosen straight from the card's format.
  if (m_nSafetyCardPort <= 0) PutBackSafetyCard();
  if (m_nSafetyCardPort > 0) {
    CString stored;
    // This test must come before the write below, which creates the properties. If the port
    // property could not be read beforehand, the flag lets OnFieldChange remove the properties
    // again when the user leaves the format.
    CComPtr<IExtendedProperties> properties = CardProperties(GetModule());
    if (properties != nullptr && !ReadCardProperty(properties, kCardPropertyNames[0], &stored))
      m_bCardOnlySettingsAddedHere = true;
    m_nSafetyOnlyCardPort = m_nSafetyCardPort;
    LONG card = 0;
    // If the card's schema instance cannot be found, revision and keying keep their former values,
    // but the port is still taken over and written.
    if (m_pIQXDriveSchemaManager != nullptr &&
        SUCCEEDED(m_pIQXDriveSchemaManager->GetPortSchemaInstance(m_nCachedSchemaInstance, m_nSafetyCardPort, &card)) &&
        card > 0) {
      LONG major = 0, minor = 0;
      if (SUCCEEDED(m_pIQXDriveSchemaManager->GetDeviceAttribute(card, kSafetyCardMajorAttribute, &major)))
        m_nSafetyOnlyCardMajorRevision = static_cast<int>(major);
      if (SUCCEEDED(m_pIQXDriveSchemaManager->GetDeviceAttribute(card, kSafetyCardMinorAttribute, &minor)))
        m_nSafetyOnlyCardMinorRevision = static_cast<int>(minor);
      SAFEARRAY* choices = nullptr;
      int keying = m_nSafetyOnlyCardKeying;
      if (m_spIDriveModule != nullptr && SUCCEEDED(m_spIDriveModule->GetKeyingChoices(m_nSafetyCardPort, &choices, &keying)))
        m_nSafetyOnlyCardKeying = keying;
      if (choices != nullptr) SafeArrayDestroy(choices);
    }
    WriteSafetyOnlyCardSettings();
  }
  // Runs in either case: without a card it loads whatever the module has stored, and after a write
  // it reads the stored values back.
  ReadSafetyOnlyCardSettings();
}

void C16DLRatingDriveModDefDlg::RememberCardLinks(int port) {
  m_nCardPortLeft = port;
  m_anCardInputLinksLeft.fill(0);
  m_anCardOutputLinksLeft.fill(0);
  // If the values cannot be refreshed, the port is remembered with no links, and a later restore
  // then changes nothing.
  if (!UpdateParameterCacheFromDBMgr()) return;
  for (size_t link = 0; link < kLinks; ++link) {
    // Integer division recovers the port from a link's value: 50012 / 10000 is 5, so this link
    // points at parameter 12 of port 5 and is kept when the card leaves port 5.
    if (m_anInputLinkValues[link] / kIndirectPortFactor == port)
      m_anCardInputLinksLeft[link] = m_anInputLinkValues[link];
    if (m_anOutputLinkValues[link] / kIndirectPortFactor == port)
      m_anCardOutputLinksLeft[link] = m_anOutputLinkValues[link];
  }
}

void C16DLRatingDriveModDefDlg::RestoreCardLinks(int port) {
  const int left = m_nCardPortLeft;
  // Cleared before the checks, so one removal is followed by one restore at most.
  m_nCardPortLeft = -1;
  if (left <= 0 || m_nCommModuleSchemaInstance <= 0) return;
  const bool virtualTable = m_bUsesVirtualParameters == 1;
  for (int column = 0; column < 2; ++column) {
    const std::array<int, kLinks>& parameters = column == 0 ? m_anInputLinkParameters : m_anOutputLinkParameters;
    const std::array<int, kLinks>& remembered = column == 0 ? m_anCardInputLinksLeft : m_anCardOutputLinksLeft;
    for (size_t link = 0; link < kLinks; ++link) {
      // A link the user set since, while the card was out, keeps what the user set.
      if (remembered[link] == 0 || parameters[link] <= 0 ||
          ReadDatalinkValue(m_nCommModuleSchemaInstance, parameters[link], virtualTable) != 0)
        continue;
      // The card may come back in another port, so the port part is shifted and the parameter
      // kept. With the card gone from port 5 and back in port 6, 50012 becomes (6 - 5) * 10000 +
      // 50012 = 60012.
      const LONG value = (port - left) * kIndirectPortFactor + remembered[link];
      const HRESULT hr =
          virtualTable ? (m_pIQXDriveVirtualParameter != nullptr
                              ? m_pIQXDriveVirtualParameter->SetParameterValue(m_nCommModuleSchemaInstance,
                                                                               parameters[link], value)
                              : E_POINTER)
                       : (m_pIQXDriveParameter != nullptr
                              ? m_pIQXDriveParameter->SetParameterValue(m_nCommModuleSchemaInstance,
                                                                        parameters[link], value)
                              : E_POINTER);
      if (FAILED(hr))
        TRACE_DUMP(1, CardTag(u"RestoreCardLinks", 1), "ERROR: calling SetParameterValue(%d): %08X", parameters[link],
                   rating_drive::Hex(hr));
    }
  }
  m_anCardInputLinksLeft.fill(0);
  m_anCardOutputLinksLeft.fill(0);
  // The dialog's copies of the link values are read again, as the writes above went past them.
  UpdateParameterCacheFromDBMgr();
}

BOOL C16DLRatingDriveModDefDlg::TakeOutSafetyCard(int port) {
  // The links must be recorded while the card is still in its port. If the removal then fails, the
  // port is set to -1 so that RestoreCardLinks does nothing.
  RememberCardLinks(port);
  if (!RemoveSafetyCard(port)) {
    m_nCardPortLeft = -1;
    return FALSE;
  }
  m_nSafetyCardPort = -1;
  m_nSafetyCardKeyingID = -2;
  // A card added, keyed or revised in this opening and removed again is no change OK should ask about.
  m_bSafetyCardAdded = 0;
  m_bSafetyCardKeyingChanged = 0;
  m_bSafetyCardChanged = 0;
  m_csCardRevisionNotKept.Empty();
  m_csCardPortNotKept.Empty();
  MarkChanged(TRUE, FALSE);
  return TRUE;
}

int C16DLRatingDriveModDefDlg::PutBackSafetyCard() {
  const int port = PutBackModuleSafetyCard();
  // 0 means there was no card to put back, and FindOrAddSafetyCard then goes on to add a new one.
  if (port <= 0) return 0;
  m_nSafetyCardPort = port;
  RestoreCardLinks(port);
  return port;
}

void C16DLRatingDriveModDefDlg::RemoveCardLeftByFormat() {
  FindSafetyCardPort();
  if (m_nSafetyCardPort <= 0) return;
  // On failure m_nSafetyCardPort keeps the port, as the card is still there; on success
  // TakeOutSafetyCard has set it to -1.
  if (!TakeOutSafetyCard(m_nSafetyCardPort))
    TRACE_DUMP(1, CardTag(u"OnFieldChange", 3), "ERROR: Call to RemoveSafetyCard(%d, %d)", drive_module::kModuleCache,
               m_nSafetyCardPort);
}

void C16DLRatingDriveModDefDlg::CarryCardOnlyCard() {
  if (m_nSafetyOnlyCardPort < 1) ReadSafetyOnlyCardSettings();
  // The card just added is the card the card-only format described: a default card in its place would drop the
  // revision, keying and port the user gave it.
  CStdSafetyCardPropDlg card(this, FALSE, m_pIQXDriveSchemaManager, m_pIQXDriveDBManager, m_pIQXPortValidation,
                             m_nSafetyCardPort, m_nCachedSchemaInstance, this, &m_bSafetyCardChanged,
                             &m_bSafetyCardKeyingChanged, &m_nSafetyCardKeyingID);
  // This dialog object is never shown; it is built only for TakeCardValues, which receives the
  // card-only port and revision along with the two texts for values that were not kept.
  card.SetDirector(this);
  card.TakeCardValues(m_nSafetyOnlyCardPort, m_nSafetyOnlyCardMajorRevision, m_nSafetyOnlyCardMinorRevision,
                      &m_csCardRevisionNotKept, &m_csCardPortNotKept);
  // The keying is replaced only where the new card's own keying is known, so ReadSafetyCardKeying
  // has to run first, as it does in OnFieldChange.
  if (m_nSafetyCardKeyingID >= 0 && m_nSafetyOnlyCardKeying != m_nSafetyCardKeyingID) {
    m_nSafetyCardKeyingID = m_nSafetyOnlyCardKeying;
    m_bSafetyCardKeyingChanged = 1;
    MarkChanged(TRUE, FALSE);
  }
}

HRESULT C16DLRatingDriveModDefDlg::OnFieldChange(int field) {
  CWaitCursor wait;
  // Saved before the base handler runs, since that handler may change m_lConfigID and the
  // comparison below needs the old value.
  m_lPreviousConfigID = m_lConfigID;
  const HRESULT result = CRatingDriveModDefDlg::OnFieldChange(field);
  if (FAILED(result) || m_lConfigID == m_lPreviousConfigID) return result;
  m_lSelectedConfigID = m_lConfigID;
  // The test is on the format the opening began with, so the revision is settled again at each
  // change to a format other than card-only, not just at the first.
  if (m_lOriginalConfigID == kCardOnlyConfigId && !IsCardOnly()) {
    const HRESULT hr = TakeRevisionAfterCardOnly();
    if (FAILED(hr)) return hr;
  }
  if (m_lConfigID == kLinkAndCardConfigId) {
    FindSafetyCardPort();
    // Must be noted before FindOrAddSafetyCard, which fills in the port and so hides that the card
    // was missing.
    const bool cardMissing = m_nSafetyCardPort < 0;
    FindOrAddSafetyCard();
    if (m_nSafetyCardPort < 0) {
      ShowErrorExplanation(LoadResourceText(kCardNotFoundText));
    } else {
      ReadSafetyCardKeying();
      // A new card in an opening that began in the card-only format is that format's card, whatever formats the
      // user passed through on the way ("None", another configuration): it keeps the card-only card's values.
      if (cardMissing && m_bSafetyCardAdded && m_lOriginalConfigID == kCardOnlyConfigId) CarryCardOnlyCard();
    }
  } else if (IsCardOnly()) {
    if (m_lOriginalConfigID == kCardOnlyConfigId)
      KeepModuleSafetyOnlyCard();
    else
      TakeSafetyOnlyCardFromCache();
  } else if (m_lPreviousConfigID == kLinkAndCardConfigId || m_lPreviousConfigID == kCardOnlyConfigId) {
    RemoveCardLeftByFormat();
  }
  // Only properties that this opening added are removed; those the module already had stay in
  // place.
  if (m_lPreviousConfigID == kCardOnlyConfigId && !IsCardOnly() && m_bCardOnlySettingsAddedHere) {
    RemoveSafetyOnlyCardSettings();
    m_bCardOnlySettingsAddedHere = false;
  }
  return UpdateIOControls() ? result : E_FAIL;
}
