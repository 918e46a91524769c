// A device whose stored data the model cannot load (a configuration script the host cannot give), changed itself in
// the module definition: the standard drive's own device at a new revision, the rating-coded drive's own device
// at a new duty rating, a multi-drive module's slot drive renamed. Each run by drivehost in a process of its own.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "drivehost_fixture.h"
#include "drivehost_network_parts.h"
#include "drivehost_project_facts.h"

namespace {

using host::testing::WithoutSignatures;

// A definition step and the device whose script the host cannot give.
struct DefinitionCase {
  const char* key;                  // of its preparation
  const char* options;              // before each command
  std::vector<std::string> setUp;   // after register, each in a process of its own
  const char* step;                 // the definition, its script in step.txt
  const char* script;
  const char* fault;
  const char* saved;                // in the file after the step
};

class DriveHostLoadKeepsDefinition : public host::testing::DriveHostFixture {
 protected:
  // The change is saved as it is into a project whose device was loaded: its new definition, rating or name, with
  // what the project stores of the device's configuration (the drive's datalink parameter among it) and the data
  // types that configuration makes. A later process, the script readable, saves the file as it is.
  void ExpectTheChangeSavedWithWhatTheDeviceStores(const DefinitionCase& c) {
    Prepare(std::string("load_keeps_definition_") + c.key, [this, &c] {
      Write("datalink.txt",
            "dialog 153 { grid 219 { choose 1 2 \"Configuration 10\" }; "
            "grid 221 { click 4 1; choose 4 2 \"Parameter5 - 5\" }; press 1 }\nmsgbox any { answer 6 }\n");
      Write("card.txt", "dialog 9026 { press 305; press 1 }\ndialog 294 { press 1 }\nmsgbox any { answer 6 }\n");
      Write("slot.txt", host::testing::kMultiDriveSlotScript);
      Write("projected.xml", host::testing::MultiDriveSystemNetwork(""));
      std::string out;
      ASSERT_EQ(Run("register", &out), 0) << out;
      for (const std::string& command : c.setUp) ASSERT_EQ(Run(c.options + command, &out), 0) << command << "\n" << out;
    });
    if (HasFatalFailure()) return;
    const std::string start = ReadFile("p.xml");
    Write("step.txt", c.script);
    std::string out;
    ASSERT_EQ(Run(c.options + std::string(c.step), &out), 0) << out;
    const std::string loaded = WithoutSignatures(ReadFile("p.xml"));
    ASSERT_TRUE(Has(loaded, c.saved)) << loaded;

    Write("p.xml", start);
    ASSERT_EQ(Run(c.fault + std::string(c.options) + c.step, &out), 0) << out;
    const std::string after = WithoutSignatures(ReadFile("p.xml"));
    EXPECT_EQ(host::testing::ChangedFacts(host::testing::StoredFacts(loaded), host::testing::StoredFacts(after)),
              std::set<std::string>());
    EXPECT_EQ(after, loaded) << out;
    ASSERT_EQ(Run(c.options + std::string("save p.xml"), &out), 0) << out;
    EXPECT_EQ(WithoutSignatures(ReadFile("p.xml")), loaded) << out;
  }
};

// The standard drive's own device (its script 10, which holds its datalink parameter) at revision 2.
TEST_F(DriveHostLoadKeepsDefinition, TheDrivesOwnDeviceAtANewRevision) {
  ExpectTheChangeSavedWithWhatTheDeviceStores(
      {"standard",
       "",
       {"new p.xml", "add p.xml --type 123 --code 276 --name Drive1 --address 192.168.1.20 --no-define",
        "define p.xml Drive1 --ui datalink.txt"},
       "define p.xml Drive1 --ui step.txt",
       "dialog 153 { select 202 \"2\"; press 1 }\nmsgbox any { answer 6 }\n",
       "--fault 'IConfigScript.GetScript[10]@module Drive1=E_FAIL:\"x\"' ",
       "<TypeDefinition ConfigID=\"10\" MajorRevision=\"2\">"});
}

// The rating-coded drive's own device at another duty rating.
TEST_F(DriveHostLoadKeepsDefinition, TheRatingCodedDrivesOwnDeviceAtANewRating) {
  ExpectTheChangeSavedWithWhatTheDeviceStores(
      {"rating_coded",
       "",
       {"new p.xml", "add p.xml --type 128 --config-id 16777332 --name Saf --address 192.168.1.50 --no-define",
        "define p.xml Saf --ui card.txt"},
       "define p.xml Saf --ui step.txt",
       "dialog 9026 { select 1002 \"index:1\"; press 1 }\nmsgbox any { answer 6 }\n",
       "--fault 'IConfigScript.GetScript[10]@module Saf=E_FAIL:\"x\"' ",
       "<DriveRatingCode>12</DriveRatingCode>"});
}

// A multi-drive module's slot drive (port 0, its own child module) renamed in the module's settings.
TEST_F(DriveHostLoadKeepsDefinition, AMultiDriveSlotDriveRenamed) {
  ExpectTheChangeSavedWithWhatTheDeviceStores(
      {"multidrive",
       "--network projected.xml ",
       {"new p.xml", "add p.xml --type 7 --name Dnb --address 4",
        "add p.xml --type 136 --code 35840 --name MD --address 5 --parent Dnb --ui slot.txt"},
       "define p.xml MD --ui step.txt",
       "dialog 103 { grid 221 { click 1 1 }; press 1 }\ndialog 104 { type 288 \"Pump_9\"; press 1 }\n"
       "msgbox any { answer 6 }\n",
       "--fault 'IConfigScript.GetScript[10]@child 0=E_FAIL:\"x\"' ",
       "<Port0Name>Pump_9</Port0Name>"});
}

}  // namespace
