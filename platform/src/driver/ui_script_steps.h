// The table of step kinds of UI driver scripts: the built-in ones and those other modules register.
#pragma once
#include <string>

#include "kpl/test/ui_script.h"

namespace kpl::test {

// dialog, msgbox, file-open, file-save, menu: the steps that answer a modal interaction.
bool IsModalStepName(const std::string& name);
// A step kind another module adds: registered now, or "grid" (whose view registers it when it is there).
bool IsRegisteredStepName(const std::string& name);
// The handler registered for the name, or an empty one.
ScriptStepHandler RegisteredStep(const std::string& name);

}  // namespace kpl::test
