// The edition change prompt: a message box that offers the other edition, refuses when it is not installed,
// and warns when several host programs run.
#include <strings.h>

#include "kpl/base/utf.h"
#include "kpl/ui/msgbox.h"
#include "kpl/win32.h"
#include "transport/EditionFile.h"
#include "transport/EditionManagerState.h"
#include "transport/EditionMapLock.h"

using namespace edition;

namespace {

constexpr int kMostProcessesLooked = 50;

// The answers gathered under the map's lock, so that the text and the action after the box rest on
// one reading of the map.
struct PromptState {
  bool classicCurrent = false;
  bool classicInstalled = false;
  bool enterpriseUsable = false;
  bool editionKnown = false;
  DWORD editionState = 0;
  bool singleInstance = true;
};

// How many running host programs are attached to the map (at most 50 processes looked at).
int AttachedHostPrograms(const MapView& map) {
  // The slots hold process ids, so a running program of the right name counts only when its id is
  // in one. The break counts a process once even if its id fills two slots. A failed snapshot
  // gives 0, which the prompt takes as a single instance.
  int found = 0;
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return 0;
  PROCESSENTRY32W entry{};
  // Process32FirstW fails unless dwSize is set beforehand.
  entry.dwSize = sizeof entry;
  int looked = 0;
  // The step also runs after a continue, so the limit counts processes of every name, not only the
  // matching ones.
  for (BOOL more = Process32FirstW(snapshot, &entry); more && looked < kMostProcessesLooked;
       more = Process32NextW(snapshot, &entry), ++looked) {
    if (strcasecmp(kpl::Utf8FromUtf16(entry.szExeFile).c_str(), "TessarDesigner.exe") != 0) continue;
    for (DWORD slot = 0; slot < kHostSlots; ++slot)
      if (map.Word(offset::kHostProcessIds + 4 * slot) == entry.th32ProcessID) {
        ++found;
        break;
      }
  }
  CloseHandle(snapshot);
  return found;
}

struct PromptText {
  const char16_t* caption;
  const char16_t* text;
  UINT icon;
  bool question;  // OK changes the edition
  bool warning;   // OK only writes a file for an edition not yet read
};

// Later checks override earlier ones: a missing edition turns the question into an error, and
// several instances replace either text. A configured edition that is not Classic, including none,
// leads to the offer of Classic.
PromptText TextFor(const PromptState& s) {
  PromptText t{};
  if (s.classicCurrent) {
    t.caption = u"Change Netwick Edition to Enterprise";
    t.text = u"Change to Netwick Enterprise                ";
    t.icon = MB_ICONQUESTION;
    t.question = true;
    if (!s.enterpriseUsable) {
      t.text = u"Netwick Enterprise components are not installed          \n\nInstall Netwick Enterprise Software and try again.";
      t.icon = MB_ICONERROR;
      t.question = false;
    }
  } else {
    t.caption = u"Change Netwick Edition to Classic";
    t.text = u"Change to Netwick Classic                  ";
    t.icon = MB_ICONQUESTION;
    t.question = true;
    if (!s.classicInstalled) {
      t.text = u"Netwick Classic components are not installed          \n\nInstall Netwick Classic Software and try again.";
      t.icon = MB_ICONERROR;
      t.question = false;
    }
  }
  if (!s.singleInstance) {
    t.text = u"Netwick Editon cannot be changed          \n\nMultiple Instances of Marrowgate Tessar Designer are "
             u"currently running.\nClose all but one instance and try again.";
    t.icon = MB_ICONWARNING;
    t.question = false;
    t.warning = true;
  }
  return t;
}

}  // namespace

void NetwickClassicEnterpriseManager::PromptEditionChange() {
  std::lock_guard<std::recursive_mutex> guard(ManagerLock());
  EditionEnvironment environment = ManagerEnvironment();
  PromptState s;
  {
    EditionMapLock lock(*this, true);
    MapView* map = lock.map();
    // Without a map both words read 0, so the edition is not known, one instance is assumed, and
    // OK changes nothing.
    const DWORD configured = map != nullptr ? map->Word(offset::kConfiguredEdition) : 0;
    s.editionState = map != nullptr ? map->Word(offset::kEditionState) : 0;
    s.classicCurrent = configured == kEditionClassic;
    s.classicInstalled = environment.classicInstalled();
    s.enterpriseUsable = environment.enterpriseUsable();
    s.editionKnown = s.editionState == kEditionClassic || s.editionState == kEditionEnterprise;
    s.singleInstance = map == nullptr || AttachedHostPrograms(*map) < 2;
  }
  // The box is shown without the map's lock held: other processes go on meanwhile.
  const PromptText t = TextFor(s);
  const int answer = MessageBoxW(nullptr, t.text, t.caption, MB_OKCANCEL | t.icon);
  if (answer != IDOK) return;
  if (t.question && s.editionKnown) {
    // The target is the opposite of the configured edition, but it is compared with the state
    // word. With Classic configured and a state of Classic, OK stores Enterprise and writes the
    // file; if the state was already Enterprise, the file is left alone.
    const DWORD wanted = s.classicCurrent ? kEditionEnterprise : kEditionClassic;
    bool changed = false;
    {
      // The map is fetched again because the first lock ended before the box was shown. If it can
      // no longer be used, `changed` stays false and no file is written.
      EditionMapLock lock(*this, true);
      if (MapView* map = lock.map()) {
        changed = map->Word(offset::kEditionState) != wanted;
        map->SetWord(offset::kEditionState, wanted);
      }
    }
    if (changed) WriteEditionFile(wanted == kEditionClassic ? "Classic" : "Enterprise");
  } else if (t.warning && s.editionState == kEditionNone) {
    // Reached with several instances and no edition state yet: only the file is written, naming
    // the other edition if it is installed, and the map stays as it is.
    if (s.classicInstalled && !s.classicCurrent)
      WriteEditionFile("Classic");
    else if (s.classicCurrent && s.enterpriseUsable)
      WriteEditionFile("Enterprise");
  }
}
