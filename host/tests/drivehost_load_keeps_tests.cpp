// A drive whose stored device data the model cannot wholly load: a device of a revision the drive database lacks
// (as on a workstation without that device's database), or a configuration script the host cannot give. What
// the project stores of the drive and of its other devices outlives a save, an apply, a definition cancelled and
// the addition of another module, and a datalink change that would lose it is refused, each run by drivehost in a
// process of its own.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <string>

#include "drivehost_stored_device_fixture.h"

namespace {

using DriveHostLoadKeeps = host::testing::DriveHostStoredDevices;
using host::testing::kAdapterScript20Fault;
using host::testing::kEveryScript20Fault;
using host::testing::kPeripheralScript20Fault;
using host::testing::WithoutSignatures;

// Each way the load falls short, with each step that saves the drive: Drive1's module, its devices' properties and
// scripts and its data types stay as the file holds them (the adapter's datalink enable, script 20 parameter 41,
// among them); the other devices are loaded, so nothing of theirs is written over with defaults.
TEST_F(DriveHostLoadKeeps, AStoredDeviceTheModelCannotLoadLeavesTheDrivesStoredDataAsItIs) {
  PrepareDriveWithDatalinkAndPeripheral();
  if (HasFatalFailure()) return;
  const std::string prepared = ReadFile("p.xml");
  ASSERT_EQ(host::testing::StoredFacts(prepared).count("Drive1/5|script 20 parameter 41"), 1u) << prepared;
  ASSERT_EQ(host::testing::StoredFacts(prepared).at("Drive1/5|script 20 parameter 41"), "1") << prepared;
  ASSERT_NE(prepared.find("<Member Name=\"Parameter5\""), std::string::npos) << prepared;

  struct Shortfall {
    const char* name;
    std::function<void(std::string&)> edit;  // of the prepared file
    const char* options;                     // before the step's command
  };
  const Shortfall shortfalls[] = {
      {"a peripheral of a revision the database lacks",
       [](std::string& text) {
         Replace(text, "<Port3DeviceDefinition>00020000000000000013000100000000FFFF00000101",
                 "<Port3DeviceDefinition>00020000000000000013000100000000FFFF00000109");
       },
       ""},
      {"the drive of a revision the database lacks",
       [](std::string& text) {
         Replace(text, "<Port0DeviceDefinition>00020000001400000001000100000000FFFF00000103",
                 "<Port0DeviceDefinition>00020000001400000001000100000000FFFF00000109");
         Replace(text, "ProductCode=\"276\" Major=\"3\"", "ProductCode=\"276\" Major=\"9\"");
         Replace(text, "MajorRevision=\"3\"", "MajorRevision=\"9\"");
       },
       ""},
      {"the adapter's script 20 the host cannot give", [](std::string&) {}, kAdapterScript20Fault},
      {"no script 20 the host can give", [](std::string&) {}, kEveryScript20Fault},
  };
  const char* const steps[] = {"save p.xml", "apply p.xml Drive1", "define p.xml Drive1 --ui cancel.txt",
                               "add p.xml --type 123 --code 276 --name Drive2 --address 192.168.1.21 --no-define"};
  for (const Shortfall& shortfall : shortfalls) {
    std::string start = prepared;
    shortfall.edit(start);
    if (HasFatalFailure()) return;
    for (const char* step : steps) {
      SCOPED_TRACE(std::string(shortfall.name) + ": " + step);
      Write("p.xml", start);
      std::string out;
      ASSERT_EQ(Run(std::string(shortfall.options) + step, &out), 0) << out;
      const std::string after = ReadFile("p.xml");
      EXPECT_EQ(DriveFactsChanged(start, after), std::set<std::string>());
      EXPECT_EQ(DriveStored(after), DriveStored(start)) << out;
    }
  }
}

// A device whose stored data could not be loaded (its script 20 the host could not give) and that the user deletes
// from the drive page still goes, its stored data with it; the rest of the drive stays as the file holds it.
TEST_F(DriveHostLoadKeeps, ADeviceWhoseStoredDataWasNotLoadedStillGoesWhenDeleted) {
  PrepareDriveWithDatalinkAndPeripheral();
  if (HasFatalFailure()) return;
  const std::string start = ReadFile("p.xml");
  const std::string peripheral = ModuleOf(start, 3);
  ASSERT_NE(peripheral.find("<Port3DeviceDefinition>"), std::string::npos) << start;
  Write("delete.txt",
        "tree 1039 { rclick \"3 Human Interface Module\" }\nmenu { pick 32006 }\nmsgbox any { answer 6 }\n");
  std::string out;
  ASSERT_EQ(Run(std::string(kPeripheralScript20Fault) + "page p.xml Drive1 --page drive --ui delete.txt", &out), 0)
      << out;
  EXPECT_TRUE(Has(out, "ports: [0 Drive 20] [5 Ethernet Adapter]")) << out;
  const std::string after = ReadFile("p.xml");
  EXPECT_EQ(ModuleOf(after, 3), "") << after;
  std::string expected = start;
  expected.erase(expected.find(peripheral), peripheral.size());
  EXPECT_EQ(DriveFactsChanged(expected, after), std::set<std::string>());
  EXPECT_EQ(DriveStored(after), DriveStored(expected)) << out;
}

// A change elsewhere in the definition (the drive's revision, its configuration) makes the working tree anew from
// the dialog's copy, where a device whose stored data was not loaded is the same device: what the project stores
// of it (the adapter's datalink enable, the peripheral's script 20) and the data types stay as the file holds
// them, and the change is saved. A later process, the script readable, reads them back and saves them as they are.
TEST_F(DriveHostLoadKeeps, ADefinitionChangedElsewhereLeavesTheStoredDataOfADeviceNotLoaded) {
  PrepareDriveWithDatalinkAndPeripheral();
  if (HasFatalFailure()) return;
  std::string start = ReadFile("p.xml");
  GiveThePeripheralAScript20(start);
  if (HasFatalFailure()) return;
  Write("revision.txt", "dialog 153 { select 202 \"2\"; press 1 }\nmsgbox any { answer 6 }\n");
  Write("configuration.txt",
        "dialog 153 { grid 219 { choose 1 2 \"Configuration 11\" }; press 1 }\nmsgbox any { answer 6 }\n");
  struct Change {
    const char* script;
    const char* saved;  // in the file after it
  };
  const Change changes[] = {{"revision.txt", "<TypeDefinition ConfigID=\"10\" MajorRevision=\"2\">"},
                            {"configuration.txt", "<TypeDefinition ConfigID=\"11\" MajorRevision=\"3\">"}};
  // Datalink A's parameter 310, which Drive1's own script stores, as the file holds it.
  std::map<std::string, std::string> datalinkA;
  for (const auto& [key, value] : host::testing::StoredFacts(start))
    if (key.rfind("Drive1", 0) == 0 && key.size() > 14 && key.compare(key.size() - 14, 14, " parameter 310") == 0)
      datalinkA[key] = value;
  ASSERT_EQ(datalinkA.size(), 1u) << start;
  ASSERT_EQ(datalinkA.begin()->second, "5") << start;
  for (const char* fault : {kAdapterScript20Fault, kPeripheralScript20Fault, kEveryScript20Fault}) {
    for (const Change& change : changes) {
      SCOPED_TRACE(std::string(fault) + change.script);
      Write("p.xml", start);
      std::string out;
      ASSERT_EQ(Run(std::string(fault) + "define p.xml Drive1 --ui " + change.script, &out), 0) << out;
      ASSERT_TRUE(Has(out, "[ok] define: Drive1: S_OK, dirty")) << out;
      const std::string defined = ReadFile("p.xml");
      EXPECT_TRUE(Has(ModuleOf(defined, 1), change.saved)) << defined;
      for (int device : {2, 3}) EXPECT_EQ(ModuleOf(defined, device), ModuleOf(start, device)) << device;
      EXPECT_EQ(ConnectionTypes(defined), ConnectionTypes(start));
      EXPECT_EQ(host::testing::StoredFacts(defined)[datalinkA.begin()->first], "5");

      ASSERT_EQ(Run("save p.xml", &out), 0) << out;
      EXPECT_EQ(DriveStored(ReadFile("p.xml")), DriveStored(defined)) << out;
    }
  }
}

// An upload takes the drive's values into a device whose stored data was not loaded (its script 20 the host could
// not give): the device then holds the drive's configuration, so the save writes it as the same upload into a
// loaded project does, and the next comparison, in a process of its own, finds the drive in sync. Either engine, the
// whole drive or the device's port alone. An upload of the drive's datalinks alone, the device left as it was,
// gives the connection the data types of the datalinks taken, as in a loaded project: the device's values make
// none of them. A comparison that moves nothing leaves the file as it was.
TEST_F(DriveHostLoadKeeps, AnUploadTakesTheDrivesValuesIntoADeviceWhoseStoredDataWasNotLoaded) {
  PrepareDriveWithDatalinkAndPeripheral();
  if (HasFatalFailure()) return;
  const std::string start = ReadFile("p.xml");
  const std::string peripheralAtPort3 =
      "    <Port n=\"3\" template=\"HIM0-19\" family=\"0\" config=\"19\" rev=\"1.1\" lang=\"0\" languages=\"0\"\n"
      "          vendor=\"1\" deviceType=\"12\" productCode=\"4864\" serial=\"0x00F21103\" productName=\"HIM\">\n"
      "      <Attr id=\"23\" value=\"0\"/>PARAMETER\n    </Port>\n"
      "    <Port n=\"5\" template=\"ADP0-32\"";
  // Drive1 with the human interface module at port 3 and no datalink (io.xml), or as the project defines it
  // (datalink A with parameter 5), the module's parameter 3 at 9 (drive.xml).
  std::string io = DefaultNetworkText();
  std::string withIt = peripheralAtPort3;
  Replace(withIt, "PARAMETER", "");
  Replace(io, "    <Port n=\"5\" template=\"ADP0-32\"", withIt);
  std::string drive = DefaultNetworkText();
  withIt = peripheralAtPort3;
  Replace(withIt, "PARAMETER", "<Param n=\"3\" value=\"9\"/>");
  Replace(drive, "    <Port n=\"5\" template=\"ADP0-32\"", withIt);
  Replace(drive, "<Param n=\"1\" value=\"0\"/>", "<Param n=\"1\" value=\"0\"/><Param n=\"310\" value=\"5\"/>");
  Replace(drive, "<Enables configured=\"0x01\" active=\"0x01\"/>", "<Enables configured=\"0x03\" active=\"0x03\"/>");
  if (HasFatalFailure()) return;
  Write("io.xml", io);
  Write("drive.xml", drive);

  constexpr char kPeripheralTaken[] =
      "upload into the project, port 3: its configuration taken whole; parameter 3: none -> 9";
  struct Choice {
    const char* what;
    const char* network;
    const char* options;  // after "compare p.xml Drive1"
    const char* script;
    const char* taken;  // a line of the upload, nullptr for a comparison that moves nothing
  };
  const Choice choices[] = {
      {"worker, upload", "drive.xml", "", "await 9062 { press 7561 }\n", kPeripheralTaken},
      {"dialogs, upload", "drive.xml", "--engine dialogs", "dialog 9008 { press 7553 }\n", kPeripheralTaken},
      {"dialogs, upload of port 3", "drive.xml", "--engine dialogs --port 3", "dialog 9008 { press 7553 }\n",
       kPeripheralTaken},
      {"dialogs, the datalinks and port 0 uploaded", "io.xml", "--engine dialogs --port 0",
       "dialog 9026 { press 7502; press 7572 }\ndialog 9008 { press 7553 }\n",
       "upload into the project, port 0: parameter 310: 5 -> 0"},
      {"dialogs, closed", "drive.xml", "--engine dialogs", "dialog 9008 { press 7565 }\n", nullptr},
  };
  for (const Choice& choice : choices) {
    SCOPED_TRACE(choice.what);
    Write("choice.txt", choice.script);
    const std::string network = std::string("--network ") + choice.network + " ";
    const std::string command = network + "compare p.xml Drive1 " + choice.options + " --ui choice.txt";
    Write("p.xml", start);
    std::string out;
    ASSERT_EQ(Run(command, &out), choice.taken != nullptr ? 0 : 1) << out;
    const std::string loaded = WithoutSignatures(ReadFile("p.xml"));
    if (choice.taken != nullptr) {
      ASSERT_TRUE(Has(out, choice.taken)) << out;
    } else {
      EXPECT_EQ(loaded, WithoutSignatures(start));
    }
    Write("p.xml", start);
    EXPECT_EQ(Run(kPeripheralScript20Fault + command, &out), choice.taken != nullptr ? 0 : 1) << out;
    const std::string after = ReadFile("p.xml");
    EXPECT_EQ(DriveFactsChanged(loaded, WithoutSignatures(after)), std::set<std::string>());
    EXPECT_EQ(ConnectionTypes(after), ConnectionTypes(loaded));
    EXPECT_EQ(WithoutSignatures(after), loaded) << out;
    if (choice.taken == nullptr) continue;
    ASSERT_EQ(Run(network + "compare p.xml Drive1 --engine dialogs", &out), 0) << out;
    EXPECT_TRUE(Has(out, "[ok] compare: Drive1: in sync")) << out;
  }
}

// A drive file imported from the drive page takes the file's adapter at port 4 in place of the project's at port 5
// (the project's adapter moved there, given the file's configuration with the project's addresses). Where the
// adapter's stored data was not loaded (its script 20 the host could not give), the import still gives it the
// file's configuration: the file saved is the one the import into a loaded project saves, and a later process
// saves it as it is.
TEST_F(DriveHostLoadKeeps, AnImportGivesTheFilesConfigurationToAnAdapterWhoseStoredDataWasNotLoaded) {
  PrepareDriveWithDatalinkAndPeripheral();
  if (HasFatalFailure()) return;
  const std::string start = ReadFile("p.xml");
  Write("import.txt",
        "tree 1039 { rclick \"0 Drive 20\" }\nmenu { pick 32036 }\n"
        "file-open { choose \"C:\\Program Files\\DriveDB\\DriveDBData\\DriveFiles\\F3-drive20-moved.drv\" }\n"
        "dialog 9025 { tree 7574 { state-click \"4 Ethernet Adapter\" }; press 7573 }\n");
  const std::string command = "page p.xml Drive1 --page drive --ui import.txt";
  std::string out;
  ASSERT_EQ(Run(command, &out), 0) << out;
  ASSERT_TRUE(Has(out, "ports: [0 Drive 20] [3 Human Interface Module] [4 Ethernet Adapter]")) << out;
  const std::string imported = WithoutSignatures(ReadFile("p.xml"));
  ASSERT_NE(ModuleOf(imported, 2), ModuleOf(WithoutSignatures(start), 2));

  Write("p.xml", start);
  ASSERT_EQ(Run(kAdapterScript20Fault + command, &out), 0) << out;
  EXPECT_TRUE(Has(out, "ports: [0 Drive 20] [3 Human Interface Module] [4 Ethernet Adapter]")) << out;
  EXPECT_EQ(DriveFactsChanged(imported, WithoutSignatures(ReadFile("p.xml"))), std::set<std::string>());
  EXPECT_EQ(WithoutSignatures(ReadFile("p.xml")), imported) << out;
  ASSERT_EQ(Run("save p.xml", &out), 0) << out;
  EXPECT_EQ(DriveStored(WithoutSignatures(ReadFile("p.xml"))), DriveStored(imported)) << out;
}

// A device whose stored data was not loaded, moved to another port from the drive page (Peripheral Properties),
// takes what the project stores of it along: its child module stores its properties under the new port and its
// scripts as they were, and a later process reads it there and saves it as it is.
TEST_F(DriveHostLoadKeeps, ADeviceWhoseStoredDataWasNotLoadedTakesItAlongWhenMoved) {
  PrepareDriveWithDatalinkAndPeripheral();
  if (HasFatalFailure()) return;
  std::string start = ReadFile("p.xml");
  GiveThePeripheralAScript20(start);
  if (HasFatalFailure()) return;
  std::string expected = start;
  const std::string peripheral = ModuleOf(start, 3);
  std::string moved = peripheral;
  Replace(moved, "Address=\"3\" Name=\"3\"", "Address=\"4\" Name=\"4\"");
  for (size_t at = moved.find("Port3"); at != std::string::npos; at = moved.find("Port3", at + 5))
    moved.replace(at, 5, "Port4");
  Replace(expected, peripheral, moved);
  if (HasFatalFailure()) return;
  Write("move.txt",
        "ddb-answer properties move 4\ntree 1039 { rclick \"3 Human Interface Module\" }\nmenu { pick 32048 }\n");
  for (const char* fault : {kPeripheralScript20Fault, kEveryScript20Fault}) {
    SCOPED_TRACE(fault);
    Write("p.xml", start);
    std::string out;
    ASSERT_EQ(Run(std::string(fault) + "page p.xml Drive1 --page drive --ui move.txt", &out), 0) << out;
    EXPECT_TRUE(Has(out, "ports: [0 Drive 20] [4 Human Interface Module] [5 Ethernet Adapter]")) << out;
    const std::string after = ReadFile("p.xml");
    EXPECT_EQ(DriveFactsChanged(expected, after), std::set<std::string>());
    EXPECT_EQ(DriveStored(after), DriveStored(expected)) << out;

    ASSERT_EQ(Run("save p.xml", &out), 0) << out;
    EXPECT_EQ(DriveStored(ReadFile("p.xml")), DriveStored(expected)) << out;
    ASSERT_EQ(Run("show p.xml Drive1", &out), 0) << out;
    EXPECT_TRUE(Has(out, "child 4: UId 3, address 4, key 1/123/4864 1.1 Human Interface Module")) << out;
  }
}

// The comparison finds a multi-drive module's communication module (the node adapter its own object holds, not a
// child) at another port of the drive, and OK moves it there: the same device, whether its stored data was loaded or
// not (its script 20 the host could not give). What the module stores of it (its name, description and definition,
// and the Modbus mapping its script 20 holds beside its node) is then stored under the drive's port as the file held
// it under the old one, the scripts as they were; a later process reads it there and saves it as it is.
TEST_F(DriveHostLoadKeeps, ACommunicationModuleTheComparisonMovesKeepsWhatItStores) {
  PrepareMultiDriveModule();
  if (HasFatalFailure()) return;
  std::string start = ReadFile("p.xml");
  // Script 20 with the Modbus mapping of the first drive (parameter 14: 247) after the node (parameter 2: 5).
  Replace(start, "Data=\"515843501a0000005056010000000100000002000000050000000000000000000000\"",
          "Data=\"51584350220000005056010000000200000002000000050000000e000000f70000000000000000000000\"");
  Replace(start, "<Port5Type>Node Adapter</Port5Type>",
          "<Port5Type>Node Adapter</Port5Type><Port5Name>Line 2 adapter</Port5Name>"
          "<Port5Description>Feeds line 2</Port5Description>");
  if (HasFatalFailure()) return;
  ASSERT_EQ(host::testing::StoredFacts(start).at("MD|script 20 parameter 14"), "247");
  std::map<std::string, std::string> expected;
  for (const auto& [property, value] : OwnPropertiesOf(start, "MD"))
    expected[property.rfind("Port5", 0) == 0 ? "Port4" + property.substr(5) : property] = value;
  ASSERT_EQ(expected.count("Port4DeviceDefinition"), 1u) << start;
  expected["CommModulePort"] = "4";

  // The drive's network with its adapter at port 4, holding the node the module's stored data gives it or, where
  // that was not loaded, the node its defaults give (63): another node stops the comparison before the move.
  std::string atPort4 = host::testing::MultiDriveSystemNetwork("");
  Replace(atPort4, "<Attr id=\"202\" value=\"5\"/>", "<Attr id=\"202\" value=\"4\"/>");
  Replace(atPort4, "<Port n=\"5\" template=\"ADP0-139\"", "<Port n=\"4\" template=\"ADP0-139\"");
  std::string atPort4Defaults = atPort4;
  Replace(atPort4, "<Param n=\"3\" value=\"5\"/>", "<Param n=\"3\" value=\"5\"/><Param n=\"14\" value=\"247\"/>");
  Replace(atPort4Defaults, "<Param n=\"2\" value=\"5\"/>", "<Param n=\"2\" value=\"63\"/>");
  Replace(atPort4Defaults, "<Param n=\"3\" value=\"5\"/>", "<Param n=\"3\" value=\"63\"/>");
  if (HasFatalFailure()) return;
  Write("at4.xml", atPort4);
  Write("at4-defaults.xml", atPort4Defaults);
  Write("move.txt", "msgbox text~\"communication module is at port\" { answer 1 }\n");

  struct Case {
    const char* what;
    const char* options;
    int code;  // the comparison's: the mapping the project keeps and the drive lacks is a difference left
  };
  const Case cases[] = {
      {"its stored data loaded", "--network at4.xml ", 0},
      {"its stored data not loaded",
       "--fault 'IConfigScript.GetScript[20]@module MD=E_FAIL:\"x\"' --network at4-defaults.xml ", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Write("p.xml", start);
    std::string out;
    EXPECT_EQ(Run(std::string(c.options) + "compare p.xml MD --engine dialogs --ui move.txt", &out), c.code) << out;
    ASSERT_TRUE(Has(out, "[ok] compare: MD: taken into the project: port 0: Communication module port: project 5, "
                         "drive 4;"))
        << out;
    const std::string after = ReadFile("p.xml");
    EXPECT_EQ(OwnPropertiesOf(after, "MD"), expected) << OwnPartOf(after, "MD");
    EXPECT_EQ(OwnScriptsOf(after, "MD"), OwnScriptsOf(start, "MD"));

    ASSERT_EQ(Run("--network at4.xml apply p.xml MD", &out), 0) << out;
    EXPECT_EQ(OwnPropertiesOf(ReadFile("p.xml"), "MD"), expected) << out;
    EXPECT_EQ(OwnScriptsOf(ReadFile("p.xml"), "MD"), OwnScriptsOf(start, "MD")) << out;
    ASSERT_EQ(Run("--network at4.xml show p.xml MD", &out), 0) << out;
    EXPECT_TRUE(Has(out, "model: config id 1, comm module port 4")) << out;
    const size_t port4 = out.find("model: port 4: ");
    ASSERT_NE(port4, std::string::npos) << out;
    EXPECT_TRUE(Has(out.substr(port4, out.find('\n', port4) - port4),
                    "family 0, config 140, revision 2.2, name \"Line 2 adapter\""))
        << out;
  }
}

}  // namespace

namespace {

// A datalink ticked in the module definition (B, with parameter 6) where a device whose values hold the datalinks
// (the adapter, whose enables they are) holds its defaults, its script 20 the host could not give: the dialog shows
// its defaults (datalink A unticked), so its OK would write those over what the project stores and lose the change
// the saves cannot write. OK is refused with a box naming the port, the dialog staying open, and Cancel leaves the
// file as it was. Where only the peripheral's stored data was not loaded, or none, the change is saved.
TEST_F(DriveHostLoadKeeps, ADatalinkChangeIsRefusedWhereItsDeviceHoldsDefaults) {
  PrepareDriveWithDatalinkAndPeripheral();
  if (HasFatalFailure()) return;
  const std::string start = ReadFile("p.xml");
  constexpr char kTickB[] = "dialog 153 { grid 221 { click 6 1; choose 6 2 \"Parameter6 - 6\" }; press 1 }\n";
  struct Case {
    const char* fault;
    const char* refusedPort;  // nullptr where the change is saved
  };
  const Case cases[] = {{"", nullptr}, {kPeripheralScript20Fault, nullptr}, {kAdapterScript20Fault, "5"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    Write("p.xml", start);
    Write("tick.txt", c.refusedPort == nullptr
                          ? std::string(kTickB) + "msgbox any { answer 6 }\n"
                          : std::string(kTickB) +
                                "msgbox text~\"The datalinks cannot be changed: the data the project stores for the "
                                "device at port " +
                                c.refusedPort + " could not be read\" { answer 1 }\n");
    std::string out;
    Run(std::string(c.fault) + "define p.xml Drive1 --ui tick.txt", &out);
    EXPECT_FALSE(Has(out, "[failed]")) << out;
    const std::string after = ReadFile("p.xml");
    if (c.refusedPort != nullptr) {
      // The dialog stays open after the refused OK; the script's end cancels it.
      EXPECT_TRUE(Has(out, "[ok] define: Drive1: cancelled")) << out;
      EXPECT_EQ(DriveFactsChanged(start, after), std::set<std::string>());
      EXPECT_EQ(DriveStored(WithoutSignatures(after)), DriveStored(WithoutSignatures(start))) << out;
      continue;
    }
    EXPECT_EQ(DriveFactsChanged(start, after),
              (std::set<std::string>{"Drive1/5|script 20 parameter 42: - -> 1",
                                     "Drive1|script 10 parameter 312: - -> 6"}))
        << out;
    EXPECT_TRUE(Has(ConnectionTypes(after), "<Member Name=\"Parameter6\"")) << ConnectionTypes(after);
  }
}

}  // namespace
