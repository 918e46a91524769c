/*
 * Lets a ui script work a tree view by its items' labels. The constructor registers RunTreeStep
 * under the step's name, and the destructor registers an empty function under that same name. A
 * run checks the tree first, then takes the actions in order and stops at the first that fails,
 * with the reason in the error text; what earlier actions did stays done.
 */
#include "TreeStep.h"

#include "DriveHost.h"
#include "kpl/test/tree_view.h"
#include "kpl/test/ui_script.h"

namespace host::drivehost {

namespace {

constexpr char kTreeStepName[] = "tree";

bool RunTreeStep(const kpl::test::ScriptStep& step, kpl::test::ScriptStepContext& context, std::string* error) {
  if (step.args.size() != 1 || step.args[0].kind != kpl::test::ScriptArg::Kind::Number) {
    *error = "a tree control id expected";
    return false;
  }
  const int id = static_cast<int>(step.args[0].number);
  kpl::test::TreeView tree = kpl::test::TreeView::of(context.window.hwnd(), id);
  if (context.window.hwnd() == nullptr || !tree.exists()) {
    *error = "no window holds tree " + std::to_string(id);
    return false;
  }
  for (const kpl::test::ScriptAction& action : step.actions) {
    // Settling the verb here lets the chain below treat whatever is left as dblclick.
    const bool known = action.verb == "select" || action.verb == "rclick" || action.verb == "dblclick" ||
                       action.verb == "state-click";
    if (!known || action.args.size() != 1 || action.args[0].kind != kpl::test::ScriptArg::Kind::Text) {
      *error = "unknown tree action " + action.verb + " (select, rclick, dblclick, state-click with a label)";
      return false;
    }
    // Looked up just before its action, so a label that an earlier action brought into the tree
    // can be found.
    const HTREEITEM item = tree.find(action.args[0].text);
    if (item == nullptr) {
      *error = action.verb + ": no item \"" + Utf8(action.args[0].text) + "\"";
      return false;
    }
    if (action.verb == "select") tree.click(item);
    else if (action.verb == "rclick") tree.rightClick(item);
    else if (action.verb == "state-click") tree.clickStateImage(item);
    else tree.doubleClick(item);
  }
  // A step without actions also ends here, and so just checks that the tree exists.
  return true;
}

}  // namespace

TreeStep::TreeStep() { kpl::test::registerScriptStep(kTreeStepName, RunTreeStep); }
TreeStep::~TreeStep() { kpl::test::registerScriptStep(kTreeStepName, {}); }

}  // namespace host::drivehost
