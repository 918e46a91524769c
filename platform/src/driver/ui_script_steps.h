// The table of step kinds of UI driver scripts: the built-in ones and those other modules register.
#pragma once
#include <string>

#include "kpl/test/ui_script.h"

namespace kpl::test {

// dialog, msgbox, file-open, file-save, menu: the steps that answer a modal interaction.
bool IsModalStepName(const std::string& name);
// A step kind another module adds: registered now, or "grid" (the grid view's own step).
bool IsRegisteredStepName(const std::string& name);
// The handler registered for the name; for "grid" without one, the grid view's own; else an empty one.
ScriptStepHandler RegisteredStep(const std::string& name);

// The grid view's step `grid <id> { choose R C "text"; click R C }` on the grid of that control id in the
// context's window (grid_view.cpp).
bool RunGridScriptStep(const ScriptStep& step, ScriptStepContext& context, std::string* error);

}  // namespace kpl::test
