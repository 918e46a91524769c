// The property over generated edits of project files: the files the host writes for a project of every module
// type of the catalogue (and the checked-in seeds of the project file's fuzz target), edited as
// project_edit_generator.h draws them, each edit judged in-process through the host's reader and writer: the reader refuses it with a reason and leaves the project empty, or the save keeps
// what the file means (read by libxml2, an XML reader of its own, and compared by meaning) and what it saved
// reads back and saves to the same bytes. CI runs fixed seeds; KPL_PROJECT_EDIT_SEEDS=N runs N.
#include <filesystem>
#include <fstream>
#include <sstream>

#include "ProjectFile.h"
#include "model_fixture.h"
#include "project_edit_seeds.h"
#include "project_edit_generator.h"

namespace host::test {
namespace {

// ---- the seeds: what the host writes ----------------------------------------------------------------------------

class ProjectFileEditTest : public ModelTest {
 protected:
  // A project of every module type of the catalogue, each where its network takes it, with what a module keeps:
  // properties of several types, a script with each message and a signature, a child with its key, tags and a
  // data type, a configuration tag.
  std::string EveryTypeProject() {
    AddUnder(u"", u"Br", 12, u"192.168.1.2");
    AddUnder(u"Br", u"Dnb", 7, u"4");
    int number = 10;
    for (const ModuleType& type : Catalogue::Builtin().Types()) {
      if (type.productType == 12 || type.productType == 7) continue;
      const std::u16string name = kpl::Utf16FromUtf8("M" + std::to_string(type.productType));
      const bool node = type.address == AddressKind::Node;
      AddOptions options;
      options.productType = type.productType;
      options.name = name;
      options.address = node ? kpl::Utf16FromUtf8(std::to_string(++number % 90 + 1)) : kpl::Utf16FromUtf8("192.168.1." + std::to_string(++number));
      options.parent = node ? (type.drive ? u"Dnb" : u"Br") : u"";
      options.define = false;
      Module* module = nullptr;
      std::string error;
      if (FAILED(AddModule(*project_, options, &module, &error)) || module == nullptr) continue;
      module->put_Property(CComBSTR(u"Text"), CComVariant(u"a <b> & \"c\"\r\nd\te"));
      module->put_Property(CComBSTR(u"Port 3 name"), CComVariant(u"not an element name"));
      module->put_Property(CComBSTR(u"Whole"), CComVariant(LONG{-21}));
      module->put_Property(CComBSTR(u"Real"), CComVariant(0.30000000000000004));
      module->put_Property(CComBSTR(u"Flag"), CComVariant(true));
      const char16_t lone[] = {u'a', static_cast<char16_t>(0xD800), 0};
      module->put_Property(CComBSTR(u"Lone"), CComVariant(lone));
      if (type.drive) {
        StoreScript(*module);
        AttachChild(*module);
      }
      ApplyModule(*project_, *module);
    }
    project_->controller.working.tagsXml =
        u"<Tags><Tag Name=\"Axis1\" DataType=\"AXIS_GENERIC\"><Data><AxisParameters MotionModule=\"M142:Ch1\"/>"
        u"</Data></Tag><Tag Name=\"U1\" DataType=\"UDT_One\"/></Tags>";
    project_->controller.working.dataTypes[u"UDT_One"] =
        u"<DataType Name=\"UDT_One\"><Members><Member Name=\"a\" DataType=\"DINT\"/></Members></DataType>";
    project_->controller.committed = project_->controller.working;
    return WriteProjectXml(*project_);
  }

  std::vector<std::string> Seeds() {
    std::vector<std::string> seeds = {EveryTypeProject()};
    project_->Close();
    const std::filesystem::path corpus = ::kpl::test::sourcePath("host/tests/corpus/fuzz_project_file");
    for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
      std::ifstream in(entry.path(), std::ios::binary);
      std::stringstream text;
      text << in.rdbuf();
      Project project;
      std::string error;
      if (ReadProjectXml(project, text.str(), &error)) seeds.push_back(WriteProjectXml(project));
      project.Close();
    }
    return seeds;
  }
};

// Seeds 1 to 300 in CI (a few seconds); KPL_PROJECT_EDIT_SEEDS=N runs seeds 1 to N.
TEST_F(ProjectFileEditTest, EachEditIsRefusedOrSavedWithTheSameMeaning) {
  const std::vector<std::string> seeds = Seeds();
  ASSERT_GE(seeds.size(), 2u);
  const uint64_t count = ProjectEditSeedCount();
  SeedTally tally;
  int failures = 0;
  for (uint64_t seed = 1; seed <= count && failures < 10; ++seed) {
    edits::Editor editor(seed);
    const std::string& original = seeds[editor.Pick(seeds.size())];
    size_t kind = 0;
    const std::string edited = editor.Edit(original, kind);
    if (edited.empty()) continue;
    const std::string what = "seed " + std::to_string(seed) + " (" + edits::kEditKinds[kind] + ")";
    Project project;
    std::string error;
    if (!ReadProjectXml(project, edited, &error)) {
      tally.Refused(edits::kEditKinds[kind]);
      EXPECT_TRUE(edits::RefusalNamesItsPlace(error)) << what << ": " << error;
      EXPECT_TRUE(project.modules.empty()) << what;
      continue;
    }
    tally.Kept(edits::kEditKinds[kind]);
    const std::string saved = WriteProjectXml(project);
    project.Close();
    Project reopened;
    const bool readAgain = ReadProjectXml(reopened, saved, &error);
    EXPECT_TRUE(readAgain) << what << ": the saved file does not open: " << error;
    if (readAgain) EXPECT_EQ(WriteProjectXml(reopened), saved) << what;
    reopened.Close();
    edits::Doc before = edits::ParseXml(edited);
    edits::Doc after = edits::ParseXml(saved);
    if (!before) {
      ADD_FAILURE() << what << ": the host opened what an XML reader refuses:\n" << edited.substr(0, 2000);
      ++failures;
      continue;
    }
    ASSERT_TRUE(after) << what;
    const edits::Meaning meant = edits::MeaningOf(xmlDocGetRootElement(before.get()));
    const edits::Meaning kept = edits::MeaningOf(xmlDocGetRootElement(after.get()));
    if (!(meant == kept)) {
      ++failures;
      const std::string a = meant.Show(), b = kept.Show();
      size_t at = 0;
      while (at < a.size() && at < b.size() && a[at] == b[at]) ++at;
      const size_t line = a.rfind('\n', at) == std::string::npos ? 0 : a.rfind('\n', at) + 1;
      const size_t from = line > 300 ? line - 300 : 0;
      ADD_FAILURE() << what << ": the save changed the meaning\n  file:\n" << a.substr(from, 700) << "\n  saved:\n"
                    << b.substr(from, 700);
    }
  }
  tally.Report("edits");
}

}  // namespace
}  // namespace host::test
