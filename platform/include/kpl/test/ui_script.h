// Scripted sessions of the UI driver: the text form of `drivehost --ui-script FILE`, its parser and its
// runner.
//
// The text has one step per line; '#' outside a quoted text starts a comment to the end of the line; blank
// lines are skipped. Texts are in double quotes, UTF-8, without escapes except "" for one quote character (so
// that Windows paths keep their backslashes). Numbers are decimal or 0x-hexadecimal.
//
// Steps that answer a modal interaction, matched in order against the interactions as they start:
//   dialog <template id | any> { <actions> }    a dialog (by the resource id of its template)
//   msgbox <condition | any> { <actions> }      a message box; conditions: text~"part", text="whole",
//                                               caption~"part", caption="whole", style=<n> (several allowed)
//   file-open { <actions> }  file-save { <actions> }
//   menu { <actions> }                          a pop-up menu
// Actions, separated by ';':
//   press <id>  answer <id>  escape  enter  cancel  default (the interaction's default answer)
//   type <id> "<text>"  select <id> "<item text>" | "index:<n>"  check <id> <0|1|2>
//     (select fails only for an item the list does not hold; what the dialog shows after the choice, a list
//     filled anew or the choice put back, is its answer)
//   choose "<windows path>" [<filter index>]   (file dialogs)     pick <command>   (menus)
//   dump   (dialogs: writes the dialog's dump as the dump step does, while it is open)
//   <registered step> ... { ... }              (inside a dialog: e.g. grid <id> { ... } on its control)
// A block runs once, when its interaction starts; an interaction still open after its block gets its default
// answer (and a note). An interaction that does not match the next step, or comes when no step is left, is an
// error; it gets its default answer.
//
// Steps that need no interaction run once the steps before them are done and their interactions have ended:
// at start, when the next interaction starts (before it is matched), after an action of a block that caused
// the interactions before them, and at finish. (So "dump" after a top-level dialog step finds the dialog gone;
// list it before a nested step to see its parent open.)
//   advance <ms>                 moves the platform clock (kpl::test::Clock::advance)
//   pump                         dispatches the calling thread's queued messages
//   dump <template id>           writes the dump of the first live window built from that template, then the
//                                cells of each grid window in it (kpl::test::dumpWindowWithGrids)
//   expect-journal <category> <string id | "text">   the journal must hold an entry of that category whose
//                                text contains the text (a string id: the string resource's text)
//   grid <control id> { ... }    the grid view's step on the grid control of that id: choose <row> <col>
//                                "<item>" and click <row> <col> (kpl::test::GridView); an action the grid
//                                refuses is journaled (category "driver") as the view does, a refused choice
//                                with what the cell takes.
//   <name> ...                   other steps registered with registerScriptStep; unregistered, the step
//                                fails with "<name> view not available".
#pragma once
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kpl/base/types.h"
#include "kpl/test/driver.h"

namespace kpl::test {

// One argument of a step or action.
struct ScriptArg {
  enum class Kind { Number, Text, Word, Condition };
  Kind kind = Kind::Word;
  long long number = 0;     // Number; Condition "style="
  std::u16string text;      // Text; Condition value
  std::string word;         // Word (any, index names, ...); Condition: "text~", "text=", "caption~", ...
  bool numericValue = false;  // Condition: the value is `number` (else `text`)
  bool operator==(const ScriptArg&) const = default;
};

struct ScriptAction {
  std::string verb;
  std::vector<ScriptArg> args;
  bool hasBlock = false;               // registered steps used as actions (grid <id> { ... })
  std::vector<ScriptAction> block;
  bool operator==(const ScriptAction&) const = default;
};

struct ScriptStep {
  int line = 0;
  std::string name;                    // "dialog", "msgbox", "file-open", "advance", "grid", ...
  std::vector<ScriptArg> args;
  bool hasBlock = false;
  std::vector<ScriptAction> actions;
  std::string source;                  // the line as written, for messages
  bool operator==(const ScriptStep&) const = default;
};

struct UiScript {
  std::vector<ScriptStep> steps;
};

// Outside input: a clear error ("line N: ...") and nothing for text that is not a valid script. Lines longer
// than kMaxScriptLine characters, more than kMaxScriptActions actions in one block and texts with NUL
// characters are refused.
inline constexpr size_t kMaxScriptLine = 16384;
inline constexpr size_t kMaxScriptActions = 256;
KPL_API std::optional<UiScript> parseUiScript(std::string_view text, std::string* error);

// What a registered step gets: the window it acts in (the dialog of the enclosing dialog step; at the top
// level, the latest live window holding a control with the step's first number, or none) and the runner's
// output.
struct ScriptStepContext {
  WindowView window;
  std::function<void(const std::string&)> output;
};
// Runs a step (its args and actions); false with the reason in `error` when it failed.
using ScriptStepHandler = std::function<bool(const ScriptStep& step, ScriptStepContext& context, std::string* error)>;
// Registers the handler of a step kind by name; an empty handler removes it. A handler registered for "grid"
// takes the place of the grid view's own step until it is removed. Names other than the built-in steps' are
// accepted by the parser once registered; "grid" always is.
KPL_API void registerScriptStep(const std::string& name, ScriptStepHandler handler);

struct UiScriptOptions {
  std::function<void(const std::string&)> output;  // dumps and notes, one text per call (none: dropped)
  std::vector<HINSTANCE> stringModules;            // where expect-journal finds string ids (none: the current
                                                   // module's resource chain)
};

// Runs a script against the interactions of the process. install() makes it the UI driver's handler, running no
// step: what starts an interaction on another thread installs it first, so that the first question meets the
// script and not the default answer. start() installs it (when not yet) and runs the steps before the first modal
// step; finish() runs the steps left that need no interaction, takes the
// handler away again and answers whether every step ran without error. Thread-safe: interactions may start
// on any thread.
class KPL_API UiScriptRunner {
 public:
  explicit UiScriptRunner(UiScript script, UiScriptOptions options = {});
  ~UiScriptRunner();
  UiScriptRunner(const UiScriptRunner&) = delete;
  UiScriptRunner& operator=(const UiScriptRunner&) = delete;

  void install();
  void start();
  bool finish();
  // "line N: ..." for each failed step or action, and for steps never reached (after finish); an interaction
  // that came after the last step, or to a script without steps, is named so instead of by a line.
  std::vector<std::string> errors() const;
  // How many steps have run (or been matched).
  size_t position() const;

 private:
  struct State;
  State* state_;
};

}  // namespace kpl::test
