// The property over generated edits of a drive's project file (project_edit_generator.h), run through drivehost
// as a user meets them, the drive's libraries loaded: each edit is refused by `open` (exit 2, the line and the
// element's path or module named, the file and the folder as they were), or saved by `save` with the meaning it
// had and a second save writing the same bytes, and `show` then ends true. Each edit takes a few processes: CI
// runs a few seeds; KPL_PROJECT_EDIT_DRIVEHOST_SEEDS=N runs N, from KPL_PROJECT_EDIT_FIRST_SEED (1 by default).
#include <filesystem>
#include <string>

#include "drivehost_fixture.h"
#include "project_edit_generator.h"
#include "project_edit_seeds.h"

namespace {

namespace edits = host::test::edits;

uint64_t Setting(const char* name, uint64_t otherwise) {
  const char* setting = std::getenv(name);
  return setting != nullptr ? std::strtoull(setting, nullptr, 10) : otherwise;
}

class DriveHostProjectEdit : public host::testing::DriveHostFixture {
 protected:
  // The standard drive with a data type its output connection names, as a save writes it: what the edits start
  // from.
  std::string Seed() {
    PrepareStandardDrive();
    std::string text = ReadFile("p.xml");
    Replace(text, "<DataTypes></DataTypes>",
            "<DataTypes><DataType Name=\"QX:Drive_123x1:O:0\"><Members><Member Name=\"DriveLogic\" DataType=\"INT\" "
            "Radix=\"Binary\"/><Member Name=\"Stop\" DataType=\"BIT\" Target=\"DriveLogic\" BitNumber=\"0\"/><Member "
            "Name=\"FreqCommand\" DataType=\"INT\"/></Members></DataType></DataTypes>");
    Write("p.xml", text);
    std::string out;
    EXPECT_EQ(Run("save p.xml", &out), 0) << out;
    return ReadFile("p.xml");
  }

  // The names and sizes of the files of the case's folder (the file root and registry aside).
  std::map<std::string, uintmax_t> Listing() const {
    std::map<std::string, uintmax_t> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder_))
      if (entry.is_regular_file()) files[entry.path().filename().string()] = entry.file_size();
    return files;
  }
};

TEST_F(DriveHostProjectEdit, EachEditIsRefusedWhereItIsReadOrSavedWithItsMeaning) {
  const std::string seed = Seed();
  ASSERT_NE(seed.find("<DataType Name=\"QX:Drive_123x1:O:0\">"), std::string::npos) << seed;
  const uint64_t first = Setting("KPL_PROJECT_EDIT_FIRST_SEED", 1);
  const uint64_t count = Setting("KPL_PROJECT_EDIT_DRIVEHOST_SEEDS", 3);
  host::test::SeedTally tally;
  for (uint64_t number = first; number < first + count; ++number) {
    edits::Editor editor(number);
    size_t kind = 0;
    const std::string edited = editor.Edit(seed, kind);
    if (edited.empty()) continue;
    const std::string what = "seed " + std::to_string(number) + " (" + edits::kEditKinds[kind] + ")";
    Write("e.xml", edited);
    const auto before = Listing();
    std::string out;
    const int opened = Run("open e.xml", &out);
    if (opened == 2) {
      tally.Refused(edits::kEditKinds[kind]);
      const std::string failed = "[failed] open: e.xml: ";
      const size_t at = out.find(failed);
      ASSERT_NE(at, std::string::npos) << what << "\n" << out;
      EXPECT_TRUE(edits::RefusalNamesItsPlace(out.substr(at + failed.size()))) << what << "\n" << out;
      EXPECT_EQ(ReadFile("e.xml"), edited) << what;
      EXPECT_EQ(Listing(), before) << what;
      continue;
    }
    ASSERT_EQ(opened, 0) << what << "\n" << out;
    tally.Kept(edits::kEditKinds[kind]);
    ASSERT_EQ(Run("save e.xml", &out), 0) << what << "\n" << out;
    const std::string saved = ReadFile("e.xml");
    ASSERT_EQ(Run("save e.xml", &out), 0) << what << "\n" << out;
    EXPECT_EQ(ReadFile("e.xml"), saved) << what << ": the second save wrote otherwise than the first";
    edits::Doc meant = edits::ParseXml(edited);
    edits::Doc kept = edits::ParseXml(saved);
    ASSERT_TRUE(meant) << what << ": drivehost opened what an XML reader refuses:\n" << edited.substr(0, 2000);
    ASSERT_TRUE(kept) << what;
    const edits::Meaning a = edits::MeaningOf(xmlDocGetRootElement(meant.get()));
    const edits::Meaning b = edits::MeaningOf(xmlDocGetRootElement(kept.get()));
    EXPECT_TRUE(a == b) << what << ": the save changed the meaning\n  file:\n" << a.Show() << "\n  saved:\n" << b.Show();
    EXPECT_EQ(Run("show e.xml", &out), 0) << what << "\n" << out;
    EXPECT_EQ(out.find("[failed]"), std::string::npos) << what << "\n" << out;
  }
  tally.Report("drivehost edits");
}

}  // namespace
