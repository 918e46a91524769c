// libFuzzer target: the UI script parser must refuse any malformed script with a "line N: ..." reason and
// never read outside its input; what it accepts holds only known steps with their line numbers in order.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "kpl/test/ui_script.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::string error;
  auto script = kpl::test::parseUiScript(text, &error);
  if (!script) {
    if (error.rfind("line ", 0) != 0) abort();
    return 0;
  }
  int line = 0;
  for (const kpl::test::ScriptStep& step : script->steps) {
    if (step.line <= line || step.name.empty()) abort();
    if (step.actions.size() > kpl::test::kMaxScriptActions) abort();
    line = step.line;
  }
  return 0;
}
