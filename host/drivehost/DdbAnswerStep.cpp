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

bool QueueAnswer(drivedb::test::Control* server, const kpl::test::ScriptStep& step, std::string* error) {
  if (step.args.size() != 2 || step.args[0].kind != kpl::test::ScriptArg::Kind::Word) {
    *error = std::string(kStepName) + ": expected a kind and an answer";
    return false;
  }
  const std::string& kind = step.args[0].word;
  if (kind != "UI-1") {
    *error = std::string(kStepName) + ": kind " + kind + " has no scripted answers (UI-1 only)";
    return false;
  }
  const std::optional<drivedb::test::UiAnswer> answer = PathBrowserAnswer(step.args[1]);
  if (!answer) {
    *error = std::string(kStepName) + " UI-1: expected \"<path>\", closed, cancel or fail";
    return false;
  }
  if (server == nullptr) {
    *error = std::string(kStepName) + ": the drive database server is not loaded";
    return false;
  }
  server->QueueUiAnswer(drivedb::test::kUiPathBrowser, *answer);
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
