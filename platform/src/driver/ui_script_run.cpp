// Running UI driver scripts (kpl/test/ui_script.h): the step table, matching interactions, the actions of a
// block, and the steps that need no interaction.
#include <map>
#include <mutex>
#include <set>

#include "driver/find_control.h"
#include "driver/ui_script_steps.h"
#include "kpl/base/utf.h"
#include "kpl/res/resource.h"
#include "kpl/test/clock.h"
#include "kpl/test/grid_view.h"
#include "kpl/test/ui_script.h"
#include "kpl/ui/module_state.h"
#include "ui/window_table.h"

namespace kpl::test {
namespace {

// Plays a parsed script against the running program: install() hooks OnInteraction into the
// driver, and each modal interaction is compared with the step at the cursor. Steps that need no
// interaction run from start(), from finish() and around the interactions, as soon as the cursor
// reaches them. Failures are collected and the run goes on; finish() adds the steps that were not
// reached. Cursor, errors and handled set share State::lock, which is free while a step runs,
// because a step can raise nested interactions. Handlers for further step kinds sit in one
// process-wide table with its own lock.
struct StepTable {
  std::mutex lock;
  std::map<std::string, ScriptStepHandler> handlers;
};

// Built on first use and never deleted, so steps can be registered from static initialisers and
// looked up during exit, whatever the order of construction and destruction.
StepTable& TheSteps() {
  static auto* table = new StepTable;
  return *table;
}

// Bounds a single "pump" step: a window that keeps posting messages to itself would otherwise keep
// the step from ending.
constexpr int kMaxPumpedMessages = 100000;

std::string Quoted(const std::u16string& text) { return "\"" + Utf8FromUtf16(text) + "\""; }

bool Contains(const std::u16string& text, const std::u16string& part) { return text.find(part) != std::u16string::npos; }

bool Matches(const ScriptStep& s, const ModalInfo& info) {
  if (s.name == "dialog") {
    if (info.kind != ModalKind::Dialog) return false;
    // A word in place of the number matches every dialog; a number has to equal the template id.
    return s.args[0].kind == ScriptArg::Kind::Word || info.templateId == static_cast<UINT>(s.args[0].number);
  }
  if (s.name == "msgbox") {
    if (info.kind != ModalKind::MessageBox) return false;
    // All conditions have to hold together; a step with none, or only "any", takes every message
    // box.
    for (const ScriptArg& c : s.args) {
      if (c.kind != ScriptArg::Kind::Condition) continue;  // "any"
      if (c.word == "text~" && !Contains(info.text, c.text)) return false;
      if (c.word == "text=" && info.text != c.text) return false;
      if (c.word == "caption~" && !Contains(info.caption, c.text)) return false;
      if (c.word == "caption=" && info.caption != c.text) return false;
      if (c.word == "style=" && info.style != static_cast<UINT>(c.number)) return false;
    }
    return true;
  }
  if (s.name == "file-open") return info.kind == ModalKind::FileOpen;
  if (s.name == "file-save") return info.kind == ModalKind::FileSave;
  if (s.name == "menu") return info.kind == ModalKind::PopupMenu;
  return false;
}

// What the default answer of a message box does, for the script's failure to say: " (No)"; "" for other kinds,
// whose default answer is always to cancel.
std::string DefaultAnswerText(const ModalInfo& info) {
  if (info.kind != ModalKind::MessageBox) return {};
  // Zero counts as IDOK here just as in DefaultAnswer, so the text names the button that is then
  // sent.
  switch (info.defaultButton != 0 ? info.defaultButton : IDOK) {
    case IDOK: return " (OK)";
    case IDCANCEL: return " (Cancel)";
    case IDABORT: return " (Abort)";
    case IDRETRY: return " (Retry)";
    case IDIGNORE: return " (Ignore)";
    case IDYES: return " (Yes)";
    case IDNO: return " (No)";
    default: return " (button " + std::to_string(info.defaultButton) + ")";
  }
}

// The interaction's default answer, given when a block leaves it open or nothing matches it.
void DefaultAnswer(Session& s) {
  switch (s.info().kind) {
    case ModalKind::MessageBox:
      s.answer(s.info().defaultButton != 0 ? s.info().defaultButton : IDOK);
      break;
    default:
      s.cancel();
      break;
  }
}

// The latest window holding a control with that id, or none.
WindowView WindowWithControl(long long id) {
  std::vector<HWND> windows;
  {
    // Only the copying of the list is locked, so the window calls below run without the table
    // lock. A window may close in between, hence the IsWindow test.
    std::lock_guard<std::mutex> guard(ui::TableLock());
    windows = ui::AllWindowsLocked();
  }
  for (auto it = windows.rbegin(); it != windows.rend(); ++it)
    if (IsWindow(*it) && detail::FindControl(*it, static_cast<int>(id)) != nullptr) return WindowView(*it);
  return WindowView();
}

}  // namespace

// These names have to agree with the branches of Matches. TakePlainStep never passes a modal name,
// so one that Matches does not know would hold the cursor until finish().
bool IsModalStepName(const std::string& name) {
  return name == "dialog" || name == "msgbox" || name == "file-open" || name == "file-save" || name == "menu";
}

bool IsRegisteredStepName(const std::string& name) {
  if (name == "grid") return true;
  StepTable& t = TheSteps();
  std::lock_guard<std::mutex> guard(t.lock);
  return t.handlers.count(name) != 0;
}

ScriptStepHandler RegisteredStep(const std::string& name) {
  StepTable& t = TheSteps();
  std::lock_guard<std::mutex> guard(t.lock);
  auto it = t.handlers.find(name);
  // A registered handler for "grid" wins over the built-in one. The handler is returned as a copy
  // and called after the lock is released, so it may itself register or remove steps.
  if (it != t.handlers.end()) return it->second;
  return name == "grid" ? ScriptStepHandler(&RunGridScriptStep) : ScriptStepHandler{};
}

void registerScriptStep(const std::string& name, ScriptStepHandler handler) {
  StepTable& t = TheSteps();
  std::lock_guard<std::mutex> guard(t.lock);
  // Registering a name again replaces its handler, and an empty handler removes it; for "grid"
  // that brings the built-in one back.
  if (handler) t.handlers[name] = std::move(handler);
  else t.handlers.erase(name);
}

// The steps must not change once the runner is built: TakePlainStep and OnInteraction keep
// pointers into script.steps after they release the lock.
struct UiScriptRunner::State {
  UiScript script;
  UiScriptOptions options;
  // Fail() and Position() take this lock themselves, so neither may be called with it held:
  // std::mutex does not recurse.
  mutable std::mutex lock;
  // Index of the first step not yet taken. It only moves forward, so interactions have to come in
  // the order of the script.
  size_t next = 0;
  std::vector<std::string> errors;
  std::set<std::pair<const ModalInfo*, HWND>> handled;  // interactions a step took (and left open)
  bool installed = false;

  void Fail(int line, const std::string& what) { Fail("line " + std::to_string(line) + ": " + what); }
  void Fail(const std::string& message) {
    std::lock_guard<std::mutex> guard(lock);
    errors.push_back(message);
  }
  void Output(const std::string& text) const {
    if (options.output) options.output(text);
  }

  // The step at the cursor when it needs no interaction (taken), else null.
  const ScriptStep* TakePlainStep() {
    std::lock_guard<std::mutex> guard(lock);
    if (next >= script.steps.size() || IsModalStepName(script.steps[next].name)) return nullptr;
    // The cursor moves before the step runs. With "pump" followed by "dialog 5", a dialog raised
    // by the pumping already finds "dialog 5" as the expected step.
    return &script.steps[next++];
  }

  // Takes steps one at a time, not as a range: a step can raise an interaction whose handling runs
  // later steps itself, and this loop then goes on from wherever the cursor stands.
  void RunReadySteps() {
    while (const ScriptStep* step = TakePlainStep()) RunPlain(*step);
  }

  void RunRegistered(const ScriptStep& step, WindowView window) {
    // Looked up when the step runs, not when the script is parsed, so a handler removed since then
    // makes a failed step.
    ScriptStepHandler handler = RegisteredStep(step.name);
    if (!handler) {
      Fail(step.line, step.name + " view not available");
      return;
    }
    ScriptStepContext context{window, options.output};
    std::string error;
    if (!handler(step, context, &error)) Fail(step.line, step.name + ": " + (error.empty() ? "failed" : error));
  }

  std::optional<std::u16string> StringText(UINT id) const {
    std::vector<HINSTANCE> modules = options.stringModules;
    if (modules.empty()) modules = {AfxGetResourceHandle(), AfxGetInstanceHandle()};
    for (HINSTANCE module : modules) {
      const WCHAR* text = nullptr;
      // With a buffer size of 0, LoadStringW stores a pointer to the resource text itself and
      // returns its length. That text need not end in a null, so the length bounds the copy. An
      // empty string counts as not found, and the next module is tried.
      const int length = LoadStringW(module, id, reinterpret_cast<LPWSTR>(&text), 0);
      if (length > 0 && text != nullptr) return std::u16string(text, static_cast<size_t>(length));
    }
    return std::nullopt;
  }

  void RunPlain(const ScriptStep& step) {
    if (step.name == "advance") {
      Clock::advance(step.args[0].number);
    } else if (step.name == "pump") {
      MSG msg;
      for (int i = 0; i < kMaxPumpedMessages && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE); ++i) {
        if (msg.message == WM_QUIT) {
          // The quit message was taken off the queue, so it is posted back with its exit code for
          // the program's own message loop. Without the break this loop would fetch it again at
          // once.
          PostQuitMessage(static_cast<int>(msg.wParam));
          break;
        }
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
      }
    } else if (step.name == "dump") {
      WindowView window = driver().find(static_cast<UINT>(step.args[0].number));
      if (!window.exists()) Fail(step.line, "no live window built from template " + std::to_string(step.args[0].number));
      else Output(Utf8FromUtf16(dumpWindowWithGrids(window.hwnd())));
    } else if (step.name == "expect-journal") {
      const ScriptArg& what = step.args[1];
      // A text argument is looked for as written; otherwise the number is the id of a string
      // resource.
      std::optional<std::u16string> text = what.kind == ScriptArg::Kind::Text
                                               ? std::optional<std::u16string>(what.text)
                                               : StringText(static_cast<UINT>(what.number));
      if (!text) {
        Fail(step.line, "no string " + std::to_string(what.number) + " to look for");
        return;
      }
      bool found = false;
      for (const JournalEntry& e : journal())
        if (e.category == step.args[0].word && Contains(e.text, *text)) found = true;
      if (!found) Fail(step.line, "no " + step.args[0].word + " entry with " + Quoted(*text) + " in the journal");
    } else {
      // A leading number is taken as a control id and selects the window: "grid 1200" outside a
      // block works on the latest window holding control 1200. Otherwise the handler gets an empty
      // view.
      const bool byControl = !step.args.empty() && step.args[0].kind == ScriptArg::Kind::Number;
      RunRegistered(step, byControl ? WindowWithControl(step.args[0].number) : WindowView());
    }
  }

  // A control a user could reach (else the failure is recorded).
  bool Reachable(const ScriptStep& step, Session& s, long long id, const std::string& verb) {
    ControlView control = s.control(static_cast<int>(id));
    // The first reason that applies is reported, as in "type: control 1001 is hidden"; existence
    // is asked first because the other two need a control.
    const char* why = !control.exists() ? "missing" : !control.visible() ? "hidden" : !control.enabled() ? "disabled" : nullptr;
    if (why == nullptr) return true;
    Fail(step.line, verb + ": control " + std::to_string(id) + " is " + why);
    return false;
  }

  void RunAction(const ScriptStep& step, const ScriptAction& a, Session& s) {
    const auto& args = a.args;
    // Verbs without a leading number get id 0.
    const int id = args.empty() || args[0].kind != ScriptArg::Kind::Number ? 0 : static_cast<int>(args[0].number);
    if (a.verb == "press") {
      // An id with no control behind it is still passed on, as it may be a plain command; a
      // control that exists has to be visible and enabled.
      if (!s.control(id).exists() || Reachable(step, s, id, a.verb)) s.press(id);
    } else if (a.verb == "answer") {
      s.answer(id);
    } else if (a.verb == "escape") {
      s.escape();
    } else if (a.verb == "enter") {
      s.enter();
    } else if (a.verb == "cancel") {
      s.cancel();
    } else if (a.verb == "default") {
      DefaultAnswer(s);
    } else if (a.verb == "type") {
      if (Reachable(step, s, id, a.verb)) s.control(id).type(args[1].text);
    } else if (a.verb == "select") {
      if (!Reachable(step, s, id, a.verb)) return;
      ControlView control = s.control(id);
      const std::u16string& item = args[1].text;
      // Negative means nothing to select: -1 when no item has the text, -2 when an "index:" form
      // is malformed or out of range.
      int wanted = -1;
      const auto items = control.items();
      if (item.rfind(u"index:", 0) == 0) {
        const std::string digits = Utf8FromUtf16(item.substr(6));
        // At most six digits are accepted, which keeps std::stoi from overflowing. "index:2" gives
        // 2; "index:", "index:2a" and "index:1234567" give -2, and so does "index:3" on a list of
        // three items, by the size test below.
        wanted = digits.empty() || digits.size() > 6 || digits.find_first_not_of("0123456789") != std::string::npos
                     ? -2
                     : std::stoi(digits);
        if (wanted >= static_cast<int>(items.size())) wanted = -2;
        if (wanted >= 0) control.select(wanted);
      } else {
        // Compares the whole text, and the first of several equal items ends the search.
        for (size_t i = 0; i < items.size() && wanted < 0; ++i)
          if (items[i] == item) wanted = static_cast<int>(i);
        if (wanted >= 0) control.select(item);
      }
      // An item the list holds is chosen as the user would; what the dialog then shows (the list filled anew, or
      // the choice put back with a refusal) is its answer, for the script to look at, not a failed step.
      if (wanted < 0) Fail(step.line, "select: control " + std::to_string(id) + " has no item " + Quoted(item));
    } else if (a.verb == "check") {
      if (!Reachable(step, s, id, a.verb)) return;
      ControlView control = s.control(id);
      const int wanted = static_cast<int>(args[1].number);
      // As a user would: click until the box shows the state (a three-state box takes up to two clicks).
      for (int click = 0; click < 3 && control.checked() != wanted; ++click) control.click();
      // Reached after three clicks at most, so a box that ignores clicks ends here too, as does
      // asking for state 2 of a box that has only two states.
      if (control.checked() != wanted)
        Fail(step.line, "check: control " + std::to_string(id) + " does not take state " + std::to_string(wanted));
    } else if (a.verb == "choose") {
      s.chooseFile(args[0].text, args.size() > 1 ? static_cast<int>(args[1].number) : 0);
    } else if (a.verb == "dump") {
      Output(Utf8FromUtf16(dumpWindowWithGrids(s.hwnd())));
    } else if (a.verb == "pick") {
      s.pick(static_cast<UINT>(id));
      // A menu command that was accepted ends the interaction, so a session still open means it
      // was refused.
      if (!s.ended()) Fail(step.line, "pick: command " + std::to_string(id) + " cannot be chosen");
    } else {
      // Any other verb is run as a registered step of its own, on the window of this interaction.
      // It keeps the line and source of the enclosing step, so a failure points to the place in
      // the script.
      ScriptStep inner;
      inner.line = step.line;
      inner.name = a.verb;
      inner.args = a.args;
      inner.hasBlock = a.hasBlock;
      inner.actions = a.block;
      inner.source = step.source;
      RunRegistered(inner, WindowView(s.hwnd()));
    }
  }

  void OnInteraction(Session& s) {
    const std::pair<const ModalInfo*, HWND> key{&s.info(), s.info().hwnd};
    {
      std::lock_guard<std::mutex> guard(lock);
      if (handled.count(key) != 0) return;  // its step ran: the loop asks again while it stays open
    }
    // Brings the cursor to the next modal step before anything is compared; an "expect-journal"
    // written ahead of a "dialog" step runs here, with the dialog already open.
    RunReadySteps();
    const ScriptStep* step = nullptr;
    std::string unmatched;  // why no step takes the interaction
    {
      std::lock_guard<std::mutex> guard(lock);
      if (next < script.steps.size()) {
        const ScriptStep& expected = script.steps[next];
        // The cursor moves only on a match: an unexpected message box is reported and answered,
        // and the expected step stays for the next interaction.
        if (IsModalStepName(expected.name) && Matches(expected, s.info())) step = &script.steps[next++];
        else unmatched = "line " + std::to_string(expected.line) + ": expected " + expected.source + ", got ";
      } else if (script.steps.empty()) {
        unmatched = "the script has no steps, got ";
      } else {
        unmatched = "after the last step (line " + std::to_string(script.steps.back().line) + "), got ";
      }
      // Recorded for unmatched interactions too, and before any action runs, so that another call
      // for the same interaction returns at the top and takes no second step.
      handled.insert(key);
    }
    if (step == nullptr) {
      Fail(unmatched + s.info().describe() + "; default answer" + DefaultAnswerText(s.info()));
    } else {
      for (const ScriptAction& a : step->actions) {
        // Reported once; the rest of the block is dropped with it.
        if (s.ended()) {
          Fail(step->line, "'" + a.verb + "' after the interaction ended");
          break;
        }
        // If "press" raises a message box that takes step 5, the cursor goes from 5 to 6 during
        // the action. If it has not moved, the plain steps after this block wait until the block
        // is done.
        const size_t before = Position();
        RunAction(*step, a, s);
        // Interactions the action caused took their steps and have ended: the steps after them can run.
        if (Position() > before) RunReadySteps();
      }
    }
    if (!s.ended()) {
      if (step != nullptr)
        Output("line " + std::to_string(step->line) + ": left open by its block; default answer" +
               DefaultAnswerText(s.info()));
      // Also ends interactions that no step took, so that the program is not left waiting for an
      // answer.
      DefaultAnswer(s);
    }
    if (s.ended()) {
      std::lock_guard<std::mutex> guard(lock);
      // The info of a later interaction may get the same address; with the old key still here it
      // would be passed over as handled.
      handled.erase(key);
    }
  }

  size_t Position() const {
    std::lock_guard<std::mutex> guard(lock);
    return next;
  }
};

UiScriptRunner::UiScriptRunner(UiScript script, UiScriptOptions options) : state_(new State) {
  state_->script = std::move(script);
  state_->options = std::move(options);
}

UiScriptRunner::~UiScriptRunner() {
  // The driver's callback holds the bare State pointer, so it is removed before the State is
  // deleted.
  if (state_->installed) driver().install(nullptr);
  delete state_;
}

void UiScriptRunner::install() {
  State* state = state_;
  if (state->installed) return;
  driver().install([state](Session& s) { state->OnInteraction(s); });
  state->installed = true;
}

void UiScriptRunner::start() {
  // The hook has to be in place before the first steps run, since they can already raise
  // interactions.
  install();
  state_->RunReadySteps();
}

bool UiScriptRunner::finish() {
  // Runs the steps behind the last interaction while the callback is still installed, as they may
  // raise interactions as well.
  state_->RunReadySteps();
  if (state_->installed) {
    driver().install(nullptr);
    state_->installed = false;
  }
  std::lock_guard<std::mutex> guard(state_->lock);
  // Moves the cursor to the end, so a second finish() does not report the same steps again; it
  // still returns false because the errors stay.
  for (; state_->next < state_->script.steps.size(); ++state_->next) {
    const ScriptStep& step = state_->script.steps[state_->next];
    state_->errors.push_back("line " + std::to_string(step.line) + ": step not reached: " + step.source);
  }
  return state_->errors.empty();
}

std::vector<std::string> UiScriptRunner::errors() const {
  std::lock_guard<std::mutex> guard(state_->lock);
  return state_->errors;
}

size_t UiScriptRunner::position() const {
  std::lock_guard<std::mutex> guard(state_->lock);
  return state_->next;
}

}  // namespace kpl::test
