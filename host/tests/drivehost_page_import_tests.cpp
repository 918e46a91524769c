// The drive page's import, export and database creation as a user meets them through drivehost: each import in a
// process of its own, what it stored read back in another.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>

#include "drivehost_fixture.h"

namespace {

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
    Replace(text, "FFFF00000103", "FFFF00000109");
    std::ofstream(folder_ / "p.xml") << text;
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
  // announced before it is taken over (the box's step is reached only when it shows).
  ASSERT_EQ(Run("add p.xml --type 125 --code 60 --config-id 101 --name Fnk2 --address 192.168.1.31 --no-define", &out),
            0)
      << out;
  ASSERT_EQ(Page("Fnk2",
                 "tree 1039 { rclick \"0 Drive 60\" }\nmenu { pick 32033 }\n"
                 "file-save { choose \"C:\\Projects\\d101.dno\" }\n",
                 &out),
            0)
      << out;
  ASSERT_EQ(Page("Fnk",
                 "tree 1039 { rclick \"0 Drive 60\" }\nmenu { pick 32036 }\n"
                 "file-open { choose \"C:\\Projects\\d101.dno\" }\n"
                 "dialog 9025 { tree 7574 { state-click \"Drive file\" }; press 7573 }\n"
                 "msgbox caption=\"Comm Format Update\" { answer 1 }\n",
                 &out),
            0)
      << out;
  ASSERT_EQ(Run("show p.xml Fnk", &out), 0) << out;
  EXPECT_NE(out.find("model: config id 101,"), std::string::npos) << out;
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

// The whole drive taken from the export of a drive of its type at another address: the project keeps its adapter's
// address, as the port configuration page shows it in a new process, for an adapter in port 5 (123) and in port 2
// (128).
TEST_F(DriveHostPageImportTest, AWholeDriveFromAnotherAddressKeepsTheProjectsAddress) {
  MakeProject("--type 123 --name P123 --address 192.168.1.20 --no-define");
  struct Case {
    const char* type;
    const char* address;
    const char* fileAddress;
    const char* drive;  // the drive's item in the page's tree
  };
  const Case cases[] = {{"123", "192.168.1.20", "192.168.1.30", "0 Drive 20"},
                        {"128", "192.168.1.21", "192.168.1.31", "0 Drive 144"}};
  std::string out;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("type ") + c.type);
    const std::string project = std::string("P") + c.type, other = std::string("F") + c.type;
    if (std::string(c.type) != "123")
      ASSERT_EQ(Run("add p.xml --type " + std::string(c.type) + " --name " + project + " --address " + c.address +
                        " --no-define",
                    &out),
                0)
          << out;
    ASSERT_EQ(Run("add p.xml --type " + std::string(c.type) + " --name " + other + " --address " + c.fileAddress +
                      " --no-define",
                  &out),
              0)
        << out;
    const std::string file = "C:\\Projects\\" + other + ".dno";
    ASSERT_EQ(Page(other,
                   std::string("tree 1039 { rclick \"") + c.drive + "\" }\nmenu { pick 32033 }\nfile-save { choose \"" +
                       file + "\" }\n",
                   &out),
              0)
        << out;
    ASSERT_EQ(Page(project,
                   std::string("tree 1039 { rclick \"") + c.drive + "\" }\nmenu { pick 32036 }\nfile-open { choose \"" +
                       file + "\" }\ndialog 9025 { tree 7574 { state-click \"Drive file\" }; press 7573 }\n",
                   &out),
              0)
        << out;
    ASSERT_EQ(Run("page p.xml " + project + " --page portconfig", &out), 0) << out;
    EXPECT_NE(out.find(std::string("id=8504 \"") + c.address + "\""), std::string::npos) << out;
    EXPECT_EQ(out.find(c.fileAddress), std::string::npos) << out;
  }
  // The adapter's stored address bytes 4 to 7 of the port 5 adapter: 192, 168, 1, 20.
  ASSERT_EQ(Run("show p.xml P123 --scripts", &out), 0) << out;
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
  const std::string before = Read("p.xml");
  struct Case {
    const char* file;
    const char* why;
  };
  for (const Case& c : {Case{"missing.drv", "the file does not exist or cannot be opened."},
                        Case{"empty.drv", "it is empty or malformed"}, Case{"broken.drv", "it is empty or malformed"},
                        Case{"v2.drv", "it is empty or malformed, or of a format version other than 1."}, Case{"rev9.drv", "the drive database holds no database for a drive or revision in it."}}) {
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

// Create Database asks only for a drive whose database is missing, and says what became of the request.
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
// definition, offers nothing and says which revisions differ instead of that nothing does; no byte changes.
TEST_F(DriveHostPageImportTest, AFileOfAnotherRevisionNamesTheRevisions) {
  MakeProject("--type 123 --code 276 --name D1 --address 192.168.1.20 --no-define");
  std::string out;
  for (const char* add : {"add p.xml --type 12 --name Br --address 192.168.1.9",
                          "add p.xml --type 123 --code 276 --name D2 --address 192.168.1.20 --parent Br --no-define"})
    ASSERT_EQ(Run(add, &out), 0) << out;
  std::ofstream(folder_ / "rev.txt") << "dialog 153 { select 202 \"2\"; select 271 \"3\"; press 1 }\nmsgbox any { answer 6 }\n";
  ASSERT_EQ(Run("define p.xml D2 --ui rev.txt", &out), 0) << out;
  // A definition's OK also stores the adapter's command and status enable: D1 goes to 2.3 and back to 3.1, so
  // that it holds the enable D2's OK stored and the two differ in the revision alone.
  std::ofstream(folder_ / "back.txt") << "dialog 153 { select 202 \"3\"; select 271 \"1\"; press 1 }\n"
                                         "msgbox any { answer 6 }\n";
  for (const char* script : {"rev.txt", "back.txt"})
    ASSERT_EQ(Run(std::string("define p.xml D1 --ui ") + script, &out), 0) << out;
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
      {"D1", "D2", false, page + "port 0: file 2.3, project 3.1). An import takes no revision: the module definition's "
                                 "Revision chooses it."},
      {"D2", "D1", false, page + "port 0: file 3.1, project 2.3)."},
      {"D1", "D2", true, definition + "port 0: file 2.3, project 3.1). An import takes no revision: choose it with "
                                       "Revision in this dialog."},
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
    EXPECT_NE(out.find("BUTTON id=7573 \"&Import\" style=0x58010001"), std::string::npos) << "Import enabled\n" << out;
    EXPECT_EQ(Read("p.xml"), before);
  }
}

}  // namespace
