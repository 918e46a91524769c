// The safety controller's questions to the host's drive module: whether its safety configuration is secured,
// and the controller's safety lock and signature.
#include <functional>

#include "ModDefCore/SafetyController.h"
#include "host_module_fixture.h"

namespace moddef_test {
namespace {

// Differs from E_FAIL, which the controller returns itself for a missing module, so a test can
// tell that the host's own error came through.
constexpr HRESULT kHostError = static_cast<HRESULT>(0x80040217);

class SafetyControllerTest : public HostModuleTest {
 protected:
  // The one shared instance, which also serves the other tests, so each test arranges the host's
  // state and not the controller's.
  CSafetyController& controller_ = CSafetyController::GetInstance();
};

// Most cases that expect FALSE are arranged to be secured in all respects but one. With the
// controller locked, for example, just the refused interface or the disabled safety can explain
// the answer.
TEST_F(SafetyControllerTest, SecuredOnlyWhenSafetyIsEnabledAndTheConfigurationNotEditable) {
  struct Case {
    const char* name;
    std::function<void(host::ControllerState&)> arrange;
    HRESULT hr;
    BOOL secured;
  };
  const std::vector<Case> cases = {
      {"no module safety interface",
       [](host::ControllerState& controller) {
         Answer("IModuleSafety", "GetSafetyEnabled", S_OK, {"TRUE"});
         host::Runtime().faults.Refuse("Drive1", IID_IModuleSafety);
         controller.locked = true;
       },
       S_OK, FALSE},
      {"no ISafety",
       [](host::ControllerState& controller) {
         Answer("IModuleSafety", "GetSafetyEnabled", S_OK, {"TRUE"});
         host::Runtime().faults.Refuse("Drive1", IID_ISafety);
         controller.locked = true;
       },
       S_OK, FALSE},
      {"enabled state fails", [](host::ControllerState&) { FailNext("IModuleSafety", "GetSafetyEnabled", kHostError); },
       kHostError, FALSE},
      {"enabled state S_FALSE",
       [](host::ControllerState& controller) {
         // S_FALSE is a success code, yet it does not count as enabled even with TRUE as the
         // answer. The call still returns S_OK.
         Answer("IModuleSafety", "GetSafetyEnabled", S_FALSE, {"TRUE"});
         controller.locked = true;
       },
       S_OK, FALSE},
      {"safety disabled",
       [](host::ControllerState& controller) {
         Answer("IModuleSafety", "GetSafetyEnabled", S_OK, {"FALSE"});
         controller.locked = true;
       },
       S_OK, FALSE},
      {"enabled, controller locked",
       [](host::ControllerState& controller) {
         Answer("IModuleSafety", "GetSafetyEnabled", S_OK, {"TRUE"});
         controller.locked = true;
       },
       S_OK, TRUE},
      {"enabled, configuration signed",
       [](host::ControllerState& controller) {
         // A signature is enough by itself: the controller is left unlocked here and the
         // configuration is still not editable.
         Answer("IModuleSafety", "GetSafetyEnabled", S_OK, {"TRUE"});
         controller.signedConfiguration = true;
       },
       S_OK, TRUE},
      {"enabled, editable", [](host::ControllerState&) { Answer("IModuleSafety", "GetSafetyEnabled", S_OK, {"TRUE"}); },
       S_OK, FALSE},
      {"enabled, editable state fails",
       [](host::ControllerState&) {
         // With safety known to be enabled, a failing editable question returns the host's error
         // but leaves the answer TRUE. A failing enabled question, in contrast, leaves it FALSE.
         Answer("IModuleSafety", "GetSafetyEnabled", S_OK, {"TRUE"});
         FailNext("ISafety", "get_SafetyConfigurationEditable", kHostError);
       },
       kHostError, TRUE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Faults, lock and signature are all reset first, so that no case inherits the arrangement of
    // the one before.
    host::Runtime().faults.Clear();
    project_->controller.locked = false;
    project_->controller.signedConfiguration = false;
    kpl::test::clearKplLog();
    c.arrange(project_->controller);
    // 2 is neither TRUE nor FALSE, so an answer that was not written would fail the comparison.
    BOOL secured = 2;
    EXPECT_EQ(controller_.GetSafetySecuredState(ModuleUnknown(), &secured), c.hr);
    EXPECT_EQ(secured, c.secured);
    // Two cases return the host's error. The expected answer tells them apart: FALSE belongs to
    // the failed enabled question, which leaves a trace, and TRUE to the failed editable question,
    // which leaves none.
    const bool enabledFailed = c.hr == kHostError && !c.secured;
    EXPECT_EQ(TraceMessages(), enabledFailed ? std::vector<std::u16string>{u"Error: Failed to get safety enabled state\n"}
                                             : std::vector<std::u16string>{});
  }
}

TEST_F(SafetyControllerTest, AsksWhetherTheModulesOwnSafetyIsEnabled) {
  BOOL secured = TRUE;
  ASSERT_EQ(controller_.GetSafetySecuredState(ModuleUnknown(), &secured), S_OK);
  const host::CallRecord* call = host::Runtime().log.Find("IModuleSafety.GetSafetyEnabled");
  ASSERT_NE(call, nullptr);
  // The log keeps arguments as text. "1" is the flag passed with the question.
  EXPECT_EQ(call->args, "1");
}

TEST_F(SafetyControllerTest, RefusesAMissingModuleOrAnswer) {
  BOOL secured = TRUE;
  // Without a module the call fails, but the answer is still set to FALSE, so a caller that
  // ignores the result does not read an old value.
  EXPECT_EQ(controller_.GetSafetySecuredState(nullptr, &secured), E_FAIL);
  EXPECT_EQ(secured, FALSE);
  EXPECT_EQ(controller_.GetSafetySecuredState(ModuleUnknown(), nullptr), E_POINTER);
  BOOL locked = TRUE;
  BOOL isSigned = TRUE;
  EXPECT_EQ(controller_.GetControllerSafetyLockState(nullptr, &locked, &isSigned), E_FAIL);
  EXPECT_EQ(locked, FALSE);
  EXPECT_EQ(isSigned, FALSE);
  // The module is valid in both of these calls, so the error comes from the one null out pointer.
  // Both answers are required.
  EXPECT_EQ(controller_.GetControllerSafetyLockState(ModuleUnknown(), nullptr, &isSigned), E_POINTER);
  EXPECT_EQ(controller_.GetControllerSafetyLockState(ModuleUnknown(), &locked, nullptr), E_POINTER);
}

// Two questions share one result. If the lock question fails, the controller is reported as locked
// and the call still succeeds. If the signature question fails, it is reported as signed and the
// host's error is returned.
TEST_F(SafetyControllerTest, LockStateReadsBothAnswersAndReturnsTheSignatureQuestionsResult) {
  struct Case {
    const char* name;
    bool locked;
    bool signedConfiguration;
    const char* failing;  // the ISafety question that fails, if any
    HRESULT hr;
    BOOL expectLocked;
    BOOL expectSigned;
  };
  const Case cases[] = {
      {"neither", false, false, nullptr, S_OK, FALSE, FALSE},
      {"locked", true, false, nullptr, S_OK, TRUE, FALSE},
      {"signed", false, true, nullptr, S_OK, FALSE, TRUE},
      {"locked question fails", false, false, "get_ControllerIsSafetyLocked", S_OK, TRUE, FALSE},
      {"signed question fails", true, false, "get_ControllerIsSafetySigned", kHostError, TRUE, TRUE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    host::Runtime().faults.Clear();
    project_->controller.locked = c.locked;
    project_->controller.signedConfiguration = c.signedConfiguration;
    // The fault is armed after the reset above, which would otherwise remove it.
    if (c.failing != nullptr) FailNext("ISafety", c.failing, kHostError);
    BOOL locked = 2;
    BOOL isSigned = 2;
    EXPECT_EQ(controller_.GetControllerSafetyLockState(ModuleUnknown(), &locked, &isSigned), c.hr);
    EXPECT_EQ(locked, c.expectLocked);
    EXPECT_EQ(isSigned, c.expectSigned);
  }
  // A module that does not offer ISafety is not an error: both answers are FALSE and the result is
  // S_OK. The controller is locked here to show that its state was not consulted.
  host::Runtime().faults.Clear();
  host::Runtime().faults.Refuse("Drive1", IID_ISafety);
  project_->controller.locked = true;
  BOOL locked = 2;
  BOOL isSigned = 2;
  EXPECT_EQ(controller_.GetControllerSafetyLockState(ModuleUnknown(), &locked, &isSigned), S_OK);
  EXPECT_EQ(locked, FALSE);
  EXPECT_EQ(isSigned, FALSE);
}

TEST(SafetyController, OneControllerServesThePlugIn) {
  // Both calls must give the same address, since any state in the controller is shared by its
  // users.
  EXPECT_EQ(&CSafetyController::GetInstance(), &CSafetyController::GetInstance());
}

}  // namespace
}  // namespace moddef_test
