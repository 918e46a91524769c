// The comparison thread's port checks as built, over instances of the drive database stand-in that the
// scripted model names as the port devices of its cache and online trees; the other phases scripted to pass.
#include <string>

#include "support/ComparisonThreadBed.h"

namespace compare_test {
namespace {

class PortPhases : public ComparisonThread {
 protected:
  LONG Create(LONG family, LONG config, LONG major, LONG minor) {
    LONG si = 0;
    EXPECT_EQ(schemaManager_->ExternalCreateSchemaInstance(1, 0, family, config, 0, major, minor, &si), S_OK);
    return si;
  }
  void PortDevices(int port, LONG project, LONG drive, int times = -1) {
    model_.Answer("GetModuleAttribute(3, 102, " + std::to_string(port) + ")", S_OK, {static_cast<int>(project)}, {},
                  times);
    model_.Answer("GetModuleAttribute(2, 102, " + std::to_string(port) + ")", S_OK, {static_cast<int>(drive)}, {},
                  times);
  }
  static std::u16string Text(const RunScript& script, const std::string& name) {
    auto found = script.seenTexts.find(name);
    return found != script.seenTexts.end() ? std::u16string(found->second.GetString()) : u"<none>";
  }
};

TEST_F(PortPhases, EachPortGetsAtMostOneBitAndASecondPassLeavesNoStaleText) {
  const LONG adapter22 = Create(0, 32, 2, 2);
  PortDevices(2, 0, adapter22);                        // only the drive
  PortDevices(3, Create(9, 0, 1, 1), 0);               // only the project
  PortDevices(4, Create(0, 32, 2, 2), Create(0, 9, 2, 2));  // another configuration
  // The same device at another revision, on the first pass only; the second pass finds the drive's alone.
  PortDevices(6, Create(20, 1, 1, 1), 0, 1);
  model_.Answer("GetModuleAttribute(2, 102, 6)", S_OK, {static_cast<int>(Create(20, 1, 2, 3))});
  PortDevices(5, Create(0, 32, 1, 1), 0);              // the module's port: skipped
  // A listed product code: after the first pass the cache's peripherals follow the drive and the ports are
  // checked again.
  model_.Answer("GetModuleAttribute(1, 129, 0)", S_OK, {2192});
  RunScript script;
  script.commModulePort = 5;
  script.real = {"VerifyPortDevices", "UpdateAllPortsCCVData"};
  script.cacheSI = Create(20, 1, 3, 1);
  Run(script);

  // The last built phase is the second UpdateAllPortsCCVData: the records as the second pass left them.
  EXPECT_TRUE(script.seen["result"]);
  EXPECT_EQ(model_.CallsOf("GetModuleAttribute(3, 102, ").size(), 2u * 13u);
  EXPECT_EQ(model_.CallsOf("GetModuleAttribute(3, 102, 5)").size(), 0u);
  EXPECT_EQ(model_.CallsOf("GetModuleAttribute(3, 102, 0)").size(), 0u);
  EXPECT_EQ(model_.CallsOf("GetModuleAttributeFlag(3, 131, 2, ").size(), 2u * 13u);
  EXPECT_EQ(script.seen["Bits1"], 0);
  EXPECT_EQ(script.seen["Bits2"], kPortOnlyInDrive);
  BSTR typeText = nullptr;
  ASSERT_EQ(schemaManager_->GetDeviceTextAttribute(adapter22, 15, &typeText), S_OK);
  EXPECT_EQ(Text(script, "DriveName2"), std::u16string(typeText));
  SysFreeString(typeText);
  EXPECT_EQ(script.seen["Bits3"], kPortOnlyInProject);
  EXPECT_EQ(script.seen["Bits4"], kPortCodesDiffer);
  EXPECT_EQ(script.seen["Bits5"], 0);
  EXPECT_EQ(script.seen["Present5"], 1);
  EXPECT_EQ(script.seen["Present2"], 0);
  EXPECT_EQ(script.seen["Present3"], 1);
  EXPECT_TRUE(script.seen["PortsChanged"]);
  EXPECT_TRUE(script.seen["PortDeviceDifferences"]);
  // Port 6 on the first pass: bit 8 with the drive's revision kept.
  EXPECT_TRUE(script.seen["PortIdentityDifferences"]);
  // On the second pass only the drive has a device there: no revision text of the first pass stays.
  EXPECT_EQ(script.seen["Bits6"], kPortOnlyInDrive);
  EXPECT_EQ(script.seen["DriveMajor6"], 0);
  EXPECT_EQ(Text(script, "ProjectRevision6"), u"");
  EXPECT_EQ(Text(script, "DriveRevision6"), u"");
  EXPECT_EQ(States().back(), drive_module::kCorrelationCompleted);
}

TEST_F(PortPhases, TheRevisionDifferenceKeepsTheDrivesRevisionAndFamiliesAreComparedThroughAModule) {
  PortDevices(6, Create(20, 1, 1, 1), Create(20, 1, 2, 3));
  RunScript revision;
  revision.real = {"VerifyPortDevices"};
  revision.cacheSI = Create(20, 1, 3, 1);
  Run(revision);
  EXPECT_EQ(revision.seen["Bits6"], kPortRevisionDiffers);
  EXPECT_EQ(revision.seen["DriveMajor6"], 2);
  EXPECT_EQ(revision.seen["DriveMinor6"], 3);
  EXPECT_EQ(Text(revision, "ProjectRevision6"), u"1.001");
  EXPECT_FALSE(revision.seen["PortsChanged"]);

  // Through a connected communication module (port 0 checked too): a device of family 9 on one side only is a
  // family difference; devices of family 0 on one side only are not.
  model_.Answer("GetModuleAttributeFlag(1, 130, 0, 0)", S_OK, {1});
  for (bool familyNine : {false, true}) {
    SCOPED_TRACE(familyNine);
    model_.ClearCalls();
    PortDevices(3, familyNine ? Create(9, 0, 1, 1) : Create(0, 9, 1, 1), 0);
    RunScript families;
    families.real = {"VerifyPortDevices", "ComparePortFamilies"};
    families.commModulePort = 5;
    families.cacheSI = Create(20, 1, 3, 1);
    Run(families);
    EXPECT_TRUE(families.seen["result"]);
    EXPECT_EQ(families.seen["DatalinkDifferences"], familyNine ? 1 : 0);
    EXPECT_EQ(model_.CallsOf("GetModuleAttribute(3, 102, 0)").size(), 1u);
  }
}

}  // namespace
}  // namespace compare_test
