// What the scripts of `compare` and `page` share to reach the windows a comparison shows: a visible window by its
// template, the message pump that lets them come, the dump of a window under a heading, and the actions of an
// `await <template id> { press <id>; click <id>; dump }` step on the window it waited for.
#pragma once

#include <functional>
#include <string>

#include "DriveHost.h"
#include "kpl/test/ui_script.h"

namespace host::drivehost {

// A live, visible window built from `templateId`, or null.
HWND VisibleWindowOf(UINT templateId);

// Handles what this thread's queue holds, waiting at most `waitMs` for something to arrive.
void PumpWindowMessages(DWORD waitMs);

// The lines of a window dump, indented under a heading.
void DumpLines(Report& report, const std::string& heading, const std::u16string& dump);

// How an await step's actions ended on their window.
enum class AwaitActionsEnd { Done, Refused, Unknown };

// The actions of an await step on `window`, built from `templateId`: press <id> (a command with no control of its
// id is sent as the command), click <id>, dump. A control that is there but that a user could not press (hidden,
// disabled), or a click on none, refuses the action (`Refused`); another action is `Unknown`; `error` says which.
// `pressed` hears each control id pressed or clicked.
AwaitActionsEnd RunAwaitActions(Report& report, HWND window, UINT templateId, const kpl::test::ScriptStep& step,
                                kpl::test::ScriptStepContext& context, const std::function<void(int)>& pressed,
                                std::string* error);

}  // namespace host::drivehost
