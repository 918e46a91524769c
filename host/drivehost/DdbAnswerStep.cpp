#include "DdbAnswerStep.h"

#include <cstdint>
#include <optional>
#include <string>

#include "kpl/base/utf.h"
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

// The transfers' progress (UI-4): the reply flags as a decimal or 0x-prefixed hexadecimal text ("2", "0x10"), or
// `fail` (the transfer fails).
std::optional<drivedb::test::UiAnswer> TransferAnswer(const kpl::test::ScriptArg& arg) {
  if (arg.kind == kpl::test::ScriptArg::Kind::Word && arg.word == "fail") return drivedb::test::UiAnswer{E_FAIL, 0, u""};
  if (arg.kind != kpl::test::ScriptArg::Kind::Text || arg.text.empty() || arg.text.size() > 10) return std::nullopt;
  const std::u16string& text = arg.text;
  const bool hex = text.size() > 2 && text[0] == u'0' && (text[1] == u'x' || text[1] == u'X');
  uint64_t flags = 0;
  for (size_t at = hex ? 2 : 0; at < text.size(); ++at) {
    const char16_t c = text[at];
    int digit = -1;
    if (c >= u'0' && c <= u'9') digit = c - u'0';
    else if (hex && c >= u'a' && c <= u'f') digit = c - u'a' + 10;
    else if (hex && c >= u'A' && c <= u'F') digit = c - u'A' + 10;
    if (digit < 0) return std::nullopt;
    flags = flags * (hex ? 16 : 10) + static_cast<uint64_t>(digit);
  }
  if (flags > 0x7FFFFFFF) return std::nullopt;
  return drivedb::test::UiAnswer{S_OK, static_cast<LONG>(flags), u""};
}

// The one-parameter editor (UI-14): the new value, a decimal number in quotes.
std::optional<drivedb::test::UiAnswer> ParameterEditorAnswer(const kpl::test::ScriptArg& arg) {
  if (arg.kind != kpl::test::ScriptArg::Kind::Text || arg.text.empty() || arg.text.size() > 11) return std::nullopt;
  long long value = 0;
  size_t at = 0;
  const bool negative = arg.text[0] == u'-';
  if (negative) at = 1;
  if (at == arg.text.size()) return std::nullopt;
  for (; at < arg.text.size(); ++at) {
    if (arg.text[at] < u'0' || arg.text[at] > u'9') return std::nullopt;
    value = value * 10 + (arg.text[at] - u'0');
  }
  if (negative) value = -value;
  if (value < INT32_MIN || value > INT32_MAX) return std::nullopt;
  return drivedb::test::UiAnswer{S_OK, static_cast<LONG>(value), u""};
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

// The new-device chooser of Add Peripheral (UI-10): the device list naming the chosen device ("": cancelled), and
// the port it goes to (none given: the first free port it fits).
bool QueueNewDeviceAnswer(drivedb::test::Control* server, const kpl::test::ScriptStep& step, std::string* error) {
  const bool port = step.args.size() == 3 && step.args[2].kind == kpl::test::ScriptArg::Kind::Number &&
                    step.args[2].number >= 0 && step.args[2].number <= 15;
  if ((step.args.size() != 2 && !port) || step.args[1].kind != kpl::test::ScriptArg::Kind::Text) {
    *error = std::string(kStepName) + " UI-10: expected \"<device list>\" or \"\", and a port 0-15 or none";
    return false;
  }
  if (server == nullptr) {
    *error = std::string(kStepName) + ": the drive database server is not loaded";
    return false;
  }
  server->QueueUiAnswer(drivedb::test::kUiNewDevice,
                        drivedb::test::UiAnswer{S_OK, port ? static_cast<LONG>(step.args[2].number) : -1, step.args[1].text});
  return true;
}

constexpr long long kFirstPeripheralPort = 1, kLastPeripheralPort = 14;

// The device properties dialog (properties): ok (nothing changed), cancel, fail, move <port> (OK, the device moved
// to that empty port) or keying <choice> (OK with that keying choice).
bool QueueDevicePropertiesAnswer(drivedb::test::Control* server, const kpl::test::ScriptStep& step, std::string* error) {
  const std::string answer = step.args.size() >= 2 && step.args[1].kind == kpl::test::ScriptArg::Kind::Word
                                 ? step.args[1].word
                                 : std::string();
  const bool numbered = step.args.size() == 3 && step.args[2].kind == kpl::test::ScriptArg::Kind::Number &&
                        step.args[2].number >= 0 && step.args[2].number <= 15;
  // A device moves to a peripheral's port, 1-14: the dialog offers no other, so a script cannot choose one.
  if (numbered && answer == "move" && (step.args[2].number < kFirstPeripheralPort || step.args[2].number > kLastPeripheralPort)) {
    *error = std::string(kStepName) + " properties move " + std::to_string(step.args[2].number) +
             ": a device moves to a port 1-14";
    return false;
  }
  drivedb::test::DevicePropertiesAnswer properties;
  if (step.args.size() == 2 && answer == "cancel") properties.result = 2;
  else if (step.args.size() == 2 && answer == "fail") properties.hr = E_FAIL;
  else if (numbered && answer == "move") properties.movedTo = static_cast<LONG>(step.args[2].number);
  else if (numbered && answer == "keying") properties.keyingChoice = static_cast<LONG>(step.args[2].number);
  else if (step.args.size() != 2 || answer != "ok") {
    *error = std::string(kStepName) + " properties: expected ok, cancel, fail, move <port> or keying <choice>";
    return false;
  }
  if (server == nullptr) {
    *error = std::string(kStepName) + ": the drive database server is not loaded";
    return false;
  }
  server->QueueDevicePropertiesAnswer(properties);
  return true;
}

bool QueueAnswer(drivedb::test::Control* server, const kpl::test::ScriptStep& step, std::string* error) {
  if (!step.args.empty() && step.args[0].kind == kpl::test::ScriptArg::Kind::Word) {
    if (step.args[0].word == "UI-10" && step.args.size() >= 2) return QueueNewDeviceAnswer(server, step, error);
    if (step.args[0].word == "properties") return QueueDevicePropertiesAnswer(server, step, error);
  }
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
      {"UI-4", drivedb::test::kUiTransfer, TransferAnswer, "expected \"<reply flags>\" or fail"},
      {"UI-6", drivedb::test::kUiSlotDevice, SlotDeviceAnswer, "expected \"<result XML>\" or \"\""},
      {"UI-7", drivedb::test::kUiDisplace, DisplaceAnswer, "expected \"1\" (agree) or \"0\" (refuse)"},
      {"UI-8", drivedb::test::kUiPortMove, DisplaceAnswer, "expected \"1\" (accept) or \"0\" (refuse)"},
      {"UI-14", drivedb::test::kUiParameterEditor, ParameterEditorAnswer, "expected \"<value>\", a whole number"}};
  const Kind* chosen = nullptr;
  for (const Kind& known : kinds)
    if (kind == known.name) chosen = &known;
  if (chosen == nullptr) {
    *error = std::string(kStepName) + ": kind " + kind + " has no scripted answers (UI-1, UI-4, UI-6, UI-7, UI-8, UI-10, UI-14 and properties only)";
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
std::vector<std::string> DdbAnswerStep::Refusals() const {
  std::vector<std::string> lines;
  if (!server_) return lines;
  for (const std::u16string& why : server_->TakeRefusedAnswers())
    lines.push_back(std::string(kStepName) + " properties " + kpl::Utf8FromUtf16(why));
  return lines;
}

// The answers the script queued and no dialog took go with it: in a session they would answer a dialog of a
// later line, whose script did not give them.
DdbAnswerStep::~DdbAnswerStep() {
  kpl::test::registerScriptStep(kStepName, {});
  if (server_) server_->ClearUiAnswers();
}

}  // namespace host::drivehost
