// The drive page's import, export and database creation as a user meets them through drivehost: each import in a
// process of its own, what it stored read back in another.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "drivehost_fixture.h"
#include "drivehost_project_facts.h"

namespace {

using host::testing::ChangedFacts;
using host::testing::StoredFacts;

constexpr char kDriveFiles[] = "C:\\Program Files\\DriveDB\\DriveDBData\\DriveFiles\\";

class DriveHostPageImportTest : public host::testing::DriveHostFixture {
 protected:
  std::string Read(const std::string& name) {
    std::ifstream in(folder_ / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // A project with one module, added and defined.
  void MakeProject(const std::string& addArgs) {
    std::string out;
    ASSERT_EQ(Run("register", &out), 0) << out;
    ASSERT_EQ(Run("new p.xml", &out), 0) << out;
    ASSERT_EQ(Run("add p.xml " + addArgs, &out), 0) << out;
    std::filesystem::create_directories(folder_ / "root" / "C" / "Projects");
  }
  // The stored drive moved to revision 9.1, which the drive database does not hold.
  void MoveDriveToAnUnknownRevision() {
    std::string text = Read("p.xml");
    Replace(text, "ProductCode=\"276\" Major=\"3\"", "ProductCode=\"276\" Major=\"9\"");
    Replace(text, "MajorRevision=\"3\"", "MajorRevision=\"9\"");
    Replace(text, "FFFF00000103", "FFFF00000109");
    std::ofstream(folder_ / "p.xml") << text;
  }
  // Two type 128 drives: S in the card's format with its card (added at port 1 by its button), P plain at heavy
  // duty, each exported from its drive page (C:\Projects\S.dno with the card, P.dno without); prepared once.
  void PrepareSafetyCardDrives() {
    Prepare("safety_card_drives", [this] {
      std::string out;
      ASSERT_EQ(Run("register", &out), 0) << out;
      ASSERT_EQ(RunSession("",
                           {"new p.xml",
                            "add p.xml --type 128 --config-id 16777332 --name S --address 192.168.1.50 --no-define",
                            "add p.xml --type 128 --name P --address 192.168.1.20 --no-define"},
                           &out),
                0)
          << out;
      std::filesystem::create_directories(folder_ / "root" / "C" / "Projects");
      // The card's definition in a process of its own: defined in the session that added the drive, the card is
      // stored with other keying.
      std::ofstream(folder_ / "card.txt") << "dialog 9026 { press 305; press 1 }\ndialog 294 { press 1 }\n"
                                             "msgbox any { answer 6 }\n";
      std::ofstream(folder_ / "duty.txt") << "dialog 9026 { select 1002 \"index:1\"; press 1 }\nmsgbox any { answer 6 }\n";
      for (const char* module : {"S", "P"})
        std::ofstream(folder_ / (std::string("export") + module + ".txt"))
            << "tree 1039 { rclick \"0 Drive 144\" }\nmenu { pick 32033 }\nfile-save { choose \"C:\\Projects\\"
            << module << ".dno\" }\n";
      ASSERT_EQ(RunSession("",
                           {"define p.xml S --ui card.txt", "define p.xml P --ui duty.txt",
                            "page p.xml S --page drive --ui exportS.txt", "page p.xml P --page drive --ui exportP.txt"},
                           &out),
                0)
          << out;
      ASSERT_TRUE(Has(out, "[1 Safety Card]")) << out;
      ASSERT_TRUE(std::filesystem::exists(folder_ / "root" / "C" / "Projects" / "P.dno")) << out;
    });
  }
  int Page(const std::string& module, const std::string& script, std::string* out) {
    std::ofstream(folder_ / "ui.txt") << script;
    return Run("page p.xml " + module + " --page drive --ui ui.txt", out);
  }
};

// The embedded-controller drive's own export holds nothing that differs: the import offers nothing and no byte of
// the project changes; another module's drive with another communication format is announced as it is taken.
TEST_F(DriveHostPageImportTest, TheEmbeddedControllerDrivesOwnExportChangesNoByte) {
  MakeProject("--type 125 --code 60 --config-id 100 --name Fnk --address 192.168.1.30 --no-define");
  std::string out;
  ASSERT_EQ(Page("Fnk",
                 "tree 1039 { rclick \"0 Drive 60\" }\nmenu { pick 32033 }\n"
                 "file-save { choose \"C:\\Projects\\d125.dno\" }\n",
                 &out),
            0)
      << out;
  const std::string before = Read("p.xml");
  ASSERT_EQ(Page("Fnk",
                 "tree 1039 { rclick \"0 Drive 60\" }\nmenu { pick 32036 }\n"
                 "file-open { choose \"C:\\Projects\\d125.dno\" }\ndialog 9025 { dump; cancel }\n",
                 &out),
            0)
      << out;
  EXPECT_NE(out.find("\"The file holds nothing that differs from the project.\""), std::string::npos) << out;
  EXPECT_NE(out.find("BUTTON id=7573 \"&Import\" style=0x58010001"), std::string::npos) << "Import disabled\n" << out;
  EXPECT_EQ(Read("p.xml"), before);
  ASSERT_EQ(Run("show p.xml Fnk", &out), 0) << out;
  EXPECT_NE(out.find("model: config id 100,"), std::string::npos) << out;

  // The whole drive of another module running the next static assembly: the changed communication format is
  // announced before it is taken over (the box's step is reached only when it shows). The same import into a
  // module added in the same session is kept by the session's save as well: a new process reads both back.
  const std::string import =
      "tree 1039 { rclick \"0 Drive 60\" }\nmenu { pick 32036 }\n"
      "file-open { choose \"C:\\Projects\\d101.dno\" }\n"
      "dialog 9025 { tree 7574 { state-click \"Drive file\" }; press 7573 }\n"
      "msgbox caption=\"Comm Format Update\" { answer 1 }\n";
  std::ofstream(folder_ / "export.txt") << "tree 1039 { rclick \"0 Drive 60\" }\nmenu { pick 32033 }\n"
                                           "file-save { choose \"C:\\Projects\\d101.dno\" }\n";
  std::ofstream(folder_ / "import.txt") << import;
  ASSERT_EQ(RunSession("", {"add p.xml --type 125 --code 60 --config-id 101 --name Fnk2 --address 192.168.1.31 --no-define",
                            "page p.xml Fnk2 --page drive --ui export.txt",
                            "add p.xml --type 125 --code 60 --config-id 100 --name Fnk3 --address 192.168.1.32 --no-define",
                            "page p.xml Fnk3 --page drive --ui import.txt"},
                       &out),
            0)
      << out;
  ASSERT_EQ(Page("Fnk", import, &out), 0) << out;
  ASSERT_EQ(RunSession("", {"show p.xml Fnk", "show p.xml Fnk3"}, &out), 0) << out;
  for (const char* module : {"Fnk", "Fnk3"}) {
    const size_t shown = out.find(std::string("module ") + module + ":");
    ASSERT_NE(shown, std::string::npos) << out;
    const std::string lines = out.substr(shown, out.find("\nmodule ", shown + 1) - shown);
    EXPECT_NE(lines.find("model: config id 101,"), std::string::npos) << module << "\n" << out;
  }
}

// The whole standard drive taken from a file that holds no address: the adapter keeps the project's, and the page
// shows the drive after the import instead of the hint of a pending definition change.
TEST_F(DriveHostPageImportTest, AnImportKeepsTheAddressTheFileLacksAndShowsTheDrive) {
  MakeProject("--type 123 --code 276 --name Drive1 --address 192.168.1.20");
  std::string out;
  // Nothing ticked: Import takes nothing, as Cancel would.
  const std::string before = Read("p.xml");
  ASSERT_EQ(Page("Drive1",
                 std::string("tree 1039 { rclick \"0 Drive 20\" }\nmenu { pick 32036 }\nfile-open { choose \"") +
                     kDriveFiles + "F1-drive20.drv\" }\ndialog 9025 { press 7573 }\n",
                 &out),
            0)
      << out;
  EXPECT_EQ(Read("p.xml"), before);
  ASSERT_EQ(Page("Drive1",
                 std::string("tree 1039 { rclick \"0 Drive 20\" }\nmenu { pick 32036 }\nfile-open { choose \"") +
                     kDriveFiles +
                     "F1-drive20.drv\" }\ndialog 9025 { tree 7574 { state-click \"Drive file\" }; press 7573 }\n",
                 &out),
            0)
      << out;
  EXPECT_NE(out.find("[ok] page: Drive1: valid offline, ports: [0 Drive 20] [5 Ethernet Adapter]"), std::string::npos)
      << out;
  EXPECT_EQ(out.find("The module definition has changed."), std::string::npos) << out;
  ASSERT_EQ(Run("page p.xml Drive1 --page portconfig", &out), 0) << out;
  EXPECT_NE(out.find("192.168.1.20"), std::string::npos) << out;
  ASSERT_EQ(Run("show p.xml Drive1 --scripts", &out), 0) << out;
  // The adapter's configured address bytes 4 to 7: 192, 168, 1, 20.
  EXPECT_NE(out.find("04 00 00 00 c0 00 00 00 05 00 00 00 a8 00 00 00 06 00 00 00 01 00 00 00 07 00 00 00 14"),
            std::string::npos)
      << out;
}

// A file that differs from the module only in its rating offers it, and the import takes it.
TEST_F(DriveHostPageImportTest, ARatingDifferenceIsSomethingToImport) {
  MakeProject("--type 128 --code 1168 --name D144 --address 192.168.1.40");
  std::string out;
  ASSERT_EQ(Run("show p.xml D144 --props", &out), 0) << out;
  ASSERT_NE(out.find("property DriveRatingCode = bstr:\"11\""), std::string::npos) << out;
  ASSERT_EQ(Page("D144",
                 std::string("tree 1039 { rclick \"0 Drive 144\" }\nmenu { pick 32036 }\nfile-open { choose \"") +
                     kDriveFiles +
                     "F2-drive144.drv\" }\ndialog 9025 { dump; tree 7574 { state-click \"Drive file\" }; press 7573 }\n",
                 &out),
            0)
      << out;
  EXPECT_EQ(out.find("The file holds nothing that differs"), std::string::npos) << out;
  ASSERT_EQ(Run("show p.xml D144 --props", &out), 0) << out;
  EXPECT_NE(out.find("property DriveRatingCode = bstr:\"12\""), std::string::npos) << out;
}

// A drive file that writes one parameter twice, and what the box says of it.
constexpr char kParameterTwice[] =
    "<DriveFile version=\"1\">\n<Device brand=\"1\" language=\"0\" family=\"20\" config=\"1\" rev=\"3.1\">\n"
    "<Param n=\"1\" value=\"500\"/>\n<Param n=\"1\" value=\"600\"/>\n</Device>\n</DriveFile>\n";
// (a quote doubled, as a UI script's text writes it)
constexpr char kParameterTwiceWhy[] =
    "it is empty or malformed, or of a format version other than 1. (line 4, <Device> > <Param n=\"\"1\"\">: "
    "parameter 1 is given twice) Nothing was imported.";

// A drive file the drive database cannot load is named with why (the box's step is reached only when its text
// matches); nothing is stored.
TEST_F(DriveHostPageImportTest, AnUnreadableDriveFileIsNamedWithWhy) {
  MakeProject("--type 123 --code 276 --name Drive1 --address 192.168.1.20");
  std::ofstream(folder_ / "root" / "C" / "Projects" / "empty.drv") << "";
  std::ofstream(folder_ / "root" / "C" / "Projects" / "broken.drv") << "<DriveFile version=\"1\"><Device";
  std::ofstream(folder_ / "root" / "C" / "Projects" / "v2.drv")
      << "<DriveFile version=\"2\"><Device brand=\"1\" language=\"0\" family=\"20\" config=\"1\" rev=\"3.1\"/>"
         "</DriveFile>";
  std::ofstream(folder_ / "root" / "C" / "Projects" / "rev9.drv")
      << "<DriveFile version=\"1\"><Device brand=\"1\" language=\"0\" family=\"20\" config=\"1\" rev=\"9.1\"/>"
         "</DriveFile>";
  std::ofstream(folder_ / "root" / "C" / "Projects" / "twice.drv") << kParameterTwice;
  const std::string before = Read("p.xml");
  struct Case {
    const char* file;
    const char* why;
  };
  for (const Case& c : {Case{"missing.drv", "the file does not exist or cannot be opened."},
                        Case{"empty.drv", "it is empty or malformed"}, Case{"broken.drv", "it is empty or malformed"},
                        Case{"v2.drv", "it is empty or malformed, or of a format version other than 1. (line 1, "
                                       "<DriveFile>: only version 1 is known) Nothing was imported."},
                        Case{"rev9.drv", "the drive database holds no database for a drive or revision in it."},
                        Case{"twice.drv", kParameterTwiceWhy}}) {
    std::string out;
    EXPECT_EQ(Page("Drive1",
                   std::string("tree 1039 { rclick \"0 Drive 20\" }\nmenu { pick 32036 }\n"
                               "file-open { choose \"C:\\Projects\\") +
                       c.file + "\" }\nmsgbox text~\"The drive file C:\\Projects\\" + c.file +
                       " could not be read: " + c.why + "\" caption=\"Drive File Import\" { answer 1 }\n",
                   &out),
              0)
        << c.file << "\n" << out;
    EXPECT_EQ(Read("p.xml"), before) << c.file;
  }
}

// The definition's Import says the same of a file the drive database cannot load, with the place and the fault,
// rather than nothing; the module stays as it was.
TEST_F(DriveHostPageImportTest, TheDefinitionsImportNamesAnUnreadableDriveFileWithWhy) {
  MakeProject("--type 123 --code 276 --name Drive1 --address 192.168.1.20");
  std::ofstream(folder_ / "root" / "C" / "Projects" / "twice.drv") << kParameterTwice;
  const std::string before = Read("p.xml");
  std::ofstream(folder_ / "import.txt")
      << "dialog 153 { press 303; press 2 }\nfile-open { choose \"C:\\Projects\\twice.drv\" }\n"
         "msgbox text~\"The drive file C:\\Projects\\twice.drv could not be read: "
      << kParameterTwiceWhy << "\" caption=\"Drive Definition\" { answer 1 }\n";
  std::string out;
  EXPECT_EQ(Run("define p.xml Drive1 --ui import.txt", &out), 0) << out;
  EXPECT_EQ(Read("p.xml"), before);
}

// Create Database asks only for a drive whose database is missing (or cannot be asked, saying so), and says what
// became of the request.
TEST_F(DriveHostPageImportTest, CreateDatabaseAsksOnlyWhenTheDatabaseIsMissing) {
  MakeProject("--type 123 --code 276 --name Drive1 --address 192.168.1.20");
  std::string out;
  EXPECT_EQ(Page("Drive1",
                 "toolbar 59392 { press 32111 }\nmsgbox text=\"The drive database already holds this drive: there is "
                 "nothing to create.\" { answer 1 }\n",
                 &out),
            0)
      << out;
  // The drive at revision 9.1, which the database does not hold: asked, and Yes without a drive to read says so.
  MoveDriveToAnUnknownRevision();
  EXPECT_EQ(Page("Drive1",
                 "toolbar 59392 { press 32111 }\nmsgbox text~\"The drive's database is missing.\" { answer 6 }\n"
                 "msgbox text~\"The drive database still does not hold this drive: nothing was created.\" "
                 "{ answer 1 }\n",
                 &out),
            0)
      << out;
  // A model that could not read the drive's data cannot ask the database: the question says so, where it said the
  // database was missing.
  std::ofstream(folder_ / "unknown.txt")
      << "toolbar 59392 { press 32111 }\nmsgbox text=\"The drive database cannot be asked whether it holds this drive "
         "(the drive's data could not be read). Create the drive's database now? This may take several minutes.\" "
         "{ answer 7 }\n";
  EXPECT_EQ(Run("--refuse Drive1:IExtendedProperties page p.xml Drive1 --page drive --ui unknown.txt", &out), 0) << out;
}

// The definition's Create Database likewise: told that there is nothing to create for a drive the database holds,
// and what became of a creation that found no drive.
TEST_F(DriveHostPageImportTest, TheDefinitionsCreateDatabaseAsksOnlyWhenTheDatabaseIsMissing) {
  MakeProject("--type 123 --code 276 --name Drive1 --address 192.168.1.20");
  std::string out;
  std::ofstream(folder_ / "held.txt") << "dialog 153 { press 275; press 2 }\nmsgbox text=\"The drive database already "
                                         "holds this drive: there is nothing to create.\" { answer 1 }\n";
  EXPECT_EQ(Run("define p.xml Drive1 --ui held.txt", &out), 0) << out;
  MoveDriveToAnUnknownRevision();
  std::ofstream(folder_ / "missing.txt")
      << "dialog 153 { press 275; press 2 }\nmsgbox text~\"The drive database does not hold this drive.\" "
         "{ answer 6 }\nmsgbox text~\"The drive database still does not hold this drive: nothing was created.\" "
         "{ answer 1 }\n";
  EXPECT_EQ(Run("define p.xml Drive1 --ui missing.txt", &out), 0) << out;
}

// A peripheral's Export writes its file; Import from a peripheral's menu takes a drive file into the module.
TEST_F(DriveHostPageImportTest, APeripheralsExportAndImportAct) {
  MakeProject("--type 123 --code 276 --name Drive1 --address 192.168.1.20");
  std::string out;
  ASSERT_EQ(Page("Drive1",
                 "tree 1039 { rclick \"5 Ethernet Adapter\" }\nmenu { pick 32033 }\n"
                 "file-save { choose \"C:\\Projects\\adapter.dno\" }\n",
                 &out),
            0)
      << out;
  std::ifstream exported(folder_ / "root" / "C" / "Projects" / "adapter.dno");
  const std::string file((std::istreambuf_iterator<char>(exported)), std::istreambuf_iterator<char>());
  EXPECT_NE(file.find("family=\"0\" config=\"32\""), std::string::npos) << file;
  ASSERT_EQ(Page("Drive1",
                 std::string("tree 1039 { rclick \"5 Ethernet Adapter\" }\nmenu { pick 32036 }\nfile-open { choose "
                             "\"") +
                     kDriveFiles +
                     "F3-drive20-moved.drv\" }\ndialog 9025 { tree 7574 { state-click \"4 Ethernet Adapter\" }; "
                     "press 7573 }\n",
                 &out),
            0)
      << out;
  EXPECT_NE(out.find("\"4 Ethernet Adapter\" image=comm port"), std::string::npos) << out;
  ASSERT_EQ(Run("show p.xml --props", &out), 0) << out;
  EXPECT_NE(out.find("property CommModulePort = bstr:\"4\""), std::string::npos) << out;
}

// Two standard drives at one address (the second under a bridge) that differ only in the drive's firmware
// revision (3.1 and 2.3): each one's export imported into the other, from the drive page and from the module
// definition, offers the import and says that it takes the file's revision, the only difference; Cancel changes
// no byte.
TEST_F(DriveHostPageImportTest, AFileOfAnotherRevisionNamesTheRevisions) {
  MakeProject("--type 123 --code 276 --name D1 --address 192.168.1.20 --no-define");
  std::string out;
  for (const char* add : {"add p.xml --type 12 --name Br --address 192.168.1.9",
                          "add p.xml --type 123 --code 276 --name D2 --address 192.168.1.20 --parent Br --no-define"})
    ASSERT_EQ(Run(add, &out), 0) << out;
  std::ofstream(folder_ / "rev.txt") << "dialog 153 { select 202 \"2\"; select 271 \"3\"; press 1 }\nmsgbox any { answer 6 }\n";
  ASSERT_EQ(Run("define p.xml D2 --ui rev.txt", &out), 0) << out;
  for (const char* module : {"D1", "D2"})
    ASSERT_EQ(Page(module,
                   std::string("tree 1039 { rclick \"0 Drive 20\" }\nmenu { pick 32033 }\nfile-save { choose "
                               "\"C:\\Projects\\") + module + ".dno\" }\n",
                   &out),
              0)
        << out;
  const std::string before = Read("p.xml");
  struct Case {
    const char* module;
    const char* file;
    bool definition;  // from the module definition's Import, else from the drive page's
    std::string told;
  };
  const std::string page = "The file holds nothing else that differs from the project, but the firmware revision (";
  const std::string definition =
      "The file holds nothing else that differs from the module definition, but the firmware revision (";
  const Case cases[] = {
      {"D1", "D2", false, page + "port 0: file 2.3, project 3.1). An import takes the file's revision."},
      {"D2", "D1", false, page + "port 0: file 3.1, project 2.3). An import takes the file's revision."},
      {"D1", "D2", true, definition + "port 0: file 2.3, project 3.1). An import takes the file's revision."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.module) + (c.definition ? " definition" : " page"));
    const std::string choose = std::string("file-open { choose \"C:\\Projects\\") + c.file + ".dno\" }\n";
    const std::string look = "dialog 9025 { dump; cancel }\n";
    if (c.definition) {
      std::ofstream(folder_ / "def.txt") << "dialog 153 { press 303; press 2 }\n" << choose << look;
      ASSERT_EQ(Run(std::string("define p.xml ") + c.module + " --ui def.txt", &out), 0) << out;
    } else {
      ASSERT_EQ(Page(c.module, "tree 1039 { rclick \"0 Drive 20\" }\nmenu { pick 32036 }\n" + choose + look, &out), 0)
          << out;
    }
    EXPECT_NE(out.find("STATIC id=7501 \"" + c.told), std::string::npos) << out;
    EXPECT_NE(out.find("BUTTON id=7573 \"&Import\" style=0x50010001"), std::string::npos) << "Import disabled\n" << out;
    EXPECT_EQ(Read("p.xml"), before);
  }
}

// A rating-coded drive's export with its safety option card (type 128 in the card's format, the card added at port
// 1) imported whole into a plain type 128 (configuration id 1): the drive page's import and the module definition's
// own are refused before anything changes, the box naming the card's port and why; no byte of the project changes.
TEST_F(DriveHostPageImportTest, ASafetyCardIsRefusedByAFormatWithoutIt) {
  ASSERT_NO_FATAL_FAILURE(PrepareSafetyCardDrives());
  std::string out;
  const std::string before = Read("p.xml");
  const std::string import = "file-open { choose \"C:\\Projects\\S.dno\" }\n"
                             "dialog 9025 { tree 7574 { state-click \"Drive file\" }; press 7573; press 7565 }\n";
  const std::string refused =
      "The file's safety option card (port 1) has no place in the module's format, which holds no safety option card. "
      "Nothing was imported: untick the card's port, or first choose the format with the safety option card ";
  ASSERT_EQ(Page("P", "tree 1039 { rclick \"0 Drive 144\" }\nmenu { pick 32036 }\n" + import + "msgbox text=\"" + refused +
                          "in the module definition, then import again.\" { answer 1 }\n",
                 &out),
            0)
      << out;
  EXPECT_EQ(Read("p.xml"), before);
  std::ofstream(folder_ / "def.txt") << "dialog 9026 { press 303; press 2 }\n" << import << "msgbox text=\"" << refused
                                     << "here and OK it, then import again.\" { answer 1 }\n";
  ASSERT_EQ(Run("define p.xml P --ui def.txt", &out), 0) << out;
  EXPECT_TRUE(Has(out, "[ok] define: P: cancelled")) << out;
  EXPECT_EQ(Read("p.xml"), before);
}

// The card's format must hold its card: the plain drive's export (no card) imported whole into S is refused before
// anything changes, naming the project's card and why (the import rebuilt the drive from the file: the card, and its
// key, went without a word, leaving a definition whose OK is refused for want of a card). And a card with its key
// that a module holds beside a format without one (as an import wrote it before such a file was refused): an OK
// of its definition with nothing touched keeps every byte (it took the key away, telling the host nothing changed).
TEST_F(DriveHostPageImportTest, AProjectsSafetyCardStaysWithItsModule) {
  ASSERT_NO_FATAL_FAILURE(PrepareSafetyCardDrives());
  std::string out;
  std::string project = Read("p.xml");
  ASSERT_EQ(Page("S",
                 "tree 1039 { rclick \"0 Drive 144\" }\nmenu { pick 32036 }\n"
                 "file-open { choose \"C:\\Projects\\P.dno\" }\n"
                 "dialog 9025 { tree 7574 { state-click \"Drive file\" }; press 7573; press 7565 }\n"
                 "msgbox text=\"The module's format must hold a safety option card, and the import would take the "
                 "project's card (port 1) away without bringing one from the file. Nothing was imported: import a file "
                 "with its safety option card ticked, or first choose a format without the safety option card in the "
                 "module definition, then import again.\" { answer 1 }\n",
                 &out),
            0)
      << out;
  EXPECT_EQ(Read("p.xml"), project);

  // S's card and key given to P: the card's element moved from S's children to P's, the key copied beside P's.
  const size_t named = project.find("ProductName=\"Safety Card\"");
  ASSERT_NE(named, std::string::npos);
  const size_t cardAt = project.rfind("<Module ", named);
  const size_t cardEnd = project.find("</Module>", named) + 9;
  std::string card = project.substr(cardAt, cardEnd - cardAt);
  project.erase(cardAt, cardEnd - cardAt);
  const size_t keyAt = project.find("<SafetyKey ");
  ASSERT_NE(keyAt, std::string::npos);
  const std::string key = project.substr(keyAt, project.find("/>", keyAt) + 2 - keyAt);
  const size_t plainAt = project.find(" Name=\"P\" ");
  ASSERT_NE(plainAt, std::string::npos);
  const size_t uidAt = project.rfind(" UId=\"", plainAt) + 6;
  const size_t parentAt = card.find(" ParentUId=\"") + 12;
  card.replace(parentAt, card.find('"', parentAt) - parentAt, project.substr(uidAt, project.find('"', uidAt) - uidAt));
  project.insert(project.find("</Children>", plainAt), card);
  const std::string adc = "<ADC Mode=\"0\" Enabled=\"0\" ShutdownParentOnFault=\"0\"/>";
  project.insert(project.find(adc, plainAt) + adc.size(), key);
  std::ofstream(folder_ / "p.xml", std::ios::binary) << project;
  std::ofstream(folder_ / "ok.txt") << "dialog 9026 { press 1 }\n";
  ASSERT_EQ(Run("define p.xml P --ui ok.txt", &out), 0) << out;
  EXPECT_TRUE(Has(out, "[ok] define: P: S_OK, not dirty")) << out;
  EXPECT_TRUE(Read("p.xml") == project) << "an untouched OK changed bytes";
  EXPECT_TRUE(Has(Read("p.xml"), key)) << "the key stays";
}

// The kinds of difference between a drive's export and the project's drive P (at 192.168.1.20), for the standard
// drive and a rating-coded one, each row's import in a process of its own into P as prepared (alone in its
// project): the file's module at another address (F30 at .30), the adapter's BOOTP setting turned on (FP20 at .20
// under a bridge), both (FP31 at .31), the drive at another firmware revision (FR20, 2.3 against 3.1, the standard
// drive), nothing (F20 at .20 under a bridge). The dialog offers the adapter's port exactly when something the
// import takes differs, and the import then moves that alone: the project keeps its address settings, its modules
// their UIds, a file that differs only in the drive's revision gives it that revision alone, and a file that holds
// nothing to take leaves every byte.
TEST_F(DriveHostPageImportTest, EachKindOfDifferenceIsOfferedAsTheImportTakesIt) {
  struct Family {
    const char* type;
    const char* drive;    // the drive's item in the page's tree
    const char* adapter;  // the adapter's item
    const char* child;    // P's adapter module in StoredFacts
    bool revisions;       // the drive database holds another revision (2.3)
    const char* definitionImport;  // the module definition's Import, then Cancel, in a UI script; null for none
  };
  const Family families[] = {
      {"123", "0 Drive 20", "5 Ethernet Adapter", "P/5", true, "dialog 153 { press 303; press 2 }\n"},
      {"128", "0 Drive 144", "2 Ethernet Adapter 9", "P/2", false, nullptr}};
  enum class Shown { kNothing, kRevision, kAdapter };
  struct Row {
    const char* file;
    Shown shown;
    bool bootpMoves;  // the adapter's BOOTP setting is the one fact the import changes
  };
  const Row rows[] = {{"F30", Shown::kNothing, false},
                      {"FP20", Shown::kAdapter, true},
                      {"FP31", Shown::kAdapter, true},
                      {"FR20", Shown::kRevision, false},
                      {"F20", Shown::kNothing, false}};
  for (const Family& family : families) {
    SCOPED_TRACE(std::string("type ") + family.type);
    std::string bootp;  // the fact the BOOTP choice sets, "script S parameter N"
    Prepare(std::string("import_kinds_") + family.type, [&] {
      std::string out;
      ASSERT_EQ(Run("register", &out), 0) << out;
      const std::string type = std::string(" --type ") + family.type;
      const std::vector<std::string> adds = {
          "P --address 192.168.1.20" + type,   "Br1 --address 192.168.1.9 --type 12",
          "Br2 --address 192.168.1.8 --type 12", "Br3 --address 192.168.1.7 --type 12",
          "F30 --address 192.168.1.30" + type, "FP31 --address 192.168.1.31" + type,
          "FP20 --address 192.168.1.20 --parent Br1" + type, "F20 --address 192.168.1.20 --parent Br2" + type,
          "FR20 --address 192.168.1.20 --parent Br3" + type};
      std::vector<std::string> lines = {"new p.xml"};
      for (const std::string& add : adds) lines.push_back("add p.xml --name " + add);
      ASSERT_EQ(RunSession("", lines, &out), 0) << out;
      if (family.revisions) {
        // FR20's drive stored at revision 2.3, which the drive database holds too (a definition's OK would also
        // store the adapter's command and status enable, another difference).
        std::string text = Read("p.xml");
        const size_t at = text.find("Name=\"FR20\""), end = text.find("<Children>", at);
        ASSERT_NE(end, std::string::npos) << text;
        std::string drive = text.substr(at, end - at);
        Replace(drive, "Major=\"3\" Minor=\"1\"", "Major=\"2\" Minor=\"3\"");
        Replace(drive, "MajorRevision=\"3\"", "MajorRevision=\"2\"");
        Replace(drive, "FFFF00000103", "FFFF00000302");
        std::ofstream(folder_ / "p.xml") << text.replace(at, end - at, drive);
      }
      std::ofstream(folder_ / "bootp.txt") << "page { click 7579 }\n";
      for (const char* module : {"FP20", "FP31"})
        ASSERT_EQ(Run(std::string("page p.xml ") + module + " --page portconfig --ui bootp.txt", &out), 0) << out;
      std::filesystem::create_directories(folder_ / "root" / "C" / "Projects");
      for (const Row& row : rows)
        ASSERT_EQ(Page(row.file,
                       std::string("tree 1039 { rclick \"") + family.drive + "\" }\nmenu { pick 32033 }\n" +
                           "file-save { choose \"C:\\Projects\\" + row.file + ".dno\" }\n",
                       &out),
                  0)
            << out;
      std::filesystem::copy_file(folder_ / "p.xml", folder_ / "prepared.xml");
      // The rows import into P alone: the modules the files were exported from go, so that no row's process
      // opens them too.
      std::filesystem::copy_file(folder_ / "p.xml", folder_ / "imported.xml");
      std::vector<std::string> deletions;
      for (const char* module : {"F30", "FP31", "FP20", "F20", "FR20", "Br1", "Br2", "Br3"})
        deletions.push_back(std::string("delete imported.xml ") + module);
      ASSERT_EQ(RunSession("", deletions, &out), 0) << out;
    });
    for (const std::string& change : ChangedFacts(StoredFacts(Read("prepared.xml")), StoredFacts(Read("p.xml"))))
      ADD_FAILURE() << "the exports changed the project: " << change;
    // The fact BOOTP set in FP20's adapter: the one the import of FP20 or FP31 may change in P's.
    const auto prepared = StoredFacts(Read("prepared.xml"));
    const std::string adapter = std::string(family.child).substr(1);  // "/5"
    for (const auto& [key, value] : prepared) {
      if (key.rfind("FP20" + adapter + "|script", 0) != 0) continue;
      const std::string fact = key.substr(key.find('|') + 1);
      const auto same = prepared.find("F20" + adapter + "|" + fact);
      if (same == prepared.end() || same->second != value) bootp = fact;
    }
    ASSERT_FALSE(bootp.empty()) << "BOOTP set nothing in FP20's adapter\n" << Read("prepared.xml");
    for (const Row& row : rows) {
      if (row.shown == Shown::kRevision && !family.revisions) continue;
      SCOPED_TRACE(row.file);
      std::filesystem::copy_file(folder_ / "imported.xml", folder_ / "p.xml",
                                 std::filesystem::copy_options::overwrite_existing);
      const std::string before = Read("p.xml");
      const std::string open = std::string("tree 1039 { rclick \"") + family.drive +
                               "\" }\nmenu { pick 32036 }\nfile-open { choose \"C:\\Projects\\" + row.file +
                               ".dno\" }\n";
      std::string out;
      const bool offered = row.shown == Shown::kAdapter;
      // A revision alone is taken as the identical drive is, without a tick.
      const bool imported = offered || row.shown == Shown::kRevision;
      ASSERT_EQ(Page("P",
                     open + (offered ? "dialog 9025 { dump; tree 7574 { state-click \"Drive file\" }; press 7573 }\n"
                             : imported ? "dialog 9025 { dump; press 7573 }\n"
                                        : "dialog 9025 { dump; cancel }\n"),
                     &out),
                0)
          << out;
      // The adapter's mark: 2 differing (to tick), 5 identical.
      EXPECT_TRUE(Has(out, std::string("\"") + family.adapter + "\" img=3 state=" + (offered ? "2]" : "5]"))) << out;
      EXPECT_EQ(Has(out, "BUTTON id=7573 \"&Import\" style=0x58010001"), !imported) << "Import disabled\n" << out;
      switch (row.shown) {
        case Shown::kNothing:
          EXPECT_TRUE(Has(out, "STATIC id=7501 \"The file holds nothing that differs from the project.\"")) << out;
          break;
        case Shown::kRevision:
          EXPECT_TRUE(Has(out, "STATIC id=7501 \"The file holds nothing else that differs from the project, but the "
                               "firmware revision (port 0: file 2.3, project 3.1). An import takes the file's "
                               "revision.\""))
              << out;
          break;
        case Shown::kAdapter:
          EXPECT_TRUE(Has(out, "STATIC id=7501 \"Tick the ports of the file to take into the project:")) << out;
          break;
      }
      if (row.shown == Shown::kRevision) {
        const std::set<std::string> revision = {"P|Major: 3 -> 2", "P|Minor: 1 -> 3"};
        EXPECT_EQ(ChangedFacts(StoredFacts(before), StoredFacts(Read("p.xml"))), revision);
        continue;
      }
      if (!row.bootpMoves) {
        EXPECT_EQ(Read("p.xml"), before);
        // The module definition's Import shows the same dialog and says the same of an address alone.
        if (std::string(row.file) == "F30" && family.definitionImport != nullptr) {
          std::ofstream(folder_ / "def.txt") << family.definitionImport
                                             << "file-open { choose \"C:\\Projects\\F30.dno\" }\n"
                                                "dialog 9025 { dump; cancel }\n";
          ASSERT_EQ(Run("define p.xml P --ui def.txt", &out), 0) << out;
          EXPECT_TRUE(Has(out, "STATIC id=7501 \"The file holds nothing that differs from the module definition.\""))
              << out;
          EXPECT_EQ(Read("p.xml"), before);
        }
        continue;
      }
      // BOOTP off is its default, which the project's adapter lists no value for.
      const std::set<std::string> expected = {std::string(family.child) + "|" + bootp + ": - -> 1"};
      EXPECT_EQ(ChangedFacts(StoredFacts(before), StoredFacts(Read("p.xml"))), expected);
      // The address the port configuration page shows in a new process is the project's.
      ASSERT_EQ(Run("page p.xml P --page portconfig", &out), 0) << out;
      EXPECT_TRUE(Has(out, "id=8504 \"192.168.1.20\"")) << out;
    }
  }
}

// The standard drive holding the user's human interface modules at ports 2 and 3 imports a file's port 1 (a human
// interface module) alone: both of the user's modules stay, the file's joins them. Then the file's adapter at port 4
// ticked: the dialog's hint says before Import that the project's adapter moves from port 5 to port 4, and the
// modules stay again. A new process reads the four devices back.
TEST_F(DriveHostPageImportTest, APortByPortImportKeepsEveryDeviceItDoesNotTake) {
  PrepareDefaultDrive();
  const std::string him = "<Devices><DeviceIdentity><VendorID>1</VendorID><Language>0</Language><FamilyCode>0"
                          "</FamilyCode><ConfigCode>19</ConfigCode></DeviceIdentity></Devices>";
  const std::string import = std::string("tree 1039 { rclick \"0 Drive 20\" }\nmenu { pick 32036 }\n"
                                         "file-open { choose \"") + kDriveFiles + "F3-drive20-moved.drv\" }\n";
  std::string out;
  ASSERT_EQ(Page("Drive1",
                 "ddb-answer UI-10 \"" + him + "\" 2\ntree 1039 { rclick \"0 Drive 20\" }\nmenu { pick 32000 }\n"
                 "ddb-answer UI-10 \"" + him + "\" 3\ntree 1039 { rclick \"0 Drive 20\" }\nmenu { pick 32000 }\n" +
                     import + "dialog 9025 { tree 7574 { state-click \"1 Human Interface Module\" }; press 7573 }\n",
                 &out),
            0)
      << out;
  ASSERT_EQ(Page("Drive1", import + "dialog 9025 { tree 7574 { state-click \"4 Ethernet Adapter\" }; dump; press 7573 }\n",
                 &out),
            0)
      << out;
  EXPECT_TRUE(Has(out, "STATIC id=7501 \"Tick the ports of the file to take into the project: each replaces the "
                       "project's device at its port, and the project's other devices stay. Ticking the drive takes "
                       "the whole drive. The project's communication module moves from port 5 to port 4.\""))
      << out;
  EXPECT_TRUE(Has(out, "ports: [0 Drive 20] [1 Human Interface Module] [2 Human Interface Module] "
                       "[3 Human Interface Module] [4 Ethernet Adapter]"))
      << out;
  ASSERT_EQ(Run("show p.xml Drive1 --props", &out), 0) << out;
  for (const char* port : {"1", "2", "3"})
    EXPECT_TRUE(Has(out, std::string("address ") + port + ", key 1/123/4864 1.1 Human Interface Module")) << out;
  EXPECT_TRUE(Has(out, "model: port 4: instance")) << out;
  EXPECT_FALSE(Has(out, "model: port 5: instance")) << out;
  EXPECT_FALSE(Has(out, "Port5")) << "the moved adapter keeps what it stored under port 5\n" << out;
}

// An import that fails part of the way (the host refuses the child module of the file's device it adds) puts the
// project back and says so in a box naming the step. The user's human interface module at port 3, keying 0, which
// the file's adapter was to replace, is made again in the child module it had, with its keying, configuration and
// stored data. The adapter that the file's port 4 moved from port 5 moves back. Either way the file is byte for byte
// as before.
TEST_F(DriveHostPageImportTest, AnImportThatFailsPartWayPutsTheProjectBack) {
  PrepareDefaultDrive();
  std::string out;
  ASSERT_EQ(Page("Drive1",
                 "ddb-answer UI-10 \"<Devices><DeviceIdentity><VendorID>1</VendorID><Language>0</Language>"
                 "<FamilyCode>0</FamilyCode><ConfigCode>19</ConfigCode></DeviceIdentity></Devices>\" 3\n"
                 "tree 1039 { rclick \"0 Drive 20\" }\nmenu { pick 32000 }\n",
                 &out),
            0)
      << out;
  ASSERT_EQ(Page("Drive1",
                 "ddb-answer properties keying 0\ntree 1039 { rclick \"3 Human Interface Module\" }\n"
                 "menu { pick 32048 }\n",
                 &out),
            0)
      << out;
  const std::string before = Read("p.xml");
  ASSERT_EQ(StoredFacts(before).at("Drive1/3|KeyingID"), "0");
  struct Case {
    const char* file;
    std::vector<const char*> ticks;
    int failingPort;
  };
  const Case cases[] = {
      {"F5-drive20-no-adapter.drv", {"3 Ethernet Adapter 9"}, 3},
      {"F3-drive20-moved.drv", {"4 Ethernet Adapter", "1 Human Interface Module"}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    Write("p.xml", before);
    std::string dialog = "dialog 9025 { ";
    for (const char* tick : c.ticks) dialog += std::string("tree 7574 { state-click \"") + tick + "\" }; ";
    Write("ui.txt", std::string("tree 1039 { rclick \"0 Drive 20\" }\nmenu { pick 32036 }\nfile-open { choose \"") +
                        kDriveFiles + c.file + "\" }\n" + dialog +
                        "press 7573 }\nmsgbox text=\"The import failed while adding the file's device at port " +
                        std::to_string(c.failingPort) +
                        ". The project was put back as it was before the import.\" { answer 1 }\n");
    ASSERT_EQ(Run("--fault 'ICompositeModule.CreateChildModule=E_FAIL:\"no child\"' page p.xml Drive1 --page drive "
                  "--ui ui.txt",
                  &out),
              0)
        << out;
    EXPECT_TRUE(Has(out, "ports: [0 Drive 20] [3 Human Interface Module] [5 Ethernet Adapter]")) << out;
    // Every byte as before, the child module of the device made again among them: its UId, the project's
    // NextUId and its configuration's signature.
    const std::string after = Read("p.xml");
    EXPECT_EQ(after, before);
    ASSERT_EQ(Run("show p.xml Drive1 --props", &out), 0) << out;
    EXPECT_TRUE(Has(out, "address 3, key 1/123/4864 1.1 Human Interface Module")) << out;
    EXPECT_EQ(StoredFacts(after).at("Drive1/3|KeyingID"), "0");
  }
}

// A communication module that keeps its port (the adapter built into a rating-coded drive of type 142; a
// multi-drive module's adapter, whose other ports are its drives' slots) is never moved by an import: the whole
// drive of a file that holds another module's adapter at that port (a type 140 drive's file; a standard drive's)
// is refused before anything changes, the box naming the port; with that port unticked the drive is taken and the
// module keeps its own adapter where it was, which a new process reads back (the page showed the project's
// adapter moved to port 1 beside the file's, and the file kept neither). The slot drive the user named keeps its
// name (the import named it anew).  A multi-drive module with an empty first slot says it has nothing to import into.
TEST_F(DriveHostPageImportTest, AnImportNeverMovesACommunicationModuleThatKeepsItsPort) {
  std::string out;
  ASSERT_EQ(Run("register", &out), 0) << out;
  ASSERT_EQ(RunSession("", {"new p.xml", "add p.xml --type 142 --name B --address 192.168.1.41 --no-define",
                            "add p.xml --type 127 --name M1 --address 5 --no-define",
                            "add p.xml --type 12 --name Br --address 192.168.1.9",
                            "add p.xml --type 127 --name Empty --address 5 --parent Br --no-define"},
                       &out),
            0)
      << out;
  // A multi-drive module without a drive in its first slot: the page's Import and the definition's say before a
  // file is chosen that there is nothing to import into (a file was asked for, then nothing said).
  std::ofstream(folder_ / "empty_page.txt")
      << "tree 1039 { rclick \"5 Ethernet Adapter\" }\nmenu { pick 32036 }\nmsgbox caption=\"Drive File Import\" "
         "text~\"The module holds no drive to import a drive file into. Nothing was imported\" { answer 1 }\n";
  std::ofstream(folder_ / "empty_definition.txt")
      << "dialog 103 { press 303; press 2 }\nmsgbox text~\"The module holds no drive to import a drive file into. "
         "Nothing was imported\" { answer 1 }\n";
  const std::string emptyBefore = Read("p.xml");
  ASSERT_EQ(RunSession("", {"page p.xml Empty --page drive --ui empty_page.txt",
                            "define p.xml Empty --ui empty_definition.txt"},
                       &out),
            0)
      << out;
  EXPECT_EQ(Read("p.xml"), emptyBefore);
  std::ofstream(folder_ / "slot.txt")
      << "ddb-answer UI-6 \"<DisplacedPort><PrimaryAction><OriginalPort/><ReplacementPort><Port>0</Port><VendorID>1"
         "</VendorID><Language>0</Language><FamilyCode>20</FamilyCode><ConfigCode>0</ConfigCode><MajorRev>3"
         "</MajorRev><MinorRev>1</MinorRev></ReplacementPort></PrimaryAction></DisplacedPort>\"\n"
         "dialog 103 { grid 221 { click 1 1 }; press 1 }\ndialog 104 { type 288 \"Pump_1\"; press 1 }\n"
         "msgbox any { answer 6 }\n";
  ASSERT_EQ(Run("define p.xml M1 --ui slot.txt", &out), 0) << out;
  std::filesystem::create_directories(folder_ / "root" / "C" / "Projects");
  // A type 140 drive's file: its drive (with a parameter of its own) and its built-in node adapter at port 5.
  std::ofstream(folder_ / "root" / "C" / "Projects" / "d140.drv")
      << "<DriveFile version=\"1\"><Device brand=\"1\" language=\"0\" family=\"144\" config=\"4\" rev=\"3.1\">"
         "<Param n=\"1\" value=\"600\"/></Device>"
         "<Port n=\"5\" brand=\"1\" language=\"0\" family=\"160\" config=\"228\" rev=\"1.1\"/></DriveFile>";
  struct Case {
    const char* module;
    const char* drive;    // the drive's item in the page's tree
    std::string file;
    const char* adapter;  // the file's adapter's item at port 5
    const char* kept;     // what a new process shows of the module's adapter
    const char* name;     // what it shows of the drive's name: the slot drive keeps the user's
  };
  const Case cases[] = {
      {"B", "0 Drive 144", "C:\\Projects\\d140.drv", "5 Embedded Adapter", "family 160, config 225, revision 1.1",
       "name \"\""},
      {"M1", "0 Drive 20", std::string(kDriveFiles) + "F1-drive20.drv", "5 Ethernet Adapter",
       "family 0, config 133, revision 2.2", "name \"Pump_1\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.module);
    const std::string before = Read("p.xml");
    ASSERT_EQ(Page(c.module,
                   std::string("tree 1039 { rclick \"") + c.drive + "\" }\nmenu { pick 32036 }\nfile-open { choose \"" +
                       c.file + "\" }\ndialog 9025 { tree 7574 { state-click \"Drive file\" }; press 7573; press 7565 }\n"
                       "msgbox text=\"The file's device ticked at port 5 would take the port of the project's "
                       "communication module, which keeps its port: it is built into the drive, or its module's other "
                       "ports hold drives. Nothing was imported: untick port 5.\" { answer 1 }\n",
                   &out),
              0)
        << out;
    EXPECT_EQ(Read("p.xml"), before);
    ASSERT_EQ(Page(c.module,
                   std::string("tree 1039 { rclick \"") + c.drive + "\" }\nmenu { pick 32036 }\nfile-open { choose \"" +
                       c.file + "\" }\ndialog 9025 { tree 7574 { state-click \"Drive file\" }; tree 7574 { state-click \"" +
                       c.adapter + "\" }; press 7573 }\n",
                   &out),
              0)
        << out;
    ASSERT_EQ(Run(std::string("show p.xml ") + c.module, &out), 0) << out;
    EXPECT_TRUE(Has(out, "comm module port 5")) << out;
    EXPECT_TRUE(Has(out, "model: port 5: instance")) << out;
    EXPECT_TRUE(Has(out, c.kept)) << out;
    EXPECT_FALSE(Has(out, "model: port 1: instance")) << out;
    const size_t drive = out.find("model: port 0: instance");
    ASSERT_NE(drive, std::string::npos) << out;
    EXPECT_TRUE(Has(out.substr(drive, out.find('\n', drive) - drive), c.name)) << out;
  }
  // The slot drive then moved to the other configuration in its settings keeps what the import gave it (its
  // parameter 1 at 500): the drive database takes a drive's settings into its other configuration.
  const std::map<std::string, std::string> imported = host::testing::StoredFacts(Read("p.xml"));
  ASSERT_EQ(imported.count("M1/0|script 10 parameter 1"), 1u);
  EXPECT_EQ(imported.at("M1/0|script 10 parameter 1"), "500");
  std::ofstream(folder_ / "base.txt")
      << "dialog 103 { grid 221 { click 1 1 }; press 1 }\ndialog 104 { select 1000 \"Base\"; press 1 }\n"
         "msgbox any { answer 6 }\n";
  ASSERT_EQ(Run("define p.xml M1 --ui base.txt", &out), 0) << out;
  EXPECT_TRUE(Has(out, "[ok] define: M1: S_OK, dirty")) << out;
  const std::string moved = Read("p.xml");
  // The slot drive's key in the form the drive database gives a drive added to a slot: family 20, brand 1, the
  // other configuration.
  EXPECT_TRUE(Has(moved, "<Port0DeviceDefinition>00020000001400000000000100000000FFFF00000103")) << moved;
  EXPECT_EQ(host::testing::ChangedFacts(imported, host::testing::StoredFacts(moved)), std::set<std::string>());
}

// Two of the user's human interface modules exchange their ports through the device properties' moves (3 to a free
// port, 4 to 3, then to 4), on the standard drive, a rating-coded drive with a built-in node adapter and one with
// an Ethernet adapter: each device keeps its child module, its UId, the keying the user chose and the name and
// description the user gave it, at its new port (each move made a new child at the new port and dropped the old one
// with its keying; the texts stayed with the ports). A new process reads it back; nothing else of the project
// changes.
TEST_F(DriveHostPageImportTest, PeripheralsThatExchangePortsKeepTheirUIdsAndKeying) {
  std::string out;
  ASSERT_EQ(Run("register", &out), 0) << out;
  const std::string him = "<Devices><DeviceIdentity><VendorID>1</VendorID><Language>0</Language><FamilyCode>0"
                          "</FamilyCode><ConfigCode>19</ConfigCode></DeviceIdentity></Devices>";
  struct Family {
    const char* module;
    const char* add;
    const char* drive;  // the drive's item
    const char* free;   // a free port the exchange passes through
  };
  const Family families[] = {{"S", "--type 123 --address 192.168.1.20", "0 Drive 20", "6"},
                             {"N", "--type 140 --address 12 --parent Dnb", "0 Drive 144", "6"},
                             {"R", "--type 128 --address 192.168.1.21", "0 Drive 144", "5"}};
  std::vector<std::string> lines = {"new p.xml", "add p.xml --type 7 --name Dnb --address 1"};
  for (const Family& family : families)
    lines.push_back(std::string("add p.xml --name ") + family.module + " " + family.add + " --no-define");
  ASSERT_EQ(RunSession("", lines, &out), 0) << out;
  // The two modules added, the one at port 3 keyed Exact Match; then, in a process of its own, the exchange.
  lines.clear();
  for (const Family& family : families) {
    const std::string module = family.module;
    std::ofstream(folder_ / ("add_" + module + ".txt"))
        << "ddb-answer UI-10 \"" << him << "\" 3\ntree 1039 { rclick \"" << family.drive << "\" }\nmenu { pick 32000 }\n"
        << "ddb-answer UI-10 \"" << him << "\" 4\ntree 1039 { rclick \"" << family.drive << "\" }\nmenu { pick 32000 }\n"
        << "ddb-answer properties keying 0\ntree 1039 { rclick \"3 Human Interface Module\" }\nmenu { pick 32048 }\n";
    std::ofstream(folder_ / ("swap_" + module + ".txt"))
        << "ddb-answer properties move " << family.free << "\ntree 1039 { rclick \"3 Human Interface Module\" }\n"
        << "menu { pick 32048 }\nddb-answer properties move 3\ntree 1039 { rclick \"4 Human Interface Module\" }\n"
        << "menu { pick 32048 }\nddb-answer properties move 4\ntree 1039 { rclick \"" << family.free
        << " Human Interface Module\" }\nmenu { pick 32048 }\n";
    lines.push_back("page p.xml " + module + " --page drive --ui add_" + module + ".txt");
  }
  ASSERT_EQ(RunSession("", lines, &out), 0) << out;
  // The names and descriptions the user gave the two modules of each drive.
  std::string project = Read("p.xml");
  for (const auto& [port, name, description] : {std::tuple{3, "Left", "left door"}, std::tuple{4, "Right", "right door"}}) {
    const std::string number = std::to_string(port), type = "<Port" + number + "Type>";
    const std::string texts = "<Port" + number + "Description>" + description + "</Port" + number + "Description><Port" +
                              number + "Name>" + name + "</Port" + number + "Name>";
    int named = 0;
    for (size_t at = project.find(type); at != std::string::npos; at = project.find(type, at + texts.size() + 1)) {
      project.insert(at, texts);
      ++named;
    }
    ASSERT_EQ(named, 3) << project;
  }
  Write("p.xml", project);
  const auto before = StoredFacts(Read("p.xml"));
  lines.clear();
  for (const Family& family : families)
    lines.push_back(std::string("page p.xml ") + family.module + " --page drive --ui swap_" + family.module + ".txt");
  ASSERT_EQ(RunSession("", lines, &out), 0) << out;
  std::set<std::string> expected;
  for (const Family& family : families) {
    const std::string module = family.module;
    ASSERT_EQ(before.at(module + "/3|KeyingID"), "0");
    ASSERT_NE(before.at(module + "/4|KeyingID"), "0");
    for (const char* fact : {"UId", "KeyingID"}) {
      const std::string three = module + "/3|" + fact, four = module + "/4|" + fact;
      expected.insert(three + ": " + before.at(three) + " -> " + before.at(four));
      expected.insert(four + ": " + before.at(four) + " -> " + before.at(three));
    }
    for (const char* text : {"Name", "Description"}) {
      const std::string three = module + "/3|Port3" + text, four = module + "/4|Port4" + text;
      ASSERT_EQ(before.count(three), 1u) << three;
      expected.insert(three + ": " + before.at(three) + " -> " + before.at(four));
      expected.insert(four + ": " + before.at(four) + " -> " + before.at(three));
    }
  }
  EXPECT_EQ(ChangedFacts(before, StoredFacts(Read("p.xml"))), expected);
}

}  // namespace
