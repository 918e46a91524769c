/*
 * Runs two dialogs for a safety card's revision, port and keying. The first edits plain values and
 * on OK writes them through the caller's pointers. The second works on a card in the drive's cache
 * tree: it reads the card at its port, fills its lists from the drive database and the port
 * validation, and on OK replaces the card with one of the chosen revision, then moves it. Its
 * lists depend on that read, and the minor revisions also on the selected major one.
 * TakeCardValues makes the same changes from given values without using the controls.
 */
#include "families/SafetyCardPropDlgs.h"

#include <algorithm>

#include "ModDefCore/PVMessageBox.h"
#include "PVComponents/DriveDbListFetch.h"
#include "PVComponents/TextUtilities.h"
#include "PVComponents/TraceLog.h"
#include "definition/InsertTexts.h"
#include "definition/ModDefIds.h"
#include "drivedb/DriveDbCodes.h"
#include "families/CardRevisionList.h"
#include "families/Rating16DLDriveModDefDlg.h"
#include "families/RatingDriveTrace.h"

namespace {

constexpr int kCardCancelCommand = 7565;
constexpr UINT kCardCaption = 126, kCardKeyingExact = 8013, kCardKeyingCompatible = 8014;
constexpr LONG kCardBrandAttribute = 4, kCardTextAttribute = 3;
// The two arrays belong together by index: data read from the old card under From[i] is written to
// the new card under To[i]. An entry added to one needs its partner in the other, and the loop in
// ReplaceCardRevision has to match the length.
constexpr LONG kCardCopiedDataFrom[3] = {drivedb_codes::kGenericConfigData, 3030, 3032};
constexpr LONG kCardCopiedDataTo[3] = {drivedb_codes::kGenericSetConfigData, 3031, 3033};

// The line of the question at OK for a value the card could not keep: the text `textId` given the value the card
// had (`had`) and the one it has instead (`has`); for the revision and the port alike.
CString ValueNotKeptLine(UINT textId, const CString& had, const CString& has) {
  return InsertTexts(LoadResourceText(textId), {had, has});
}

CString RevisionText(LONG major, LONG minor) {
  CString text;
  text.Format(u"%d.%d", static_cast<int>(major), static_cast<int>(minor));
  return text;
}

CString CardDlgTag(const WCHAR* className, const WCHAR* method, int step) {
  return rating_drive::Tag(className, method, step);
}

LRESULT CardItemMessage(CWnd* dialog, int combo, UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
  HWND control = dialog->m_hWnd != nullptr ? ::GetDlgItem(dialog->m_hWnd, combo) : nullptr;
  return control != nullptr ? ::SendMessageW(control, message, wParam, lParam) : 0;
}

// The value travels as item data, so the text can be worded freely, as in the port list. The index
// returned is the one the control assigned, negative when the text was not added.
int AddComboEntry(CWnd* dialog, int combo, const CString& text, LPARAM value) {
  const int index = static_cast<int>(CardItemMessage(dialog, combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.GetString())));
  if (index >= 0) CardItemMessage(dialog, combo, CB_SETITEMDATA, static_cast<WPARAM>(index), value);
  return index;
}

// Selects the entry whose value is `value`; FALSE when there is none.
BOOL SelectComboValue(CWnd* dialog, int combo, LPARAM value) {
  // The first match wins. Without one the selection is left alone, and the caller decides on the
  // fallback.
  const int count = static_cast<int>(CardItemMessage(dialog, combo, CB_GETCOUNT));
  for (int i = 0; i < count; ++i)
    if (static_cast<LPARAM>(CardItemMessage(dialog, combo, CB_GETITEMDATA, static_cast<WPARAM>(i))) == value) {
      CardItemMessage(dialog, combo, CB_SETCURSEL, static_cast<WPARAM>(i));
      return TRUE;
    }
  return FALSE;
}

// The value of the selected entry, or `fallback` without a selection.
int SelectedComboValue(CWnd* dialog, int combo, int fallback) {
  const int index = static_cast<int>(CardItemMessage(dialog, combo, CB_GETCURSEL));
  return index < 0 ? fallback : static_cast<int>(CardItemMessage(dialog, combo, CB_GETITEMDATA, static_cast<WPARAM>(index)));
}

void EnableControl(CWnd* dialog, int id, BOOL enable) {
  if (CWnd* control = dialog->GetDlgItem(id)) control->EnableWindow(enable);
}

// A missing control counts as disabled. CStdSafetyCardPropDlg::OnOK uses this to leave out values
// whose list was switched off.
BOOL ControlEnabled(CWnd* dialog, int id) {
  CWnd* control = dialog->GetDlgItem(id);
  return control != nullptr && control->IsWindowEnabled();
}

// The card's keying as the host and the card's key hold it: 0 an exact match, 1 (the key's compatibility bit) a
// compatible module.
void FillKeyingChoices(CWnd* dialog, int combo, int keying) {
  // A keying value other than 0 or 1 shows as the first entry, the exact match.
  CardItemMessage(dialog, combo, CB_RESETCONTENT);
  AddComboEntry(dialog, combo, LoadResourceText(kCardKeyingExact), 0);
  AddComboEntry(dialog, combo, LoadResourceText(kCardKeyingCompatible), 1);
  if (!SelectComboValue(dialog, combo, keying)) CardItemMessage(dialog, combo, CB_SETCURSEL, 0);
}

}  // namespace

// ---- the card-only values ------------------------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CSafetyOnlyCardPropDlg, CDialog)

BEGIN_MESSAGE_MAP(CSafetyOnlyCardPropDlg, CDialog)
ON_COMMAND(kCardCancelCommand, &CSafetyOnlyCardPropDlg::OnCancelCommand)
ON_EN_UPDATE(moddef_ids::kCardMajorEdit, &CSafetyOnlyCardPropDlg::OnMajorRevisionUpdate)
ON_EN_UPDATE(moddef_ids::kCardMinorEdit, &CSafetyOnlyCardPropDlg::OnMinorRevisionUpdate)
END_MESSAGE_MAP()

CSafetyOnlyCardPropDlg::CSafetyOnlyCardPropDlg(CWnd* parent, BOOL online, int* port, int* majorRevision,
                                               int* minorRevision, int* keying)
    : CDialog(kTemplateId, parent),
      m_bOnline(online),
      m_pnPort(port),
      m_pnMajorRevision(majorRevision),
      m_pnMinorRevision(minorRevision),
      m_pnKeying(keying),
      m_nMajorRevision(*majorRevision),
      m_nMinorRevision(*minorRevision),
      m_nPortAtStart(*port),
      m_nMajorAtStart(*majorRevision),
      m_nMinorAtStart(*minorRevision),
      m_nKeyingAtStart(*keying) {}

BOOL CSafetyOnlyCardPropDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  SetWindowText(LoadResourceText(kCardCaption));
  const int controls[] = {moddef_ids::kCardPortChoice, moddef_ids::kCardOnlyKeyingChoice, moddef_ids::kCardMajorSpin,
                          moddef_ids::kCardMinorSpin,  moddef_ids::kCardMajorEdit,        moddef_ids::kCardMinorEdit};
  // Opened online the controls are disabled and stay unfilled; OnOK therefore turns into a cancel
  // in that case.
  for (int id : controls) EnableControl(this, id, !m_bOnline);
  if (!m_bOnline) {
    // Two digits are enough for a major revision up to 99, three for a minor one up to 255. Three
    // digits still allow 999, which CheckRevisionText brings down to 255.
    CardItemMessage(this, moddef_ids::kCardMajorEdit, EM_LIMITTEXT, 2);
    CardItemMessage(this, moddef_ids::kCardMinorEdit, EM_LIMITTEXT, 3);
    const struct {
      int spin, edit, low, high, position;
    } spins[] = {{moddef_ids::kCardMajorSpin, moddef_ids::kCardMajorEdit, 1, 99, m_nMajorRevision},
                 {moddef_ids::kCardMinorSpin, moddef_ids::kCardMinorEdit, 1, 255, m_nMinorRevision}};
    // The buddy is attached first, so that the range and position set afterwards already work with
    // the edit beside the spin.
    for (const auto& spin : spins) {
      CardItemMessage(this, spin.spin, UDM_SETBUDDY, reinterpret_cast<WPARAM>(GetDlgItem(spin.edit) != nullptr
                                                                              ? GetDlgItem(spin.edit)->m_hWnd
                                                                              : nullptr));
      CardItemMessage(this, spin.spin, UDM_SETRANGE32, static_cast<WPARAM>(spin.low), spin.high);
      CardItemMessage(this, spin.spin, UDM_SETPOS32, 0, spin.position);
    }
    CardItemMessage(this, moddef_ids::kCardPortChoice, CB_RESETCONTENT);
    for (int port = 4; port <= 6; ++port) {
      CString text;
      text.Format(u"%d", port);
      AddComboEntry(this, moddef_ids::kCardPortChoice, text, port);
    }
    // A port outside 4 to 6 selects the first entry. If the user then presses OK, port 4 is stored
    // and counts as a change.
    if (!SelectComboValue(this, moddef_ids::kCardPortChoice, *m_pnPort))
      CardItemMessage(this, moddef_ids::kCardPortChoice, CB_SETCURSEL, 0);
    FillKeyingChoices(this, moddef_ids::kCardOnlyKeyingChoice, *m_pnKeying);
  }
  // Set last: the edits can report updates while the spins are being set up, and CheckRevisionText
  // ignores them until this flag is on.
  m_bInitialized = 1;
  return TRUE;
}

// Keeps `stored` at the last usable number while the user types. Text with a character other than
// a digit is rejected and the spin goes back to `stored`; a number outside low to high is clamped
// and stored.
void CSafetyOnlyCardPropDlg::CheckRevisionText(int edit, int spin, int low, int high, int* stored) {
  if (!m_bInitialized) return;
  CString text;
  GetDlgItemText(edit, text);
  bool digits = true;
  for (int i = 0; i < text.GetLength(); ++i)
    if (text[i] < u'0' || text[i] > u'9') digits = false;
  if (!digits) {
    CardItemMessage(this, spin, UDM_SETPOS32, 0, *stored);
    return;
  }
  if (text.IsEmpty()) return;  // being typed: the stored revision stays until a number is there
  long value = 0;
  // The loop stops as soon as the value exceeds `high`, so a long row of digits cannot overflow.
  // With high 255, "300" runs through 3, 30 and 300 and is clamped to 255; "0" becomes 1.
  for (int i = 0; i < text.GetLength() && value <= high; ++i) value = value * 10 + (text[i] - u'0');
  // A number outside the spin's range is brought into it.
  const int clamped = static_cast<int>(std::clamp<long>(value, low, high));
  *stored = clamped;
  // The spin is moved only when clamping changed the number, so a valid entry is not rewritten
  // while it is being typed.
  if (clamped != value) CardItemMessage(this, spin, UDM_SETPOS32, 0, clamped);
}

// The limits repeat the spin ranges of OnInitDialog and have to be changed together with them; the
// same goes for the minor revision.
void CSafetyOnlyCardPropDlg::OnMajorRevisionUpdate() {
  CheckRevisionText(moddef_ids::kCardMajorEdit, moddef_ids::kCardMajorSpin, 1, 99, &m_nMajorRevision);
}

void CSafetyOnlyCardPropDlg::OnMinorRevisionUpdate() {
  CheckRevisionText(moddef_ids::kCardMinorEdit, moddef_ids::kCardMinorSpin, 1, 255, &m_nMinorRevision);
}

int CSafetyOnlyCardPropDlg::SelectedValue(int combo, int fallback) { return SelectedComboValue(this, combo, fallback); }

void CSafetyOnlyCardPropDlg::OnOK() {
  // Opened online the controls were never filled: there is nothing to take.
  if (m_bOnline) {
    // Cancelling leaves the caller's four values as they were.
    OnCancel();
    return;
  }
  *m_pnMajorRevision = static_cast<int>(CardItemMessage(this, moddef_ids::kCardMajorSpin, UDM_GETPOS32, 0, 0));
  *m_pnMinorRevision = static_cast<int>(CardItemMessage(this, moddef_ids::kCardMinorSpin, UDM_GETPOS32, 0, 0));
  *m_pnPort = SelectedValue(moddef_ids::kCardPortChoice, *m_pnPort);
  *m_pnKeying = SelectedValue(moddef_ids::kCardOnlyKeyingChoice, *m_pnKeying);
  // Compared with the values at the start, because the caller's variables have just been
  // overwritten. Pressing OK without a change does not mark the definition as changed.
  if (*m_pnMajorRevision != m_nMajorAtStart || *m_pnMinorRevision != m_nMinorAtStart || *m_pnPort != m_nPortAtStart ||
      *m_pnKeying != m_nKeyingAtStart)
    if (IModDefDirector* director = GetDirector()) director->MarkChanged(TRUE, FALSE);
  EndDialog(IDOK);
}

// ---- the card in a port of the drive ---------------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CStdSafetyCardPropDlg, CDialog)

BEGIN_MESSAGE_MAP(CStdSafetyCardPropDlg, CDialog)
ON_COMMAND(kCardCancelCommand, &CStdSafetyCardPropDlg::OnCancelCommand)
ON_CBN_SELENDOK(moddef_ids::kCardMajorChoice, &CStdSafetyCardPropDlg::OnMajorRevisionChosen)
ON_CBN_SELENDOK(moddef_ids::kCardPortChoice, &CStdSafetyCardPropDlg::OnPortChosen)
END_MESSAGE_MAP()

CStdSafetyCardPropDlg::CStdSafetyCardPropDlg(CWnd* parent, BOOL online, IQXDriveSchemaManager* schemaManager,
                                             IQXDriveDBManager* dbManager, IQXPortValidation* portValidation,
                                             int safetyCardPort, int cachedSchemaInstance,
                                             C16DLRatingDriveModDefDlg* owner, BOOL* revisionChanged,
                                             BOOL* keyingChanged, int* keying)
    : CDialog(kTemplateId, parent),
      m_bOnline(online),
      m_pIQXPortValidation(portValidation),
      m_pIQXDriveSchemaManager(schemaManager),
      m_pIQXDriveDBManager(dbManager),
      m_nSafetyCardPort(safetyCardPort),
      m_nInitialSafetyCardPort(safetyCardPort),
      m_pnKeying(keying),
      m_nKeyingAtStart(*keying),
      m_pOwner(owner),
      m_nCachedSchemaInstance(cachedSchemaInstance),
      m_pbRevisionChanged(revisionChanged),
      m_pbKeyingChanged(keyingChanged) {}

// Describes a move of the card onto its own place: port 5 gives original port 5 and replacement
// port 5. ReadPortChoices uses it when the port validation returns nothing, so the present port
// can still be listed.
CString CStdSafetyCardPropDlg::OwnPlaceXml(int port) {
  CString xml;
  xml.Format(u"<LocationRestriction><DisplacedPort><PrimaryAction><OriginalPort><Port>%d</Port></OriginalPort>"
             u"<ReplacementPort><Port>%d</Port></ReplacementPort></PrimaryAction></DisplacedPort>"
             u"</LocationRestriction>",
             port, port);
  return xml;
}

// Loads what the other methods need: the instance of the card at m_nSafetyCardPort, its four
// identity values and the drive's definition. ReadRevisions and ReplaceCardRevision rely on these
// fields, so it has to run before them.
BOOL CStdSafetyCardPropDlg::ReadCard() {
  if (m_pIQXDriveSchemaManager == nullptr) return FALSE;
  LONG card = 0;
  // A successful call with an instance of 0 or less means that there is no card at the port.
  if (FAILED(m_pIQXDriveSchemaManager->GetPortSchemaInstance(m_nCachedSchemaInstance, m_nSafetyCardPort, &card)) ||
      card <= 0)
    return FALSE;
  m_nCardSchemaInstance = card;
  // The identity in the order the server's calls take it: brand, language, family, configuration.
  const LONG attributes[4] = {kCardBrandAttribute, 2, 1, 3};
  for (size_t i = 0; i < 4; ++i)
    if (FAILED(m_pIQXDriveSchemaManager->GetDeviceAttribute(card, attributes[i], &m_anCardIdentity[i]))) return FALSE;
  CComBSTR key;
  // This definition is that of the drive, not of the card: ReadRevisions passes it on as the host
  // for which the card's revisions are wanted.
  if (FAILED(m_pIQXDriveSchemaManager->GetDeviceDefinition(m_nCachedSchemaInstance, &key))) return FALSE;
  m_csDriveKey = key.m_str != nullptr ? CString(key.m_str) : CString();
  return TRUE;
}

// Takes the identity in the order ReadCard stored it. On failure `revisions` is left untouched,
// and callers fall back to the card's present revision.
bool CStdSafetyCardPropDlg::ReadRevisions(std::vector<std::pair<int, int>>* revisions) {
  drive_model::DriveDbListRequest request;
  request.list = drive_model::DriveDbList::kPeripheralRevisionsForHost;
  request.nBrand = m_anCardIdentity[0];
  request.nLanguage = m_anCardIdentity[1];
  request.nFamily = m_anCardIdentity[2];
  request.nConfig = m_anCardIdentity[3];
  request.hostDefinition = m_csDriveKey.GetString();
  const drive_model::DriveDbListAnswer answer = drive_model::FetchDriveDbList(m_pIQXDriveDBManager, request);
  if (FAILED(answer.hr)) return false;
  const safety_card::CardRevisions read =
      safety_card::ReadCardRevisionList(answer.text, kMaxRevisions, kMaxRevisionField);
  if (read.bRefused) return false;
  // Skipped fields and revisions beyond the limit do not make the list unusable; they are traced
  // and the rest is offered.
  if (read.skippedFields > 0 || read.ignoredRevisions > 0)
    TRACE_DUMP(3, CardDlgTag(u"CStdSafetyCardPropDlg", u"ReadRevisions", 1),
               "%d revision fields skipped, %d revisions beyond %d ignored", read.skippedFields,
               read.ignoredRevisions, kMaxRevisions);
  *revisions = read.revisions;
  return true;
}

BOOL CStdSafetyCardPropDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  SetWindowText(LoadResourceText(kCardCaption));
  // A card that cannot be read does not stop the dialog: revision and port are disabled, and the
  // keying can still be edited.
  const BOOL read = ReadCard();
  for (int id : {moddef_ids::kCardMajorChoice, moddef_ids::kCardMinorChoice, moddef_ids::kCardPortChoice})
    EnableControl(this, id, !m_bOnline && read);
  // The major list comes before the minor one, which is filtered by the selected major revision.
  // These methods may disable their lists again after the loop above enabled them.
  FillMajorList();
  FillMinorList();
  FillPortList();
  // The keying is a value of the caller and not of the cache tree, so it is offered online and
  // without a readable card as well.
  EnableControl(this, moddef_ids::kCardStdKeyingChoice, TRUE);
  FillKeyingChoices(this, moddef_ids::kCardStdKeyingChoice, *m_pnKeying);
  return TRUE;
}

void CStdSafetyCardPropDlg::FillMajorList() {
  CardItemMessage(this, moddef_ids::kCardMajorChoice, CB_RESETCONTENT);
  // The instance is tested first: ReadCard sets it only when it has a schema manager, so the call
  // through the pointer is not reached without one.
  if (m_nCardSchemaInstance <= 0 ||
      FAILED(m_pIQXDriveSchemaManager->GetDeviceAttribute(m_nCardSchemaInstance, kSafetyCardMajorAttribute, &m_nMajorRevision))) {
    EnableControl(this, moddef_ids::kCardMajorChoice, FALSE);
    return;
  }
  std::vector<std::pair<int, int>> revisions;
  // Without a revision list the card's own major revision is the single entry and the choice is
  // disabled, so OnOK keeps that revision.
  if (!ReadRevisions(&revisions)) {
    CString text;
    text.Format(u"%d", static_cast<int>(m_nMajorRevision));
    AddComboEntry(this, moddef_ids::kCardMajorChoice, text, m_nMajorRevision);
    CardItemMessage(this, moddef_ids::kCardMajorChoice, CB_SETCURSEL, 0);
    EnableControl(this, moddef_ids::kCardMajorChoice, FALSE);
    return;
  }
  std::vector<int> majors;
  // The list has one pair per revision: 1.1, 1.2 and 2.1 give the majors 1 and 2.
  for (const auto& [major, minor] : revisions)
    if (std::find(majors.begin(), majors.end(), major) == majors.end()) majors.push_back(major);
  std::sort(majors.begin(), majors.end());
  for (int major : majors) {
    CString text;
    text.Format(u"%d", major);
    AddComboEntry(this, moddef_ids::kCardMajorChoice, text, major);
  }
  // Major revision 0 preselects the highest one offered, the last after sorting. A non-zero major
  // that is not in the list leaves no selection, and readers then fall back to the card's own.
  if (m_nMajorRevision == 0 && !majors.empty())
    SelectComboValue(this, moddef_ids::kCardMajorChoice, majors.back());
  else
    SelectComboValue(this, moddef_ids::kCardMajorChoice, m_nMajorRevision);
}

// Runs at the start and again after each choice of a major revision. It reads the card's minor
// revision anew, so that the card's own minor is preferred again if the new major has it.
void CStdSafetyCardPropDlg::FillMinorList() {
  CardItemMessage(this, moddef_ids::kCardMinorChoice, CB_RESETCONTENT);
  if (m_nCardSchemaInstance <= 0 ||
      FAILED(m_pIQXDriveSchemaManager->GetDeviceAttribute(m_nCardSchemaInstance, kSafetyCardMinorAttribute, &m_nMinorRevision))) {
    EnableControl(this, moddef_ids::kCardMinorChoice, FALSE);
    return;
  }
  std::vector<std::pair<int, int>> revisions;
  if (!ReadRevisions(&revisions)) {
    CString text;
    text.Format(u"%d", static_cast<int>(m_nMinorRevision));
    AddComboEntry(this, moddef_ids::kCardMinorChoice, text, m_nMinorRevision);
    CardItemMessage(this, moddef_ids::kCardMinorChoice, CB_SETCURSEL, 0);
    EnableControl(this, moddef_ids::kCardMinorChoice, FALSE);
    return;
  }
  // With no major selected the card's own major decides which minors are shown.
  const int major = SelectedComboValue(this, moddef_ids::kCardMajorChoice, static_cast<int>(m_nMajorRevision));
  std::vector<int> minors;
  // With major 2 selected, the revisions 1.3, 2.1 and 2.4 give the minors 1 and 4.
  for (const auto& [revisionMajor, minor] : revisions)
    if (revisionMajor == major) minors.push_back(minor);
  std::sort(minors.begin(), minors.end());
  for (int minor : minors) {
    CString text;
    text.Format(u"%d", minor);
    AddComboEntry(this, moddef_ids::kCardMinorChoice, text, minor);
  }
  BOOL selected = FALSE;
  if (m_nMinorRevision == 0 && !minors.empty())
    selected = SelectComboValue(this, moddef_ids::kCardMinorChoice, minors.back());
  else
    selected = SelectComboValue(this, moddef_ids::kCardMinorChoice, m_nMinorRevision);
  // If the selected major lacks the card's minor, the lowest one is taken: a card at 1.3 switched
  // to major 2 with minors 1 and 4 shows 1.
  if (!selected) CardItemMessage(this, moddef_ids::kCardMinorChoice, CB_SETCURSEL, 0);
}

void CStdSafetyCardPropDlg::OnMajorRevisionChosen() { FillMinorList(); }

// Refills m_PortChoices from the port validation. The port combo's item data are indexes into this
// vector, so a filled combo becomes invalid when it changes; FillPortList empties the combo first.
void CStdSafetyCardPropDlg::ReadPortChoices() {
  m_PortChoices.clear();
  CComBSTR answer;
  HRESULT hr = m_pIQXPortValidation != nullptr
                   ? m_pIQXPortValidation->GetLocationRestriction(m_nCachedSchemaInstance, CComBSTR(u""),
                                                                  m_nSafetyCardPort, 1, &answer)
                   : E_POINTER;
  CString xml = SUCCEEDED(hr) && answer.m_str != nullptr ? CString(answer.m_str) : CString();
  // A failed or empty answer leaves the card's present place as the one choice.
  if (xml.IsEmpty()) xml = OwnPlaceXml(m_nSafetyCardPort);
  ParsePortValidationInfoList(xml, m_PortChoices);
}

bool CStdSafetyCardPropDlg::OffersPort(int port) {
  // The port the drive's adapter is still to take is offered to no card: the card-only format's drive, which gets
  // its adapter once it is made, is offered the ports the same drive chosen directly offers.
  const int adapterToCome = m_pOwner != nullptr ? m_pOwner->PortOfAdapterToCome() : -1;
  // With the adapter to come at port 5, a card at port 4 is not offered 5, while a card already at
  // 5 still sees its own port. Port 0, the drive itself, is refused in either case.
  return port != 0 && (port != adapterToCome || port == m_nSafetyCardPort);
}

void CStdSafetyCardPropDlg::FillPortList() {
  CardItemMessage(this, moddef_ids::kCardPortChoice, CB_RESETCONTENT);
  ReadPortChoices();
  for (size_t index = 0; index < m_PortChoices.size(); ++index) {
    // The second half of the primary move is the port the card would go to.
    const int port = m_PortChoices[index].m_PrimaryMove.second;
    if (!OffersPort(port)) continue;
    LONG device = 0;
    // If a port cannot be read, filling stops and the choice is disabled, so OnOK does not move
    // the card from an incomplete list.
    if (m_pIQXDriveSchemaManager == nullptr ||
        FAILED(m_pIQXDriveSchemaManager->GetPortSchemaInstance(m_nCachedSchemaInstance, port, &device))) {
      EnableControl(this, moddef_ids::kCardPortChoice, FALSE);
      return;
    }
    CString text;
    CComBSTR name;
    // An occupied port shows its device's text after the number, a free one the number alone.
    if (device > 0 && SUCCEEDED(m_pIQXDriveSchemaManager->GetDeviceTextAttribute(device, kCardTextAttribute, &name)))
      text.Format(u"%d - %s", port, name.m_str != nullptr ? name.m_str : u"");
    else
      text.Format(u"%d", port);
    // The item data is the index into m_PortChoices and not the port number, because checking and
    // applying a move need the XML of that place.
    const int entry = AddComboEntry(this, moddef_ids::kCardPortChoice, text, static_cast<LPARAM>(index));
    if (port == m_nSafetyCardPort && entry >= 0) {
      CardItemMessage(this, moddef_ids::kCardPortChoice, CB_SETCURSEL, static_cast<WPARAM>(entry));
      // Remembers the line of the present port; OnPortChosen returns to it when a move is refused.
      m_nPortSelection = entry;
    }
  }
  // A single entry leaves nothing to choose. Disabling the control also makes OnOK skip the move.
  if (CardItemMessage(this, moddef_ids::kCardPortChoice, CB_GETCOUNT) < 2 || m_bOnline)
    EnableControl(this, moddef_ids::kCardPortChoice, FALSE);
}

// Only checks whether the chosen move is acceptable and keeps or reverts the selection. The cache
// tree is not changed until OnOK calls MoveCard.
void CStdSafetyCardPropDlg::OnPortChosen() {
  const int entry = static_cast<int>(CardItemMessage(this, moddef_ids::kCardPortChoice, CB_GETCURSEL));
  const int index = entry < 0 ? -1
                              : static_cast<int>(CardItemMessage(this, moddef_ids::kCardPortChoice, CB_GETITEMDATA,
                                                                 static_cast<WPARAM>(entry)));
  if (index < 0 || index >= static_cast<int>(m_PortChoices.size())) return;
  const QXPortValidationInfo& place = m_PortChoices[static_cast<size_t>(index)];
  // Going back to the port the card occupies is no move and needs no check.
  if (place.m_PrimaryMove.second == m_nSafetyCardPort) {
    m_nPortSelection = entry;
    return;
  }
  LONG accepted = 0;
  // The window handle can be passed as a LONG because Windows handles carry 32 significant bits,
  // even in 64-bit processes.
  const HRESULT hr = InLongCOMOperation(&m_PortCheckBracket, [&] {
    return m_pIQXPortValidation != nullptr
               ? m_pIQXPortValidation->CheckPortMove(CComBSTR(place.m_strXml.GetString()),
                                                     static_cast<LONG>(reinterpret_cast<intptr_t>(m_hWnd)), &accepted)
               : E_POINTER;
  });
  // A failed call counts as a refusal. An accepted line becomes the one that a later refusal
  // returns to.
  if (SUCCEEDED(hr) && accepted != 0)
    m_nPortSelection = entry;
  else
    CardItemMessage(this, moddef_ids::kCardPortChoice, CB_SETCURSEL, static_cast<WPARAM>(m_nPortSelection));
}

// The box shows the general failure text, an empty line, then the step and its code, such as
// "ApplyPortMove: 80004003".
void CStdSafetyCardPropDlg::ShowFailure(const WCHAR* step, HRESULT hr) {
  TRACE_DUMP(1, CardDlgTag(u"CStdSafetyCardPropDlg", u"OnOK", 1), "ERROR: %s: %08X", step, rating_drive::Hex(hr));
  CString text;
  text.Format(u"%s\n\n%s: %08X", LoadResourceText(moddef_ids::kStrOperationFailed).GetString(), step,
              rating_drive::Hex(hr));
  PVMessageBox(m_hWnd, text, LoadResourceText(kCardCaption), MB_OK | MB_ICONERROR, 0, nullptr);
}

// Builds the new card completely before the old one leaves its port: create, copy the data,
// remove, add. A failure in the first two steps thus leaves the drive with its old card in place.
// On failure the user has already been told, and the result is false.
bool CStdSafetyCardPropDlg::ReplaceCardRevision(int major, int minor) {
  LONG created = 0;
  HRESULT hr = m_pIQXDriveSchemaManager->ExternalCreateSchemaInstanceV2(
      m_anCardIdentity[0], m_anCardIdentity[1], m_anCardIdentity[2], m_anCardIdentity[3], 0, major, minor,
      m_nCachedSchemaInstance, &created);
  if (FAILED(hr) || created <= 0) {
    // A call that succeeds without giving an instance has no error code of its own, so E_FAIL is
    // shown.
    ShowFailure(u"ExternalCreateSchemaInstanceV2", FAILED(hr) ? hr : E_FAIL);
    return false;
  }
  // Carries the old card's data over to the new instance. The first failure ends the replacement
  // while the port is still untouched.
  for (size_t i = 0; i < 3; ++i) {
    CComBSTR text;
    LONG value = 0, status = 0;
    hr = m_pIQXDriveSchemaManager->GetGenericData(m_nCardSchemaInstance, kCardCopiedDataFrom[i], &text, &value, &status);
    if (SUCCEEDED(hr))
      hr = m_pIQXDriveSchemaManager->SetGenericData(created, kCardCopiedDataTo[i], text, value, &status);
    if (FAILED(hr)) {
      ShowFailure(u"GenericData", hr);
      return false;
    }
  }
  hr = m_pIQXDriveSchemaManager->RemoveAdapterPort(m_nCachedSchemaInstance, m_nSafetyCardPort);
  if (FAILED(hr)) {
    ShowFailure(u"RemoveAdapterPort", hr);
    return false;
  }
  LONG added = 0;
  hr = m_pIQXDriveSchemaManager->AddAdapterPort(m_nCachedSchemaInstance, m_nSafetyCardPort, created, &added);
  if (FAILED(hr)) {
    // The old card goes back to its port: the cache tree that OK commits keeps a card.
    LONG restored = 0;
    const HRESULT back =
        m_pIQXDriveSchemaManager->AddAdapterPort(m_nCachedSchemaInstance, m_nSafetyCardPort, m_nCardSchemaInstance, &restored);
    if (FAILED(back))
      TRACE_DUMP(1, CardDlgTag(u"CStdSafetyCardPropDlg", u"OnOK", 2), "ERROR: putting the old card back: %08X",
                 rating_drive::Hex(back));
    ShowFailure(u"AddAdapterPort", hr);
    return false;
  }
  // From here on the card is the new instance. After a failure the field keeps the old one, which
  // matches the card being put back.
  m_nCardSchemaInstance = created;
  if (IModDefDirector* director = GetDirector()) director->MarkChanged(TRUE, FALSE);
  *m_pbRevisionChanged = 1;
  m_bRevisionReplaced = true;
  m_pOwner->RefreshPortSchemaList(m_nCachedSchemaInstance);
  return true;
}

// Applies the move to the cache tree first. The card's port and the owner are updated only after
// that succeeded, so m_nSafetyCardPort keeps naming the place where the card is.
bool CStdSafetyCardPropDlg::MoveCard(const QXPortValidationInfo& place) {
  const HRESULT hr = m_pIQXPortValidation != nullptr
                         ? m_pIQXPortValidation->ApplyPortMove(m_nCachedSchemaInstance, CComBSTR(place.m_strXml.GetString()))
                         : E_POINTER;
  if (FAILED(hr)) {
    ShowFailure(u"ApplyPortMove", hr);
    return false;
  }
  if (IModDefDirector* director = GetDirector()) director->MarkChanged(TRUE, FALSE);
  m_nSafetyCardPort = place.m_PrimaryMove.second;
  m_pOwner->FinishPortMove(place.m_strXml, place.m_PrimaryMove.second);
  return true;
}

// Gives the card a wanted port and revision without reading the controls. For a value that is not
// available it returns a line naming the wanted and the kept value; an empty text means that there
// is nothing to ask about that value.
void CStdSafetyCardPropDlg::TakeCardValues(int port, int major, int minor, CString* revisionNotKept,
                                           CString* portNotKept) {
  const CString tag = CardDlgTag(u"CStdSafetyCardPropDlg", u"TakeCardValues", 1);
  revisionNotKept->Empty();
  portNotKept->Empty();
  // The card and its revision are read again, because the comparisons below need the present
  // state. If that fails, both texts stay empty and only the trace tells of it.
  if (!ReadCard() ||
      FAILED(m_pIQXDriveSchemaManager->GetDeviceAttribute(m_nCardSchemaInstance, kSafetyCardMajorAttribute,
                                                          &m_nMajorRevision)) ||
      FAILED(m_pIQXDriveSchemaManager->GetDeviceAttribute(m_nCardSchemaInstance, kSafetyCardMinorAttribute,
                                                          &m_nMinorRevision))) {
    TRACE_DUMP(1, tag, "ERROR: the card at port %d cannot be read: it keeps its revision and port", m_nSafetyCardPort);
    return;
  }
  if (major != m_nMajorRevision || minor != m_nMinorRevision) {
    std::vector<std::pair<int, int>> revisions;
    // Major and minor have to occur together as one offered pair: with 1.3 and 2.1 offered, 2.3 is
    // refused although both numbers occur.
    if (ReadRevisions(&revisions) &&
        std::find(revisions.begin(), revisions.end(), std::make_pair(major, minor)) != revisions.end())
      ReplaceCardRevision(major, minor);
    else {
      TRACE_DUMP(1, tag, "the card's revision %d.%d is not offered for the card: it keeps %d.%d", major, minor,
                 static_cast<int>(m_nMajorRevision), static_cast<int>(m_nMinorRevision));
      *revisionNotKept = ValueNotKeptLine(moddef_ids::kStrCardRevisionNotKept, RevisionText(major, minor),
                                          RevisionText(m_nMajorRevision, m_nMinorRevision));
    }
  }
  if (port == m_nSafetyCardPort) return;
  ReadPortChoices();
  LONG device = -1;
  // The port must be a place the validation lists, be offered to the card, and be free, which
  // means instance 0. This is stricter than the dialog's list, which shows occupied ports with
  // their device.
  for (const QXPortValidationInfo& place : m_PortChoices)
    if (place.m_PrimaryMove.second == port && OffersPort(port) &&
        SUCCEEDED(m_pIQXDriveSchemaManager->GetPortSchemaInstance(m_nCachedSchemaInstance, port, &device)) &&
        device == 0) {
      MoveCard(place);
      return;
    }
  TRACE_DUMP(1, tag, "the card's port %d is not free for the card: it stays at port %d", port, m_nSafetyCardPort);
  // Tells a port held back for the coming adapter from one that is simply not free. For a card
  // staying at 4 with port 5 wanted, the line is given "5" and "4".
  const bool adapterTakesIt = m_pOwner != nullptr && port == m_pOwner->PortOfAdapterToCome();
  CString had, has;
  had.Format(u"%d", port);
  has.Format(u"%d", m_nSafetyCardPort);
  *portNotKept = ValueNotKeptLine(
      adapterTakesIt ? moddef_ids::kStrCardPortTakenByAdapter : moddef_ids::kStrCardPortNotFree, had, has);
}

// Applies the revision, then the port, then the keying. If one of the first two fails, the method
// returns without closing the dialog, and the caller's keying is still unchanged.
void CStdSafetyCardPropDlg::OnOK() {
  // Starts from the card's own revision, so that a disabled list contributes no change.
  int major = static_cast<int>(m_nMajorRevision), minor = static_cast<int>(m_nMinorRevision);
  if (ControlEnabled(this, moddef_ids::kCardMajorChoice))
    major = SelectedComboValue(this, moddef_ids::kCardMajorChoice, major);
  if (ControlEnabled(this, moddef_ids::kCardMinorChoice))
    minor = SelectedComboValue(this, moddef_ids::kCardMinorChoice, minor);
  // A card with revision 0 differs from the preselected highest revision. With 2.4 as the highest
  // offered, OK on a card at 0.0 replaces it with 2.4 even if the user touched nothing.
  if ((major != m_nMajorRevision || minor != m_nMinorRevision) && !ReplaceCardRevision(major, minor)) return;
  if (ControlEnabled(this, moddef_ids::kCardPortChoice)) {
    const int entry = static_cast<int>(CardItemMessage(this, moddef_ids::kCardPortChoice, CB_GETCURSEL));
    const int index = entry < 0 ? -1
                                : static_cast<int>(CardItemMessage(this, moddef_ids::kCardPortChoice, CB_GETITEMDATA,
                                                                   static_cast<WPARAM>(entry)));
    // The index is checked against the vector before use. A place at the port the card had when
    // the dialog opened needs no move.
    if (index >= 0 && index < static_cast<int>(m_PortChoices.size()) &&
        m_PortChoices[static_cast<size_t>(index)].m_PrimaryMove.second != m_nInitialSafetyCardPort &&
        !MoveCard(m_PortChoices[static_cast<size_t>(index)]))
      return;
  }
  if (ControlEnabled(this, moddef_ids::kCardStdKeyingChoice)) {
    *m_pnKeying = SelectedComboValue(this, moddef_ids::kCardStdKeyingChoice, *m_pnKeying);
    // The flag and the change mark are set only for a keying that differs from the one at the
    // start.
    if (*m_pnKeying != m_nKeyingAtStart) {
      *m_pbKeyingChanged = 1;
      if (IModDefDirector* director = GetDirector()) director->MarkChanged(TRUE, FALSE);
    }
  }
  EndDialog(IDOK);
}
