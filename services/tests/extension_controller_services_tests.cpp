// The drive module object's controller services and module queries: the wrapper bound once, the connection's
// value kept in its range, the direct communication path, the safety card port and the safety datalinks.
#include "extension_host_fixture.h"

namespace {

using extension_test::ExtensionInHostTest;
using extension_test::ObservedExtension;
using extension_test::Utf8;

// The wrapper is bound in the first post-init and never asked for again; a module that does not answer
// IModuleInternal leaves it unbound, and it is not asked again either.
TEST_F(ExtensionInHostTest, ControllerServicesAreBoundOnce) {
  ObservedExtension* ext = AddDrive();
  ASSERT_NE(ext, nullptr);
  EXPECT_EQ(ext->ControllerServicesBound(), 1);
  EXPECT_NE(ext->Controller().GetDispatch(), nullptr);
  host::Runtime().log.Clear();
  ext->AcquireDispatchInterface();
  EXPECT_TRUE(host::Runtime().log.Records().empty());

  ext->ControllerServicesBound() = 0;
  ext->Controller().DetachDispatch();
  host::Runtime().faults.Refuse("Drive1", IID_IModuleInternal);
  ext->AcquireDispatchInterface();
  EXPECT_EQ(ext->ControllerServicesBound(), 1);
  EXPECT_EQ(ext->Controller().GetDispatch(), nullptr);
  host::Runtime().faults.Clear();
  host::Runtime().log.Clear();
  ext->AcquireDispatchInterface();
  EXPECT_TRUE(host::Runtime().log.Records().empty());
}

// The connection's value is brought into its range: below it to the low limit, above it to the high limit.
TEST_F(ExtensionInHostTest, ClampWritesTheLimitOnlyForAValueOutsideTheRange) {
  ObservedExtension* ext = AddDrive();
  ASSERT_NE(ext, nullptr);
  struct Case {
    const char* value;
    std::vector<std::string> writes;
  };
  for (const Case& c : {Case{"50", {"put_RPI(100)"}}, Case{"300", {"put_RPI(200)"}}, Case{"150", {}},
                        Case{"100", {}}, Case{"200", {}}}) {
    SCOPED_TRACE(c.value);
    host::Runtime().faults.Clear();
    host::Runtime().faults.SetAnswer("IConnection", "get_RPI", "Drive1", S_OK, {c.value});
    host::Runtime().faults.SetAnswer("IConnection", "GetRPIRange", "Drive1", S_OK, {"100", "200"});
    host::Runtime().log.Clear();
    ext->ClampConnectionValue(1);
    std::vector<std::string> writes;
    for (const std::string& call : CallsOf("IConnection"))
      if (call.rfind("put_RPI", 0) == 0) writes.push_back(call);
    EXPECT_EQ(writes, c.writes);
  }
  // The safety config id takes connection 2; a failed range read ends the operation without a write.
  host::Runtime().faults.Clear();
  Fail("IConnection", "GetRPIRange");
  host::Runtime().log.Clear();
  ext->ClampConnectionValue(ObservedExtension::kConfigIdSafetyConnection);
  EXPECT_EQ(CallsOf("IModule"), std::vector<std::string>{"get_ConnectionInterface(2)"});
  EXPECT_EQ(Count("IConnection.put_RPI"), 0u);
}

// The direct path of a module new in the project is not read; a stored module's is read from the controller
// and spliced (the splicing of the communication layer gives its own form).
TEST_F(ExtensionInHostTest, DirectPathIsReadOnlyForAStoredModule) {
  ObservedExtension* ext = AddDrive();
  ASSERT_NE(ext, nullptr);
  host::Runtime().log.Clear();
  CString path(u"untouched");
  EXPECT_EQ(ext->GetDirectCommPath(path), 0);
  EXPECT_EQ(Utf8(path), "untouched");
  EXPECT_EQ(Count("IDispController.GetProperty"), 0u);

  drive_->Commit();
  ext = Reopen();
  ASSERT_NE(ext, nullptr);
  ASSERT_EQ(ext->NewInProject(), 0);
  project_->controller.commPath = u"";  // the workstation is on the controller's own network
  host::Runtime().log.Clear();
  EXPECT_EQ(ext->GetDirectCommPath(path), 1);
  EXPECT_EQ(Count("IDispController.GetProperty"), 2u);
  EXPECT_EQ(Utf8(path).rfind("!!!CIPPATH!!!TCP-1!", 0), 0u) << Utf8(path);

  // A path that cannot be spliced is an empty text, still a success.
  project_->controller.commDriver = u"";
  project_->controller.commPath = u"zz";
  EXPECT_EQ(ext->GetDirectCommPath(path), 1);
  EXPECT_TRUE(path.IsEmpty()) << Utf8(path);
  // A property the controller does not give fails.
  host::Runtime().faults.Add([] {
    host::FaultRule rule;
    rule.iface = "IDispController";
    rule.method = "GetProperty";
    rule.argument = "DirectCommPathExtension";
    rule.hr = DISP_E_EXCEPTION;
    return rule;
  }());
  EXPECT_EQ(ext->GetDirectCommPath(path), 0);
}

// The stored port is read as every stored number is: a text read otherwise, or no port, names no card (-1).
TEST_F(ExtensionInHostTest, SafetyCardPortIsTheStoredNumber) {
  ObservedExtension* ext = AddDrive();
  ASSERT_NE(ext, nullptr);
  struct Case {
    const char16_t* stored;  // null: absent
    int port;
  };
  for (const Case& c : {Case{u"3", 3}, Case{u"03", 3}, Case{u"0", 0}, Case{u"14", 14}, Case{nullptr, -1},
                        Case{u"", -1}, Case{u"x", -1}, Case{u"12abc", -1}, Case{u" 3", -1}, Case{u"0x3", -1},
                        Case{u"15", -1}, Case{u"-1", -1}}) {
    SCOPED_TRACE(c.stored != nullptr ? Utf8(std::u16string(c.stored)) : "absent");
    drive_->working.publicProperties.erase(u"SafetyCardPort");
    if (c.stored != nullptr) {
      host::PropertyValue value;
      value.value = CComBSTR(c.stored);
      drive_->working.publicProperties[u"SafetyCardPort"] = value;
    }
    EXPECT_EQ(ext->GetSafetyCardPort(), c.port);
  }
  host::Runtime().faults.Refuse("Drive1", IID_IExtendedProperties);
  EXPECT_EQ(ext->GetSafetyCardPort(), -1);
}

// Only the safety drive (product type 143) answers the datalink question; another leaves the flag 1 and fails.
TEST_F(ExtensionInHostTest, SafetyDatalinksAreAnsweredOnlyForTheSafetyDrive) {
  ObservedExtension* ext = AddDrive();
  ASSERT_NE(ext, nullptr);
  Answer("IModule", "get_ProductType", {"140"});
  int flag = 0;
  EXPECT_EQ(ext->AreWeSafetyAndHaveDatalinks(1, &flag, kTreeCache), 0);
  EXPECT_EQ(flag, 1);
  host::Runtime().faults.Clear();
  Fail("IModule", "get_ProductType");
  flag = 0;
  EXPECT_EQ(ext->AreWeSafetyAndHaveDatalinks(1, &flag, kTreeCache), 0);
  EXPECT_EQ(flag, 1);
  host::Runtime().faults.Clear();
  int value = 0;
  EXPECT_EQ(ext->GetConfigIdAttribute(&value), 1);
  EXPECT_EQ(value, 1);
  EXPECT_EQ(ext->GetHostFamilyClass(&value), 1);
  EXPECT_EQ(value, 1);  // the drive's family is not one of the second class (nor read without a tree)
}

}  // namespace
