// Each page and dialog opened with one of the interfaces the drive's plug-ins ask the host's objects for refused
// (`--refuse MODULE:INTERFACE`), as a host without it would answer: drawn over the five drives whose port
// settings can be edited, the drive page (with its drive's pop-up menu, and online), the port configuration page
// with one thing a user does on it (offline and online), the definition dialog cancelled, OK'd untouched and OK'd
// with another configuration and keying, and the safety diagnostics panel. Each run ends with exit 0 without a
// failed step or exit 2 with a failed step that says why (never a crash, a time-out or a usage error); the file a
// failed run leaves is the one it found, and a file a run saved opens again; a run asked to change nothing
// changes nothing, and a definition applied is read back; a page or dialog that cannot be changed says why; and
// the port configuration page either keeps what it shows (what a new process, with nothing refused, reads) or
// says in its message area why not. CI runs a few drawn cases; KPL_REFUSED_PAGE_CASES=N runs the first N, A-B
// the A-th to the B-th of the same draw.
#include <map>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "drivehost_fixture.h"
#include "drivehost_port_page_state.h"

namespace {

using host::testing::ClosingPortPageDump;
using host::testing::PortPageState;
using host::testing::ReadPortPage;
using host::testing::ScriptedPortPageDump;

// The interfaces --refuse takes, as drivehost's README names them.
const char* const kRefusable[] = {
    "IModule", "IModule2", "IModule3", "IModule5", "IModuleInternal", "IModuleInternal4", "IModuleProfile2",
    "ICompositeModule", "ICompositeModuleCommit", "ITopology", "IExtendedProperties", "IDrivesADCSettings", "ISafety",
    "ISafetyDrivesKPLOnly", "IModuleSafety", "IControllerSafetyInfo", "IProfileServices", "IModuleConnectionOptions",
    "IConfigurableCIPKey2", "IModuleDefinitionApply", "ITypeDefinition", "ITypeDefinitionInternal2", "IConnection",
    "IConnection3", "ITag", "ITagInitialize", "IPort", "IPort2", "IConfigScript", "IConfigScriptMessageList",
    "ISupportErrorInfo", "IConnectionPointContainer", "IPVParent", "IPVTessarProperties", "IPVModDefParent",
    "IPVDlgManager", "IPVPropPageEnum"};

// The drives whose port settings a user edits, each under its own name ("D" and the type).
const int kTypes[] = {123, 128, 142, 143, 152};

// What is opened, and how.
enum class Surface {
  drivePage,
  drivePageMenu,
  onlineDrivePage,
  portPage,
  onlinePortPage,
  defineCancel,
  defineOk,
  defineChoice,
  diag
};
const char* Name(Surface s) {
  switch (s) {
    case Surface::drivePage: return "drive page";
    case Surface::drivePageMenu: return "drive page, pop-up menu cancelled";
    case Surface::onlineDrivePage: return "drive page online";
    case Surface::portPage: return "port configuration page";
    case Surface::onlinePortPage: return "port configuration page online";
    case Surface::defineCancel: return "definition dialog cancelled";
    case Surface::defineOk: return "definition dialog OK'd untouched";
    case Surface::defineChoice: return "definition dialog, a configuration and keying chosen and OK'd";
    case Surface::diag: return "safety diagnostics panel";
  }
  return "?";
}
constexpr int kSurfaces = 9;

// One thing a user does on the port configuration page.
const char* const kPortActions[] = {
    "click 7578", "click 7579", "click 7580", "check 7571 1", "type 8506 \"255.255.255.0\"",
    "type 8506 \"255.255.0.0\" ; type 8508 \"192.168.7.1\"", "check 7571 1 ; type 8504 \"10.10.1.9\""};

class DriveHostRefusedPage : public host::testing::DriveHostFixture {
 protected:
  static bool Has(const std::string& out, const std::string& text) { return out.find(text) != std::string::npos; }
  // A failure says why: a failed step with its reason after the step's name.
  static bool FailureSaysWhy(const std::string& out) {
    static const std::regex failed("\n\\[failed\\] [^:\n]+: [^\n]*[A-Za-z]{3}");
    return std::regex_search(out, failed);
  }
  // The five drives, offline, in p.xml.
  void MakeProject() {
    std::vector<std::string> lines = {"register", "new p.xml"};
    int host = 20;
    for (int type : kTypes)
      lines.push_back("add p.xml --type " + std::to_string(type) + " --name D" + std::to_string(type) +
                      " --address 192.168.1." + std::to_string(++host) + " --no-define");
    std::string out;
    ASSERT_EQ(Run("register", &out), 0) << out;
    lines.erase(lines.begin());
    ASSERT_EQ(RunSession("", lines, &out), 0) << out;
  }
  // The label of the drive's own item in the drive page's device tree ("0 Drive 20"), from an opening with
  // nothing refused.
  std::string DriveItemLabel(const std::string& module) {
    std::string out;
    EXPECT_EQ(Run("page p.xml " + module + " --page drive", &out), 0) << out;
    static const std::regex ports("ports: \\[(0 [^\\]\n]*)\\]");
    std::smatch found;
    return std::regex_search(out, found, ports) ? found[1].str() : std::string();
  }
};

// Every interface the README names is one --refuse takes, and its usage names exactly those (two were refused as
// unknown, and the list named another twice and one without its first letter).
TEST_F(DriveHostRefusedPage, EveryInterfaceTheReadmeNamesIsTaken) {
  ASSERT_NO_FATAL_FAILURE(MakeProject());
  std::vector<std::string> lines;
  std::string listed;
  for (const char* name : kRefusable) {
    lines.push_back(std::string("refuse D123:") + name);
    listed += (listed.empty() ? "" : ", ") + std::string(name);
  }
  lines.push_back("show p.xml D123");
  std::string out;
  EXPECT_EQ(RunSession("", lines, &out), 0) << out;
  EXPECT_EQ(Run("--refuse D123:IPort3 show p.xml", &out), 1) << out;
  EXPECT_TRUE(Has(out, "\"IPort3\" is not an interface --refuse takes (" + listed + ")")) << out;
}

// A page or dialog the refusal leaves uneditable says why: the port page's message and the definition dialog's note
// name a reason, never nothing nor the model's "Module OK" (the model's no-error text stood where it had loaded
// no data, a page whose host gave no controller mode was disabled without a word, and the dialog's note stood
// empty where a step of its opening failed, or the controller's safety information could not be had).
TEST_F(DriveHostRefusedPage, APageOrDialogLeftUneditableSaysWhy) {
  ASSERT_NO_FATAL_FAILURE(MakeProject());
  Write("dump.txt", "dialog any { dump; press 2 }\n");
  struct Row {
    const char* refuse;
    const char* command;
    int control;        // the message area or note
    const char* said;   // what it says
  };
  const Row rows[] = {
      {"D123:IModuleInternal", "page p.xml D123 --page portconfig", 7576,
       "The drive's data could not be loaded from the project (the drive model reports no error of its own)"},
      {"D123:IPVTessarProperties", "page p.xml D123 --page portconfig", 7576,
       "The page cannot tell whether the controller is online"},
      {"D123:IPVParent", "page p.xml D123 --page portconfig", 7576,
       "The page cannot tell whether the controller is online"},
      {"D142:IConnectionPointContainer", "define p.xml D142 --ui dump.txt", 260,
       "The drive's data could not be loaded from the project (the drive model reports no error of its own)"},
      {"D123:IModuleInternal", "define p.xml D123 --ui dump.txt", 260,
       "The module definition cannot be edited because an operation failed:\\n\\n"},
      {"D143:IControllerSafetyInfo", "define p.xml D143 --ui dump.txt", 260,
       "The module definition cannot be edited because an operation failed:\\n\\n"},
  };
  const std::string before = ReadFile("p.xml");
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.refuse) + " " + row.command);
    std::string out;
    EXPECT_EQ(Run(std::string("--refuse ") + row.refuse + " " + row.command, &out), 0) << out;
    const std::string line = host::testing::PortPageControl(out, row.control);
    EXPECT_TRUE(Has(line, row.said)) << line;
    EXPECT_FALSE(Has(line, " hidden")) << line;
    EXPECT_FALSE(Has(line, "Module OK")) << line;
    EXPECT_FALSE(Has(line, "\\n\\n\"")) << "a heading without its reason: " << line;
    EXPECT_EQ(ReadFile("p.xml"), before);
  }
}

TEST_F(DriveHostRefusedPage, EachPageAndDialogWorksOrSaysWhyAndKeepsWhatItShows) {
  ASSERT_NO_FATAL_FAILURE(MakeProject());
  const char* setting = std::getenv("KPL_REFUSED_PAGE_CASES");
  int first = 1, last = 4;
  if (setting != nullptr) {
    char* end = nullptr;
    last = static_cast<int>(std::strtol(setting, &end, 10));
    if (end != nullptr && *end == '-') {
      first = last;
      last = static_cast<int>(std::strtol(end + 1, &end, 10));
    }
    ASSERT_TRUE(end != nullptr && *end == 0 && first >= 1 && first <= last + 1)
        << "KPL_REFUSED_PAGE_CASES=" << setting << ": N or A-B expected";
  }
  const std::string fresh = ReadFile("p.xml");
  std::map<std::string, std::string> labels;
  std::map<std::string, PortPageState> freshPages;
  for (int type : kTypes) {
    const std::string module = "D" + std::to_string(type);
    labels[module] = DriveItemLabel(module);
    std::string out;
    ASSERT_EQ(Run("page p.xml " + module + " --page portconfig", &out), 0) << out;
    freshPages[module] = ReadPortPage(ClosingPortPageDump(out));
  }
  Write("cancel.txt", "dialog any { dump; press 2 }\n");
  Write("ok.txt", "dialog any { dump; press 1 }\n");
  Write("await.txt", "await-comparison\n");
  Write("choice.txt", "dialog any { dump; grid 219 { choose 1 2 \"Configuration 2\" }; select 201 \"Disable Keying\"; "
                      "press 1 }\nmsgbox any { answer 6 }\n");
  std::map<std::string, std::map<int, int>> tally;  // surface, drive type or interface -> exit code -> runs
  for (int number = first; number <= last; ++number) {
    // Each case draws from its own number, so that a range runs the same cases as a longer run did.
    std::mt19937 random(static_cast<unsigned>(number) * 7919u + 159u);
    const int type = kTypes[random() % std::size(kTypes)];
    const std::string module = "D" + std::to_string(type);
    const std::string refused = kRefusable[random() % std::size(kRefusable)];
    const Surface surface = static_cast<Surface>(random() % kSurfaces);
    const std::string action = kPortActions[random() % std::size(kPortActions)];
    const std::string refuse = "--refuse " + module + ":" + refused;
    std::string args;
    switch (surface) {
      case Surface::drivePage: args = "page p.xml " + module + " --page drive"; break;
      case Surface::drivePageMenu:
        Write("menu.txt", "tree 1039 { rclick \"" + labels[module] + "\" }\nmenu { cancel }\n");
        args = "page p.xml " + module + " --page drive --ui menu.txt";
        break;
      case Surface::onlineDrivePage:
        Write("online.txt", "online p.xml\npage p.xml " + module + " --page drive --ui await.txt\n");
        args = "session online.txt";
        break;
      case Surface::portPage:
      case Surface::onlinePortPage:
        Write("port.txt", "page { " + action + " ; dump }\n");
        args = "page p.xml " + module + " --page portconfig --ui port.txt";
        if (surface == Surface::onlinePortPage) {
          Write("online.txt", "online p.xml\n" + args + "\n");
          args = "session online.txt";
        }
        break;
      case Surface::defineCancel: args = "define p.xml " + module + " --ui cancel.txt"; break;
      case Surface::defineOk: args = "define p.xml " + module + " --ui ok.txt"; break;
      case Surface::defineChoice: args = "define p.xml " + module + " --ui choice.txt"; break;
      case Surface::diag: args = "diag p.xml " + module; break;
    }
    const bool acts = surface == Surface::portPage || surface == Surface::onlinePortPage;
    const std::string what = "case " + std::to_string(number) + " (KPL_REFUSED_PAGE_CASES=" + std::to_string(number) +
                             "-" + std::to_string(number) + "): drivehost " + refuse + " " + args +
                             (acts ? " with page { " + action + " }" : std::string());
    // A page or dialog that can be changed nowhere says why: the port page with every input disabled offline shows
    // its message, and the definition dialog's note, where shown, holds a reason (never none, nor the model's
    // "Module OK").
    const auto saysWhy = [&](const std::string& out) {
      if (surface == Surface::portPage) {
        const PortPageState page = ReadPortPage(ClosingPortPageDump(out));
        if (page.enabled == std::string(7, '0'))
          EXPECT_TRUE(page.messageShown && !Has(page.message, "\"\"") && !Has(page.message, "\"Module OK\""))
              << what << ": every input disabled without a reason\n" << out;
      }
      if (surface == Surface::drivePage || surface == Surface::drivePageMenu || surface == Surface::onlineDrivePage) {
        const std::string tree = host::testing::PortPageControl(out, 1039), message = host::testing::PortPageControl(out, 7501);
        if (Has(tree, " items=0") && !Has(tree, " hidden"))
          EXPECT_TRUE(!message.empty() && !Has(message, " hidden") && !Has(message, "STATIC id=7501 \"\""))
              << what << ": the drive page shows no device without a reason\n" << out;
      }
      if (surface == Surface::defineCancel || surface == Surface::defineOk || surface == Surface::defineChoice) {
        const std::string note = host::testing::PortPageControl(out, 260);
        if (!note.empty() && !Has(note, " hidden"))
          EXPECT_TRUE(!Has(note, "STATIC id=260 \"\"") && !Has(note, "Module OK\""))
              << what << ": the dialog's note gives no reason\n" << out;
      }
    };
    Write("p.xml", fresh);
    std::string out;
    const int code = Run(refuse + " " + args, &out);
    ++tally[Name(surface)][code];
    ++tally["type " + std::to_string(type)][code];
    ++tally["refused " + refused][code];
    const std::string after = ReadFile("p.xml");
    ASSERT_TRUE(code == 0 || code == 2) << what << ": exit " << code << "\n" << out;
    saysWhy(out);
    if (code == 2) {
      EXPECT_TRUE(FailureSaysWhy(out)) << what << ": failed without saying why\n" << out;
      EXPECT_TRUE(after == fresh) << what << ": failed, and changed the file\n" << out;
      continue;
    }
    EXPECT_FALSE(Has(out, "\n[failed] ")) << what << ": exit 0 beside a failed step\n" << out;
    // Whatever it kept, the file opens again with nothing refused.
    if (after != fresh) {
      std::string opened;
      if (Run("show p.xml", &opened) != 0) {
        ADD_FAILURE() << what << ": the file it saved does not open again\n" << opened << "\n" << out;
        continue;
      }
    }
    if (surface == Surface::defineChoice) {
      // Applied: a new process reads the choice; else nothing changed.
      if (Has(out, "] define: " + module + ": S_OK, dirty")) {
        std::string shown;
        EXPECT_EQ(Run("show p.xml " + module, &shown), 0) << what << "\n" << shown;
        EXPECT_TRUE(Has(shown, "config id 2, keying 2")) << what << ": applied, and not kept\n" << shown << "\n" << out;
      } else {
        EXPECT_TRUE(after == fresh) << what << ": applied nothing, and changed the file\n" << out;
      }
      continue;
    }
    if (!acts) {
      EXPECT_TRUE(after == fresh) << what << ": changed the file, asked to change nothing\n" << out;
      continue;
    }
    // The page after the user's action, against what a new process with nothing refused reads of the drive: each
    // input shown as it is kept, or the message area saying why not.
    const PortPageState shown = ReadPortPage(ScriptedPortPageDump(out));
    std::string later;
    ASSERT_EQ(Run("page p.xml " + module + " --page portconfig", &later), 0) << what << "\n" << later;
    const PortPageState kept = ReadPortPage(ClosingPortPageDump(later));
    if (shown.Kept() != kept.Kept())
      EXPECT_TRUE(shown.messageShown) << what << ": the page shows " << shown.Kept() << " without a message, and a "
                                      << "new process reads " << kept.Kept() << "\n" << out;
    // What a new process reads as it was: nothing written.
    if (kept.Kept() == freshPages[module].Kept())
      EXPECT_TRUE(after == fresh) << what << ": the drive keeps what it had, and the file changed\n" << out;
  }
  for (const auto& [surface, codes] : tally) {
    std::string counts;
    for (const auto& [code, runs] : codes) counts += " exit " + std::to_string(code) + ": " + std::to_string(runs);
    std::printf("refused page runs, %s:%s\n", surface.c_str(), counts.c_str());
  }
}

}  // namespace
