// Scripted answers: a chosen call returns a chosen result with chosen out values instead of running, and the
// call log shows what it handed out.
#include "Objects.h"
#include "model_fixture.h"

namespace host::test {
namespace {

// Covers scripted answers at two levels: FaultTable::ParseAnswer alone, turning a text into a
// FaultRule, and rules added to the runtime's fault table, which then answer calls on a module
// made by AddDrive. In the second kind, Answer adds the rule first, the test makes the COM call,
// and the return value, the out values and the log record found by Last are compared with the
// text. A rule must be in the table before the call it is to answer.
TEST(ScriptedAnswerText, ParsesOutValuesAndRefusesMalformedOnes) {
  struct Case {
    const char* text;
    bool ok;
    HRESULT hr;
    std::vector<std::string> outs;
    int times;
  };
  // A comma inside quotes does not split a value, so S_OK:64,"01 02, 03" gives two outs, 64 and 01
  // 02, 03. An empty place before a comma counts as an empty value, and a text without *n leaves
  // times at 0. Quotes must enclose a whole value: text before or after the quoted part is
  // refused, as is a quote left open.
  const Case cases[] = {
      {"ISafety.get_ControllerIsSafetyLocked=S_OK:TRUE", true, S_OK, {"TRUE"}, 0},
      {"IConfigScript.GetSignature[50]@Drive1=S_OK:64,\"01 02, 03\"", true, S_OK, {"64", "01 02, 03"}, 0},
      {"IDrivesADCSettings.get_DrivesADCMode*2=E_UNEXPECTED:FALSE", true, E_UNEXPECTED, {"FALSE"}, 2},
      {"IModuleSafety.GetSafetyEnabled=S_FALSE", true, S_FALSE, {}, 0},
      {"IModule.get_UserName=S_OK:\"a=b\"", true, S_OK, {"a=b"}, 0},
      {"IModule.get_UserName=S_OK:,x", true, S_OK, {"", "x"}, 0},
      {"IModule.get_UserName=S_OK:\"open", false, S_OK, {}, 0},
      {"IModule.get_UserName=S_OK:\"a\"b", false, S_OK, {}, 0},
      {"IModule.get_UserName=S_OK:a\"b\"", false, S_OK, {}, 0},
      {"IModule.get_UserName", false, S_OK, {}, 0},
  };
  for (const Case& c : cases) {
    FaultRule rule;
    std::string error;
    ASSERT_EQ(FaultTable::ParseAnswer(c.text, rule, &error), c.ok) << c.text << " " << error;
    // For a refused text only the refusal is checked; the other columns of those rows are fillers.
    if (!c.ok) continue;
    EXPECT_TRUE(rule.answer);
    EXPECT_EQ(rule.hr, c.hr) << c.text;
    EXPECT_EQ(rule.outs, c.outs) << c.text;
    EXPECT_EQ(rule.times, c.times) << c.text;
  }
}

class ScriptedAnswerTest : public ModelTest {
 protected:
  // A failed ASSERT_TRUE returns from this helper only: the test is marked as failed but goes on
  // without the rule.
  void Answer(const std::string& text) {
    FaultRule rule;
    std::string error;
    ASSERT_TRUE(FaultTable::ParseAnswer(text, rule, &error)) << error;
    Runtime().faults.Add(rule);
  }
  // Keeps overwriting the match while walking the log forward, so the latest call of that name
  // wins; null means that no such call was logged.
  const CallRecord* Last(const std::string& name) {
    const CallRecord* last = nullptr;
    for (const CallRecord& r : Runtime().log.Records())
      if (r.Name() == name) last = &r;
    return last;
  }
};

TEST_F(ScriptedAnswerTest, ResultsWithoutFailureReachTheCallerAndTheLog) {
  Module* module = AddDrive();
  // The module's own values are the opposite of the scripted ones, so a getter that really ran
  // would give itself away.
  project_->controller.locked = false;
  module->working.adc.mode = true;
  module->working.safetyEnabled = false;
  Answer("ISafety.get_ControllerIsSafetyLocked=S_OK:TRUE");
  Answer("IDrivesADCSettings.get_DrivesADCMode=E_UNEXPECTED:FALSE");
  Answer("IModuleSafety.GetSafetyEnabled=S_FALSE:TRUE");
  Answer("IModule.get_UserName=S_OK:\"Scripted, name\"");

  // Each variable starts at the opposite of its scripted value, so an out parameter that is left
  // unwritten fails the check too.
  VARIANT_BOOL locked = VARIANT_FALSE, mode = VARIANT_TRUE, enabled = VARIANT_FALSE;
  EXPECT_EQ(module->get_ControllerIsSafetyLocked(&locked), S_OK);
  EXPECT_EQ(locked, VARIANT_TRUE);
  EXPECT_EQ(module->get_DrivesADCMode(&mode), E_UNEXPECTED);
  EXPECT_EQ(mode, VARIANT_FALSE);
  EXPECT_EQ(module->GetSafetyEnabled(1, &enabled), S_FALSE);
  EXPECT_EQ(enabled, VARIANT_TRUE);
  CComBSTR name;
  EXPECT_EQ(module->get_UserName(&name), S_OK);
  EXPECT_EQ(Text(name), u"Scripted, name");
  EXPECT_EQ(module->working.name, u"Drive1") << "the module itself is untouched";

  struct Logged {
    const char* name;
    HRESULT hr;
    const char* out;
  };
  // The log shows a scripted string in quotes and a boolean as a bare word.
  for (const Logged& l : {Logged{"ISafety.get_ControllerIsSafetyLocked", S_OK, "TRUE"},
                          Logged{"IDrivesADCSettings.get_DrivesADCMode", E_UNEXPECTED, "FALSE"},
                          Logged{"IModuleSafety.GetSafetyEnabled", S_FALSE, "TRUE"},
                          Logged{"IModule.get_UserName", S_OK, "\"Scripted, name\""}}) {
    const CallRecord* record = Last(l.name);
    ASSERT_NE(record, nullptr) << l.name;
    EXPECT_EQ(record->hr, l.hr) << l.name;
    EXPECT_EQ(record->out, l.out) << l.name;
    EXPECT_TRUE(record->injected) << l.name;
  }
  // Answers hold for every matching call unless counted.
  locked = VARIANT_FALSE;
  EXPECT_EQ(module->get_ControllerIsSafetyLocked(&locked), S_OK);
  EXPECT_EQ(locked, VARIANT_TRUE);
}

TEST_F(ScriptedAnswerTest, ASignatureOfAnotherSizeIsHandedOutInTaskMemory) {
  Module* module = AddDrive();
  CComPtr<IConfigScript> script;
  ASSERT_EQ(module->get_ConfigScript(&script), S_OK);
  // 16 bytes are the 128 bits of the real signature, and its first byte is 1; the scripted one has
  // 8 bytes, 64 bits, and starts with 0x0a.
  const BYTE stored[16] = {1};
  ASSERT_EQ(script->CreateSignature(50, 128, sizeof stored, stored), S_OK);
  // #2*1 picks the second matching call and answers it once, so the three calls below see 128, 64
  // and 128 bits. Two scripted values fill three out parameters, because the byte list also
  // supplies the size.
  Answer("IConfigScript.GetSignature[50]#2*1=S_OK:64,\"0a 0b 0c 0d 0e 0f 10 11\"");
  for (const auto& [expectedBits, expectedSize] : {std::pair<LONG, ULONG>{128, 16}, {64, 8}, {128, 16}}) {
    LONG bits = 0;
    ULONG size = 0;
    BYTE* bytes = nullptr;
    ASSERT_EQ(script->GetSignature(50, &bits, &size, &bytes), S_OK);
    EXPECT_EQ(bits, expectedBits);
    ASSERT_EQ(size, expectedSize);
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(bytes[0], expectedBits == 64 ? 0x0a : 1);
    // The caller frees the bytes the same way for real and scripted calls, so a scripted array
    // must come from the task allocator as well.
    CoTaskMemFree(bytes);
  }
  size_t answered = 0;
  for (const CallRecord& r : Runtime().log.Records())
    if (r.Name() == "IConfigScript.GetSignature" && r.injected) {
      ++answered;
      EXPECT_EQ(r.out, "64, 0a 0b 0c 0d 0e 0f 10 11");
    }
  EXPECT_EQ(answered, 1u) << "only the second call was scripted";
}

TEST_F(ScriptedAnswerTest, AMethodWithoutScriptedOutsAnswersItsResultAlone) {
  Module* module = AddDrive();
  module->working.critical = false;
  // put_Critical has no out parameter to receive TRUE; the result is still returned and the log
  // notes the unused value.
  Answer("IModule.put_Critical=S_FALSE:TRUE");
  EXPECT_EQ(module->put_Critical(VARIANT_TRUE), S_FALSE);
  EXPECT_FALSE(module->working.critical) << "the scripted call does not run";
  const CallRecord* record = Last("IModule.put_Critical");
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->out, "out values not taken");
  // A value that does not fit its out parameter is named in the log, and the out stays defined.
  Answer("IModule.get_ProductCode=S_OK:lots");
  // Starts at 5 so that the 0 below proves that the out parameter was written.
  LONG code = 5;
  EXPECT_EQ(module->get_ProductCode(&code), S_OK);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(Last("IModule.get_ProductCode")->out, "bad number \"lots\"");
}

}  // namespace
}  // namespace host::test
