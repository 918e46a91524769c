#include "DdbAnswerStep.h"

#include <optional>
#include <string>

#include "kpl/test/ui_script.h"

namespace host::drivehost {
namespace {

constexpr char kStepName[] = "ddb-answer";

// The path browser (UI-1): a path, or `closed` (no path), `cancel` (cancelled: E_FAIL, detail E_INVALIDARG),
// `fail` (any other failure).
std::optional<drivedb::test::UiAnswer> PathBrowserAnswer(const kpl::test::ScriptArg& arg) {
  const bool word = arg.kind == kpl::test::ScriptArg::Kind::Word;
  if (word && arg.word == "closed") return drivedb::test::UiAnswer{S_OK, S_OK, u""};
  if (word && arg.word == "cancel") return drivedb::test::UiAnswer{E_FAIL, E_INVALIDARG, u""};
  if (word && arg.word == "fail") return drivedb::test::UiAnswer{E_FAIL, S_OK, u""};
  if (arg.kind == kpl::test::ScriptArg::Kind::Text && !arg.text.empty())
    return drivedb::test::UiAnswer{S_OK, S_OK, arg.text};
  return std::nullopt;
}

// The device chooser of a multi-drive slot (UI-6): the result XML naming the chosen device ("": cancelled).
std::optional<drivedb::test::UiAnswer> SlotDeviceAnswer(const kpl::test::ScriptArg& arg) {
  if (arg.kind != kpl::test::ScriptArg::Kind::Text) return std::nullopt;
  return drivedb::test::UiAnswer{S_OK, 0, arg.text};
}

// The question whether drives may be displaced (UI-7): "1" agrees, "0" refuses.
std::optional<drivedb::test::UiAnswer> DisplaceAnswer(const kpl::test::ScriptArg& arg) {
  const std::u16string value = arg.kind == kpl::test::ScriptArg::Kind::Text
                                   ? arg.text
                                   : std::u16string(arg.word.begin(), arg.word.end());
  if (value == u"0" || value == u"1") return drivedb::test::UiAnswer{S_OK, value == u"1" ? 1 : 0, u""};
  return std::nullopt;
}

bool QueueAnswer(drivedb::test::Control* server, const kpl::test::ScriptStep& step, std::string* error) {
  if (step.args.size() != 2 || step.args[0].kind != kpl::test::ScriptArg::Kind::Word) {
    *error = std::string(kStepName) + ": expected a kind and an answer";
    return false;
  }
  const std::string& kind = step.args[0].word;
  struct Kind {
    const char* name;
    int id;
    std::optional<drivedb::test::UiAnswer> (*read)(const kpl::test::ScriptArg&);
    const char* expected;
  };
  static const Kind kinds[] = {
      {"UI-1", drivedb::test::kUiPathBrowser, PathBrowserAnswer, "expected \"<path>\", closed, cancel or fail"},
      {"UI-6", drivedb::test::kUiSlotDevice, SlotDeviceAnswer, "expected \"<result XML>\" or \"\""},
      {"UI-7", drivedb::test::kUiDisplace, DisplaceAnswer, "expected 1 (agree) or 0 (refuse)"}};
  const Kind* chosen = nullptr;
  for (const Kind& known : kinds)
    if (kind == known.name) chosen = &known;
  if (chosen == nullptr) {
    *error = std::string(kStepName) + ": kind " + kind + " has no scripted answers (UI-1, UI-6 and UI-7 only)";
    return false;
  }
  const std::optional<drivedb::test::UiAnswer> answer = chosen->read(step.args[1]);
  if (!answer) {
    *error = std::string(kStepName) + " " + kind + ": " + chosen->expected;
    return false;
  }
  if (server == nullptr) {
    *error = std::string(kStepName) + ": the drive database server is not loaded";
    return false;
  }
  server->QueueUiAnswer(chosen->id, *answer);
  return true;
}

}  // namespace

DdbAnswerStep::DdbAnswerStep() {
  drivedb::test::Control* server = server_ ? &*server_ : nullptr;
  kpl::test::registerScriptStep(kStepName, [server](const kpl::test::ScriptStep& step, kpl::test::ScriptStepContext&,
                                                    std::string* error) { return QueueAnswer(server, step, error); });
}
DdbAnswerStep::~DdbAnswerStep() { kpl::test::registerScriptStep(kStepName, {}); }

}  // namespace host::drivehost
