// The director's gates over the host's state: the profile's dirty state, the controller's redundancy and mode,
// the module's safety, whether it is new and whether its definition may change online.
#include <functional>

#include "director_fixture.h"

namespace moddef_test {
namespace {

using GatesTest = DirectorTest;

// The defaults describe a host that allows both kinds of change: a new module in mode 0 with
// nothing dirty, redundant or secured. A row therefore names just what departs from that.
struct HostState {
  bool profileDirty = false;
  LONG hint = 0;
  LONG redundancy = 0;
  bool safetySecured = false;
  LONG mode = 0;
  bool newModule = true;
  bool onlineChangeAllowed = false;
  bool noControllerProperties = false;
};

// Runs the two combined gates against one host state at a time. A definition change and a property
// change can get different answers from the same state.
TEST_F(GatesTest, TheHostsStateDecidesWhatMayChange) {
  struct Case {
    const char* name;
    HostState state;
    BOOL definition;
    BOOL properties;
  };
  auto with = [](std::function<void(HostState&)> change) {
    HostState state;
    change(state);
    return state;
  };
  // The mode rows show where the gates part. Mode 8 allows the definition but not the properties,
  // and mode 4 allows neither. Mode 2 allows the properties, but the definition only for a new
  // module or where an online change is allowed. Modes 0 and 7 allow both even for an existing
  // module.
  const std::vector<Case> cases = {
      {"profile dirty, hint 2", with([](HostState& s) { s.profileDirty = true, s.hint = 2; }), TRUE, TRUE},
      {"profile dirty, hint 1", with([](HostState& s) { s.profileDirty = true, s.hint = 1; }), TRUE, TRUE},
      {"redundant", with([](HostState& s) { s.redundancy = 1; }), FALSE, FALSE},
      {"safety secured", with([](HostState& s) { s.safetySecured = true; }), FALSE, FALSE},
      {"mode 0, new", with([](HostState& s) { s.mode = 0; }), TRUE, TRUE},
      {"mode 0, existing", with([](HostState& s) { s.mode = 0, s.newModule = false; }), TRUE, TRUE},
      {"mode 7, existing", with([](HostState& s) { s.mode = 7, s.newModule = false; }), TRUE, TRUE},
      {"mode 8, new", with([](HostState& s) { s.mode = 8; }), TRUE, FALSE},
      {"mode 8, existing", with([](HostState& s) { s.mode = 8, s.newModule = false; }), TRUE, FALSE},
      {"mode 4, new", with([](HostState& s) { s.mode = 4; }), FALSE, FALSE},
      {"mode 2, new", with([](HostState& s) { s.mode = 2; }), TRUE, TRUE},
      {"mode 2, existing", with([](HostState& s) { s.mode = 2, s.newModule = false; }), FALSE, TRUE},
      {"mode 2, existing, online change allowed",
       with([](HostState& s) { s.mode = 2, s.newModule = false, s.onlineChangeAllowed = true; }), TRUE, TRUE},
      {"no controller properties", with([](HostState& s) { s.noControllerProperties = true; }), FALSE, FALSE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    host::Runtime().faults.Clear();
    TestDefinitionDialog dialog;
    InitDialog(dialog);
    // The session outlives the dialog of each row, so its state is set in full each time. The
    // dirty state is cleared first because the setter below can only turn it on.
    session_->ClearProfileDirty();
    if (c.state.profileDirty) session_->SetProfileDirty(nullptr);
    session_->SetDirtyHint(c.state.hint);
    session_->SetRedundancyState(c.state.redundancy);
    session_->SetTessarMode(c.state.mode);
    Answer("IModule3", "get_IsNewModule", S_OK, {c.state.newModule ? "TRUE" : "FALSE"});
    Answer("IModule3", "get_CanChangeModuleDefinitionOnline", S_OK, {c.state.onlineChangeAllowed ? "TRUE" : "FALSE"});
    Answer("IModuleSafety", "GetSafetyEnabled", S_OK, {c.state.safetySecured ? "TRUE" : "FALSE"});
    // The secured state is set in two places, the module's answer above and the controller's lock
    // here, so that the host does not contradict itself.
    project_->controller.locked = c.state.safetySecured;
    // Refusing the interface leaves the director unable to ask about redundancy or mode at all,
    // and both gates must then lock.
    if (c.state.noControllerProperties) host::Runtime().faults.Refuse("session Drive1", IID_IPVTessarProperties);
    EXPECT_EQ(dialog.CanChangeModuleDefinition(), c.definition);
    EXPECT_EQ(dialog.CanChangeModuleProperties(), c.properties);
  }
}

// With a hint of 1 or 2 a dirty profile does not lock, as the table above shows; no hint is set
// here. The order matters too: once the profile has locked the definition, the controller, the
// safety state and the module must not be asked.
TEST_F(GatesTest, ADirtyProfileWithoutHintLocksTheDefinitionBeforeAnythingElseIsAsked) {
  TestDefinitionDialog dialog;
  InitDialog(dialog);
  session_->SetProfileDirty(nullptr);
  // Initialising the dialog talks to the host as well, so the log is emptied to leave just the
  // calls made by the gate.
  host::Runtime().log.Clear();
  EXPECT_FALSE(dialog.CanChangeModuleDefinition());
  EXPECT_EQ(CallsStartingWith("IPVModDefParent."), std::vector<std::string>{"IPVModDefParent.GetProfileDirtyState"});
  EXPECT_TRUE(CallsStartingWith("IPVTessarProperties.").empty());
  EXPECT_TRUE(CallsStartingWith("IModuleSafety.").empty());
  EXPECT_TRUE(CallsStartingWith("IModule3.").empty());
}

// Each gate is asked twice, first with a host that answers favourably and then with the one call
// it depends on failing. The first answer shows that the refusal comes from the failure and not
// from the state.
TEST_F(GatesTest, AQuestionTheHostCannotAnswerLocks) {
  struct Case {
    const char* iface;
    const char* method;
    // Calls the single gate instead of the combined one, so that no other condition can produce
    // the refusal.
    std::function<BOOL(TestDefinitionDialog&)> gate;
    const char16_t* logged;
  };
  const std::vector<Case> cases = {
      {"IPVModDefParent", "GetProfileDirtyState", [](auto& d) { return d.DirtyStateAllowsModuleDefinition(); },
       u"Error obtaining the profile's Dirty Hint"},
      {"IPVTessarProperties", "GetRedundancyState", [](auto& d) { return d.RedundancyAllowsModuleDefinition(); },
       u"Error obtaining the controller's redundancy state"},
      {"IModuleSafety", "GetSafetyEnabled", [](auto& d) { return d.SafetySecuredStateAllowsModuleDefinition(); },
       u"Error obtaining the Safety Controller locked state"},
      {"IModule3", "get_IsNewModule", [](auto& d) { return d.TessarModeAllowsModuleDefinition(); },
       u"Error obtaining the New Module state"},
      {"IModule3", "get_CanChangeModuleDefinitionOnline", [](auto& d) { return d.CanChangeModDefOnline(); },
       u"Error obtaining the Can Change Module Definition Online state"},
      {"IPVTessarProperties", "GetTessarMode", [](auto& d) { return d.ControllerModeAllowsPropertyChanges(); },
       u"Error obtaining the Brantel mode"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method);
    host::Runtime().faults.Clear();
    TestDefinitionDialog dialog;
    InitDialog(dialog);
    Answer("IModuleSafety", "GetSafetyEnabled", S_OK, {"FALSE"});
    Answer("IModule3", "get_CanChangeModuleDefinitionOnline", S_OK, {"TRUE"});
    EXPECT_TRUE(c.gate(dialog)) << "answered";
    // Drops the favourable answers scripted above before the failure is armed, so the two do not
    // compete for the same method.
    host::Runtime().faults.Clear();
    FailNext(c.iface, c.method, static_cast<HRESULT>(0x80040217));
    kpl::test::clearKplLog();
    EXPECT_FALSE(c.gate(dialog));
    EXPECT_EQ(TraceCount(c.logged), 1u);
  }
}

// A failed read gives 8 for that call only. The mode goes from 3 to 8 and back to 3, so the
// fallback is not remembered. A refused interface has the same effect as a failed method.
TEST_F(GatesTest, TheModeIsEightWhenItCannotBeRead) {
  TestDefinitionDialog dialog;
  InitDialog(dialog);
  session_->SetTessarMode(3);
  EXPECT_EQ(dialog.GetBrantelMode(), 3);
  FailNext("IPVTessarProperties", "GetTessarMode");
  EXPECT_EQ(dialog.GetBrantelMode(), 8);
  EXPECT_EQ(dialog.GetBrantelMode(), 3) << "read again";
  host::Runtime().faults.Refuse("session Drive1", IID_IPVTessarProperties);
  EXPECT_EQ(dialog.GetBrantelMode(), 8);
}

// The dialog is not initialised, so it has no host objects to ask. Each gate must then answer
// FALSE, and the mode falls back to 8.
TEST_F(GatesTest, GatesOfADirectorWithoutItsHostObjectsLock) {
  TestDefinitionDialog dialog;
  for (BOOL answer : {dialog.CanChangeModuleDefinition(), dialog.CanChangeModuleProperties(),
                      dialog.TessarModeAllowsModuleDefinition(), dialog.SafetySecuredStateAllowsModuleDefinition(),
                      dialog.CanChangeModDefOnline()})
    EXPECT_FALSE(answer);
  EXPECT_EQ(dialog.GetBrantelMode(), 8);
}

}  // namespace
}  // namespace moddef_test
