// drivehost compare, one table over both engines: drives of each family (a rating-coded drive with a safety card,
// a standard drive, a standard drive behind the Ethernet bridge, the embedded controller, node-addressed drives
// under the node network bridge behind the adapters 0/3 and 0/28, a multi-drive module) and one kind of difference
// per network file (a parameter, the communication adapter at another port, a peripheral the project lacks, a port
// device the drive lacks, a port device at another revision, the drive itself of another configuration, the active
// static assembly and its links, the adapter's address configured and in use in both forms, also of an adapter that
// takes its address from a BOOTP server, the adapter's address assignment, and the embedded controller's own
// configured address, an absent drive).
// Each row runs each engine in a process of its own and asserts the exit code, the named lines with both values,
// that both engines agree on them (where their parts make them differ, the comparison table of
// host/drivehost/README.md says why), and that the project file is byte for byte what it was: the built-in script
// chooses no transfer, so no comparison may change the project.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "drivehost_compare_table.h"

namespace host::testing::comparetable {

// The port devices of the drives on Ethernet: the communication adapter at another port, a peripheral the project
// lacks, the safety card absent or at another revision; and each family in sync.
TEST_F(DriveHostCompareDifferenceVerdicts, PortDifferencesOfTheEthernetDrivesAreOneVerdictNamedWithBothValues) {
  Check({
      {"Saf", Variant::AsProjected, 0, {}},
      {"Saf", Variant::AdapterAtPort4, 1, AdapterMoved("2", "family 0 configuration 9 revision 2.2")},
      {"Saf", Variant::Peripheral, 1, {"port 3: Device: project no device, drive " + kPeripheral}},
      {"Saf", Variant::CardAbsent, 1,
       {"port 1: Device: project family 160 configuration 66 revision 1.1, drive no device"}},
      {"Saf", Variant::CardRevision, 1, {"port 1: Revision: project 1.1, drive 2.1"}},
      {"Saf", Variant::CardMinorRevision, 1, {"port 1: Revision: project 1.1, drive 1.2"}},
      {"Std", Variant::AsProjected, 0, {}},
      {"Std", Variant::Peripheral, 1, {"port 3: Device: project no device, drive " + kPeripheral}},
      {"Std", Variant::AdapterAtPort4, 1, AdapterMoved("5", "family 0 configuration 32 revision 2.2")},
      {"Far", Variant::Peripheral, 1, {"port 3: Device: project no device, drive " + kPeripheral}},
      {"Far", Variant::AdapterAtPort4, 1, AdapterMoved("5", "family 0 configuration 32 revision 2.2")},
  });
}

// The same for the drives under the node network bridge and the multi-drive module, whose drive itself may be of
// another configuration.
TEST_F(DriveHostCompareDifferenceVerdicts, PortDifferencesOfTheNodeDrivesAreOneVerdictNamedWithBothValues) {
  Check({
      {"N8", Variant::AsProjected, 0, {}},
      {"N8", Variant::Peripheral, 1, {"port 3: Device: project no device, drive " + kPeripheral}},
      {"N8", Variant::AdapterAtPort4, 1, AdapterMoved("2", "family 0 configuration 3 revision 2.2")},
      {"Node6", Variant::AdapterAtPort4, 1, AdapterMoved("6", "family 0 configuration 28 revision 2.2")},
      {"MD", Variant::AsProjected, 0, {}},
      {"MD", Variant::OtherDrive, 1,
       {"port 0: Device: project family 20 configuration 0 revision 3.1, drive family 20 configuration 1 revision 3.1"}},
      {"MD", Variant::AdapterAtPort4, 1, AdapterMoved("5", "family 0 configuration 140 revision 2.2")},
  });
}

// A script that answers the thread's two questions (move the communication module, bring the port devices in
// line) with OK lets it take the drive's ports into a project that may take the drive's values: the run says what
// it took, and the next comparison, in a process of its own, finds the drive in sync. A multi-drive module, whose
// own module object is its communication module, keeps the data of the port it moved to alone, with the name the
// user gave the module, once saved and opened again. A moved adapter keeps its host module and what the user set
// in it (the standard drives' automatic device configuration enabled, shut down parent on fault and keying), also
// where the upload takes another device in at the port the adapter left (Far: the human interface module at port
// 5): that device gets a host module of its own, not the adapter's with its settings. A project
// that may not (its safety configuration locked: the rating-coded drive with its safety card) is never asked to
// take the drive's devices: the run stops with the reason, the project file as it was. The runs that take go in
// the order a busy machine may give them: the thread asks its first question before the command has run the
// script's first steps; the script answers it.
TEST_F(DriveHostCompareTable, PortsTakenIntoTheProjectAreInSyncAtTheNextComparison) {
  std::ofstream(folder_ / "take.txt") << "msgbox text~\"communication module is at port\" { answer 1 }\n"
                                          "msgbox text~\"port devices of the module differ\" { answer 1 }\n";
  std::ofstream(folder_ / "move.txt") << "msgbox text~\"communication module is at port\" { answer 1 }\n";
  std::ofstream(folder_ / "chain.txt") << "msgbox text~\"communication module is at port\" { answer 1 }\n"
                                           "dialog 9008 { press 7553 }\n";
  // The name the user gave the multi-drive module's communication module at port 5.
  std::string project = Text(folder_ / "p.xml");
  const size_t md = project.find("Name=\"MD\"");
  ASSERT_NE(md, std::string::npos);
  const size_t type = project.find("<Port5Type>", md);
  ASSERT_NE(type, std::string::npos) << project;
  project.insert(type, "<Port5Name>Line 2 adapter</Port5Name>");
  // The standard drives' adapters (port 5) with automatic device configuration enabled and shutting their parent
  // down on a fault, and exact-match keying, as the user set them.
  const std::string adcOff = "<ADC Mode=\"1\" Enabled=\"0\" ShutdownParentOnFault=\"0\"";
  const std::string adcOn = "<ADC Mode=\"1\" Enabled=\"1\" ShutdownParentOnFault=\"1\"";
  const std::string keyingDefault = " KeyingID=\"1\" ", keyingExact = " KeyingID=\"0\" ";
  for (const char* drive : {"Std", "Far"}) {
    const size_t module = project.find(std::string("Name=\"") + drive + "\"");
    ASSERT_NE(module, std::string::npos) << drive;
    const size_t adapter = project.find("Name=\"5\"", module);
    const size_t adapterAdc = project.find(adcOff, adapter);
    ASSERT_TRUE(adapter != std::string::npos && adapterAdc != std::string::npos) << project.substr(module, 3000);
    project.replace(adapterAdc, adcOff.size(), adcOn);
    const size_t keying = project.find(keyingDefault, adapter);
    ASSERT_LT(keying, adapterAdc) << project.substr(adapter, 500);
    project.replace(keying, keyingDefault.size(), keyingExact);
  }
  std::ofstream(folder_ / "p.xml", std::ios::binary) << project;
  const std::string farAdapter = ModuleUid(ChildModuleText(project, "Far", "5"));
  ASSERT_FALSE(farAdapter.empty());
  // N8's adapter's host module is to follow the adapter to port 4 through both questions.
  const std::string n8Adapter = ModuleUid(ChildModuleText(project, "N8", "2"));
  ASSERT_FALSE(n8Adapter.empty());
  std::string out;
  environment_ = "KPL_COMPARE_HOLD_AFTER_START=1";
  // The network with every adapter at port 4, and Far with the human interface module at port 5, its adapter's
  // port in the project.
  std::string network = NetworkText(Variant::AdapterAtPort4);
  const size_t far = network.find("  </Drive>", network.find("<Drive name=\"Far\""));
  ASSERT_NE(far, std::string::npos);
  network.insert(far, "    <Port n=\"5\" template=\"HIM0-19\" family=\"0\" config=\"19\" rev=\"1.1\" lang=\"0\" "
                      "languages=\"0\"\n          vendor=\"1\" deviceType=\"12\" productCode=\"4864\" "
                      "serial=\"0x00F29990\" productName=\"Human Interface\">\n      <Attr id=\"23\" value=\"0\"/>\n"
                      "    </Port>\n");
  std::ofstream(folder_ / "moved-network.xml") << network;
  EXPECT_EQ(RunSession("--network moved-network.xml",
                       {"compare p.xml N8 --engine dialogs --ui take.txt", "compare p.xml MD --engine dialogs --ui move.txt",
                        "compare p.xml Std --engine dialogs --ui move.txt",
                        "compare p.xml Far --engine dialogs --ui chain.txt"},
                       &out),
            0)
      << out;
  environment_.clear();
  std::string taken = "[ok] compare: N8: taken into the project: ";
  for (const std::string& line : AdapterMoved("2", "family 0 configuration 3 revision 2.2"))
    taken += (taken.back() == ' ' ? "" : "; ") + line;
  EXPECT_NE(out.find(taken + "\n"), std::string::npos) << out;
  EXPECT_EQ(ModuleUid(ChildModuleText(Text(folder_ / "p.xml"), "N8", "4")), n8Adapter)
      << "N8's adapter was given a new host module";
  // The multi-drive module's own object: its new port's data, its name among them, and none of port 5's.
  const std::string saved = Text(folder_ / "p.xml");
  const size_t own = saved.find("Name=\"MD\"");
  const std::string mdModule = own == std::string::npos ? std::string() : saved.substr(own, saved.find("<Module ", own) - own);
  EXPECT_NE(mdModule.find("<CommModulePort>4</CommModulePort>"), std::string::npos) << mdModule;
  EXPECT_NE(mdModule.find("<Port4Name>Line 2 adapter</Port4Name>"), std::string::npos) << mdModule;
  EXPECT_NE(mdModule.find("<Port4DeviceDefinition>"), std::string::npos) << mdModule;
  EXPECT_EQ(mdModule.find("<Port5"), std::string::npos) << mdModule;
  // The standard drives' adapters moved to port 4 are the same devices, with the settings the user gave them; the
  // device Far's upload took in at port 5 has a host module of its own, with the settings a new one gets.
  for (const char* drive : {"Std", "Far"}) {
    const std::string moved = ChildModuleText(saved, drive, "4");
    EXPECT_NE(moved.find(adcOn), std::string::npos) << drive << "\n" << moved;
    EXPECT_NE(moved.find(keyingExact), std::string::npos) << drive << "\n" << moved;
  }
  EXPECT_EQ(ModuleUid(ChildModuleText(saved, "Far", "4")), farAdapter)
      << "Far's adapter was given a new host module\n" << out;
  const std::string himModule = ChildModuleText(saved, "Far", "5");
  EXPECT_NE(himModule.find("ProductName=\"Human Interface Module\""), std::string::npos) << himModule;
  EXPECT_NE(himModule.find(adcOff), std::string::npos) << himModule;
  EXPECT_EQ(himModule.find(keyingExact), std::string::npos) << himModule;
  EXPECT_NE(out.find("[ok] compare: Far: taken into the project: port 0: Communication module port: project 5, "
                     "drive 4; port 4: Device: project no device, drive family 0 configuration 32 revision 2.2; "
                     "port 5: Device: project family 0 configuration 32 revision 2.2, drive " + kPeripheral + "\n"),
            std::string::npos)
      << out;
  for (const char* module : {"N8", "MD"})
    for (const char* engine : {"worker", "dialogs"}) {
      const CompareOutcome again = Compare(FileOf(Variant::AdapterAtPort4), module, engine);
      EXPECT_EQ(again.code, 0) << module << " " << engine << "\n" << again.out;
      EXPECT_TRUE(again.reportLines.empty()) << module << " " << engine << "\n" << again.out;
    }
  EXPECT_TRUE(Text(folder_ / "p.xml") == saved) << "a comparison in sync changed the project";

  const std::string locked = Text(folder_ / "Saf.xml");
  EXPECT_EQ(Run("--network " + FileOf(Variant::CardAbsent) + " compare Saf.xml Saf --engine dialogs --download",
                &out),
            1)
      << out;
  EXPECT_NE(out.find("The port devices of the module differ from the drive's, and the project cannot take the "
                     "drive's devices or values (its safety configuration is locked or signed"),
            std::string::npos)
      << out;
  EXPECT_EQ(out.find("taken into the project"), std::string::npos) << out;
  EXPECT_EQ(out.find("download into the drive"), std::string::npos) << out;
  EXPECT_NE(out.find(std::string(kAccountLine) +
                     "port 1: Device: project family 160 configuration 66 revision 1.1, drive no device\n"),
            std::string::npos)
      << out;
  EXPECT_TRUE(Text(folder_ / "Saf.xml") == locked) << "a safety-locked project changed\n" << out;
}

// A parameter, and the embedded controller's static assembly and its links.
TEST_F(DriveHostCompareDifferenceVerdicts, ConfigurationDifferencesAreOneVerdictNamedWithBothValues) {
  Check({
      {"Saf", Variant::ParameterOne, 1, {"port 0: Output Frequency: project 0.00 Hz, drive 5.00 Hz"}},
      {"N8", Variant::ParameterOne, 1, {"port 0: Output Frequency: project 0.00 Hz, drive 5.00 Hz"}},
      {"MD", Variant::ParameterOne, 1, {"port 0: Output Frequency: project 0.0 Hz, drive 50.0 Hz"}},
      {"F1", Variant::AsProjected, 0, {}},
      {"F1", Variant::ParameterOne, 1, {"port 0: Parameter 1: project 0, drive 500"}},
      {"F1", Variant::AssemblyActive17, 1, {"port 0: Static assembly: project Speed Control, drive Position Control"}},
      // The thread's dialog shows a predefined member's name on both sides of its rows 1 to 6.
      {"F1", Variant::AssemblyLinks, 1,
       {"port 0: Parameter 500: project Disabled, drive Parameter 500",
        "port 0: Parameter 501: project Disabled, drive Parameter 501",
        "port 0: Parameter 530: project Disabled, drive Parameter 530"},
       true, 1, {}},
  });
}

// The adapter's addresses in both forms, configured and in use.
TEST_F(DriveHostCompareDifferenceVerdicts, AddressDifferencesAreOneVerdictNamedWithBothValues) {
  Check({
      {"Node6", Variant::AsProjected, 0, {}},
      // Both engines stop at the adapter's configured address, naming it with the address in use.
      {"Node6", Variant::AddressConfigured, 1, {"port 6: Node address: project 6, drive 7"}},
      // Only the worker compares the address in use.
      {"Node6", Variant::AddressInUse, 1, {"port 6: Node address: project 6, drive 6 (in use 7)"}, true, 0, {}},
      {"Std", Variant::AddressConfigured, 1,
       {"port 5: IP address: project 192.168.1.21, drive 192.168.1.99 (in use 192.168.1.21)"}},
      {"Std", Variant::AddressInUse, 1,
       {"port 5: IP address: project 192.168.1.21, drive 192.168.1.21 (in use 192.168.1.98)"}, true, 0, {}},
      // An adapter that takes its address from a BOOTP server, as the project's does, and uses the module's: its
      // configured address is no address difference for either engine, only a parameter of the adapter.
      {"Far", Variant::AsProjected, 0, {}},
      {"Far", Variant::AddressConfigured, 1, {"port 5: IP Config 7: project 40, drive 99"}},
      // One that uses another address than the module's stops the worker, as any other.
      {"Far", Variant::AddressInUse, 1,
       {"port 5: IP address: project 192.168.1.40, drive 192.168.1.40 (in use 192.168.1.98)"}, true, 0, {}},
      // The embedded controller is reached at the module's own address whatever its TCP/IP object is configured
      // with: neither engine checks its address, so one configured otherwise is in sync for both.
      {"F1", Variant::AddressConfigured, 0, {}},
      // Another address assignment than the project's stops both engines as an address does, whichever way.
      {"Std", Variant::AssignmentOther, 1, {"port 5: Address assignment: project Static, drive BOOTP"}},
      {"Far", Variant::AssignmentOther, 1, {"port 5: Address assignment: project BOOTP, drive Static"}},
  });
}

// A drive the network lacks: both engines fail at once naming the path, and the project is as it was.
TEST_F(DriveHostCompareTable, AnAbsentDriveFailsAtOnceNamingThePath) {
  const std::string before = Text(folder_ / "p.xml");
  for (const char* module : {"Saf", "N8", "MD"})
    for (const char* engine : {"worker", "dialogs"}) {
      SCOPED_TRACE(std::string(module) + " with " + engine);
      const CompareOutcome outcome = Compare(FileOf(Variant::Absent), module, engine);
      EXPECT_EQ(outcome.code, 2) << outcome.out;
      EXPECT_NE(outcome.out.find(std::string("[failed] compare: ") + module + ": no drive answered at the drive's path"),
                std::string::npos)
          << outcome.out;
      EXPECT_TRUE(outcome.reportLines.empty()) << outcome.out;
      EXPECT_TRUE(Text(folder_ / "p.xml") == before) << "the comparison changed the project";
    }
}

// Generated cases: a drive of the table's families with one to three differences of the kinds the comparison's
// account judges (its port devices and peripherals, revisions major and minor, the communication adapter's port,
// the rating code, the language, the drive's parameter), drawn by a seeded generator. Each runs both engines, choosing no transfer: the
// exit code is the account's (1, as every case differs), every difference is named with both values by both
// engines, and the project file is byte for byte what it was. CI runs the seeds below; KPL_COMPARE_CASES=N runs
// seeds 1 to N instead (A-B: seeds A to B) (with KPL_DRIVEHOST_PROGRAM naming a release build's drivehost, many run in little time).
TEST_F(DriveHostCompareTable, GeneratedDifferencesAreEachNamedByBothEnginesAsTheAccountJudgesThem) {
  const std::vector<unsigned> seeds = GeneratedSeeds({1, 13, 32});
  for (const unsigned seed : seeds) {
    const GeneratedCase generated = Generate(seed);
    const std::string network = "generated" + std::to_string(seed) + ".xml";
    std::ofstream(folder_ / network) << NetworkText(Variants(generated.kinds), generated.shape->module);
    const std::string file = std::string(generated.shape->module) + ".xml";
    const std::string before = Text(folder_ / file);
    for (const char* engine : {"worker", "dialogs"}) {
      SCOPED_TRACE("seed " + std::to_string(seed) + ": " + generated.shape->module + " with kinds " +
                   KindsText(generated.kinds) + ", " + engine);
      std::string out;
      const std::string args =
          "--network " + network + " compare " + file + " " + generated.shape->module + " --engine " + engine;
      const int code = Run(args, &out);
      EXPECT_EQ(code, generated.lines.empty() ? 0 : 1) << out;
      // Named for the user, by the engine or by the account.
      for (const std::string& line : generated.lines)
        EXPECT_TRUE(out.find("compare report: " + line + "\n") != std::string::npos ||
                    out.find(kAccountLine + line + "\n") != std::string::npos)
            << line << "\n" << out;
      EXPECT_TRUE(Text(folder_ / file) == before) << "the comparison changed the project\n" << out;
    }
  }
}

// The multi-drive module whose drive speaks another language and whose adapter maps its drive to another Modbus
// address, compared by the dialogs engine: OK on the language question writes the workstation's language into the
// drive and reloads the drive's tree, and the run goes on to the mapping's question, here left with Esc; it names
// the language it wrote and leaves the project as it was. (It said "The configuration-change data could not be
// compared." instead: its record of the adapter's port still named the adapter's instance from before the reload.
// The worker, which makes its port records again after the reload, went on to the mapping already.)
TEST_F(DriveHostCompareTable, AfterTheLanguageIsWrittenTheMultiDriveModulesMappingIsStillCompared) {
  std::ofstream(folder_ / "language-mapping.xml")
      << NetworkText(Variants(std::set<Variant>{Variant::Language, Variant::ModbusMapping}), "MD");
  std::ofstream(folder_ / "language.txt") << "dialog 9038 { press 1 }\ndialog 9041 { escape }\n";
  const std::string before = Text(folder_ / "MD.xml");
  std::string out;
  EXPECT_EQ(Run("--network language-mapping.xml compare MD.xml MD --engine dialogs --ui language.txt", &out), 1) << out;
  EXPECT_EQ(out.find("could not be compared"), std::string::npos) << out;
  EXPECT_NE(out.find("] compare: MD: differences found, dialog 9041 \"Network Node Mismatch\"; stopped by the script, "
                     "after what it chose before (state 8: stopped)\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("] compare: MD: download into the drive, port 0: language: 4 -> 0\n"), std::string::npos) << out;
  EXPECT_TRUE(Text(folder_ / "MD.xml") == before) << "the comparison changed the project\n" << out;
}

}  // namespace host::testing::comparetable

