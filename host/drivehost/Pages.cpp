// drivehost page and diag: a module's property page or its diagnostics panel, the way the host shows them, with
// a UI script acting on them and their windows dumped.
#include <algorithm>
#include <chrono>
#include <optional>
#include <sstream>

#include "DdbAnswerStep.h"
#include "DriveHost.h"
#include "FileText.h"
#include "PageBusy.h"
#include "TreeStep.h"
#include "WindowSteps.h"
#include "drivedb/DriveDbTesting.h"
#include "kpl/base/utf.h"
#include "kpl/test/driver.h"
#include "kpl/test/tree_view.h"
#include "kpl/test/ui_script.h"
#include "panels/DiagnosticsPanelHost.h"
#include "panels/PageCatalogue.h"
#include "panels/PanelHost.h"

namespace host::drivehost {

namespace {

using panels::CDiagnosticsPanelHost;
using panels::CPanelHost;
using panels::CPropertiesSession;

// A UI script is a few lines a person wrote.
constexpr size_t kPagesMaxUiScriptSize = size_t{1} << 20;

// The number of an action's argument, or nothing.
bool NumberArg(const kpl::test::ScriptAction& action, size_t index, long long& value) {
  if (index >= action.args.size() || action.args[index].kind != kpl::test::ScriptArg::Kind::Number) return false;
  value = action.args[index].number;
  return true;
}

// The dump of the window that holds the page (the host's, disabled while a drive tool runs), page included.
void DumpHostWindow(HWND page, const kpl::test::ScriptStepContext& context) {
  if (!context.output) return;
  const HWND topLevel = GetAncestor(page, GA_ROOT);
  context.output("window of the page:");
  std::istringstream lines(Utf8(kpl::test::dumpWindow(topLevel != nullptr ? topLevel : page)));
  for (std::string line; std::getline(lines, line);) context.output("  " + line);
}

// What a control is, as far as the page actions care: the action it takes is named by it.
enum class ControlKind { PushButton, CheckBox, RadioButton, Static, Edit, ReadOnlyEdit, ComboBox, ListBox, IpAddress, Other };

ControlKind KindOf(HWND control) {
  char16_t name[64] = {};
  GetClassNameW(control, name, 64);
  const auto is = [&](const char16_t* className) { return lstrcmpiW(name, className) == 0; };
  const LONG_PTR style = GetWindowLongPtrW(control, GWL_STYLE);
  if (is(WC_BUTTONW)) {
    switch (style & BS_TYPEMASK) {
      case BS_CHECKBOX:
      case BS_AUTOCHECKBOX:
      case BS_3STATE:
      case BS_AUTO3STATE: return ControlKind::CheckBox;
      case BS_RADIOBUTTON:
      case BS_AUTORADIOBUTTON: return ControlKind::RadioButton;
      default: return ControlKind::PushButton;
    }
  }
  if (is(WC_STATICW)) return ControlKind::Static;
  if (is(WC_EDITW)) return (style & ES_READONLY) != 0 ? ControlKind::ReadOnlyEdit : ControlKind::Edit;
  if (is(WC_COMBOBOXW)) return (style & 3) == CBS_DROPDOWNLIST ? ControlKind::ListBox : ControlKind::ComboBox;
  if (is(WC_LISTBOXW)) return ControlKind::ListBox;
  if (is(WC_IPADDRESSW)) return ControlKind::IpAddress;
  return ControlKind::Other;
}

const char* KindName(ControlKind kind) {
  switch (kind) {
    case ControlKind::PushButton: return "a push button";
    case ControlKind::CheckBox: return "a check box";
    case ControlKind::RadioButton: return "a radio button";
    case ControlKind::Static: return "a static text";
    case ControlKind::Edit: return "an edit field";
    case ControlKind::ReadOnlyEdit: return "a read-only edit field";
    case ControlKind::ComboBox: return "a combo box";
    case ControlKind::ListBox: return "a list";
    case ControlKind::IpAddress: return "an IP address control";
    case ControlKind::Other: break;
  }
  return "a control";
}

// Why the control cannot take the action, or "": click takes a button, check a check box or radio button, ip an
// IP address control, type what takes typed text (a control of a class of its own is given the characters).
std::string ActionRefusal(const std::string& verb, ControlKind kind) {
  using K = ControlKind;
  const bool button = kind == K::PushButton || kind == K::CheckBox || kind == K::RadioButton;
  if (verb == "click" && !button) return "click takes a button";
  if (verb == "check" && kind != K::CheckBox && kind != K::RadioButton) return "check takes a check box or radio button";
  if (verb == "ip" && kind != K::IpAddress) return "ip takes an IP address control";
  if (verb == "type" && kind != K::Edit && kind != K::ComboBox && kind != K::IpAddress && kind != K::Other)
    return "type takes an edit field, a combo box with an edit field or an IP address control";
  return {};
}

// An address typed as a user types one: the control entered at its first field (as the tab key enters it), the
// characters, then the field left for the next control, so that the page handles the address there and then, as
// it does when a user leaves the field, and a second text typed into the control starts from its first field again.
void TypeAddress(kpl::test::ControlView& control, const std::u16string& text) {
  const HWND address = control.hwnd();
  const HWND holder = GetParent(address);
  SendMessageW(holder, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(address), TRUE);
  SendMessageW(address, IPM_SETFOCUS, 0, 0);
  control.type(text);
  SendMessageW(holder, WM_NEXTDLGCTL, 0, FALSE);
  // A page that showed a message while the address was typed may have moved the focus record on already: the
  // control is told it was left whatever the focus is now (a control left twice leaves once).
  SendMessageW(address, WM_KILLFOCUS, 0, 0);
}

// One action of a page { ... } step on the page window: type <id> "<text>", click <id>, check <id> <0|1|2>,
// ip <id> <field> <value>, dump. A control a user could not reach (missing, hidden, disabled), or one that cannot
// take the action (a static text typed into, a check box given an address), fails the action.
bool RunPageAction(HWND page, const kpl::test::ScriptAction& action, const kpl::test::ScriptStepContext& context,
                   std::string* error) {
  if (action.verb == "dump" && action.args.empty()) {
    DumpHostWindow(page, context);
    return true;
  }
  long long id = 0;
  if (!NumberArg(action, 0, id)) {
    *error = action.verb + ": a control id expected";
    return false;
  }
  kpl::test::ControlView control(page, static_cast<int>(id));
  if (!control.exists() || !control.visible() || !control.enabled()) {
    *error = action.verb + " " + std::to_string(id) + ": the control cannot be reached";
    return false;
  }
  // A known action given the wrong arguments is named with what it takes, never as an unknown action.
  const std::string named = action.verb + " " + std::to_string(id);
  auto wrong = [&](const std::string& takes) {
    *error = named + ": " + takes;
    return false;
  };
  const bool knownVerb = action.verb == "click" || action.verb == "type" || action.verb == "check" || action.verb == "ip";
  const ControlKind kind = KindOf(control.hwnd());
  if (const std::string refusal = ActionRefusal(action.verb, kind); knownVerb && !refusal.empty())
    return wrong(std::string("the control is ") + KindName(kind) + ", and " + refusal);
  long long a = 0, b = 0;
  if (action.verb == "click") {
    if (action.args.size() != 1) return wrong("takes the control id alone");
    control.click();
  } else if (action.verb == "type") {
    if (action.args.size() != 2 || action.args[1].kind != kpl::test::ScriptArg::Kind::Text)
      return wrong("needs the text in quotes after the control id");
    if (kind == ControlKind::IpAddress)
      TypeAddress(control, action.args[1].text);
    else
      control.type(action.args[1].text);
  } else if (action.verb == "check") {
    if (action.args.size() != 2 || !NumberArg(action, 1, a) || a < 0 || a > 2)
      return wrong("needs the state 0, 1 or 2 after the control id");
    // A click moves the box on by one state; at most two clicks reach any state.
    for (int clicks = 0; clicks < 2 && control.checked() != a; ++clicks) control.click();
    if (control.checked() != a) return wrong("the box does not take state " + std::to_string(a));
  } else if (action.verb == "ip") {
    if (action.args.size() != 3 || !NumberArg(action, 1, a) || !NumberArg(action, 2, b))
      return wrong("needs a field (0-3) and a value (0-255, or -1 to empty it) after the control id");
    if (a < 0 || a > 3) return wrong("field " + std::to_string(a) + " is not one of the address's fields 0-3");
    if (b < -1 || b > 255) return wrong("value " + std::to_string(b) + " is not 0-255 (or -1 to empty the field)");
    control.setIpField(static_cast<int>(a), static_cast<int>(b));
  } else {
    *error = "unknown page action " + action.verb + " (type, click, check, ip with their arguments, dump)";
    return false;
  }
  return true;
}

// One action of a toolbar <id> { ... } step: press <command> or dropdown <command>, as a user clicks the button or
// its arrow. A button a user could not press (missing, hidden, disabled) fails the action.
bool RunToolBarAction(kpl::test::ToolBarView& bar, const kpl::test::ScriptAction& action, std::string* error) {
  long long command = 0;
  if ((action.verb != "press" && action.verb != "dropdown") || action.args.size() != 1 || !NumberArg(action, 0, command) ||
      command <= 0 || command > 0xFFFF) {
    *error = "unknown tool bar action " + action.verb + " (press, dropdown with a command id)";
    return false;
  }
  const UINT id = static_cast<UINT>(command);
  bool usable = false;
  for (const kpl::ui::ToolBarButtonInfo& button : bar.buttons())
    if (!button.separator && button.command == id) usable = button.enabled && !button.hidden;
  if (!usable) {
    *error = action.verb + " " + std::to_string(command) + ": the button cannot be pressed";
    return false;
  }
  if (action.verb == "press") bar.press(id);
  else bar.pressDropDown(id);
  return true;
}

// The toolbar <id> { ... } step: the tool bar with that control id in the step's window (at the top level, the
// window that holds it, such as the page).
class ToolBarStep {
 public:
  ToolBarStep() {
    kpl::test::registerScriptStep("toolbar", [](const kpl::test::ScriptStep& step, kpl::test::ScriptStepContext& context,
                                                std::string* error) {
      if (step.args.size() != 1 || step.args[0].kind != kpl::test::ScriptArg::Kind::Number) {
        *error = "a tool bar control id expected";
        return false;
      }
      const int id = static_cast<int>(step.args[0].number);
      kpl::test::ToolBarView bar = kpl::test::ToolBarView::of(context.window.hwnd(), id);
      if (context.window.hwnd() == nullptr || !bar.exists()) {
        *error = "no window holds tool bar " + std::to_string(id);
        return false;
      }
      for (const kpl::test::ScriptAction& action : step.actions)
        if (!RunToolBarAction(bar, action, error)) return false;
      return true;
    });
  }
  ~ToolBarStep() { kpl::test::registerScriptStep("toolbar", {}); }
  ToolBarStep(const ToolBarStep&) = delete;
  ToolBarStep& operator=(const ToolBarStep&) = delete;
};

// The drive page's comparison with the drive shows its progress in a container of this template while it runs;
// a question it asks is a page inside that container.
constexpr UINT kComparisonContainerTemplate = 9049;
// How long an await-comparison step waits for the comparison's end, as compare does by default.
constexpr auto kComparisonWait = std::chrono::seconds(120);

// The visible container of a running comparison, or null.
HWND RunningComparison() { return VisibleWindowOf(kComparisonContainerTemplate); }

// The drive page's own template.
constexpr UINT kDrivePageTemplate = 101;

// Whether a comparison of the drive page runs: the thread's progress container, or the page still showing itself
// busy, as it does while the run its upload or download command started (the dialogs engine) goes on.
bool ComparisonRuns() {
  if (RunningComparison() != nullptr) return true;
  const kpl::test::WindowView page = kpl::test::driver().find(kDrivePageTemplate);
  return page.exists() && PageShowsBusy(page.hwnd());
}

// The template of the question page the running comparison shows, or 0.
UINT ComparisonQuestion(HWND container) {
  for (HWND child = GetWindow(container, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
    const UINT templateId = kpl::test::WindowView(child).templateId();
    if (templateId != 0 && IsWindowVisible(child)) return templateId;
  }
  return 0;
}

// The await-comparison step: dispatching messages, it waits until the drive page's comparison has ended (its
// progress gone and the page no longer busy: the page's own on opening online, or the run its upload or download
// command started) or asks a question on its page (the step then says which page asks it); past its time-out it
// fails. With no comparison running it ends at once.
class AwaitComparisonStep {
 public:
  AwaitComparisonStep() {
    kpl::test::registerScriptStep("await-comparison", [](const kpl::test::ScriptStep& step,
                                                         kpl::test::ScriptStepContext& context, std::string* error) {
      if (!step.args.empty() || step.hasBlock) {
        *error = "await-comparison takes no arguments";
        return false;
      }
      const auto deadline = std::chrono::steady_clock::now() + kComparisonWait;
      while (ComparisonRuns()) {
        const HWND container = RunningComparison();
        if (const UINT question = container != nullptr ? ComparisonQuestion(container) : 0; question != 0) {
          if (context.output) context.output("await-comparison: the comparison asks on its page " + std::to_string(question));
          return true;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
          *error = "await-comparison: the drive page's comparison did not end within " +
                   std::to_string(kComparisonWait.count()) + " seconds";
          return false;
        }
        PumpWindowMessages(20);
      }
      return true;
    });
  }
  ~AwaitComparisonStep() { kpl::test::registerScriptStep("await-comparison", {}); }
  AwaitComparisonStep(const AwaitComparisonStep&) = delete;
  AwaitComparisonStep& operator=(const AwaitComparisonStep&) = delete;
};

// The await <template id> { press <id>; click <id>; dump } step: dispatching messages, it waits until a visible
// window of that template is there (a question the page's comparison asks on its container's page, such as 9062
// "differences found", nested where a page step cannot reach it), then acts on it as compare's await step does;
// past the comparison's time-out it fails.
class PageAwaitStep {
 public:
  explicit PageAwaitStep(Report& report) {
    kpl::test::registerScriptStep("await", [&report](const kpl::test::ScriptStep& step,
                                                     kpl::test::ScriptStepContext& context, std::string* error) {
      if (step.args.size() != 1 || step.args[0].kind != kpl::test::ScriptArg::Kind::Number) {
        *error = "await: a template id expected";
        return false;
      }
      const UINT templateId = static_cast<UINT>(step.args[0].number);
      const auto deadline = std::chrono::steady_clock::now() + kComparisonWait;
      HWND window = nullptr;
      while ((window = VisibleWindowOf(templateId)) == nullptr) {
        if (std::chrono::steady_clock::now() >= deadline) {
          *error = "await " + std::to_string(templateId) + ": no such window came within " +
                   std::to_string(kComparisonWait.count()) + " seconds";
          return false;
        }
        PumpWindowMessages(20);
      }
      return RunAwaitActions(report, window, templateId, step, context, {}, error) == AwaitActionsEnd::Done;
    });
  }
  ~PageAwaitStep() { kpl::test::registerScriptStep("await", {}); }
  PageAwaitStep(const PageAwaitStep&) = delete;
  PageAwaitStep& operator=(const PageAwaitStep&) = delete;
};

// The page { ... } step while the page is open.
class PageStep {
 public:
  explicit PageStep(HWND page) {
    kpl::test::registerScriptStep("page", [page](const kpl::test::ScriptStep& step,
                                                 kpl::test::ScriptStepContext& context, std::string* error) {
      for (const kpl::test::ScriptAction& action : step.actions)
        if (!RunPageAction(page, action, context, error)) return false;
      return true;
    });
  }
  ~PageStep() { kpl::test::registerScriptStep("page", {}); }
  PageStep(const PageStep&) = delete;
  PageStep& operator=(const PageStep&) = delete;
};

// The ddb-event update|close|diagram-closed|editor <2|4> step: the drive database server's modeless tool reports
// to the window it was opened with, and the report is handled before the script goes on.
class DdbEventStep {
 public:
  DdbEventStep() {
    kpl::test::registerScriptStep("ddb-event", [](const kpl::test::ScriptStep& step, kpl::test::ScriptStepContext&,
                                                  std::string* error) {
      const std::string event = !step.args.empty() ? step.args[0].word : std::string();
      std::optional<drivedb::test::ToolEvent> tool;
      if (step.args.size() == 1 && event == "update") tool = drivedb::test::ToolEvent::Update;
      if (step.args.size() == 1 && event == "close") tool = drivedb::test::ToolEvent::Close;
      if (step.args.size() == 1 && event == "diagram-closed") tool = drivedb::test::ToolEvent::DiagramClosed;
      if (step.args.size() == 2 && event == "editor" && step.args[1].kind == kpl::test::ScriptArg::Kind::Number &&
          (step.args[1].number == 2 || step.args[1].number == 4))
        tool = step.args[1].number == 2 ? drivedb::test::ToolEvent::EditorKind2 : drivedb::test::ToolEvent::EditorKind4;
      if (!tool) {
        *error = "ddb-event: unknown event (update, close, diagram-closed, editor 2, editor 4)";
        return false;
      }
      const drivedb::test::ControlHandle server;
      if (!server || !server->FireToolEvent(*tool)) {
        *error = "ddb-event " + event + ": no tool of the drive database server is open";
        return false;
      }
      for (MSG message; PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE);) DispatchMessageW(&message);
      return true;
    });
  }
  ~DdbEventStep() { kpl::test::registerScriptStep("ddb-event", {}); }
  DdbEventStep(const DdbEventStep&) = delete;
  DdbEventStep& operator=(const DdbEventStep&) = delete;
};

// The roles of the drive page's tree images, by their place in its image list.
constexpr const char* kDriveTreeImageRoles[] = {
    "boot",        "module",     "host",        "unused",      "no menu",    "menu 5",  "peripheral",
    "hmi",         "diagnostics", "parameters", "comm port",   "diagrams",   "peripheral parameters",
    "second table"};
// The background the page draws items of a port that differs from the project on.
constexpr COLORREF kDriveTreeMismatchColour = RGB(250, 250, 210);

// The drive page's device tree, one line per item: its label indented by depth, its image role, its state image
// and whether it is marked as differing from the project.
std::u16string DumpDriveTree(HWND page) {
  constexpr int kDeviceTree = 1039;
  kpl::test::TreeView tree(::GetDlgItem(page, kDeviceTree));
  if (!tree.exists()) return u"(no device tree)\n";
  tree.paint();  // the marks are drawn colours
  std::string out;
  for (const kpl::test::TreeItemView& item : tree.items()) {
    const bool known = item.image >= 0 && static_cast<size_t>(item.image) < std::size(kDriveTreeImageRoles);
    out += std::string(2 * static_cast<size_t>(item.depth), ' ') + "\"" + Utf8(item.text) + "\" image=" +
           (known ? kDriveTreeImageRoles[item.image] : std::to_string(item.image)) +
           " state=" + std::to_string(item.stateImage) +
           (item.backgroundColor == kDriveTreeMismatchColour ? " mismatch" : "") + "\n";
  }
  return kpl::Utf16FromUtf8(out);
}

}  // namespace

DrivePageState ReadDrivePageState(HWND page, bool online) {
  constexpr int kDeviceTree = 1039, kHintText = 7501;
  DrivePageState state;
  // While the page's comparison reads the drive, the page shows its progress rather than the drive.
  if ((RunningComparison() != nullptr && IsChild(GetAncestor(page, GA_ROOT), RunningComparison())) ||
      PageShowsBusy(page)) {
    state.text = "its comparison with the drive is still running";
    return state;
  }
  kpl::test::ControlView hint(page, kHintText);
  const std::vector<kpl::test::TreeItemView> items = kpl::test::TreeView(::GetDlgItem(page, kDeviceTree)).items();
  state.withoutDevice = items.empty();
  state.hint = hint.exists() && hint.visible();
  if (state.hint) {
    state.text = "\"" + Utf8(hint.text()) + "\"";
  } else {
    state.text = online ? "valid online, ports:" : "valid offline, ports:";
    for (const kpl::test::TreeItemView& item : items)
      if (item.depth == 1) state.text += " [" + Utf8(item.text) + "]";
  }
  // On one line, each run of blanks (the hint's line breaks and paragraph gaps) as one.
  std::string line;
  for (char c : state.text) {
    const bool blank = c == '\n' || c == '\r' || c == ' ' || c == '\t';
    if (!blank || line.empty() || line.back() != ' ') line += blank ? ' ' : c;
  }
  state.text = line;
  return state;
}

// What the drive page asked of the drive database server's wizard browser while it was open, and the server's
// UI settings (1041, 1043) it wrote: one line each, a launch with the settings it ran under.
static void ReportWizardCalls(Report& report, uint64_t after) {
  const drivedb::test::ControlHandle server;
  if (!server) return;
  std::vector<std::string> lines;
  for (const drivedb::test::CallRecord& call : server->CallsAfter(after)) {
    const bool browser = call.objectClass == "IWizardBrowseGantrell";
    const bool setting = call.operation == "SetGenericData" && call.inputs.size() >= 4 && call.inputs[0] == "0" &&
                         (call.inputs[1] == "1041" || call.inputs[1] == "1043");
    if (!browser && !setting) continue;
    if (browser && (call.operation == "create" || call.operation == "release")) continue;
    std::string line = "  " + call.operation;
    if (setting) line += " " + call.inputs[1] + " = " + call.inputs[3];
    if (call.operation == "SetLocale" && !call.inputs.empty()) line += " " + call.inputs[0];
    if (call.operation == "LaunchWizardHWND" && call.inputs.size() >= 4)
      line += " " + call.inputs[3] + " with 1041 = " + std::to_string(call.suppressErrors) +
              ", 1043 = " + std::to_string(call.assumeDefault);
    if (FAILED(call.hr)) line += " (failed)";
    lines.push_back(line);
  }
  if (lines.empty()) return;
  report.Dialog("drive database wizard calls:");
  for (const std::string& line : lines) report.Dialog(line);
}

// The sequence number of the server's last call so far (0 when the server is not loaded).
static uint64_t LastServerCall() {
  const drivedb::test::ControlHandle server;
  if (!server) return 0;
  return server->LastCallSequence();
}

void DriveHost::ReportDrivePageState(const std::string& moduleName, const DrivePageState& state) {
  // The page opened and shows why it has no device: that is what the step found, not a plug-in missing.
  if (state.withoutDevice)
    m_report.Step("page", moduleName + ": the drive page shows no device: " + state.text);
  else
    m_report.Step("page", moduleName + ": " + state.text);
}

bool DriveHost::Page(const std::string& moduleName, const std::string& pageName, const std::string& uiScript,
                     bool refresh) {
  host::Module* module = FindDriveModule(moduleName, "page");
  if (module == nullptr) return false;
  const panels::PageEntry* entry = panels::FindPage(pageName);
  if (entry == nullptr) {
    m_report.Usage("page: unknown page " + pageName + " (portconfig, drive)");
    return false;
  }
  const bool drivePage = pageName == "drive";
  if (!IsBuilt(drivePage ? "Tarnwick" : "Yardle")) {
    m_report.NotAvailable("page", drivePage ? "the drive page is not available (Tarnwick not built)"
                                            : "the port configuration page is not available (Yardle not built)");
    return true;
  }
  std::optional<kpl::test::UiScript> script;
  // Registered for the parse and the run of a script: trees in the page and in the dialogs it opens, and the
  // answers of the drive database server's own dialogs (such as its device chooser).
  std::optional<TreeStep> treeStep;
  std::optional<DdbAnswerStep> ddbAnswerStep;
  if (!uiScript.empty()) {
    treeStep.emplace();
    ddbAnswerStep.emplace();
    std::string text, error;
    // The steps that need the open page are known to the parser while it reads.
    for (const char* step : {"page", "toolbar", "ddb-event", "await-comparison", "await"})
      kpl::test::registerScriptStep(step, [](const kpl::test::ScriptStep&, kpl::test::ScriptStepContext&,
                                             std::string*) { return true; });
    if (ReadFileText(uiScript, kPagesMaxUiScriptSize, text, &error)) script = kpl::test::parseUiScript(text, &error);
    for (const char* step : {"page", "toolbar", "ddb-event", "await-comparison", "await"})
      kpl::test::registerScriptStep(step, {});
    if (!script) {
      m_report.Failed("page", "UI script " + uiScript + ": " + error, E_INVALIDARG);
      return false;
    }
  }
  const HWND hostWindow = CreateWindowExW(0, u"STATIC", u"Module Properties", WS_POPUP | WS_VISIBLE, 0, 0, 800, 600,
                                          nullptr, nullptr, nullptr, nullptr);
  CPropertiesSession* session =
      CPropertiesSession::Create(Utf8(module->working.name), module->Unknown(), hostWindow, m_project->locale);
  session->SetTessarMode(m_project->controller.mode);
  bool ok = true;
  const uint64_t serverCallsBefore = drivePage ? LastServerCall() : 0;
  // The drive model commits a page's edits at once, but not those of a module new in the project, which wait
  // for the host's apply: the page's close applies them, as its OK does.
  const bool dirtyBefore = module->Dirty();
  // A page that applies a type definition (a peripheral's deletion on some drives) leaves the module waiting for
  // the apply even where the drive model committed what it changed: the close applies it too.
  const size_t definitionsBefore = module->typeDefinitionsApplied;
  {
    CPanelHost host(session);
    HRESULT hr = host.Open(entry->clsid, panels::ExtendedInfoXml(*entry));
    bool modelNotYetBuilt = false;
    const std::string gap = FAILED(hr) && drivePage ? DriveModelGap(*module, &modelNotYetBuilt) : std::string();
    if (FAILED(hr) && modelNotYetBuilt) {
      // The drive page reaches the drive only through the drive model.
      m_report.NotAvailable("page", moduleName + ": the drive page does not open (" + HrText(hr) +
                                        "): the drive model is not available (" + gap + ")");
    } else if (FAILED(hr)) {
      m_report.Failed("page", std::string(entry->name) + " of " + moduleName + " does not open", hr);
      ok = false;
    } else {
      hr = host.Activate();
      if (FAILED(hr)) m_report.Failed("page", "activation", hr);
      // What the page posted to itself while it opened (the drive page loads the wizard browser so) runs before
      // the script, as a host's message loop would run it.
      for (MSG message; PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE);) DispatchMessageW(&message);
      if (script) {
        PageStep step(host.Window());
        ToolBarStep toolBarStep;
        DdbEventStep ddbEventStep;
        AwaitComparisonStep awaitComparisonStep;
        PageAwaitStep awaitStep(m_report);
        kpl::test::UiScriptOptions options;
        options.output = [this](const std::string& text) { m_report.Dialog(text); };
        kpl::test::UiScriptRunner runner(*script, options);
        runner.start();
        if (!runner.finish()) {
          for (const std::string& error : runner.errors()) m_report.Failed("page", "UI script " + error);
          ok = false;
        }
        for (const std::string& refusal : ddbAnswerStep->Refusals()) {
          m_report.Failed("page", "UI script " + refusal);
          ok = false;
        }
      }
      if (refresh && FAILED(hr = host.Refresh())) m_report.Failed("page", "refresh", hr);
      DumpLines(m_report, "page " + std::string(entry->name) + " of " + moduleName + ":",
                kpl::test::dumpWindow(host.Window()));
      if (drivePage) DumpLines(m_report, "device tree of " + moduleName + ":", DumpDriveTree(host.Window()));
      const bool online = m_project->controller.mode >= 1 && m_project->controller.mode <= 6;
      const DrivePageState state = drivePage ? ReadDrivePageState(host.Window(), online) : DrivePageState{};
      host.Close();
      if (drivePage) ReportWizardCalls(m_report, serverCallsBefore);
      ok = ok && m_report.Ok();
      // --refresh shows in what the step says was done: the dump above is of the page as refreshed.
      const std::string done = std::string("activated, ") + (refresh ? "refreshed, " : "") + "closed";
      if (ok && drivePage) {
        m_report.Step("page", moduleName + ": drive page opened " + (online ? "online" : "offline") + ", " + done);
        ReportDrivePageState(moduleName, state);
      } else if (ok) {
        m_report.Step("page", std::string(entry->name) + " of " + moduleName + ": opened, " + done);
      }
    }
  }
  if (ok && !dirtyBefore && (module->Dirty() || module->typeDefinitionsApplied != definitionsBefore)) {
    const bool dirty = module->Dirty();
    ApplyModule(*m_project, *module);
    m_report.Step("apply", moduleName + (dirty ? ": what the page changed (the module is new in the project)"
                                               : ": the type definition the page applied"));
  }
  const size_t left = session->DialogManager()->RegisteredDialogs().size();
  session->Release();
  DestroyWindow(hostWindow);
  if (left != 0) {
    m_report.Leak("page: " + std::to_string(left) + " dialog(s) left registered with the dialog manager");
    return false;
  }
  return ok;
}

bool DriveHost::Diag(const std::string& moduleName, const std::string& uiScript) {
  host::Module* module = FindDriveModule(moduleName, "diag");
  if (module == nullptr) return false;
  if (!IsBuilt("Miskell")) {
    m_report.NotAvailable("diag", "the safety diagnostics panel is not available (Miskell not built)");
    return true;
  }
  std::optional<kpl::test::UiScript> script;
  if (!uiScript.empty()) {
    std::string text, error;
    if (ReadFileText(uiScript, kPagesMaxUiScriptSize, text, &error)) script = kpl::test::parseUiScript(text, &error);
    if (!script) {
      m_report.Failed("diag", "UI script " + uiScript + ": " + error, E_INVALIDARG);
      return false;
    }
  }
  CPropertiesSession* session =
      CPropertiesSession::Create(Utf8(module->working.name), module->Unknown(), nullptr, m_project->locale);
  session->SetTessarMode(m_project->controller.mode);
  bool ok = true;
  {
    CDiagnosticsPanelHost panel(session);
    std::optional<kpl::test::UiScriptRunner> runner;
    if (script) {
      kpl::test::UiScriptOptions options;
      options.output = [this](const std::string& text) { m_report.Dialog(text); };
      runner.emplace(*script, options);
      runner->start();
    } else {
      // The default script: the panel is dumped while it is open, then cancelled.
      kpl::test::driver().install([this](kpl::test::Session& open) {
        DumpLines(m_report, open.info().describe() + ":", open.dump());
        open.cancel();
      });
    }
    const HRESULT hr = panel.Show(panels::kSafetyDiagnosticsPanelClass);
    if (runner) {
      if (!runner->finish()) {
        for (const std::string& error : runner->errors()) m_report.Failed("diag", "UI script " + error);
        ok = false;
      }
    } else {
      kpl::test::driver().clear();
    }
    if (FAILED(hr)) {
      m_report.Failed("diag", "the safety diagnostics panel of " + moduleName, hr);
      ok = false;
    } else if (ok) {
      m_report.Step("diag", "safety diagnostics panel of " + moduleName + ": shown and closed");
    }
    if (!panel.LeftRegistered().empty()) {
      m_report.Leak("diag: " + std::to_string(panel.LeftRegistered().size()) +
                    " dialog(s) left registered with the dialog manager");
      ok = false;
    }
  }
  session->Release();
  return ok;
}

}  // namespace host::drivehost
