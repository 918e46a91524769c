// Modal loops: a modal dialog runs on its thread until it ends, handing itself to the UI driver at its idle
// moments; without a driver it gets its default answer at once. Every run is journaled.
#include <chrono>
#include <mutex>

#include "kpl/base/ids.h"
#include "kpl/base/journal.h"
#include "kpl/base/utf.h"
#include "sys/clock.h"
#include "ui/dialog_build.h"
#include "ui/queue.h"
#include "ui/text_util.h"
#include "ui/window_table.h"

namespace kpl::ui {
namespace {

// A handler that keeps leaving the interaction open is stopped after this many calls, or after this much
// real time in which nothing reached the loop: the interaction then gets its default answer.
constexpr int kMaxHandlerRounds = 100000;
constexpr auto kStallLimit = std::chrono::seconds(10);
constexpr int kWaitSliceMs = 10;
constexpr int kMaxIdleKicks = 1000;
constexpr WPARAM kMsgfDialogBox = 0;

struct Dispatcher {
  std::mutex lock;
  ModalDispatcher dispatch;
};

Dispatcher& TheDispatcher() {
  static auto* dispatcher = new Dispatcher;
  return *dispatcher;
}

ModalAct ActFor(const test::ModalInfo& info) {
  ModalDispatcher dispatch;
  {
    Dispatcher& d = TheDispatcher();
    std::lock_guard<std::mutex> guard(d.lock);
    dispatch = d.dispatch;
  }
  return dispatch ? dispatch(info) : ModalAct{};
}

void Misuse(const char* action, const test::ModalInfo& info) {
  Journal("driver", action, Utf16FromUtf8(std::string("not possible in ") + info.describe()));
}

void JournalRun(const char* category, const char* api, const test::ModalInfo& info, INT_PTR result,
                const char* by) {
  Journal(category, api,
          Utf16FromUtf8(info.describe()) + u" -> " + Number(result) + u" (" + Utf16FromUtf8(by) + u")");
}

bool HasTimers(const std::shared_ptr<MessageQueue>& queue, int64_t* due) {
  std::lock_guard<std::mutex> guard(clock::DispatcherLock());
  *due = NextTimerDueLocked(*queue);
  return *due != clock::kNever;
}

class ModalRun : public test::detail::ModalControl {
 public:
  ModalRun(ModalSpec& spec, HWND dialog) : spec_(spec), dialog_(dialog) {}

  const test::ModalInfo& info() const override { return spec_.info; }
  bool ended() const override { return quit_ || !DialogRunning(dialog_); }

  void answer(int id) override {
    if (ended()) return Misuse("answer", spec_.info);
    // Boxes and file dialogs end through their buttons (a file dialog's OK checks and fills in the name).
    if (spec_.info.kind != test::ModalKind::Dialog) {
      SendMessageW(dialog_, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                   reinterpret_cast<LPARAM>(GetDlgItem(dialog_, id)));
    } else {
      EndDialog(dialog_, id);
    }
  }
  void chooseFile(const std::u16string& path, int filterIndex) override {
    if (spec_.file == nullptr || ended()) return Misuse("chooseFile", spec_.info);
    spec_.file->ChooseFile(path, filterIndex);
  }
  void changeFileType(int filterIndex) override {
    if (spec_.file == nullptr || ended()) return Misuse("changeFileType", spec_.info);
    spec_.file->ChangeFileType(filterIndex);
  }
  void cancel() override {
    if (ended()) return Misuse("cancel", spec_.info);
    SendEscape(dialog_);
  }
  void pick(UINT) override { Misuse("pick", spec_.info); }
  void pumpUntilIdle() override {
    MSG msg;
    while (!quit_ && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) Process(msg);
  }

  // Runs the loop; the dialog's result, or -1 after WM_QUIT (posted again for the loops outside).
  INT_PTR Loop(const char** by) {
    ModalAct act = ActFor(spec_.info);
    *by = act ? "driver" : "default";
    auto queue = CurrentQueue();
    int idleCount = 0;
    int rounds = 0;
    bool kicking = true;
    auto lastProgress = std::chrono::steady_clock::now();
    uint64_t callsAfterHandler = WindowCallsOnThisThread();
    MSG msg;
    while (!ended()) {
      if (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        Process(msg);
        idleCount = 0;
        kicking = true;
        continue;
      }
      if (spec_.kickIdle && kicking) {
        if (SendMessageW(dialog_, WM_KICKIDLE, kMsgfDialogBox, idleCount++) == 0 || idleCount >= kMaxIdleKicks)
          kicking = false;
        continue;
      }
      if (!act) {
        DefaultAnswer();
        continue;
      }
      // The handler runs at each idle moment. One that leaves the interaction open while the loop sees nothing
      // happen (no message, no window procedure run outside the handler) is stopped after a while.
      const auto now = std::chrono::steady_clock::now();
      if (WindowCallsOnThisThread() != callsAfterHandler) lastProgress = now;
      if (now - lastProgress > kStallLimit || rounds >= kMaxHandlerRounds) {
        Stop("the handler left it open and nothing happened");
        continue;
      }
      act(*this);
      ++rounds;
      callsAfterHandler = WindowCallsOnThisThread();
      if (ended() || GetQueueStatus(QS_ALLINPUT) != 0) continue;
      // Nothing queued: wait for input (an idle loop with a timer moves the auto clock to it).
      int64_t due = 0;
      if (clock::CurrentMode() == clock::Mode::Auto && HasTimers(queue, &due)) {
        clock::AdvanceTo(due);
        continue;
      }
      WaitForQueueRealTime(queue, MessageFilter{}, kWaitSliceMs);
    }
    if (quit_) {
      PostQuitMessage(quitCode_);
      return -1;
    }
    return DialogResult(dialog_);
  }

 private:
  void Process(MSG& msg) {
    if (msg.message == WM_QUIT) {
      quit_ = true;
      quitCode_ = static_cast<int>(msg.wParam);
      return;
    }
    if (!CWnd::WalkPreTranslateTree(dialog_, &msg) && !IsDialogMessageW(dialog_, &msg)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }

  void DefaultAnswer() {
    if (spec_.defaultAnswer) spec_.defaultAnswer(dialog_);
    else SendEscape(dialog_);
    if (!ended()) EndDialog(dialog_, spec_.fallbackResult);
  }

  void Stop(const char* why) {
    Journal("driver", "handler", Utf16FromUtf8(spec_.info.describe() + ": " + why + "; default answer"));
    DefaultAnswer();
  }

  ModalSpec& spec_;
  HWND dialog_;
  bool quit_ = false;
  int quitCode_ = 0;
};

// A modal interaction without a window: the driver picks a command or cancels. A pick the interaction
// refuses (a greyed item) leaves it open.
class ChoiceRun : public test::detail::ModalControl {
 public:
  ChoiceRun(test::ModalInfo info, std::function<bool(UINT)> pickable)
      : info_(std::move(info)), pickable_(std::move(pickable)) {}
  const test::ModalInfo& info() const override { return info_; }
  bool ended() const override { return ended_; }
  void answer(int id) override { pick(static_cast<UINT>(id)); }
  void chooseFile(const std::u16string&, int) override { Misuse("chooseFile", info_); }
  void changeFileType(int) override { Misuse("changeFileType", info_); }
  void cancel() override {
    if (ended_) return Misuse("cancel", info_);
    picked_ = 0;
    ended_ = true;
  }
  void pick(UINT command) override {
    if (ended_) return Misuse("pick", info_);
    if (pickable_ && !pickable_(command)) {
      Journal("driver", "pick",
              u"command " + Number(command) + u" cannot be chosen in " + Utf16FromUtf8(info_.describe()) +
                  u" (greyed, a separator or not in it): not picked");
      return;
    }
    picked_ = command;
    ended_ = true;
  }
  void pumpUntilIdle() override { Pump(); }
  // Runs what is queued; true when anything ran. WM_QUIT dismisses the interaction (and is posted again).
  bool Pump() {
    bool any = false;
    MSG msg;
    while (!ended_ && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      any = true;
      if (msg.message == WM_QUIT) {
        PostQuitMessage(static_cast<int>(msg.wParam));
        picked_ = 0;
        ended_ = true;
        break;
      }
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    return any;
  }
  UINT picked() const { return picked_; }

 private:
  test::ModalInfo info_;
  std::function<bool(UINT)> pickable_;
  bool ended_ = false;
  UINT picked_ = 0;
};

// A dialog that marked itself as a message box (MarkDialogAsMessageBox) reaches the driver, the journal and
// its default answer as a message box.
void ApplyMessageBoxMark(HWND dialog, ModalSpec& spec) {
  bool marked = false;
  WithWindow(dialog, [&](WindowRecord& r) {
    if (r.dialog == nullptr || !r.dialog->messageBox) return;
    marked = true;
    spec.info.style = r.dialog->boxStyle;
    spec.info.text = r.dialog->boxText;
  });
  if (!marked || spec.info.kind != test::ModalKind::Dialog) return;
  spec.info.kind = test::ModalKind::MessageBox;
  spec.category = "msgbox";
  const LRESULT defId = SendMessageW(dialog, DM_GETDEFID, 0, 0);
  const int defaultId = HIWORD(defId) == DC_HASDEFID ? LOWORD(defId) : IDOK;
  spec.info.defaultButton = defaultId;
  if (!spec.defaultAnswer) {
    spec.defaultAnswer = [defaultId](HWND box) {
      SendMessageW(box, WM_COMMAND, MAKEWPARAM(defaultId, BN_CLICKED),
                   reinterpret_cast<LPARAM>(GetDlgItem(box, defaultId)));
    };
  }
  spec.fallbackResult = defaultId;
}

}  // namespace

void SetModalDispatcher(ModalDispatcher dispatcher) {
  Dispatcher& d = TheDispatcher();
  std::lock_guard<std::mutex> guard(d.lock);
  d.dispatch = std::move(dispatcher);
}

INT_PTR RunModalDialog(ModalSpec& spec) {
  HWND owner = spec.dialog.owner != nullptr ? GetAncestor(spec.dialog.owner, GA_ROOT) : nullptr;
  HWND focusBefore = GetFocus();
  spec.dialog.owner = owner;
  spec.dialog.modal = true;
  HWND dialog = CreateDialogFromSpec(spec.dialog);
  INT_PTR result = -1;
  const char* by = "not made";
  spec.info.owner = owner;
  spec.info.threadId = GetCurrentThreadId();
  if (dialog != nullptr) {
    const bool disableOwner = owner != nullptr && IsWindowEnabled(owner);
    if (disableOwner) EnableWindow(owner, FALSE);
    if (DialogRunning(dialog) && !IsWindowVisible(dialog)) ShowWindow(dialog, SW_SHOWNORMAL);
    spec.info.hwnd = dialog;
    ApplyMessageBoxMark(dialog, spec);
    ModalRun run(spec, dialog);
    result = run.Loop(&by);
    if (disableOwner && IsWindow(owner)) EnableWindow(owner, TRUE);
    if (IsWindow(dialog)) DestroyWindow(dialog);
    // The focus goes back where it was, as when the owner is activated again.
    if (focusBefore != nullptr && IsWindow(focusBefore) && IsWindowEnabled(focusBefore)) SetFocus(focusBefore);
  }
  JournalRun(spec.category, spec.api, spec.info, result, by);
  return result;
}

UINT RunModalChoice(test::ModalInfo info, const char* api, std::function<bool(UINT)> pickable) {
  info.threadId = GetCurrentThreadId();
  ModalAct act = ActFor(info);
  ChoiceRun run(info, std::move(pickable));
  // The handler is called again while it leaves the interaction open and something happens meanwhile (a
  // message ran); a round in which nothing happened ends it with the default answer.
  for (int round = 0; act && !run.ended(); ++round) {
    const uint64_t calls = WindowCallsOnThisThread();
    act(run);
    if (run.ended()) break;
    const bool ran = run.Pump();
    if (run.ended()) break;
    if ((!ran && WindowCallsOnThisThread() == calls) || round + 1 >= kMaxHandlerRounds) {
      Journal("driver", "handler",
              Utf16FromUtf8(info.describe() + ": the handler left it open and nothing happened; default answer"));
      break;
    }
  }
  JournalRun("menu", api, info, run.picked(), act ? "driver" : "default");
  return run.picked();
}

}  // namespace kpl::ui

namespace kpl::test {

std::string ModalInfo::describe() const {
  auto quoted = [](const std::u16string& text) { return "\"" + Utf8FromUtf16(text) + "\""; };
  switch (kind) {
    case ModalKind::Dialog:
      return templateId != 0 ? "dialog " + std::to_string(templateId) + " " + quoted(caption)
                             : "dialog " + quoted(caption);
    case ModalKind::MessageBox: {
      char style_[16];
      snprintf(style_, sizeof style_, "0x%X", style);
      return "msgbox " + quoted(caption) + " " + quoted(text) + " style=" + style_;
    }
    case ModalKind::FileOpen:
      return "file-open " + quoted(caption);
    case ModalKind::FileSave:
      return "file-save " + quoted(caption);
    case ModalKind::PopupMenu:
      return "menu of " + std::to_string(menu.size()) + " items";
  }
  return "interaction";
}

}  // namespace kpl::test
