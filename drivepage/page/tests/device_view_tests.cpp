// The drive page's device view over the drive database stand-in: the device picture from the machine's images
// folder, the tool bar once a device is selected, and the runtime check behind the wizard button.
#include <fstream>

#include "kpl/test/draw.h"
#include "kpl/test/faults.h"
#include "tarnwick_fixture.h"

namespace tarnwick_test::device_view_tests {
namespace {

using namespace drivepage;

// The smallest picture there is: one transparent pixel.
constexpr unsigned char kGif[] = {0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0x01, 0x00, 0x01, 0x00, 0x80, 0x00, 0x00,
                                  0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x21, 0xF9, 0x04, 0x01, 0x00, 0x00, 0x00,
                                  0x00, 0x2C, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x02, 0x02,
                                  0x44, 0x01, 0x00, 0x3B};
// WriteImages creates this key under HKEY_LOCAL_MACHINE to hold ImagesPath. It exists in no test
// that doesn't call WriteImages, which the test without the machine's settings depends on.
constexpr char16_t kSettingsKey[] = u"Software\\Corvane Software\\DrivesKPL";

class DeviceViewTest : public TarnwickTest {
 protected:
  void SetUp() override {
    TarnwickTest::SetUp();
    ASSERT_NE(plugIn_.Load(), nullptr);
    CComPtr<IQXDriveSchemaManager> schema;
    ASSERT_EQ(schema.CoCreateInstance(CLSID_QXDriveSchemaManager, nullptr, CLSCTX_ALL), S_OK);
    // The 20 is the family that the picture name spells as hex 14. Changing it here means changing
    // every 011400.gif below as well.
    ASSERT_EQ(schema->ExternalCreateSchemaInstance(1, 0, 20, 1, 0, 3, 1, &drive_), S_OK);
  }
  // A page over the stand-in's drive alone at port 0, offline.
  void Script(OpenedPage& page) const {
    // With flag 123 answered 1 the page creates its database objects. Without them there would be
    // no device view to look at.
    page.model_.Answer("GetModuleAttributeFlag(1, 123, 0, 0)", S_OK, {1});
    page.model_.Answer("GetModuleAttribute(1, 101, 0)", S_OK, {static_cast<int>(drive_)});
    page.model_.Answer("GetModuleAttribute(1, 102, 0)", S_OK, {static_cast<int>(drive_)});
  }
  // Writes the same one-pixel picture under each name and points ImagesPath at the folder. An
  // empty list still makes the folder and the setting, so the page has a place to search and finds
  // nothing there.
  void WriteImages(const std::vector<std::string>& files, DWORD attributes = 0) {
    const std::string folder = root_.path() + "/C/Images";
    std::filesystem::create_directories(folder);
    for (const std::string& file : files)
      std::ofstream(folder + "/" + file, std::ios::binary).write(reinterpret_cast<const char*>(kGif), sizeof kGif);
    // The attributes go on the folder, not on the files, and only after the files are written.
    // Zero leaves the folder as it was created.
    if (attributes != 0) SetFileAttributesW(u"C:\\Images", attributes);
    HKEY key = nullptr;
    // A failed assertion here leaves only this helper. The calling test runs on, already marked as
    // failed.
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, kSettingsKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    const std::u16string path = u"C:\\Images";
    // The size is in bytes and counts the terminating null: C:\Images has 9 characters, so (9 + 1)
    // * 2 = 20.
    RegSetValueExW(key, u"ImagesPath", 0, REG_SZ, reinterpret_cast<const BYTE*>(path.c_str()),
                   static_cast<DWORD>((path.size() + 1) * 2));
    RegCloseKey(key);
  }
  // The pictures that did not load, each once (the view is shown on selection and again on activation).
  static std::vector<std::u16string> FailedLoads() {
    std::vector<std::u16string> failed;
    for (const kpl::test::JournalEntry& entry : kpl::test::journal()) {
      // The entry starts with the path, and a colon ends it. The search starts at index 3 to step
      // over the colon of the drive letter at index 1; if no colon follows, the whole text is
      // kept.
      const std::u16string file = entry.text.substr(0, entry.text.find(u':', 3));
      if (entry.api == "CImage::Load" && std::find(failed.begin(), failed.end(), file) == failed.end())
        failed.push_back(file);
    }
    return failed;
  }
  LONG drive_ = 0;
  // Outlives every page of a test, because the pages are locals of the test body and are destroyed
  // before the fixture's members.
  HostWindow window_;
};

// The order of the failed list shows the order of the search: the name made from the identity
// first, then the brand's default. The hidden folder does hold the right file, so only its
// attribute can keep the picture away.
TEST_F(DeviceViewTest, ThePictureIsFoundByIdentityElseTheBrandsDefaultElseNone) {
  struct Case {
    const char* name;
    std::vector<std::string> files;
    DWORD attributes;
    bool shown;
    std::vector<std::u16string> failed;
  };
  // The drive is brand 1, family 20 (0x14): its configuration is not part of the name.
  const Case cases[] = {
      {"its own picture", {"011400.gif"}, 0, true, {}},
      {"the brand's default", {"01default.gif"}, 0, true, {u"C:\\Images\\011400.gif"}},
      {"none", {}, 0, false, {u"C:\\Images\\011400.gif", u"C:\\Images\\01default.gif"}},
      {"a hidden folder", {"011400.gif"}, FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_DIRECTORY, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one root folder. Removing the images folder drops the files and the hidden
    // attribute of the case before.
    std::filesystem::remove_all(root_.path() + "/C/Images");
    WriteImages(c.files, c.attributes);
    // Cleared after the files are written and before the page opens, so that FailedLoads sees the
    // loads of this page alone.
    kpl::test::clearJournal();
    OpenedPage page(window_);
    Script(page);
    ASSERT_EQ(page.OpenActive(), S_OK);
    EXPECT_EQ(page.Control(kDeviceImage).visible(), c.shown);
    EXPECT_EQ(FailedLoads(), c.failed);
  }
}

TEST_F(DeviceViewTest, TheInstalledPicturesOfTheDefaultDriveLoad) {
  for (const char* file : {"011400.gif", "01default.gif"}) {
    SCOPED_TRACE(file);
    std::filesystem::remove_all(root_.path() + "/C/Images");
    // Called with no files just for the folder and the registry setting; the real picture is
    // copied in next. With only 01default.gif present, the second pass reaches it through the
    // fallback.
    WriteImages({});
    std::filesystem::copy_file(std::string(kpl::test::binPath("TarnwickImages/")) + file,
                               root_.path() + "/C/Images/" + file);
    kpl::test::clearJournal();
    OpenedPage page(window_);
    Script(page);
    ASSERT_EQ(page.OpenActive(), S_OK);
    EXPECT_TRUE(page.Control(kDeviceImage).visible());
    // The picture is drawn scaled down to fit, with magenta left out.
    kpl::test::clearDrawJournal();
    // RDW_UPDATENOW makes the control paint before the call returns, so the draw journal is
    // complete when the loop below reads it.
    RedrawWindow(GetDlgItem(page.Window(), kDeviceImage), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE);
    // A single record must meet all three conditions: the transparent blit, the magenta key and
    // the halftone stretch mode. Conditions met by different records don't count.
    bool drawn = false;
    for (const kpl::test::DrawRecord& record : kpl::test::drawJournal())
      if (record.operation == "TransparentBlt" && record.transparent == RGB(255, 0, 255) && record.stretchMode == HALFTONE)
        drawn = true;
    EXPECT_TRUE(drawn);
  }
}

TEST_F(DeviceViewTest, WithoutTheMachinesSettingsThereIsNoPictureAndNoKeyIsCreated) {
  OpenedPage page(window_);
  Script(page);
  ASSERT_EQ(page.OpenActive(), S_OK);
  EXPECT_FALSE(page.Control(kDeviceImage).visible());
  HKEY key = nullptr;
  // The page has to look the key up without creating it. Had it used a creating call, this open
  // would succeed.
  EXPECT_NE(RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSettingsKey, 0, KEY_READ, &key), ERROR_SUCCESS);
}

TEST_F(DeviceViewTest, WithTheDriveSelectedTheToolBarOffersWhatTheStateAllows) {
  struct Case {
    const char* name;
    int isNew;
    const char* enabled;
  };
  const Case cases[] = {
      {"a stored drive", 0, "32001 32054 32051 32053 32111"},
      {"a new drive cannot be downloaded", 1, "32001 32054 32053 32111"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OpenedPage page(window_);
    Script(page);
    // Flag 108 marks the drive as new. The two expected lists differ by one id: 32051 is missing
    // once the drive is new.
    page.model_.Answer("GetModuleAttributeFlag(1, 108, 0, 0)", S_OK, {c.isNew});
    ASSERT_EQ(page.OpenActive(), S_OK);
    EXPECT_EQ(page.EnabledButtons(), c.enabled);
  }
}

// A missing runtime leads to a question, and only Yes opens the download address. With the runtime
// installed no question may come, so the third case's IDYES must go unused.
TEST_F(DeviceViewTest, TheWizardButtonOffersTheRuntimesDownloadWhenTheRuntimeIsMissing) {
  struct Case {
    bool installed;
    int answer;
    bool opened;
  };
  for (const Case& c : {Case{false, IDYES, true}, Case{false, IDNO, false}, Case{true, IDYES, false}}) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Microsoft\\NET Framework Setup\\NDP\\v2.0.50727", 0,
                              nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    // The key is there in all three cases; a missing runtime is played by an Install value of 0.
    // The page must therefore read the value and not settle for the key's presence.
    const DWORD value = c.installed ? 1 : 0;
    RegSetValueExW(key, u"Install", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
    RegCloseKey(key);
    OpenedPage page(window_);
    Script(page);
    ASSERT_EQ(page.OpenActive(), S_OK);
    bool asked = false;
    // With the runtime the browser goes on to the wizard's confirmation, which is declined here.
    kpl::test::driver().install([&](kpl::test::Session& open) {
      if (open.info().kind != kpl::test::ModalKind::MessageBox) return open.cancel();
      asked = true;
      open.answer(c.answer);
    });
    kpl::test::clearJournal();
    page.Command(kCmdWizardBrowser);
    // The installed handler refers to locals of this pass, so it is removed before they go out of
    // scope.
    kpl::test::driver().clear();
    EXPECT_EQ(asked, !c.installed);
    bool opened = false;
    for (const kpl::test::JournalEntry& entry : kpl::test::journal())
      opened = opened || (entry.api == "ShellExecuteW" && entry.text == u"https://www.example.com/runtime-download/");
    EXPECT_EQ(opened, c.opened);
  }
}

}  // namespace
}  // namespace tarnwick_test::device_view_tests

namespace tarnwick_test::device_view_tests {
namespace {

// Script answers for tree 1 only, so the online tree 2 gets its own answers here. The text
// "Running" and the unit "Hz" come from different sources and are joined in control 1012.
TEST_F(DeviceViewTest, OnlineTheDrivesStatusShowsWithItsUnitsAndItsAlertComesAndGoes) {
  OpenedPage page(window_);
  Script(page);
  page.model_.Answer("GetModuleAttribute(2, 101, 0)", S_OK, {static_cast<int>(drive_)});
  page.model_.Answer("GetModuleAttribute(2, 102, 0)", S_OK, {static_cast<int>(drive_)});
  page.model_.Answer("GetModuleAttribute(2, 110, 0)", S_OK, {-1});
  page.model_.Answer("GetModuleTextAttribute(2, 105, 0)", S_OK, {}, u"Running");
  ASSERT_EQ(page.OpenActive(1), S_OK);
  EXPECT_EQ(page.Hint(), u"");
  // The drive's feedback parameter (1, "Output Frequency") is in Hz.
  EXPECT_EQ(SendMessageW(page.Window(), kMsgDriveStatusUpdate, 0, 0), 1);
  EXPECT_EQ(page.Control(1012).text(), u"Running Hz");
  EXPECT_TRUE(page.Control(1012).visible());
  struct Step {
    int status;
    const char16_t* alert;
    const char* enabled;
  };
  // The steps run on one open page and their order matters: the second can show the alert going
  // away only because the first has raised it.
  const Step steps[] = {
      // The alert holds every tool.
      {0x10000, u"The drive reports an alert.", ""},
      // Back: the drive's own status text (none for this device), the tools of the online view.
      {0, u"", "32001 32054 32053 32024"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.status);
    // Replaces the answer of the step before. The page takes it up with the status message sent
    // next, which is handled before SendMessageW returns.
    page.model_.Answer("GetModuleAttribute(0, 113, 0)", S_OK, {step.status});
    EXPECT_EQ(SendMessageW(page.Window(), kMsgDriveStatusUpdate, 0, 0), 1);
    EXPECT_EQ(page.Control(1007).text(), step.alert);
    EXPECT_EQ(page.EnabledButtons(), step.enabled);
  }
}

}  // namespace
}  // namespace tarnwick_test::device_view_tests
