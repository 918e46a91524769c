// The drive definition dialog's answers to its directed controls and to the host's events, its check of a new
// revision, the S3 safety options and the removal of a safety card, through the probe family dialog.
#include "probe_dialog_fixture.h"

namespace quenmoor_test {
namespace {

class HandlersTest : public ProbeDialogTest {
 protected:
  void OpenWithCache() {
    ASSERT_NO_FATAL_FAILURE(OpenProbe());
    dialog_->m_nCachedSchemaInstance = 40;
    model_.ClearCalls();
  }
  LONG TypeDefinitionConfigId() {
    LONG id = -1;
    dialog_->GetTypeDefinition()->get_ConfigID(&id);
    return id;
  }
};

TEST_F(HandlersTest, ARevisionChangeWithoutACacheTreeChangesNothing) {
  ASSERT_NO_FATAL_FAILURE(OpenProbe());
  dialog_->m_nCachedSchemaInstance = 0;
  model_.ClearCalls();
  EXPECT_EQ(dialog_->OnMajorRevChange(), E_FAIL);
  EXPECT_EQ(dialog_->OnMinorRevChange(), E_FAIL);
  EXPECT_EQ(dialog_->revisionChangeCalls, 0);
  EXPECT_TRUE(model_.Calls().empty());
  EXPECT_EQ(dialog_->m_bRevisionChanged, 0);
}

TEST_F(HandlersTest, AMajorRevisionChangeFollowsWhatTheCacheMoveReports) {
  struct Case {
    const char* name;
    BOOL result, changed, revisionChangedBefore;
    HRESULT answer;
    BOOL revisionChangedAfter;
    bool identityReloaded;
  };
  const Case cases[] = {
      {"no change", TRUE, FALSE, FALSE, S_OK, FALSE, false},
      {"no change keeps an earlier change", TRUE, FALSE, TRUE, S_OK, TRUE, false},
      {"the move fails", FALSE, FALSE, FALSE, E_FAIL, FALSE, false},
      // The minor revision choice is refilled next; without it the handler stops there, successfully.
      {"changed", TRUE, TRUE, FALSE, S_OK, TRUE, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(OpenWithCache());
    model_.Answer("GetModuleAttribute", S_OK, {1});
    dialog_->m_bRevisionChanged = c.revisionChangedBefore;
    dialog_->scriptedRevisionChange = {c.result, c.changed};
    EXPECT_EQ(dialog_->OnMajorRevChange(), c.answer);
    EXPECT_EQ(dialog_->m_bRevisionChanged, c.revisionChangedAfter);
    EXPECT_EQ(!model_.CallsOf("GetModuleAttribute(3, 104, 0)").empty(), c.identityReloaded);
    dialog_.reset();
  }
}

TEST_F(HandlersTest, ANestedMinorRevisionChangeAnswersAtOnce) {
  ASSERT_NO_FATAL_FAILURE(OpenWithCache());
  dialog_->scriptedRevisionChange = {TRUE, FALSE};
  dialog_->m_bInMinorRevChange = 1;
  EXPECT_EQ(dialog_->OnMinorRevChange(), S_OK);
  EXPECT_EQ(dialog_->revisionChangeCalls, 0);

  dialog_->m_bInMinorRevChange = 0;
  EXPECT_EQ(dialog_->OnMinorRevChange(), S_OK);
  EXPECT_EQ(dialog_->revisionChangeCalls, 1);
  EXPECT_EQ(dialog_->m_bInMinorRevChange, 0);
  dialog_->scriptedRevisionChange = {FALSE, FALSE};
  EXPECT_EQ(dialog_->OnMinorRevChange(), E_FAIL);
  EXPECT_EQ(dialog_->m_bInMinorRevChange, 0);

  // A minor change does not count as a revision change of the definition.
  model_.Answer("GetModuleAttribute", S_OK, {1});
  dialog_->scriptedRevisionChange = {TRUE, TRUE};
  dialog_->OnMinorRevChange();
  EXPECT_FALSE(model_.CallsOf("GetModuleAttribute(3, 104, 0)").empty());
  EXPECT_EQ(dialog_->m_bRevisionChanged, 0);
}

TEST_F(HandlersTest, AFieldChangeRereadsTheConfigurationId) {
  ASSERT_NO_FATAL_FAILURE(OpenWithCache());
  ASSERT_EQ(dialog_->GetTypeDefinition()->put_ConfigID(107), S_OK);
  EXPECT_EQ(dialog_->OnFieldChange(0), S_OK);
  EXPECT_EQ(dialog_->m_lConfigID, 107);
  Answer("ITypeDefinition", "get_ConfigID", E_ACCESSDENIED);
  EXPECT_EQ(dialog_->OnFieldChange(0), E_ACCESSDENIED);
  EXPECT_EQ(dialog_->m_lConfigID, 107);
  EXPECT_EQ(dialog_->Notify(5), S_OK);
  EXPECT_EQ(dialog_->OnElecKeyingChange(), S_OK);
}

TEST_F(HandlersTest, EachHostEventDoesItsShareOfTheRefresh) {
  struct Case {
    const char* name;
    std::function<HRESULT(CProbeDriveModDefDlg&)> fire;
    int refreshes;
    HRESULT answer;
  };
  const Case cases[] = {
      {"TessarStateChanged(1)", [](CProbeDriveModDefDlg& d) { return d.TessarStateChanged(1); }, 0, S_OK},
      {"TessarStateChanged(0)", [](CProbeDriveModDefDlg& d) { return d.TessarStateChanged(0); }, 1, S_OK},
      {"DataChanged", [](CProbeDriveModDefDlg& d) { return d.DataChanged(); }, 1, S_OK},
      {"Reverted", [](CProbeDriveModDefDlg& d) { return d.Reverted(); }, 1, S_OK},
      {"ModuleDefinitionChanged", [](CProbeDriveModDefDlg& d) { return d.ModuleDefinitionChanged(); }, 0, E_FAIL},
      {"ModuleStatusChanged", [](CProbeDriveModDefDlg& d) { return d.ModuleStatusChanged(); }, 0, S_OK},
      {"Flush", [](CProbeDriveModDefDlg& d) { return d.Flush(); }, 0, S_OK},
      {"DirtyStateChanged", [](CProbeDriveModDefDlg& d) { return d.DirtyStateChanged(); }, 0, S_OK},
      {"ModuleDeleted", [](CProbeDriveModDefDlg& d) { return d.ModuleDeleted(); }, 0, S_OK},
  };
  ASSERT_NO_FATAL_FAILURE(OpenWithCache());
  dialog_->m_nMajorRevision = 3;
  dialog_->m_nMinorRevision = 1;
  AllowMajorRevisions(2, 3);
  model_.Answer("GetModuleTextAttribute(3, 103, 0)", S_OK, {}, u"2;3;");
  model_.Answer("GetModuleTextAttribute(3, 108, 3)", S_OK, {}, u"1;2;");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dialog_->updateControlsCalls = 0;
    model_.ClearCalls();
    EXPECT_EQ(c.fire(*dialog_), c.answer);
    EXPECT_EQ(dialog_->updateControlsCalls, c.refreshes);
    // Only a refresh of every control reads the host's revision lists again.
    EXPECT_EQ(model_.CallsOf("GetModuleTextAttribute(3, 103, 0)").size(), static_cast<size_t>(c.refreshes));
  }
  EXPECT_TRUE(Traced(u"m_nCachedSchemaInstance: 40"));
  EXPECT_EQ(Control(202).selection(), 1);
  EXPECT_EQ(Control(271).selection(), 0);

  // The refresh fails: the events that refresh every control answer its failure, and a revert still drops the
  // pending changes.
  model_.Answer("GetModuleTextAttribute(3, 103, 0)", E_FAIL);
  EXPECT_EQ(dialog_->TessarStateChanged(0), E_FAIL);
  EXPECT_EQ(dialog_->DataChanged(), E_FAIL);
  dialog_->EnableDirtyTracking();
  dialog_->MarkChanged(TRUE, FALSE);
  ASSERT_TRUE(dialog_->HasOtherChanges());
  EXPECT_EQ(dialog_->Reverted(), E_FAIL);
  EXPECT_FALSE(dialog_->HasOtherChanges());
}

TEST_F(HandlersTest, ARevisionIsValidWhenTheModelSaysExactlyOne) {
  ASSERT_NO_FATAL_FAILURE(OpenWithCache());
  for (const auto& [flag, valid] : {std::pair{1, TRUE}, std::pair{2, FALSE}}) {
    model_.Answer("GetModuleAttributeFlag(3, 106, 7, 1)", S_OK, {flag});
    BOOL answer = 5;
    EXPECT_EQ(dialog_->IsNewRevisionValid(7, 1, &answer), TRUE);
    EXPECT_EQ(answer, valid);
  }
  model_.Answer("GetModuleAttributeFlag(3, 106, 7, 1)", E_FAIL);
  BOOL answer = 5;
  EXPECT_EQ(dialog_->IsNewRevisionValid(7, 1, &answer), FALSE);
  EXPECT_EQ(answer, FALSE);
  EXPECT_EQ(Control(260).text(), u"Failed:\n\nCBaseDriveModDefDlg::IsNewRevisionValid()");
}

TEST_F(HandlersTest, OptionsNoLongerOfferedRemoveTheSafetyCardAndSetConfiguration115) {
  ASSERT_NO_FATAL_FAILURE(OpenWithCache());
  dialog_->m_nDeviceFamilyCode = 144;
  dialog_->m_nDeviceConfigCode = 8;
  model_.Answer("DoCommand(3, 163, -1, -1)", S_OK, {3});
  model_.Answer("GetModuleAttribute(3, 101, 0)", E_FAIL);

  // Never offered: nothing happens.
  dialog_->CheckSetupOptionsForS3Safety();
  EXPECT_TRUE(model_.Calls().empty());

  // Offered before; the major revision choice has no selection, so the options do not hold now.
  dialog_->m_bS3SafetyOptionsSupported = true;
  EXPECT_EQ(dialog_->CheckS3SafetyOptionsSupported(), FALSE);
  dialog_->CheckSetupOptionsForS3Safety();
  EXPECT_EQ(model_.CallsOf("DoCommand(3, 163, -1, -1)").size(), 1u);
  EXPECT_EQ(model_.CallsOf("GetModuleAttribute(3, 101, 0)").size(), 1u);
  EXPECT_TRUE(Traced(u"ERROR: Call to RemoveSafetyCard(3, 3)"));
  EXPECT_EQ(dialog_->m_lConfigID, 115);
  EXPECT_EQ(TypeDefinitionConfigId(), 115);
}

// The S3 options withdrawn by a major revision without them (12) and offered again in the same opening: the card
// the module holds comes back into the cache tree as the working tree holds it (its definition, values and texts,
// at its own port) and with it the configuration id the withdrawal replaced, so that OK keeps the module as it
// was. The card fits only the drive revision the module holds: another revision keeps the format without the card,
// and the module's revision later still brings both back. A copy without the card's values is deleted again.
TEST_F(HandlersTest, OptionsOfferedAgainPutBackTheModulesCardAndConfiguration) {
  constexpr long kModuleConfig = 116, kWithoutCard = 115;
  constexpr int kModuleMajor = 13, kCardPort = 3;
  struct Step {
    int major;  // the major revision chosen (the cache tree follows it)
    bool cardBack;
    long configId;
  };
  struct Case {
    const char* name;
    bool moduleHoldsCard;
    HRESULT copyValues;  // the copy of the card's values from the working tree
    std::vector<Step> steps;
  };
  const Case cases[] = {
      {"the module's revision", true, S_OK, {{kModuleMajor, true, kModuleConfig}}},
      {"the module holds no card", false, S_OK, {{kModuleMajor, false, kModuleConfig}}},
      {"another revision, then the module's",
       true,
       S_OK,
       {{14, false, kWithoutCard}, {kModuleMajor, true, kModuleConfig}}},
      {"the card's values cannot be copied", true, E_FAIL, {{kModuleMajor, false, kWithoutCard}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(OpenWithCache());
    project_->controller.safetyController = true;
    project_->controller.majorRevision = 30;
    Session().SetTessarMode(0);
    dialog_->m_nDeviceFamilyCode = 144;
    dialog_->m_nDeviceConfigCode = 8;
    ASSERT_EQ(dialog_->CreateDriveDBInterfaces(), 1);
    IQXDriveSchemaManager* schema = dialog_->m_pIQXDriveSchemaManager;
    ASSERT_NE(schema, nullptr);
    // The cache tree's drive, with the module's card at its port when the module holds one.
    LONG host = 0, card = 0, value = 0;
    ASSERT_EQ(schema->ExternalCreateSchemaInstance(1, 0, 144, 8, 0, 3, 1, &host), S_OK);
    CComBSTR key;
    if (c.moduleHoldsCard) {
      ASSERT_EQ(schema->ExternalCreateSchemaInstanceV2(1, 0, 160, 66, 0, 1, 2, host, &card), S_OK);
      ASSERT_EQ(schema->AddAdapterPort(host, kCardPort, card, &value), S_OK);
      ASSERT_EQ(schema->GetDeviceDefinition(card, &key), S_OK);
    }
    const int port = c.moduleHoldsCard ? kCardPort : 0;
    dialog_->m_nCachedSchemaInstance = host;
    model_.Answer("GetModuleAttribute(3, 101, 0)", S_OK, {static_cast<int>(host)});
    model_.Answer("DoCommand(3, 163, -1, -1)", S_OK, {port});
    model_.Answer("DoCommand(1, 163, 0, 0)", S_OK, {port});
    model_.Answer("UpdateDatalinksForPortDisplace", S_OK);
    model_.Answer("DoCommand(3, 112, 1, 0)", S_OK, {0});
    model_.Answer("DoCommand(3, 165, 0, 0)", S_OK, {0});
    model_.Answer("DoCommand(3, 168, " + std::to_string(host) + ", 0)", S_OK, {1});
    model_.Answer("GetModuleAttribute(3, 102, 3)", S_OK, {0});
    model_.Answer("GetPortTextAttribute(1, 3, 104)", S_OK, {}, key.m_str != nullptr ? key.m_str : u"");
    model_.Answer("GetPortTextAttribute(1, 3, 101)", S_OK, {}, u"Press guard");
    model_.Answer("GetPortTextAttribute(1, 3, 102)", S_OK, {}, u"The press's safety card");
    model_.Answer("GetModuleAttribute(1, 108, 0)", S_OK, {kModuleMajor});
    model_.Answer("GetModuleAttribute(1, 109, 0)", S_OK, {1});
    model_.Answer("GetModuleAttribute(3, 109, 0)", S_OK, {1});
    model_.Answer("DoCommand(3, 110, 1, 3)", c.copyValues, {0});
    AllowMajorRevisions(12, 14);
    ASSERT_TRUE(dialog_->m_cbMajorRevision.UpdateRevisionList(u"12;13;14;", kModuleMajor, dialog_->m_spIDriveModule));
    dialog_->m_lConfigID = kModuleConfig;
    ASSERT_EQ(dialog_->GetTypeDefinition()->put_ConfigID(kModuleConfig), S_OK);
    dialog_->m_bS3SafetyOptionsSupported = true;
    dialog_->scriptedRevisionChange = {TRUE, FALSE};
    auto choose = [&](int major) {
      model_.Answer("GetModuleAttribute(3, 108, 0)", S_OK, {major});
      dialog_->m_cbMajorRevision.SetCurSel(major - 12);
      model_.ClearCalls();
      Server().ClearCalls();
      return dialog_->OnMajorRevChange();
    };
    auto cardInCache = [&] {
      LONG at = 0;
      EXPECT_EQ(schema->GetPortSchemaInstance(host, kCardPort, &at), S_OK);
      return at;
    };

    // Major revision 12 withdraws the options: the card leaves the cache tree, the format without it is set.
    EXPECT_EQ(choose(12), S_OK);
    EXPECT_EQ(Server().Calls("DeleteDeviceFromPort").size(), c.moduleHoldsCard ? 1u : 0u);
    EXPECT_EQ(cardInCache(), 0);
    EXPECT_EQ(dialog_->m_lConfigID, kWithoutCard);
    EXPECT_EQ(TypeDefinitionConfigId(), kWithoutCard);

    for (const Step& step : c.steps) {
      SCOPED_TRACE(step.major);
      EXPECT_EQ(choose(step.major), S_OK);
      const std::vector<drivedb::test::CallRecord> made = Server().Calls("CreateSchemaInstanceV2");
      const LONG back = cardInCache();
      if (step.cardBack) {
        // A copy of the working tree's card, not a new one: its definition, then its values and texts.
        ASSERT_EQ(made.size(), 1u);
        EXPECT_EQ(made[0].inputs[1], kpl::Utf8FromUtf16(key.m_str));
        EXPECT_EQ(made[0].inputs[4], std::to_string(host));
        EXPECT_GT(back, 0);
        EXPECT_EQ(model_.CallsOf("DoCommand(3, 110, 1, 3)").size(), 1u);
        EXPECT_EQ(model_.CallsOf("SetPortTextAttribute(3, 3, 101, \"Press guard\")").size(), 1u);
        EXPECT_EQ(model_.CallsOf("SetPortTextAttribute(3, 3, 102, \"The press's safety card\")").size(), 1u);
      } else {
        EXPECT_EQ(back, 0);
        EXPECT_TRUE(model_.CallsOf("SetPortTextAttribute").empty());
        // A copy made without its values is deleted again.
        if (!made.empty()) {
          const std::vector<drivedb::test::CallRecord> deleted = Server().Calls("SetGenericData");
          ASSERT_EQ(deleted.size(), 1u);
          EXPECT_EQ(deleted[0].inputs[0], made[0].outputs.at(0));
          EXPECT_EQ(deleted[0].inputs[1], "1051");
        }
      }
      EXPECT_EQ(dialog_->m_lConfigID, step.configId);
      EXPECT_EQ(TypeDefinitionConfigId(), step.configId);
    }
    dialog_->ReleaseDriveDBInterfaces();
    dialog_.reset();
  }
}

TEST_F(HandlersTest, ASafetyCardIsRemovedOnlyWhenTheServerAnswers) {
  ASSERT_NO_FATAL_FAILURE(OpenWithCache());
  model_.Answer("GetModuleAttribute(3, 101, 0)", S_OK, {1001});
  // Without a port validation object nothing can be removed.
  EXPECT_EQ(dialog_->RemoveSafetyCard(3), FALSE);
  EXPECT_TRUE(model_.CallsOf("UpdateDatalinksForPortDisplace").empty());

  // The server refuses the query: that is no "nothing displaced".
  ASSERT_EQ(dialog_->CreateDriveDBInterfaces(), 1);
  ASSERT_NE(dialog_->m_pIQXPortValidation, nullptr);
  Server().ClearCalls();
  Server().AddFault({.operation = "DeleteDeviceFromPort", .hr = E_FAIL});
  EXPECT_EQ(dialog_->RemoveSafetyCard(3), FALSE);
  const std::vector<drivedb::test::CallRecord> calls = Server().Calls("DeleteDeviceFromPort");
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].inputs[0], "1001");
  EXPECT_EQ(calls[0].inputs[2], "3");
  EXPECT_EQ(calls[0].bracketDepth, 1);
  EXPECT_TRUE(Traced(u"ERROR: Call to DeleteDeviceFromPort(1001, 3): 80004005"));
  EXPECT_TRUE(model_.CallsOf("DoCommand(3, 165").empty());

  model_.Answer("GetModuleAttribute(3, 101, 0)", E_FAIL);
  EXPECT_EQ(dialog_->RemoveSafetyCard(3), FALSE);
  EXPECT_TRUE(Traced(u"ERROR: Call to RemoveSafetyCard(3, 3): 80004005"));
  dialog_->ReleaseDriveDBInterfaces();
}

}  // namespace
}  // namespace quenmoor_test
