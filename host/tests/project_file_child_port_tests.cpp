// A child module's port, given before or after the child is added (both are what plug-ins do) or never: the
// host refuses it where it is set or added, or the save refuses naming the child and leaves the file as it was;
// a save never writes a file whose next open refuses the child.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "ProjectFile.h"
#include "Sequences.h"
#include "kpl/base/utf.h"
#include "model_fixture.h"

namespace host::test {
namespace {

class ChildPortSaveTest : public ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    folder_ = std::filesystem::temp_directory_path() /
              ("host_child_port_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override {
    std::filesystem::remove_all(folder_);
    ModelTest::TearDown();
  }
  std::string File(const std::string& name) const { return (folder_ / name).string(); }
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }

  std::filesystem::path folder_;
};

CComPtr<IPort> PortOf(IUnknown* child) {
  CComPtr<ITopology> topology;
  CComPtr<IPort> port;
  if (child->QueryInterface(&topology) == S_OK) topology->get_Port(&port);
  return port;
}

struct ChildPortCase {
  const char* label;
  std::optional<std::u16string> address;  // none: never given
  bool givenAfterAdd;
  const char16_t* sibling;  // the port of a child already there, or null
  const char16_t* saved;    // the port the saved file holds, or null where the child may not be saved
};

TEST_F(ChildPortSaveTest, AChildsPortIsRefusedWhereGivenOrTheSaveRefusesNamingItAndNeverWritesAFileOpenRefuses) {
  const ChildPortCase cases[] = {
      {"no port given", std::nullopt, false, nullptr, nullptr},
      {"empty before add", u"", false, nullptr, nullptr},
      {"empty after add", u"", true, nullptr, nullptr},
      {"x before add", u"x", false, nullptr, nullptr},
      {"x after add", u"x", true, nullptr, nullptr},
      {"15 before add", u"15", false, nullptr, nullptr},
      {"15 after add", u"15", true, nullptr, nullptr},
      {"-1 after add", u"-1", true, nullptr, nullptr},
      {"05 before add beside 5", u"05", false, u"5", nullptr},
      {"05 after add beside 5", u"05", true, u"5", nullptr},
      {"5 after add beside 5", u"5", true, u"5", nullptr},
      {"0 after add", u"0", true, nullptr, u"0"},
      {"14 before add beside 5", u"14", false, u"5", u"14"},
      {"05 after add", u"05", true, nullptr, u"5"},
  };
  const auto factory = project_->extensionFactory;
  int index = 0;
  for (const ChildPortCase& c : cases) {
    SCOPED_TRACE(c.label);
    project_ = std::make_unique<Project>();
    project_->extensionFactory = factory;
    const std::u16string driveName = u"Drive" + kpl::Utf16FromUtf8(std::to_string(++index));
    Module* drive = AddDrive(driveName);
    ASSERT_NE(drive, nullptr);
    if (c.sibling != nullptr) {
      CComPtr<IUnknown> sibling;
      ASSERT_EQ(drive->CreateChildModule(1, 0, 0, &sibling), S_OK);
      ASSERT_EQ(PortOf(sibling)->put_Address(CComBSTR(c.sibling)), S_OK);
      ASSERT_EQ(drive->AddChildModule(sibling), S_OK);
    }
    drive->Commit();
    const std::string file = File("p" + std::to_string(index) + ".xml");
    std::string error;
    ASSERT_TRUE(SaveProject(*project_, file, false, &error)) << error;
    const std::string before = Read(file);
    const std::string pendingBefore = WriteProjectXml(*project_, true);

    CComPtr<IUnknown> child;
    ASSERT_EQ(drive->CreateChildModule(1, 0, 0, &child), S_OK);
    const auto give = [&]() { return !c.address || SUCCEEDED(PortOf(child)->put_Address(CComBSTR(c.address->c_str()))); };
    // A refusal where the port is given or the child added changes nothing.
    if ((!c.givenAfterAdd && !give()) || FAILED(drive->AddChildModule(child))) {
      EXPECT_EQ(c.saved, nullptr) << "refused where given or added";
      EXPECT_EQ(WriteProjectXml(*project_, true), pendingBefore);
      continue;
    }
    const LONG childUId = drive->Children().back()->uid();
    // Refused after the add, the child keeps no port at all.
    if (c.givenAfterAdd && !give()) EXPECT_EQ(c.saved, nullptr) << "refused where given";
    drive->Commit();
    if (!SaveProject(*project_, file, false, &error)) {
      EXPECT_EQ(c.saved, nullptr) << "save refused: " << error;
      const Module* added = project_->FindByUId(childUId);
      ASSERT_NE(added, nullptr);
      const std::string named =
          added->committed.name.empty() ? "with UId " + std::to_string(childUId) : Utf8(added->committed.name);
      EXPECT_NE(error.find("child module " + named + " of " + Utf8(driveName)), std::string::npos) << error;
      EXPECT_NE(error.find("nothing was saved"), std::string::npos) << error;
      EXPECT_EQ(Read(file), before) << "a refused save leaves the file as it was";
      continue;
    }
    EXPECT_NE(c.saved, nullptr) << "saved a child the next open refuses";
    Project reopened;
    ASSERT_TRUE(ReadProjectXml(reopened, Read(file), &error)) << "the save was taken, and the file does not open: " << error;
    const Module* read = reopened.FindByUId(childUId);
    ASSERT_NE(read, nullptr);
    if (c.saved != nullptr) EXPECT_EQ(read->committed.address, c.saved);
    reopened.Close();
  }
}

}  // namespace
}  // namespace host::test
