// A move of a device whose stored data was not loaded, refused because the host would not take one of the writes
// that store what the device stores under its new port: a human interface module moved from the drive page
// (Peripheral Properties), a multi-drive module's drive moved to another slot in the module definition, and such a
// module's communication module the comparison moves to the drive's port. Whichever write is refused, the device
// stays at its old port with all it stores, the saved file as the project held it, and a box names both ports.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "drivehost_stored_device_fixture.h"

namespace {

using host::testing::kPeripheralScript20Fault;

class DriveHostMoveRefused : public host::testing::DriveHostStoredDevices {
 protected:
  // The multi-drive module's project with its communication module's script 20 holding a Modbus mapping, and a
  // name and description stored under its port 5, as DriveHostLoadKeeps' comparison case has it.
  std::string MultiDriveStart() {
    PrepareMultiDriveModule();
    std::string start = ReadFile("p.xml");
    Replace(start, "Data=\"515843501a0000005056010000000100000002000000050000000000000000000000\"",
            "Data=\"51584350220000005056010000000200000002000000050000000e000000f70000000000000000000000\"");
    // In the host's order of names, so that a file saved as it was read is the same bytes.
    Replace(start, "<Port5DeviceDefinition>",
            "<Port5Description>Feeds line 2</Port5Description><Port5DeviceDefinition>");
    Replace(start, "<Port5Type>", "<Port5Name>Line 2 adapter</Port5Name><Port5Type>");
    // The drive's network with its adapter at port 4, at the node the module's defaults give (63).
    std::string network = host::testing::MultiDriveSystemNetwork("");
    Replace(network, "<Attr id=\"202\" value=\"5\"/>", "<Attr id=\"202\" value=\"4\"/>");
    Replace(network, "<Port n=\"5\" template=\"ADP0-139\"", "<Port n=\"4\" template=\"ADP0-139\"");
    Replace(network, "<Param n=\"2\" value=\"5\"/>", "<Param n=\"2\" value=\"63\"/>");
    Replace(network, "<Param n=\"3\" value=\"5\"/>", "<Param n=\"3\" value=\"63\"/>");
    Write("at4-defaults.xml", network);
    return start;
  }
  // The human interface module's project, its script 20 given data of its own.
  std::string PeripheralStart() {
    PrepareDriveWithDatalinkAndPeripheral();
    std::string start = ReadFile("p.xml");
    GiveThePeripheralAScript20(start);
    return start;
  }
  // The multi-drive module M1 (type 127) with the drives Pump_1, Fan_1 and Conv_1 in slots 0 to 2.
  std::string MultiDriveSlotsStart() {
    Prepare("move_refused_slots", [this] {
      Write("slot0.txt", host::testing::SlotDriveScript(0, 0, "Pump_1"));
      Write("slot1.txt", host::testing::SlotDriveScript(1, 1, "Fan_1"));
      Write("slot2.txt", host::testing::SlotDriveScript(2, 0, "Conv_1"));
      std::string out;
      ASSERT_EQ(Run("register", &out), 0) << out;
      ASSERT_EQ(RunSession("", {"new p.xml", "add p.xml --type 127 --name M1 --address 5 --no-define",
                                "define p.xml M1 --ui slot0.txt", "define p.xml M1 --ui slot1.txt",
                                "define p.xml M1 --ui slot2.txt"},
                           &out),
                0)
          << out;
    });
    return ReadFile("p.xml");
  }
  // How many properties a stored part holds under port `port`.
  static int PortPropertiesIn(const std::string& part, int port) {
    const std::string opening = "<Port" + std::to_string(port);
    int count = 0;
    for (size_t at = part.find(opening); at != std::string::npos; at = part.find(opening, at + 1)) ++count;
    return count;
  }
};

// Each move with the first and the last of its writes under the new port refused: the stored part of the module
// (the drive with the peripheral's child module; the multi-drive module's own object with its scripts) is byte for
// byte as the project held it, the device shown at its old port (the definition cancelled, the comparison
// stopped), nothing reported taken into the project.
TEST_F(DriveHostMoveRefused, ADeviceWhoseStoredDataCannotAllGoUnderItsNewPortStaysWithAllOfIt) {
  // Both prepared before any case runs: a preparation asked for after a failure is not kept for the next case.
  const std::string peripheralStart = PeripheralStart();
  const std::string multiDriveStart = MultiDriveStart();
  const std::string slotsStart = MultiDriveSlotsStart();
  if (HasFatalFailure()) return;
  struct Move {
    const char* what;
    const std::string& start;
    std::function<std::string(const std::string&)> stored;  // the part of the file the move must leave as it was
    const char* object;                   // the host object that stores it, as a fault names it
    int oldPort;
    int newPort;
    const char* options;  // the fault that keeps the device's stored data from being loaded, and the network
    const char* command;
    const char* script;
    const char* shown;     // what the command's report must show after the refusal
    const char* notShown;  // nor this
  };
  const Move moves[] = {
      {"the drive page's move of a peripheral", peripheralStart,
       [](const std::string& text) { return DriveStored(text); }, "child 3", 3, 4, kPeripheralScript20Fault,
       "page p.xml Drive1 --page drive",
       "ddb-answer properties move 4\ntree 1039 { rclick \"3 Human Interface Module\" }\nmenu { pick 32048 }\n",
       "ports: [0 Drive 20] [3 Human Interface Module] [5 Ethernet Adapter]", "[4 Human Interface Module]"},
      {"the module definition's move of a drive to another slot (Conv_1, its child UId 4, from slot 2 to 0)",
       slotsStart, [](const std::string& text) { return ModuleOf(text, 4); }, "child 2", 2, 0,
       "--fault 'IConfigScript.GetScript[10]@child 2=E_FAIL:\"x\"' ", "define p.xml M1",
       "ddb-answer UI-7 \"1\"\ndialog 103 { grid 221 { click 9 1 }; press 1 }\n"
       "dialog 104 { select 204 \"index:0\"; press 1 }\nmsgbox any { answer 6 }\n",
       "[ok] define: M1: cancelled", "define: M1: S_OK"},
      {"the comparison's move of a communication module", multiDriveStart,
       [](const std::string& text) { return OwnPartOf(text, "MD"); }, "module MD", 5,
       4, "--fault 'IConfigScript.GetScript[20]@module MD=E_FAIL:\"x\"' --network at4-defaults.xml ",
       "compare p.xml MD --engine dialogs",
       "msgbox text~\"communication module is at port\" { answer 1 }\n", "(state 8: stopped)",
       "taken into the project"},
  };
  for (const Move& move : moves) {
    const std::string& start = move.start;
    const std::string stored = move.stored(start);
    const int writes = PortPropertiesIn(stored, move.oldPort);
    ASSERT_GE(writes, 3) << move.what << "\n" << stored;
    const std::string box = "msgbox text~\"The device at port " + std::to_string(move.oldPort) +
                            " could not be moved to port " + std::to_string(move.newPort) + "\" { answer 1 }\n";
    Write("move.txt", std::string(move.script) + box);
    for (int refused : {1, writes}) {
      SCOPED_TRACE(std::string(move.what) + ": write " + std::to_string(refused) + " of " + std::to_string(writes) +
                   " refused");
      Write("p.xml", start);
      const std::string fault = "--fault 'IExtendedProperties.put_Property[Port" + std::to_string(move.newPort) +
                                "]@" + move.object + "#" + std::to_string(refused) + "=E_FAIL:\"disk full\"' ";
      std::string out;
      Run(fault + move.options + move.command + " --ui move.txt", &out);
      EXPECT_FALSE(Has(out, "step not reached")) << out;
      EXPECT_TRUE(Has(out, move.shown)) << out;
      EXPECT_FALSE(Has(out, move.notShown)) << out;
      const std::string after = ReadFile("p.xml");
      EXPECT_EQ(move.stored(after), stored) << out;
      EXPECT_TRUE(after == start) << "the saved file differs from the project's";
      EXPECT_EQ(host::testing::ChangedFacts(host::testing::StoredFacts(start), host::testing::StoredFacts(after)),
                std::set<std::string>());
    }
  }
}

}  // namespace
