// drivehost compare: the drive page compares the project with the drive online, as a user watches it. The host
// opens the page, goes online (the page starts its page-driven comparison) or presses the page's comparison
// command (the comparison thread with its dialogs), and runs its message loop until the page has seen the end;
// a UI script, or the built-in one that changes nothing, answers the questions on the way. Then offline, apply
// and save.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <string_view>
#include <vector>

#include "CompareAccount.h"
#include "CompareReport.h"
#include "CompareRun.h"
#include "CompareTransfers.h"
#include "DdbAnswerStep.h"
#include "DefaultNetwork.h"
#include "DriveHost.h"
#include "FileText.h"
#include "PageBusy.h"
#include "PathBrowserChoice.h"
#include "TreeStep.h"
#include "WindowSteps.h"
#include "drivedb/DriveDb.h"
#include "drivedb/DriveDbIds.h"
#include "drivedb/DriveDbTesting.h"
#include "kpl/base/utf.h"
#include "kpl/test/driver.h"
#include "kpl/test/tree_view.h"
#include "kpl/test/ui_script.h"
#include "panels/PageCatalogue.h"
#include "panels/PanelHost.h"
#include "services/DriveModuleCodes.h"

namespace host::drivehost {

namespace {

using panels::CPanelHost;
using panels::CPropertiesSession;

constexpr size_t kCompareMaxUiScriptSize = size_t{1} << 20;
constexpr LONG kCompareOnlineMode = 3;

// The windows of the drive page's comparison, by their templates and controls.
constexpr UINT kContainerTemplate = 9049;
constexpr int kContainerCancel = 7561;
constexpr UINT kConnectPageTemplate = 9050;
constexpr int kConnectReason = 7638;
constexpr int kDiffsCompare = 7553;
constexpr int kDriveToolBar = 59392;
constexpr UINT kUploadAllCommand = 32054;
constexpr UINT kDownloadAllCommand = 32051;
// A port's own upload and download are in the device tree's pop-up menu: the drive's (port 0) and a
// peripheral's menus carry them under commands of their own.
constexpr UINT kUploadPortCommands[] = {32031, 32049, 32054};
constexpr UINT kDownloadPortCommands[] = {32023, 32046, 32051};
// The drive's menu carries the module's upload and download of every port too ("Upload All", "Download All").
constexpr UINT kUploadAllPortsCommand = 32106;
constexpr UINT kDownloadAllPortsCommand = 32108;
constexpr int kDriveDeviceTree = 1039;
// The message of the comparison thread's mismatch dialogs.
constexpr int kMismatchMessage = 289;
// The server's mark of a running page-driven comparison, cleared when its worker ends.
constexpr LONG kGenericComparisonRunning = 1020;
// The model's flag of a configuration changed by the comparison.
constexpr int kCompareFlagConfigChanged = 109;

constexpr QuestionPage kQuestionPages[] = {
    {9062, 1, "differences found"},          {9065, 2, "I/O configuration differs"},
    {9069, 3, "language differs"},           {9067, 4, "active enables differ"},
    {9064, 5, "temporary peripheral"},       {9066, 6, "network address differs"},
    {9068, 7, "node address differs"},       {9070, 10, "Modbus mapping differs"},
};

uint64_t LastCompareServerCall() {
  const drivedb::test::ControlHandle server;
  if (!server) return 0;
  return server->LastCallSequence();
}

// A run that stopped before it began, telling why only in a message box (its setup failed): the box's text,
// once the box was the last thing it showed a while ago; empty while that is not so.
std::string StopToldInABox(CompareWatch& watch, bool started) {
  std::lock_guard<std::mutex> hold(watch.modalsLock);
  if (started || watch.modals.empty() || !watch.modals.back().messageBox ||
      std::chrono::steady_clock::now() - watch.lastModalAt < std::chrono::seconds(3))
    return std::string();
  return watch.modals.back().text.empty() ? std::string("the comparison stopped") : watch.modals.back().text;
}

// The text of a dialog's message, on one line.
std::string OneLine(const std::u16string& text) {
  std::string line = Utf8(text);
  for (char& c : line)
    if (c == '\n' || c == '\r') c = ' ';
  return line;
}

// The built-in script: every page and dialog is dumped; the differences question's report is looked at, then
// the run is cancelled with the container's Cancel, as is any other question; the thread's dialogs get Cancel.
void AnswerQuestionByDefault(Report& report, CompareWatch& watch, HWND page, const QuestionPage& question,
                             IDriveModule* model) {
  DumpLines(report, "question page (kind " + std::to_string(question.kind) + "):", kpl::test::dumpWindow(page));
  kpl::test::WindowView view(page);
  std::string what = question.what;
  {
    std::vector<std::string> lines;
    if (question.kind == 2) lines = IoDifferencesPageLines(model, page, 0);
    if (question.kind == 6) lines = NetworkAddressPageLines(page, watch.commPort);
    if (question.kind == 7) lines = NodeAddressPageLines(page, watch.commPort);
    std::lock_guard<std::mutex> hold(watch.modalsLock);
    watch.shownLines.insert(watch.shownLines.end(), lines.begin(), lines.end());
  }
  if (question.kind == 1 && view.control(kDiffsCompare).exists() && view.control(kDiffsCompare).enabled()) {
    const uint64_t before = LastCompareServerCall();
    view.press(kDiffsCompare);
    for (const drivedb::test::CallRecord& call : ServerCallsAfter(before, "ShowCompareReportList")) {
      if (call.inputs.size() >= 2) watch.differingPorts = PortsOfOnlineInstances(model, call.inputs[1]);
      // Named while the online tree still tells the ports.
      watch.reportLines[call.sequence] = CompareReportLines(model, call);
    }
    if (!watch.differingPorts.empty()) what += " at port " + watch.differingPorts;
  }
  watch.questions.push_back("kind " + std::to_string(question.kind) + " (" + what + ")");
  // The container's Cancel; a page that fills the container hides it, and Esc on the page does the same.
  const HWND container = VisibleWindowOf(kContainerTemplate);
  kpl::test::ControlView cancel = kpl::test::WindowView(container).control(kContainerCancel);
  if (container != nullptr && cancel.exists() && cancel.visible() && cancel.enabled()) cancel.click();
  else view.escape();
  watch.stoppedByScript = true;
}

// The await <template id> { <actions> } step: pumping until a live window of that template shows, then the
// actions on it: press <id>, click <id>, dump. Past the comparison's deadline it fails. With it the elapse <ms>
// step, which counts that time as gone for the deadline, so that a script runs the time-out out without waiting.
class AwaitStep {
 public:
  AwaitStep(Report& report, CompareWatch& watch) {
    kpl::test::registerScriptStep("elapse", [&watch](const kpl::test::ScriptStep& step,
                                                     kpl::test::ScriptStepContext& context, std::string* error) {
      if (step.args.size() != 1 || step.args[0].kind != kpl::test::ScriptArg::Kind::Number ||
          step.args[0].number < 0) {
        *error = "elapse: milliseconds expected";
        return false;
      }
      watch.deadline -= std::chrono::milliseconds(step.args[0].number);
      if (context.output) context.output("elapse " + std::to_string(step.args[0].number) + " ms");
      return true;
    });
    // let-run <ms>, in a dialog block: the dialog runs by itself (its timers and what they do, such as the
    // adapter reset's wait for the drive) until it closes, for at most that long and never past the deadline.
    kpl::test::registerScriptStep("let-run", [&watch](const kpl::test::ScriptStep& step,
                                                      kpl::test::ScriptStepContext& context, std::string* error) {
      if (step.args.size() != 1 || step.args[0].kind != kpl::test::ScriptArg::Kind::Number ||
          step.args[0].number < 0) {
        *error = "let-run: milliseconds expected";
        return false;
      }
      const HWND dialog = context.window.hwnd();
      if (dialog == nullptr) {
        *error = "let-run: belongs in a dialog block";
        return false;
      }
      const auto until = std::min(watch.deadline, std::chrono::steady_clock::now() +
                                                      std::chrono::milliseconds(step.args[0].number));
      while (IsWindow(dialog) && IsWindowVisible(dialog)) {
        if (std::chrono::steady_clock::now() >= until) {
          *error = "let-run: the dialog was still open after " + std::to_string(step.args[0].number) + " ms";
          return false;
        }
        PumpWindowMessages(20);
      }
      if (context.output) context.output("let-run: the dialog closed by itself");
      return true;
    });
    kpl::test::registerScriptStep("await", [&report, &watch](const kpl::test::ScriptStep& step,
                                                             kpl::test::ScriptStepContext& context,
                                                             std::string* error) {
      if (step.args.size() != 1 || step.args[0].kind != kpl::test::ScriptArg::Kind::Number) {
        *error = "await: a template id expected";
        return false;
      }
      const UINT templateId = static_cast<UINT>(step.args[0].number);
      HWND window = nullptr;
      while ((window = VisibleWindowOf(templateId)) == nullptr) {
        if (std::chrono::steady_clock::now() >= watch.deadline) {
          watch.awaitTimedOut = true;
          *error = "await " + std::to_string(templateId) + ": no such window came";
          return false;
        }
        PumpWindowMessages(20);
      }
      bool question = false;
      for (const QuestionPage& page : kQuestionPages)
        if (page.templateId == templateId) {
          watch.NoteQuestion(window, page);
          question = true;
        }
      if (!question) watch.seen.insert(window);
      const AwaitActionsEnd end = RunAwaitActions(report, window, templateId, step, context, [&watch, templateId](int id) {
        if (templateId == kContainerTemplate && id == kContainerCancel) watch.stoppedByScript = true;
      }, error);
      if (end == AwaitActionsEnd::Refused) watch.awaitRefused = true;
      return end == AwaitActionsEnd::Done;
    });
  }
  ~AwaitStep() {
    kpl::test::registerScriptStep("let-run", {});
    kpl::test::registerScriptStep("await", {});
    kpl::test::registerScriptStep("elapse", {});
  }
  AwaitStep(const AwaitStep&) = delete;
  AwaitStep& operator=(const AwaitStep&) = delete;
};

// The server's marks of page-driven comparisons after `before`: whether a worker marked itself running, and
// whether one cleared its mark (it ended).
struct WorkerMarks {
  bool started = false;
  bool ended = false;
};
WorkerMarks WorkerMarksAfter(const drivedb::test::ControlHandle& server, uint64_t before) {
  WorkerMarks marks;
  for (const drivedb::test::CallRecord& call : ServerCallsAfter(server, before, "SetGenericData"))
    if (call.inputs.size() >= 4 && call.inputs[1] == std::to_string(kGenericComparisonRunning)) {
      marks.started = marks.started || call.inputs[3] != "0";
      marks.ended = marks.ended || call.inputs[3] == "0";
    }
  return marks;
}

// Set in a test's environment, the command waits after starting a comparison until the run has asked its first
// question or ended before it goes on (for the comparison thread: until its first dialog or box has been answered;
// for the page-driven one: until its first question page shows, or its worker has ended, before the command judges
// whether the run started): the order in which a busy machine may run them, made certain.
constexpr char kHoldAfterStartSetting[] = "KPL_COMPARE_HOLD_AFTER_START";

void HoldUntilTheWorkerAsksOrEnds(const CompareWatch& watch, uint64_t before) {
  const drivedb::test::ControlHandle server;
  auto asks = [] {
    return std::any_of(std::begin(kQuestionPages), std::end(kQuestionPages),
                       [](const QuestionPage& page) { return VisibleWindowOf(page.templateId) != nullptr; });
  };
  while (VisibleWindowOf(kContainerTemplate) != nullptr && VisibleWindowOf(kConnectPageTemplate) == nullptr &&
         !asks() && !(server && WorkerMarksAfter(server, before).ended) &&
         std::chrono::steady_clock::now() < watch.deadline)
    PumpWindowMessages(20);
}

// Offline, as the page sees it: the page deletes its online tree and the model forgets the comparison it had.
void GoOfflineOnThePage(DriveHost& driveHost, CPanelHost& host, CPropertiesSession* session) {
  driveHost.SetControllerMode(0);
  session->SetTessarMode(0);
  host.Fire(panels::PanelEvent::TessarStateChanged, 0);
  PumpWindowMessages(0);
}

// The page-driven comparison starts when the controller goes online; a page that shows at once why it does not
// (a module new in the project among it) fails the step. A run whose worker marked itself running did start,
// though its container may be gone already: the worker's calls run on this thread, so a busy machine may let a
// whole comparison in sync go by in the pump below, and the page then shows what it shows after a run.
bool StartWorkerRun(DriveHost& driveHost, Report& report, CPanelHost& host, CPropertiesSession* session,
                    const std::string& name, const CompareWatch& watch, uint64_t before, bool onlineBefore) {
  // A controller an earlier line of a session left online had its comparison then: the page shows that run's end
  // and starts none. Offline first, as a user who compares again goes, so that going online starts a run.
  if (onlineBefore) GoOfflineOnThePage(driveHost, host, session);
  driveHost.SetControllerMode(kCompareOnlineMode);
  session->SetTessarMode(kCompareOnlineMode);
  host.Fire(panels::PanelEvent::TessarStateChanged, kCompareOnlineMode);
  PumpWindowMessages(0);
  if (std::getenv(kHoldAfterStartSetting) != nullptr) HoldUntilTheWorkerAsksOrEnds(watch, before);
  const DrivePageState shown = ReadDrivePageState(host.Window(), true);
  if (shown.hint && VisibleWindowOf(kContainerTemplate) == nullptr &&
      !WorkerMarksAfter(drivedb::test::ControlHandle(), before).started) {
    report.Failed("compare", name + ": the comparison cannot start; the drive page says " + shown.text);
    return false;
  }
  return true;
}

// The comparison thread starts from the page's upload or download command: of the whole drive from the tool bar,
// of one port from its item's pop-up menu in the device tree, or of every port from that menu's Upload All or
// Download All.
bool StartDialogsRun(Report& report, CPanelHost& host, const CompareOptions& options, const std::string& name) {
  const bool download = options.download;
  if (options.port < 0) {
    const UINT command = download ? kDownloadAllCommand : kUploadAllCommand;
    kpl::test::ToolBarView bar = kpl::test::ToolBarView::of(host.Window(), kDriveToolBar);
    bool pressable = false;
    for (const kpl::ui::ToolBarButtonInfo& button : bar.buttons())
      if (!button.separator && button.command == command) pressable = button.enabled && !button.hidden;
    if (!pressable) {
      // The page's hint says why, where it shows one (a module it holds no drive of).
      const DrivePageState shown = ReadDrivePageState(host.Window(), true);
      report.Failed("compare", name + ": the page's command " + std::to_string(command) + " cannot be pressed" +
                                   (shown.hint ? "; the drive page says " + shown.text : ""));
      return false;
    }
    bar.press(command);
    return true;
  }
  kpl::test::TreeView tree = kpl::test::TreeView::of(host.Window(), kDriveDeviceTree);
  HTREEITEM portItem = nullptr;
  for (const kpl::test::TreeItemView& item : tree.items())
    if (item.depth == 1 && Utf8(item.text).rfind(std::to_string(options.port) + " ", 0) == 0)
      portItem = tree.find(item.text);
  if (portItem == nullptr) {
    report.Failed("compare", name + ": the drive page shows no port " + std::to_string(options.port), E_INVALIDARG);
    return false;
  }
  bool picked = false;
  std::vector<UINT> commands;
  if (options.allPorts)
    commands = {download ? kDownloadAllPortsCommand : kUploadAllPortsCommand};
  else
    for (UINT command : download ? kDownloadPortCommands : kUploadPortCommands) commands.push_back(command);
  kpl::test::driver().expect(
      [](const kpl::test::ModalInfo& info) { return info.kind == kpl::test::ModalKind::PopupMenu; },
      [&commands, &picked](kpl::test::Session& menu) {
        for (UINT command : commands)
          for (const kpl::test::MenuItemView& item : menu.info().menu)
            if (!picked && item.id == command && !item.grayed) {
              menu.pick(command);
              picked = true;
            }
        if (!picked) menu.cancel();
      },
      "the port's pop-up menu");
  tree.click(portItem);
  tree.rightClick(portItem);
  PumpWindowMessages(0);
  if (!picked)
    report.Failed("compare", name + ": the pop-up menu of port " + std::to_string(options.port) + " offers no " +
                                 (download ? "download" : "upload") + (options.allPorts ? " of every port" : " of the port"));
  return picked;
}

// What a comparison that did not end was waiting for: the question pages left showing, unanswered, and how a
// UI script answers them; else that none was open.
std::string LeftUnanswered() {
  std::string pages;
  for (const QuestionPage& question : kQuestionPages)
    if (VisibleWindowOf(question.templateId) != nullptr)
      pages += (pages.empty() ? "" : ", ") + std::to_string(question.templateId) + " (" + question.what + ")";
  if (pages.empty()) return "no question was left open: the comparison itself had not ended";
  return "the question page " + pages + " was left unanswered: a UI script answers it with an await step (await " +
         pages.substr(0, pages.find(' ')) + " { press <button id> }), or cancels the run (await " +
         std::to_string(kContainerTemplate) + " { click " + std::to_string(kContainerCancel) + " })";
}

// The page-driven comparison's end: the worker's mark cleared and its last message handled (the container gone
// or showing why the run ended). Each question page is answered by the built-in script, or noted for the UI
// script's await steps. One poll; `end.ended` once it has ended.
void PollWorkerEnd(Report& report, CompareWatch& watch, bool scripted, IDriveModule* model,
                   const drivedb::test::ControlHandle& server, uint64_t before, RunEnd& end) {
  for (const QuestionPage& question : kQuestionPages) {
    const HWND page = VisibleWindowOf(question.templateId);
    if (page == nullptr || watch.seen.count(page) != 0) continue;
    if (scripted) {
      watch.NoteQuestion(page, question);
      continue;
    }
    watch.seen.insert(page);
    AnswerQuestionByDefault(report, watch, page, question, model);
  }
  const WorkerMarks marks = WorkerMarksAfter(server, before);
  const bool workerDone = marks.ended, workerStarted = marks.started;
  const HWND connect = VisibleWindowOf(kConnectPageTemplate);
  if (const std::string told = StopToldInABox(watch, workerStarted || !watch.questions.empty());
      !told.empty() && connect == nullptr) {
    end.ending = told;
    end.ended = true;
  } else if (workerDone || connect != nullptr) {
    // A worker that cleared its mark had posted its last message before: what is queued is all there is to
    // handle, and the wait for more ends with it. A connect page that shows before the mark is cleared gives
    // the worker a moment to end.
    PumpWindowMessages(workerDone ? 0 : 50);
    if (const HWND shown = VisibleWindowOf(kConnectPageTemplate)) {
      end.ending = Utf8(kpl::test::WindowView(shown).control(kConnectReason).text());
      end.ended = true;
    } else if (VisibleWindowOf(kContainerTemplate) == nullptr) {
      end.finished = true;
      end.ended = true;
    }
  }
}

// The comparison thread's end: stored in the model and seen by the page's poll, or told in a box before it began.
// One poll; `started` remembers whether the thread stored a state of a running comparison.
void PollDialogsEnd(CompareWatch& watch, HWND pageWindow, IDriveModule* model, bool& started, RunEnd& end) {
  if (model == nullptr || FAILED(model->GetModuleAttribute(drive_module::kModuleWhole,
                                                           drive_module::kAttrCorrelationState, 0, &end.state)))
    return;
  started = started || (end.state >= 1 && end.state <= kCompareEndedChanged);
  if (end.state == kCompareEndedUnchanged || end.state == kCompareEndedChanged) {
    // The page polls the state on its timer; it has seen the end once it stops showing itself busy.
    while (PageShowsBusy(pageWindow) && std::chrono::steady_clock::now() < watch.deadline) PumpWindowMessages(20);
    end.finished = true;
    end.ended = true;
  } else if (!StopToldInABox(watch, started).empty()) {
    end.ended = true;  // its end names the box
  }
}

// The built-in script's answer to the comparison thread's dialogs and boxes: each noted and dumped, with the
// differences it shows, then cancelled.
void InstallDialogsAnswer(Report& report, CompareWatch& watch) {
  kpl::test::driver().install([&report, &watch](kpl::test::Session& open) {
    const kpl::test::ModalInfo& info = open.info();
    if (info.kind == kpl::test::ModalKind::Dialog || info.kind == kpl::test::ModalKind::MessageBox) {
      ShownModal shown;
      shown.messageBox = info.kind == kpl::test::ModalKind::MessageBox;
      shown.templateId = info.templateId;
      shown.caption = OneLine(info.caption);
      shown.text = OneLine(shown.messageBox ? info.text : open.control(kMismatchMessage).text());
      const std::vector<std::string> lines = IoDifferencesDialogLines(info.hwnd, info.templateId, watch.commPort);
      std::lock_guard<std::mutex> hold(watch.modalsLock);
      watch.modals.push_back(std::move(shown));
      watch.shownLines.insert(watch.shownLines.end(), lines.begin(), lines.end());
      watch.lastModalAt = std::chrono::steady_clock::now();
    }
    DumpLines(report, info.describe() + ":", open.dump());
    // The detailed transfers tell their differences in the report their Compare shows for a port.
    if (info.templateId == kUploadDetailDialogTemplate || info.templateId == kDownloadDetailDialogTemplate) {
      std::vector<std::string> columns;
      const std::vector<std::string> lines = DetailedTransferDialogLines(info.hwnd, &columns);
      std::lock_guard<std::mutex> hold(watch.modalsLock);
      for (const std::string& titles : columns)
        if (std::find(watch.shownColumns.begin(), watch.shownColumns.end(), titles) == watch.shownColumns.end())
          watch.shownColumns.push_back(titles);
      watch.shownLines.insert(watch.shownLines.end(), lines.begin(), lines.end());
    }
    open.cancel();
  });
}

// Whether the module's comparison can run in this build and with its model: when not, reported, `result` is
// what the step answers (true: not available, false: failed).
bool CompareAvailable(Report& report, const host::Module& module, const std::string& name, bool& result) {
  if (!IsBuilt("Tarnwick")) {
    report.NotAvailable("compare", name + ": the online comparison needs the drive page (Tarnwick not built)");
    result = true;
    return false;
  }
  bool modelNotYetBuilt = false;
  const std::string gap = DriveModelGap(module, &modelNotYetBuilt);
  if (!gap.empty() && modelNotYetBuilt) {
    report.NotAvailable("compare", name + ": the online comparison needs the drive model (" + gap + ")");
    result = true;
    return false;
  }
  if (!gap.empty()) {
    report.Failed("compare", name + ": " + gap);
    result = false;
    return false;
  }
  return true;
}

// The comparison's UI script, read and parsed; nothing, reported as the step's failure, when it cannot be.
std::optional<kpl::test::UiScript> ReadCompareScript(Report& report, const std::string& file) {
  std::optional<kpl::test::UiScript> script;
  std::string text, error;
  for (const char* step : {"await", "elapse", "let-run"})
    kpl::test::registerScriptStep(step, [](const kpl::test::ScriptStep&, kpl::test::ScriptStepContext&,
                                           std::string*) { return true; });
  if (ReadFileText(file, kCompareMaxUiScriptSize, text, &error))
    script = kpl::test::parseUiScript(text, &error);
  for (const char* step : {"await", "elapse", "let-run"}) kpl::test::registerScriptStep(step, {});
  if (!script) report.Failed("compare", "UI script " + file + ": " + error, E_INVALIDARG);
  return script;
}

// The port of the module's communication adapter, which the differences name for its values; empty without one.
std::string ConnectedCommPort(const host::Module& module) {
  if (CComPtr<IDriveModule> model = DriveModelOf(module)) {
    int port = -1;
    if (SUCCEEDED(model->GetModuleAttribute(drive_module::kModuleWorking, drive_module::kAttrConnectedCommPort, 0,
                                            &port)) &&
        port >= 0)
      return std::to_string(port);
  }
  return {};
}

// Opens the drive page in the host and activates it; false, reported, when it does not open.
bool OpenComparePage(Report& report, CPanelHost& host, const std::string& name) {
  const panels::PageEntry* entry = panels::FindPage("drive");
  HRESULT hr = host.Open(entry->clsid, panels::ExtendedInfoXml(*entry));
  if (SUCCEEDED(hr)) hr = host.Activate();
  if (FAILED(hr)) {
    report.Failed("compare", "the drive page of " + name + " does not open", hr);
    return false;
  }
  return true;
}

void HoldUntilTheThreadAnswered(const CompareWatch& watch, IDriveModule* model) {
  auto ended = [model] {
    int state = 0;
    return model != nullptr &&
           SUCCEEDED(model->GetModuleAttribute(drive_module::kModuleWhole, drive_module::kAttrCorrelationState, 0,
                                               &state)) &&
           (state == kCompareEndedUnchanged || state == kCompareEndedChanged);
  };
  while (!AnyModalEndedSince(watch.journal, GetCurrentThreadId()) && !ended() &&
         std::chrono::steady_clock::now() < watch.deadline)
    PumpWindowMessages(20);
}

// Starts the comparison on the open page, with the UI script (when given) or the built-in answers to its
// questions; false, reported, when it cannot start, the runner then left empty. The script is the handler before
// the run starts: the comparison thread may ask its first question before this thread runs again, and an
// interaction no handler takes gets its default answer (OK to moving the communication module, for one).
bool StartCompareRun(DriveHost& driveHost, Report& report, CPanelHost& host, CPropertiesSession* session,
                     const CompareOptions& options, const std::string& name,
                     const std::optional<kpl::test::UiScript>& script, CompareWatch& watch, IDriveModule* model,
                     uint64_t before, bool onlineBefore, std::optional<kpl::test::UiScriptRunner>& runner,
                     std::optional<AwaitStep>& awaitStep) {
  if (script) {
    awaitStep.emplace(report, watch);
    kpl::test::UiScriptOptions scriptOptions;
    scriptOptions.output = [&report](const std::string& text) { report.Dialog(text); };
    runner.emplace(*script, scriptOptions);
    runner->install();
  } else {
    InstallDialogsAnswer(report, watch);
  }
  const bool ok = options.dialogs ? StartDialogsRun(report, host, options, name)
                                  : StartWorkerRun(driveHost, report, host, session, name, watch, before, onlineBefore);
  if (ok && options.dialogs && std::getenv(kHoldAfterStartSetting) != nullptr)
    HoldUntilTheThreadAnswered(watch, model);
  if (runner && ok) runner->start();
  else runner.reset();  // a comparison that cannot start has nothing for the script to answer
  return ok;
}

// Runs the page's messages until the page has seen the end of the run (`started` false: there is none), its
// time is up, or the script can no longer answer.
RunEnd AwaitCompareEnd(Report& report, CompareWatch& watch, const CompareOptions& options, CPanelHost& host,
                       bool scripted, IDriveModule* model, uint64_t before, bool started) {
  RunEnd run;
  run.ended = !started;
  bool threadStarted = false;
  // Held for the whole wait: the page holds the server loaded, and finding it again at every poll cost more
  // than the poll.
  std::optional<drivedb::test::ControlHandle> server;
  if (!options.dialogs) server.emplace();
  while (!run.ended) {
    PumpWindowMessages(20);
    if (options.dialogs) PollDialogsEnd(watch, host.Window(), model, threadStarted, run);
    else PollWorkerEnd(report, watch, scripted, model, *server, before, run);
    // A script that can no longer answer (its await step waited in vain, or was refused a control) ends the
    // wait at once: the question it was to answer stays open.
    if (!run.ended && (std::chrono::steady_clock::now() >= watch.deadline || watch.awaitTimedOut ||
                       watch.awaitRefused))
      break;
  }
  return run;
}

// The UI script's end: false, reported, when it failed or waited for a window that never came. Without a script
// the built-in answers are taken away.
bool FinishCompareScript(Report& report, const CompareWatch& watch, std::optional<kpl::test::UiScriptRunner>& runner,
                         const std::string& name) {
  bool ok = true;
  if (runner && !runner->finish()) {
    if (watch.awaitTimedOut)
      report.TimeOut("compare", name + ": the UI script waited for a window that never came");
    else
      for (const std::string& error : runner->errors()) report.Failed("compare", "UI script " + error);
    ok = false;
  }
  if (!runner) kpl::test::driver().clear();
  return ok;
}

// The drive page's device tree, an item a line, indented by its depth.
std::u16string DeviceTreeText(HWND pageWindow) {
  std::u16string out;
  kpl::test::TreeView tree(::GetDlgItem(pageWindow, kDriveDeviceTree));
  for (const kpl::test::TreeItemView& item : tree.items())
    out += std::u16string(2 * static_cast<size_t>(item.depth), u' ') + u"\"" + item.text + u"\"\n";
  return out;
}

// The comparison state the module's model stored, with its changed flags.
void ReportComparisonState(Report& report, const host::Module& module, const std::string& name) {
  if (CComPtr<IDriveModule> model = DriveModelOf(module)) {
    LONG changed = 0, configChanged = 0;
    int state = -1;
    model->GetModuleAttributeFlag(drive_module::kModuleWorking, drive_module::kFlagModified, 0, 0,
                                  &changed);
    model->GetModuleAttributeFlag(drive_module::kModuleWorking, kCompareFlagConfigChanged, 0, 0, &configChanged);
    model->GetModuleAttribute(drive_module::kModuleWhole, drive_module::kAttrCorrelationState, 0, &state);
    report.Module(name + ": comparison state " + std::to_string(state) + ", flag 105 " + std::to_string(changed) +
                  ", flag 109 " + std::to_string(configChanged));
  }
}

}  // namespace

bool DriveHost::Compare(const CompareOptions& options) {
  host::Module* module = FindDriveModule(options.module, "compare");
  if (module == nullptr) return false;
  const std::string name = options.module;
  if (bool result = false; !CompareAvailable(m_report, *module, name, result)) return result;
  // The drive the module stands for is the one at the module's own path: without one, or with no drive
  // answering there, there is nothing to compare with, and no other drive may stand in for it.
  std::string noDrive;
  const std::string drivePath = ModuleDrivePath(*module, &noDrive);
  if (drivePath.empty()) {
    m_report.Failed("compare", name + ": " + noDrive);
    return false;
  }
  const DriveAccount accountBefore = AccountOfDrive(DriveModelOf(*module), *module, drivePath);
  const TransferSnapshot transfersBefore = TakeTransferSnapshot(*module, drivePath);
  // A comparison that asks the user for the drive's path gets the module's own, unless the script's ddb-answer
  // lines (registered for its parse and its run) answer otherwise.
  const PathBrowserChoice browserChoice(drivePath);
  const DdbAnswerStep ddbAnswerStep;
  const TreeStep treeStep;  // the trees of the dialogs the comparison opens
  std::optional<kpl::test::UiScript> script;
  if (!options.uiScript.empty()) {
    script = ReadCompareScript(m_report, options.uiScript);
    if (!script) return false;
  }

  const HWND hostWindow = CreateWindowExW(0, u"STATIC", u"Module Properties", WS_POPUP | WS_VISIBLE, 0, 0, 800, 600,
                                          nullptr, nullptr, nullptr, nullptr);
  CPropertiesSession* session =
      CPropertiesSession::Create(Utf8(module->working.name), module->Unknown(), hostWindow, m_project->locale);
  session->SetTessarMode(m_project->controller.mode);
  const bool onlineBefore = m_project->controller.mode >= 1 && m_project->controller.mode <= 6;
  CompareWatch watch;
  watch.deadline = std::chrono::steady_clock::now() + std::chrono::seconds(options.timeoutSeconds);
  watch.journal = MarkJournal();
  watch.commPort = ConnectedCommPort(*module);
  bool ok = true;
  {
    CPanelHost host(session);
    ok = OpenComparePage(m_report, host, name);
    PumpWindowMessages(0);
    const uint64_t before = LastCompareServerCall();
    std::optional<kpl::test::UiScriptRunner> runner;
    std::optional<AwaitStep> awaitStep;
    CComPtr<IDriveModule> model = DriveModelOf(*module);
    if (ok)
      ok = StartCompareRun(*this, m_report, host, session, options, name, script, watch, model, before, onlineBefore,
                           runner, awaitStep);

    bool offline = false;
    const RunEnd run = AwaitCompareEnd(m_report, watch, options, host, runner.has_value(), model, before, ok);
    if (!FinishCompareScript(m_report, watch, runner, name)) ok = false;
    for (const std::string& refusal : ddbAnswerStep.Refusals()) {
      m_report.Failed("compare", "UI script " + refusal);
      ok = false;
    }

    const std::vector<std::string> shown = ReportShownLines(m_report, watch, model, before);
    DumpLines(m_report, "page drive of " + name + " after the comparison:", kpl::test::dumpWindow(host.Window()));
    if (ok && !run.ended) {
      m_report.TimeOut("compare", name + ": the comparison did not end within " +
                                      std::to_string(options.timeoutSeconds) + " s; " + LeftUnanswered());
      ok = false;
    } else if (ok) {
      // The verdict judges what the project keeps after the apply that follows, offline, as the apply is.
      if (!options.dialogs) GoOfflineOnThePage(*this, host, session);
      offline = true;
      ok = ReportVerdict(m_report, watch, run, runner.has_value(),
                         {options, *module, name, drivePath, m_networkFile, model, accountBefore, transfersBefore, before,
                          shown});
    }
    if (!options.dialogs && !offline) GoOfflineOnThePage(*this, host, session);
    DumpLines(m_report, "device tree of " + name + ":", DeviceTreeText(host.Window()));
    host.Close();
  }
  const size_t left = session->DialogManager()->RegisteredDialogs().size();
  session->Release();
  DestroyWindow(hostWindow);
  if (left != 0) {
    m_report.Leak("compare: " + std::to_string(left) + " dialog(s) left registered with the dialog manager");
    return false;
  }
  ReportComparisonState(m_report, *module, name);
  return ok;
}

}  // namespace host::drivehost
