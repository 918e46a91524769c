// drivehost compare where two things meet in one run: the adapter moved by the run and its configured address or a
// download, a question the script answered and the thread's own stop after it, the refusal of the drive's devices
// and the download of one port it advises; and a script that answered nothing.
#include <gtest/gtest.h>

#include <string>

#include "drivehost_compare_table.h"

namespace host::testing::comparetable {
namespace {

// Far's adapter takes its address from a BOOTP server, as the project's does, and is configured with another
// address (192.168.1.99); online it sits at port 4, the project's at port 5. The dialogs engine's upload, the move
// taken, takes the adapter's configuration whole at port 4, but the project keeps its module's address there (the
// path to the drive): the run says so and ends with differences left, as it does where no move was taken, rather
// than "finished", exit 0, with the address differing at the next comparison.
TEST_F(DriveHostCompareTable, AnUploadThatMovedTheAdapterSaysItsConfiguredAddressIsNotTaken) {
  std::ofstream(folder_ / "moved.xml")
      << NetworkText(Variants(std::set<Variant>{Variant::AdapterAtPort4, Variant::AddressConfigured}), "Far");
  std::ofstream(folder_ / "chain.txt") << "msgbox text~\"communication module is at port\" { answer 1 }\n"
                                           "dialog 9008 { press 7553 }\n";
  std::string out;
  EXPECT_EQ(RunSession("--network moved.xml",
                       {"compare Far.xml Far --engine dialogs --ui chain.txt", "compare Far.xml Far --engine dialogs"},
                       &out),
            1)
      << out;
  const std::vector<std::string> steps = ResultSteps(out, "Far");
  ASSERT_GE(steps.size(), 2u) << out;
  EXPECT_EQ(steps[0],
            "differences found at port 4; finished (state 9: went through, with what the script chose); no upload "
            "takes the address the drive's communication module is configured with: the project keeps its module's "
            "address there, which its path to the drive uses (port 4: IP Config 7: project 40, drive 99)")
      << out;
  EXPECT_EQ(steps[1], "taken into the project: " + std::string("port 0: Communication module port: project 5, drive "
                                                              "4; port 4: Device: project no device, drive family 0 "
                                                              "configuration 32 revision 2.2; port 5: Device: project "
                                                              "family 0 configuration 32 revision 2.2, drive no device"))
      << out;
  EXPECT_NE(out.find("compare report: port 4: IP Config 7: project 40, drive 99"), std::string::npos)
      << "the next comparison names the address the upload could not take\n" << out;
}

// The rating-coded drive whose project may not take the drive's devices (its safety configuration locked), with a
// human interface module online that the project lacks, and a question the script answers with OK first (the
// rating code's 9035, the firmware revision's 9030): the thread then stops with its own box, and the run says
// that box's reason, not that the script stopped it.
TEST_F(DriveHostCompareTable, TheThreadsOwnStopAfterAnAnsweredQuestionNamesItsReason) {
  const struct {
    Variant question;
    int dialog;
    const char* caption;
  } cases[] = {{Variant::RatingCode, 9035, "Configuration Mismatch"},
               {Variant::DriveRevision, 9030, "Firmware Revision Mismatch"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dialog);
    std::ofstream(folder_ / "ok.txt") << "dialog " << c.dialog << " { press 1 }\nmsgbox any { answer 1 }\n";
    std::ofstream(folder_ / "asks.xml")
        << NetworkText(Variants(std::set<Variant>{Variant::Peripheral, c.question}), "Saf");
    const std::string before = Text(folder_ / "Saf.xml");
    std::string out;
    EXPECT_EQ(Run("--network asks.xml compare Saf.xml Saf --engine dialogs --ui ok.txt", &out), 1) << out;
    const std::vector<std::string> steps = ResultSteps(out, "Saf");
    ASSERT_FALSE(steps.empty()) << out;
    EXPECT_EQ(steps[0], "differences found, dialog " + std::to_string(c.dialog) + " \"" + c.caption +
                            "\"; then stopped: The port devices of the module differ from the drive's, and the "
                            "project cannot take the drive's devices or values (its safety configuration is locked "
                            "or signed, or it keeps no configuration of its safety card's port). The comparison "
                            "stops and leaves the module as it is; a download of one port still writes the "
                            "project's values to the drive. (state 8: stopped)")
        << out;
    EXPECT_TRUE(Text(folder_ / "Saf.xml") == before) << out;
  }
}

// The same drive, its parameter 1 differing too: the refusal's box advises the download of one port, and the
// download of port 0 from its menu writes the project's value into the drive (the devices left as they are, the
// peripheral still named); the download of every port (Upload All's menu twin) still stops at the box.
TEST_F(DriveHostCompareTable, TheDownloadOfOnePortTheRefusalAdvisesWritesTheProjectsValues) {
  std::ofstream(folder_ / "him.xml")
      << NetworkText(Variants(std::set<Variant>{Variant::Peripheral, Variant::ParameterOne}), "Saf");
  std::ofstream(folder_ / "download.txt") << "dialog 9023 { press 7562 }\n";
  const std::string before = Text(folder_ / "Saf.xml");
  std::string out;
  EXPECT_EQ(RunSession("--network him.xml", {"compare Saf.xml Saf --engine dialogs --download --port 0 --ui download.txt",
                                             "compare Saf.xml Saf --engine dialogs --download --port 0 --all",
                                             "compare Saf.xml Saf"},
                       &out),
            1)
      << out;
  const std::vector<std::string> steps = ResultSteps(out, "Saf");
  ASSERT_GE(steps.size(), 5u) << out;
  EXPECT_EQ(steps[0], "differences found at port 3; finished (state 9: went through, with what the script chose)")
      << out;
  EXPECT_EQ(steps[1], "download into the drive, port 0: parameter 1: 500 -> 0") << out;
  EXPECT_NE(steps[3].find("The port devices of the module differ from the drive's"), std::string::npos) << out;
  EXPECT_EQ(out.find("compare report: port 0: Output Frequency"), std::string::npos)
      << "the parameter still differs after its download\n" << out;
  EXPECT_NE(out.find(std::string(kAccountLine) + "port 3: Device: project no device, drive " + kPeripheral),
            std::string::npos)
      << out;
  EXPECT_TRUE(Text(folder_ / "Saf.xml") == before) << out;
}

// A download whose run takes the drive's port for the project's adapter (Std's, at port 4 on the drive, 5 in the
// project) moves the adapter's host module with what it carried: the run names the download of parameter 1 and
// the move, and no "upload into the project" of the project's own values at the port the adapter moved to.
TEST_F(DriveHostCompareTable, ADownloadThatMovedTheAdapterNamesNoUploadOfTheProjectsOwnValues) {
  std::ofstream(folder_ / "moved.xml")
      << NetworkText(Variants(std::set<Variant>{Variant::AdapterAtPort4, Variant::ParameterOne}), "Std");
  std::ofstream(folder_ / "download.txt") << "msgbox text~\"communication module is at port\" { answer 1 }\n"
                                              "dialog 9023 { press 7562 }\n";
  std::string out;
  EXPECT_EQ(RunSession("--network moved.xml", {"compare Std.xml Std --engine dialogs --download --ui download.txt",
                                               "compare Std.xml Std --engine dialogs"},
                       &out),
            0)
      << out;
  const std::vector<std::string> steps = ResultSteps(out, "Std");
  const std::vector<std::string> expected = {
      "finished (state 9: went through, with what the script chose)",
      "taken into the project: port 0: Communication module port: project 5, drive 4; port 4: Device: project no "
      "device, drive family 0 configuration 32 revision 2.2; port 5: Device: project family 0 configuration 32 "
      "revision 2.2, drive no device",
      "download into the drive, port 0: parameter 1: 500 -> 0",
      "the download changed only the simulated drive of this process, not the network file",
      "in sync"};
  EXPECT_EQ(steps, expected) << out;
}

// A dialogs run whose script answered nothing (no question was asked) chose nothing: in sync, as the worker and
// the built-in answers say, not "went through, with what the script chose".
TEST_F(DriveHostCompareTable, ADialogsRunWhoseScriptAnsweredNothingIsInSync) {
  std::ofstream(folder_ / "idle.txt") << "elapse 1000\n";
  std::string out;
  EXPECT_EQ(Run("--network " + FileOf(Variant::AsProjected) + " compare Far.xml Far --engine dialogs --ui idle.txt",
                &out),
            0)
      << out;
  const std::vector<std::string> steps = ResultSteps(out, "Far");
  ASSERT_FALSE(steps.empty()) << out;
  EXPECT_EQ(steps[0], "in sync") << out;
}

}  // namespace
}  // namespace host::testing::comparetable
