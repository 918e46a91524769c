#include "WindowSteps.h"

#include <sstream>

#include "kpl/base/utf.h"
#include "kpl/test/driver.h"

namespace host::drivehost {

HWND VisibleWindowOf(UINT templateId) {
  const kpl::test::WindowView window = kpl::test::driver().find(templateId);
  return window.exists() && IsWindowVisible(window.hwnd()) ? window.hwnd() : nullptr;
}

void PumpWindowMessages(DWORD waitMs) {
  MsgWaitForMultipleObjects(0, nullptr, FALSE, waitMs, QS_ALLINPUT);
  for (MSG message; PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE);) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

void DumpLines(Report& report, const std::string& heading, const std::u16string& dump) {
  report.Dialog(heading);
  std::istringstream lines(Utf8(dump));
  for (std::string line; std::getline(lines, line);) report.Dialog("  " + line);
}

AwaitActionsEnd RunAwaitActions(Report& report, HWND window, UINT templateId, const kpl::test::ScriptStep& step,
                                kpl::test::ScriptStepContext& context, const std::function<void(int)>& pressed,
                                std::string* error) {
  kpl::test::WindowView view(window);
  for (const kpl::test::ScriptAction& action : step.actions) {
    const bool numbered = action.args.size() == 1 && action.args[0].kind == kpl::test::ScriptArg::Kind::Number;
    const int id = numbered ? static_cast<int>(action.args[0].number) : 0;
    if (action.verb == "dump" && action.args.empty()) {
      DumpLines(report, "window " + std::to_string(templateId) + ":", kpl::test::dumpWindow(window));
    } else if ((action.verb == "press" || action.verb == "click") && numbered) {
      // As a dialog step's press: a command with no control of its id is sent as the command, but a control that
      // is there, hidden or disabled, fails the step at once (a user cannot press it); a click needs a control a
      // user could reach.
      kpl::test::ControlView control = view.control(id);
      if ((control.exists() || action.verb == "click") &&
          (!control.exists() || !control.visible() || !control.enabled())) {
        *error = action.verb + " " + std::to_string(id) + ": the control cannot be reached";
        return AwaitActionsEnd::Refused;
      }
      if (action.verb == "press") view.press(id);
      else control.click();
      if (pressed) pressed(id);
    } else {
      *error = "unknown await action " + action.verb + " (press, click with a control id, dump)";
      return AwaitActionsEnd::Unknown;
    }
    if (context.output) context.output("await " + std::to_string(templateId) + ": " + action.verb);
  }
  return AwaitActionsEnd::Done;
}

}  // namespace host::drivehost
