// The drive file import from the device tree's menu: the check that the file fits the module, the port of the
// file that takes the project's communication module, the import dialog's trees, ticks and comparisons, and the
// import itself with what the page does after it. The project is the stand-in's drive (family 20) with its
// adapter at port 5; each file is a tree of the stand-in saved as a drive file.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

#include "help_topics.h"
#include "kpl/test/tree_view.h"
#include "popup_menu_support.h"
#include "services/DriveModuleCodes.h"

namespace tarnwick_test {
namespace {

using kpl::test::ModalKind;
using kpl::test::Session;
using kpl::test::TreeView;

constexpr UINT kMenuImport = 32036;
constexpr UINT kImportTemplate = 9025;
constexpr int kFileTree = 7574, kModuleTree = 7566, kCompareButton = 7561, kImportButton = 7573,
              kCancelButton = 7565, kInformation = 7501, kSourceText = 7571, kImportHelp = 57670;
constexpr int kTicked = 1, kNotTicked = 2, kPartly = 3, kLocked = 4, kIdentical = 5;

struct FileDevice {
  LONG port, family, config, major, minor;
};

class FileImportTest : public PopUpMenuTest {
 protected:
  void SetUp() override {
    PopUpMenuTest::SetUp();
    std::filesystem::create_directories(root_.path() + "/C/Saved");
  }
  // A drive file of the host and devices given; answers its path. Unless `sameDrive`, the file's drive holds
  // other configuration data than the project's, so that the two differ.
  std::u16string SaveFile(const std::u16string& name, const FileDevice& host, std::vector<FileDevice> ports = {},
                          bool sameDrive = false) {
    const LONG si = Device(host.family, host.config, host.major, host.minor);
    LONG status = 0;
    if (!sameDrive) { EXPECT_EQ(schema_->SetGenericData(si, 3019, CComBSTR(u"FILE"), 0, &status), S_OK); }
    for (const FileDevice& d : ports) Device(d.family, d.config, d.major, d.minor, si, d.port);
    CComPtr<IQXDriveFileOperations> files;
    EXPECT_EQ(files.CoCreateInstance(CLSID_QXDriveFileOperations, nullptr, CLSCTX_ALL), S_OK);
    const std::u16string path = u"C:\\Saved\\" + name + u".dno";
    EXPECT_EQ(files->SaveUserDataFile(si, CComBSTR(path.c_str())), S_OK);
    return path;
  }
  // The page over the project, with the model answers an import needs; the comm module at `commPort`.
  void ScriptImport(OpenedPage& page, int commPort = 5) {
    Script(page);
    page.model_.Answer("GetModuleAttribute(1, 110, 0)", S_OK, {commPort});
    page.model_.Answer("GetModuleAttribute(0, 132, " + std::to_string(drive_) + ")", S_OK, {1});
    page.model_.Answer("GetModuleTextAttribute(1, 114, 0)", S_OK, {}, u"Controller1 / Project1");
    for (const char* call : {"LoadObjectTree", "DeletePeripheral", "AddPeripheral", "ChangePeripheralPort"})
      page.model_.Answer(call, S_OK);
  }
  // Imports `path` from the drive's item: `dialog` acts in the import dialog (cancelled without it); message boxes
  // are answered and their texts kept.
  void Import(OpenedPage& page, const std::u16string& path, std::function<void(Session&)> dialog = {}) {
    boxes_.clear();
    dialogShown_ = false;
    RightClick(page, u"0 Drive 20", kMenuImport, [&](Session& open) {
      const kpl::test::ModalInfo& info = open.info();
      if (info.kind == ModalKind::FileOpen) {
        open.chooseFile(path);
      } else if (info.kind == ModalKind::MessageBox) {
        boxes_.push_back(info.text);
        open.answer(IDOK);
      } else if (info.templateId == kImportTemplate && !dialogShown_) {
        dialogShown_ = true;
        if (dialog) dialog(open);
        if (!open.ended()) open.cancel();
      } else {
        open.cancel();
      }
    });
  }
  // The file tree's item states by its item texts ("0 Drive 20" ...), the root first.
  static std::vector<std::pair<std::u16string, int>> States(Session& dialog, int tree = kFileTree) {
    std::vector<std::pair<std::u16string, int>> states;
    for (const kpl::test::TreeItemView& item : TreeView::of(dialog.hwnd(), tree).items())
      states.emplace_back(item.text, item.stateImage);
    return states;
  }
  // A click on the state image of the file tree's item of that port.
  static void ClickState(Session& dialog, int port) {
    TreeView tree = TreeView::of(dialog.hwnd(), kFileTree);
    const std::u16string prefix = kpl::Utf16FromUtf8(std::to_string(port)) + u" ";
    for (const kpl::test::TreeItemView& item : tree.items())
      if (item.depth == 1 && item.text.rfind(prefix, 0) == 0) return tree.clickStateImage(item.item);
    ADD_FAILURE() << "no item of port " << port;
  }
  static void ClickRoot(Session& dialog) {
    TreeView tree = TreeView::of(dialog.hwnd(), kFileTree);
    tree.clickStateImage(tree.items().at(0).item);
  }
  std::u16string Name(LONG si) {
    CComBSTR name;
    EXPECT_EQ(schema_->GetDeviceTextAttribute(si, 15, &name), S_OK);
    CString text(name.m_str);
    text.Trim();
    return std::u16string(text.GetString());
  }
  size_t ServerCalls(const char* operation) const { return (*server_)->Calls(operation).size(); }
  // The model's calls that change it.
  static size_t ModelChanges(const OpenedPage& page) {
    size_t n = 0;
    for (const char* call : {"LoadObjectTree", "DeletePeripheral", "AddPeripheral", "ChangePeripheralPort",
                             "ChangeFirmwareRevision", "DoCommand(1, 139", "DoCommand(1, 152", "DoCommand(1, 120",
                             "CompositeModuleCommit"})
      n += page.model_.CallsOf(call).size();
    return n;
  }

  std::vector<std::u16string> boxes_;
  bool dialogShown_ = false;
};

// Only the drive's family stops a single drive's import (the names in the box, the project's first); a
// multi-drive module needs each device's family in its list, the project's and the file's.
TEST_F(FileImportTest, TheFileMustFitTheModule) {
  struct Case {
    const char* name;
    FileDevice host;
    std::vector<FileDevice> ports;
    bool multiDrive;
    const char16_t* families;
    bool refused;
  };
  const Case cases[] = {
      {"same drive, other revision", {0, 20, 1, 2, 3}, {{5, 0, 32, 2, 2}}, false, u"", false},
      {"same identity, other configuration", {0, 20, 1, 3, 1}, {{5, 0, 32, 2, 2}}, false, u"", false},
      {"other peripheral family", {0, 20, 1, 3, 1}, {{5, 0, 19, 1, 1}}, false, u"", false},
      {"other drive family", {0, 144, 4, 3, 1}, {}, false, u"", true},
      {"multi-drive, family listed", {0, 20, 1, 3, 1}, {{5, 0, 32, 2, 2}}, true, u"144;20;", false},
      {"multi-drive, family not listed", {0, 20, 1, 3, 1}, {{5, 0, 32, 2, 2}}, true, u"144;", true},
      {"multi-drive, the file's drive of a family not listed", {0, 144, 4, 3, 1}, {}, true, u"20;", true},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::u16string path = SaveFile(u"fit" + kpl::Utf16FromUtf8(std::to_string(n++)), c.host, c.ports);
    OpenedPage page(window_);
    ScriptImport(page);
    page.model_.Answer("GetModuleAttributeFlag(0, 130, 0, 0)", S_OK, {c.multiDrive ? 1 : 0});
    page.model_.Answer("GetModuleTextAttribute(1, 117, 0)", S_OK, {}, c.families);
    ASSERT_EQ(page.OpenActive(), S_OK);
    Import(page, path);
    EXPECT_EQ(dialogShown_, !c.refused);
    if (c.refused) {
      ASSERT_EQ(boxes_.size(), 1u);
      const std::u16string fileName = c.host.family == 20 ? u"Drive 20" : u"Drive 144";
      EXPECT_EQ(boxes_[0], u"The drive of the project (" + Name(drive_) + u") does not match the drive of the file (" +
                               fileName + u").");
    }
    EXPECT_EQ(ModelChanges(page), 0u);
    EXPECT_EQ(page.model_.CallsOf("SetAllowCompositeModuleCommit(1)").size(), 1u) << "the commit is allowed again";
  }
}

// The dialog: the module's tree and the file's, identical ports marked, the root's state after clicks (locked
// and identical ports never change), one comparison per importable port however often the images are updated.
TEST_F(FileImportTest, TheDialogMarksIdenticalPortsAndTicks) {
  const std::u16string path = SaveFile(u"ticks", {0, 20, 1, 2, 3}, {{1, 0, 19, 1, 1}, {5, 0, 32, 2, 2}});
  OpenedPage page(window_);
  ScriptImport(page);
  ASSERT_EQ(page.OpenActive(), S_OK);
  (*server_)->ClearCalls();
  std::vector<std::pair<std::u16string, int>> initial, afterRoot, afterPort, afterMiss, afterRootAgain;
  std::u16string moduleRoot, source;
  bool importEnabled = false;
  Import(page, path, [&](Session& dialog) {
    initial = States(dialog);
    moduleRoot = TreeView::of(dialog.hwnd(), kModuleTree).items().at(0).text;
    source = dialog.control(kSourceText).text();
    importEnabled = dialog.control(kImportButton).enabled();
    ClickRoot(dialog);
    afterRoot = States(dialog);
    ClickState(dialog, 1);
    afterPort = States(dialog);
    ClickState(dialog, 5);  // identical: unchanged
    afterMiss = States(dialog);
    ClickRoot(dialog);
    afterRootAgain = States(dialog);
    dialog.press(kCancelButton);
  });
  ASSERT_TRUE(dialogShown_);
  EXPECT_EQ(moduleRoot, u"Drive1");
  EXPECT_EQ(source, u"C:\\Saved\\ticks.dno") << "a path that is no encoded drive path shows as it is";
  EXPECT_TRUE(importEnabled);
  ASSERT_EQ(initial.size(), 4u);
  EXPECT_EQ(initial[0].second, kNotTicked);
  EXPECT_EQ(initial[1].second, kNotTicked) << "the drives differ";
  EXPECT_EQ(initial[2].second, kNotTicked) << "a device the project lacks";
  EXPECT_EQ(initial[3].second, kIdentical);
  const std::vector<int> rootTicked{kTicked, kTicked, kTicked, kIdentical};
  const std::vector<int> portUnticked{kPartly, kTicked, kNotTicked, kIdentical};
  const std::vector<int> rootUnticked{kTicked, kTicked, kTicked, kIdentical};
  auto states = [](const std::vector<std::pair<std::u16string, int>>& items) {
    std::vector<int> out;
    for (const auto& item : items) out.push_back(item.second);
    return out;
  };
  EXPECT_EQ(states(afterRoot), rootTicked);
  EXPECT_EQ(states(afterPort), portUnticked);
  EXPECT_EQ(states(afterMiss), portUnticked);
  EXPECT_EQ(states(afterRootAgain), rootUnticked) << "partly ticked: the root ticks the rest";
  // The drive and the adapter are importable; the peripheral at port 1 has no counterpart.
  EXPECT_EQ(ServerCalls("CompareDevices"), 2u);
  EXPECT_EQ(ModelChanges(page), 0u) << "Cancel changes nothing";
  EXPECT_EQ(ServerCalls("AddAdapterPort") + ServerCalls("DeleteAdapterPort") + ServerCalls("RemoveAdapterPort"), 0u);
}

// Help in the import dialog opens the installed help file at the dialog's topic and imports nothing.
TEST_F(FileImportTest, HelpInTheImportDialogOpensItsTopic) {
  const std::u16string path = SaveFile(u"help", {0, 20, 1, 2, 3}, {{5, 0, 32, 2, 2}});
  OpenedPage page(window_);
  ScriptImport(page);
  ASSERT_EQ(page.OpenActive(), S_OK);
  std::u16string caption;
  bool helpEnabled = false;
  std::vector<std::string> opened;
  Import(page, path, [&](Session& dialog) {
    caption = dialog.caption();
    helpEnabled = dialog.control(kImportHelp).visible() && dialog.control(kImportHelp).enabled();
    kpl::test::clearJournal();
    dialog.press(kImportHelp);
    opened = HelpOpened();
    dialog.press(kCancelButton);
  });
  ASSERT_TRUE(dialogShown_);
  EXPECT_TRUE(helpEnabled);
  EXPECT_TRUE(boxes_.empty()) << kpl::Utf8FromUtf16(boxes_.front());
  const unsigned long context = DialogHelpContext(kImportTemplate);
  EXPECT_EQ(opened, std::vector<std::string>{"HtmlHelpW: C:\\Program Files\\Kpl Tests\\TarnwickENU.chm command=0xF "
                                             "data=" + std::to_string(context)});
  const auto topics = HelpTopics(root_.path() + "/C/Program Files/Kpl Tests/TarnwickENU.chm");
  ASSERT_EQ(topics.count(context), 1u);
  EXPECT_EQ(topics.at(context), kpl::Utf8FromUtf16(caption));
  EXPECT_EQ(ModelChanges(page), 0u);
}

// A file that matches the project everywhere has nothing to import; with product code 125 every port but the
// drive is locked; the compare report is offered only for an importable port of the chosen tree.
TEST_F(FileImportTest, NothingToImportLockingAndTheCompareReport) {
  const std::u16string same = SaveFile(u"same", {0, 20, 1, 3, 1}, {{5, 0, 32, 2, 2}}, true);
  {
    OpenedPage page(window_);
    ScriptImport(page);
    ASSERT_EQ(page.OpenActive(), S_OK);
    std::vector<std::pair<std::u16string, int>> states;
    bool importEnabled = true;
    std::u16string hint;
    Import(page, same, [&](Session& dialog) {
      states = States(dialog);
      importEnabled = dialog.control(kImportButton).enabled();
      hint = dialog.control(kInformation).text();
    });
    ASSERT_EQ(states.size(), 3u);
    for (const auto& [text, state] : states) EXPECT_EQ(state, kIdentical) << kpl::Utf8FromUtf16(text);
    EXPECT_FALSE(importEnabled);
    EXPECT_EQ(hint, u"The file holds nothing that differs from the project.");
  }
  const std::u16string other = SaveFile(u"other", {0, 20, 1, 2, 3}, {{1, 0, 19, 1, 1}, {5, 0, 32, 2, 2}});
  OpenedPage page(window_);
  ScriptImport(page);
  page.model_.Answer("GetModuleAttributeFlag(1, 116, 0, 0)", S_OK, {1});
  ASSERT_EQ(page.OpenActive(), S_OK);
  (*server_)->ClearCalls();
  std::vector<std::pair<std::u16string, int>> states;
  bool compareForPeripheral = true, compareForDrive = false;
  Import(page, other, [&](Session& dialog) {
    states = States(dialog);
    TreeView file = TreeView::of(dialog.hwnd(), kFileTree);
    file.click(file.items().at(2).item);  // port 1: only in the file
    compareForPeripheral = dialog.control(kCompareButton).enabled();
    file.click(file.items().at(1).item);  // the drive
    compareForDrive = dialog.control(kCompareButton).enabled();
    dialog.press(kCompareButton);
    dialog.press(kCancelButton);
  });
  ASSERT_EQ(states.size(), 4u);
  EXPECT_EQ(states[1].second, kNotTicked);
  EXPECT_EQ(states[2].second, kLocked);
  EXPECT_EQ(states[3].second, kLocked);
  EXPECT_FALSE(compareForPeripheral);
  EXPECT_TRUE(compareForDrive);
  const auto reports = (*server_)->Calls("ShowCompareReport");
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].inputs.at(0), std::to_string(drive_));
  EXPECT_EQ(reports[0].inputs.at(5), "Project");
  EXPECT_EQ(reports[0].inputs.at(6), "File");
  EXPECT_EQ(reports[0].inputs.at(7), "Controller1 / Project1");
}

// An identical port is imported like a ticked one, its firmware revision with it, whichever way the import goes: a
// file whose drive matches but in its revision offers the import and says that it takes the revision (the whole
// drive loaded from the file); an identical adapter of another revision beside a drive left unticked is moved to
// the file's revision with the file's configuration, as a ticked one is.
TEST_F(FileImportTest, AnIdenticalPortOfAnotherRevisionIsTakenLikeATickedOne) {
  {
    const std::u16string path = SaveFile(u"driverevision", {0, 20, 1, 2, 3}, {{5, 0, 32, 2, 2}}, true);
    OpenedPage page(window_);
    ScriptImport(page);
    ASSERT_EQ(page.OpenActive(), S_OK);
    page.model_.ClearCalls();
    std::vector<std::pair<std::u16string, int>> states;
    bool importEnabled = false;
    std::u16string hint;
    Import(page, path, [&](Session& dialog) {
      states = States(dialog);
      importEnabled = dialog.control(kImportButton).enabled();
      hint = dialog.control(kInformation).text();
      dialog.press(kImportButton);
    });
    ASSERT_EQ(states.size(), 3u);
    EXPECT_EQ(states[1].second, kIdentical);
    EXPECT_EQ(states[2].second, kIdentical);
    EXPECT_TRUE(importEnabled);
    EXPECT_EQ(hint, u"The file holds nothing else that differs from the project, but the firmware revision (port 0: "
                    u"file 2.3, project 3.1). An import takes the file's revision.");
    EXPECT_EQ(page.model_.CallsOf("LoadObjectTree").size(), 1u) << "the drive taken from the file";
  }
  const std::u16string path = SaveFile(u"adapterrevision", {0, 20, 1, 3, 1}, {{5, 0, 32, 1, 1}});
  OpenedPage page(window_);
  ScriptImport(page);
  page.model_.Answer("ChangeFirmwareRevision", S_OK, {static_cast<int>(adapter_)});
  ASSERT_EQ(page.OpenActive(), S_OK);
  page.model_.ClearCalls();
  std::vector<std::pair<std::u16string, int>> states;
  Import(page, path, [&](Session& dialog) {
    states = States(dialog);
    (*server_)->ClearCalls();
    dialog.press(kImportButton);  // the drive differs and stays unticked
  });
  ASSERT_EQ(states.size(), 3u);
  EXPECT_EQ(states[1].second, kNotTicked);
  EXPECT_EQ(states[2].second, kIdentical);
  EXPECT_TRUE(page.model_.CallsOf("LoadObjectTree").empty());
  EXPECT_EQ(page.model_.CallsOf("ChangeFirmwareRevision(1, 5, 1, 1)").size(), 1u);
  std::vector<std::string> written;
  for (const auto& call : (*server_)->Calls("SetGenericData")) written.push_back(call.inputs.at(1));
  EXPECT_EQ(written, std::vector<std::string>{"3012"}) << "the file's configuration into the adapter";
  EXPECT_EQ(page.model_.CallsOf("DoCommand(1, 139").size(), 1u) << "the import done";
}

// A file that brings a safety option card (family 160, configuration 66) into a module whose format holds none
// (only 0x1000074 holds the card as a device) is refused before anything changes, naming why, the dialog left open;
// the same file goes in whole when the format holds the card, or when the card's port is left unticked.
TEST_F(FileImportTest, ASafetyCardComesOnlyIntoAFormatThatHoldsIt) {
  const std::u16string path = SaveFile(u"safetycard", {0, 20, 1, 3, 1}, {{4, 160, 66, 1, 1}, {5, 0, 32, 2, 2}});
  struct Case {
    const char* name;
    int configId;
    bool wholeDrive;     // the root ticked, else the card's port alone
    bool cardUnticked;   // the card's port unticked again
    bool refused;
  };
  const Case cases[] = {
      {"the whole drive into a format without the card", 1, true, false, true},
      {"the card's port alone into a format without the card", 1, false, false, true},
      {"the whole drive but the card into a format without it", 1, true, true, false},
      {"the whole drive into the format with the card", 0x1000074, true, false, false},
      {"the card-only format holds no card device", 0x1000075, true, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OpenedPage page(window_);
    ScriptImport(page);
    page.model_.Answer("DoCommand(1, 166, -1, -1)", S_OK, {c.configId});
    ASSERT_EQ(page.OpenActive(), S_OK);
    page.model_.ClearCalls();
    bool stayedOpen = false;
    Import(page, path, [&](Session& dialog) {
      if (c.wholeDrive) ClickRoot(dialog);
      if (!c.wholeDrive || c.cardUnticked) ClickState(dialog, 4);
      dialog.press(kImportButton);
      stayedOpen = !dialog.ended();
    });
    EXPECT_EQ(stayedOpen, c.refused);
    if (c.refused) {
      ASSERT_EQ(boxes_.size(), 1u);
      EXPECT_EQ(boxes_[0], u"The file's safety option card (port 4) has no place in the module's format, which holds "
                           u"no safety option card. Nothing was imported: untick the card's port, or first choose the "
                           u"format with the safety option card in the module definition, then import again.");
      EXPECT_EQ(ModelChanges(page), 0u);
    } else {
      EXPECT_TRUE(boxes_.empty());
      EXPECT_EQ(page.model_.CallsOf("LoadObjectTree").size(), 1u);
    }
  }
}

// The format with the card (0x1000074) must hold one: an import that would take the project's card (port 4) away
// without bringing one from the file (the whole drive rebuilds the ports from the file; one by one, only the ports
// taken are replaced, so another port alone keeps the card) is refused before anything changes, naming why. A file
// card, identical or at another port, goes in; so does any file into a format that holds no card.
TEST_F(FileImportTest, TheFormatWithTheCardKeepsOne) {
  Device(160, 66, 1, 1, drive_, 4);
  const std::u16string withoutCard = SaveFile(u"nocard", {0, 20, 1, 3, 1}, {{1, 0, 19, 1, 1}, {5, 0, 32, 2, 2}});
  const std::u16string sameCard =
      SaveFile(u"samecard", {0, 20, 1, 3, 1}, {{1, 0, 19, 1, 1}, {4, 160, 66, 1, 1}, {5, 0, 32, 2, 2}});
  const std::u16string otherPort = SaveFile(u"cardport3", {0, 20, 1, 3, 1}, {{3, 160, 66, 1, 1}, {5, 0, 32, 2, 2}});
  struct Case {
    const char* name;
    const std::u16string& file;
    int configId;
    int portAlone;    // the port ticked alone, else the whole drive
    int unticked;     // a port of the whole drive unticked again, 0 none
    bool refused;
  };
  const Case cases[] = {
      {"the whole drive of a file without a card", withoutCard, 0x1000074, 0, 0, true},
      {"another port alone of a file without a card", withoutCard, 0x1000074, 1, 0, false},
      {"the whole drive with the same card", sameCard, 0x1000074, 0, 0, false},
      {"another port alone beside the same card", sameCard, 0x1000074, 1, 0, false},
      {"the whole drive with a card at another port", otherPort, 0x1000074, 0, 0, false},
      {"the whole drive but the file's card", otherPort, 0x1000074, 0, 3, true},
      {"a format that holds no card device", withoutCard, 1, 0, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OpenedPage page(window_);
    ScriptImport(page);
    page.model_.Answer("DoCommand(1, 166, -1, -1)", S_OK, {c.configId});
    ASSERT_EQ(page.OpenActive(), S_OK);
    page.model_.ClearCalls();
    bool stayedOpen = false;
    Import(page, c.file, [&](Session& dialog) {
      if (c.portAlone != 0) ClickState(dialog, c.portAlone);
      else ClickRoot(dialog);
      if (c.unticked != 0) ClickState(dialog, c.unticked);
      dialog.press(kImportButton);
      stayedOpen = !dialog.ended();
    });
    EXPECT_EQ(stayedOpen, c.refused);
    if (c.refused) {
      ASSERT_EQ(boxes_.size(), 1u);
      EXPECT_EQ(boxes_[0], u"The module's format must hold a safety option card, and the import would take the "
                           u"project's card (port 4) away without bringing one from the file. Nothing was imported: "
                           u"import a file with its safety option card ticked, or first choose a format without the "
                           u"safety option card in the module definition, then import again.");
      EXPECT_EQ(ModelChanges(page), 0u);
    } else {
      EXPECT_TRUE(boxes_.empty());
      EXPECT_GT(ModelChanges(page), 0u) << "imported";
      EXPECT_EQ(page.model_.CallsOf("DeletePeripheral(1, 4").size(), 0u) << "the project's card stays";
    }
  }
}

// The whole drive taken: the port that keeps the communication module is the file's module of the same kind,
// or a free place where the project's is recreated; without a communication module (no port, or the embedded
// controller) nothing is placed.
TEST_F(FileImportTest, TheWholeDriveKeepsTheCommModuleInItsPort) {
  struct Case {
    const char* name;
    std::vector<FileDevice> ports;
    int commPort;
    bool embeddedControllerDrive;
    int loadedPort;   // -1: some free legal port
    bool recreated;
  };
  const Case cases[] = {
      {"same module at the comm port", {{5, 0, 32, 2, 2}}, 5, false, 5, false},
      {"same module at another port", {{1, 0, 19, 1, 1}, {4, 0, 32, 2, 2}}, 5, false, 4, false},
      {"no module, comm port free", {{1, 0, 19, 1, 1}}, 5, false, 5, true},
      {"comm port taken by another device", {{5, 0, 19, 1, 1}}, 5, false, -1, true},
      {"no comm module", {{5, 0, 32, 2, 2}}, -1, false, 0, false},
      {"embedded controller", {{5, 0, 32, 2, 2}}, 5, true, 0, false},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::u16string path = SaveFile(u"whole" + kpl::Utf16FromUtf8(std::to_string(n++)), {0, 20, 1, 2, 3}, c.ports);
    OpenedPage page(window_);
    ScriptImport(page, c.commPort);
    page.model_.Answer("GetModuleAttributeFlag(1, 116, 0, 0)", S_OK, {c.embeddedControllerDrive ? 1 : 0});
    ASSERT_EQ(page.OpenActive(), S_OK);
    (*server_)->ClearCalls();
    page.model_.ClearCalls();
    Import(page, path, [&](Session& dialog) {
      ClickRoot(dialog);
      dialog.press(kImportButton);
    });
    const auto loads = page.model_.CallsOf("LoadObjectTree(102, ");
    ASSERT_EQ(loads.size(), 1u);
    const auto created = (*server_)->Calls("CreateSchemaInstanceV2");
    EXPECT_EQ(created.size(), c.recreated ? 1u : 0u);
    if (c.recreated && !created.empty()) {
      EXPECT_EQ(created[0].bracketDepth, 1) << "inside the page's long operation";
      const auto written = (*server_)->Calls("SetGenericData");
      ASSERT_EQ(written.size(), 1u);
      EXPECT_EQ(written[0].inputs.at(1), "3012") << "the project's configuration object written";
      EXPECT_FALSE(written[0].inputs.at(2).empty());
      const auto read = (*server_)->Calls("GetGenericData");
      ASSERT_FALSE(read.empty());
      EXPECT_EQ(read[0].inputs.at(1), "3011");
      const auto attached = (*server_)->Calls("AddAdapterPort");
      ASSERT_EQ(attached.size(), 1u);
      const std::string port = attached[0].inputs.at(1);
      if (c.loadedPort >= 0) { EXPECT_EQ(port, std::to_string(c.loadedPort)); }
      else EXPECT_NE(port, "5");
      EXPECT_NE(loads[0].find(", " + port + ")"), std::string::npos) << loads[0];
    } else {
      EXPECT_NE(loads[0].find(", " + std::to_string(c.loadedPort) + ")"), std::string::npos) << loads[0];
    }
    // Then the English definition, the ports revalidated and the type redefined, the archive offline.
    const auto& calls = page.model_.Calls();
    auto at = [&](const std::string& prefix) {
      for (size_t i = 0; i < calls.size(); ++i)
        if (calls[i].rfind(prefix, 0) == 0) return static_cast<int>(i);
      return -1;
    };
    EXPECT_LT(at("LoadObjectTree"), at("DoCommand(1, 139"));
    EXPECT_LT(at("DoCommand(1, 139"), at("DoCommand(1, 152"));
    EXPECT_LT(at("DoCommand(1, 152"), at("DoCommand(1, 121, 1"));
    EXPECT_TRUE(page.model_.CallsOf("DoCommand(1, 120").empty()) << "offline: no immediate commit";
  }
}

// With the controller online the import is committed at once; a refused commit says the drive is unavailable.
TEST_F(FileImportTest, OnlineTheImportIsCommittedAtOnce) {
  const std::u16string path = SaveFile(u"online", {0, 20, 1, 2, 3}, {{5, 0, 32, 2, 2}});
  for (const HRESULT commit : {S_OK, E_FAIL}) {
    SCOPED_TRACE(commit == S_OK ? "committed" : "refused");
    OpenedPage page(window_);
    ScriptImport(page);
    page.model_.Answer("DoCommand(1, 120, 0, 0)", commit, {0});
    ASSERT_EQ(page.OpenActive(), S_OK);
    page.SetMode(1);  // the controller went online while the page stayed as it was
    page.model_.ClearCalls();
    Import(page, path, [&](Session& dialog) {
      ClickRoot(dialog);
      dialog.press(kImportButton);
    });
    EXPECT_EQ(page.model_.CallsOf("DoCommand(1, 120").size(), 1u);
    EXPECT_EQ(page.model_.CallsOf("LoadObjectTree(102, ").size(), 1u);
    EXPECT_EQ(TraceCount("ResolveAndReplaceImportTree 09"), FAILED(commit) ? 1 : 0);
  }
}

// The comm port taken by another device and no legal place left: the page says so and imports nothing.
TEST_F(FileImportTest, NoPlaceForTheCommModuleStopsTheImport) {
  const std::u16string path = SaveFile(u"noplace", {0, 20, 1, 2, 3}, {{5, 0, 19, 1, 1}});
  OpenedPage page(window_);
  ScriptImport(page);
  ASSERT_EQ(page.OpenActive(), S_OK);
  drivedb::test::FaultRule refuse;
  refuse.operation = "GetLocationRestriction";
  refuse.times = -1;
  (*server_)->AddFault(refuse);
  Import(page, path);
  EXPECT_FALSE(dialogShown_);
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0], u"The file's drive has no free port for the project's communication module.");
  EXPECT_EQ(ModelChanges(page), 0u);
}

// Peripherals taken one by one: the module's other peripherals stay, the comm module moves to the file's port of
// its kind and takes the file's revision and configuration, the ticked devices are detached from the file and
// added. A failure before the first change leaves the dialog open and the model as it was; after it the changes are
// taken back, a box says so, the dialog ends, nothing is committed and the page shows the model as it now is.
TEST_F(FileImportTest, PeripheralsAreCheckedBeforeAnyChange) {
  const std::u16string path = SaveFile(u"peripherals", {0, 20, 1, 2, 3}, {{1, 0, 19, 1, 1}, {4, 0, 32, 1, 1}});
  const LONG extra = Device(0, 9, 2, 2, drive_, 3);  // a project peripheral that goes
  {
    OpenedPage page(window_);
    ScriptImport(page);
    page.model_.Answer("GetModuleAttribute(1, 102, 3)", S_OK, {static_cast<int>(extra)});
    page.model_.Answer("ChangeFirmwareRevision", S_OK, {static_cast<int>(adapter_)});
    ASSERT_EQ(page.OpenActive(), S_OK);
    page.model_.ClearCalls();
    (*server_)->ClearCalls();
    Import(page, path, [&](Session& dialog) {
      ClickRoot(dialog);
      ClickState(dialog, 0);  // the drive stays the project's
      dialog.press(kImportButton);
    });
    EXPECT_EQ(page.model_.CallsOf("DeletePeripheral").size(), 0u) << "port 3, which the file does not bring, stays";
    EXPECT_EQ(page.model_.CallsOf("ChangePeripheralPort(1, " + std::to_string(adapter_) + ", 5, 4)").size(), 1u);
    EXPECT_EQ(page.model_.CallsOf("ChangeFirmwareRevision(1, 4, 1, 1)").size(), 1u);
    EXPECT_EQ(page.model_.CallsOf("AddPeripheral(1, 1, ").size(), 1u);
    EXPECT_TRUE(page.model_.CallsOf("LoadObjectTree").empty());
    EXPECT_EQ(ServerCalls("RemoveAdapterPort"), 1u);
    std::vector<std::string> written;
    for (const auto& call : (*server_)->Calls("SetGenericData")) written.push_back(call.inputs.at(1));
    EXPECT_EQ(written, (std::vector<std::string>{"1045", "3012"}))
        << "port 1's detached mark, then port 4's configuration into the moved adapter";
    EXPECT_EQ(page.model_.CallsOf("DoCommand(1, 139").size(), 1u);
  }
  // A failure after the first change takes every change back, last first, and says so: the adapter goes back to
  // port 5, a project's device the import removed is made again at its port; what cannot be taken back is named.
  // The project's device at port 1 in the rows that have one: the file's kind, with other data.
  const LONG replaced = Device(0, 19, 1, 1);
  {
    LONG status = 0;
    EXPECT_EQ(schema_->SetGenericData(replaced, 3019, CComBSTR(u"PROJECT"), 0, &status), S_OK);
  }
  const std::string adapter = std::to_string(adapter_);
  const std::u16string putBack = u". The project was put back as it was before the import.";
  struct Failure {
    const char* name;
    const char* modelCall;    // a model call that fails (the first one only, when `once`), or
    const char* serverCall;   // a server operation that fails
    bool beforeChange;
    bool projectDeviceAtPort1;
    bool once;
    const char* moveBackFails;  // the move back refused: the box names what stays changed
    std::u16string box;         // after a change: the box's text
    std::vector<std::string> takenBack;  // the model's calls that put the project back
  };
  const Failure failures[] = {
      {"the file's configuration object unread", nullptr, "GetGenericData", true, false, false, nullptr, u"", {}},
      {"the adapter's revision unread", nullptr, "GetDeviceAttribute", true, false, false, nullptr, u"", {}},
      // the first change: nothing else went before
      {"the move refused", "ChangePeripheralPort", nullptr, true, false, false, nullptr, u"", {}},
      {"the addition refused", "AddPeripheral", nullptr, false, false, false, nullptr,
       u"The import failed while adding the file's device at port 1" + putBack,
       {"ChangePeripheralPort(1, " + adapter + ", 4, 5)"}},
      {"the detached mark refused", nullptr, "SetGenericData", false, false, false, nullptr,
       u"The import failed while taking the file's device at port 1 from the file" + putBack,
       {"ChangePeripheralPort(1, " + adapter + ", 4, 5)"}},
      {"the move back refused", "AddPeripheral", nullptr, false, false, false, "ChangePeripheralPort",
       u"The import failed while adding the file's device at port 1, and the project could not be put back "
       u"completely. What stays changed: the project's communication module moved from port 5 to 4. Check the "
       u"module's devices before you save the project.",
       {"ChangePeripheralPort(1, " + adapter + ", 4, 5)"}},
      {"the addition refused, the project's device at port 1 made again", "AddPeripheral", nullptr, false, true, true,
       nullptr, u"The import failed while adding the file's device at port 1" + putBack,
       {"ChangePeripheralPort(1, " + adapter + ", 4, 5)", "AddPeripheral(1, 1, "}},
  };
  for (const Failure& f : failures) {
    SCOPED_TRACE(f.name);
    OpenedPage page(window_);
    ScriptImport(page);
    page.model_.Answer("ChangeFirmwareRevision", S_OK, {static_cast<int>(adapter_)});
    page.model_.Answer("DoCommand(1, 159, 0, 1)", S_OK, {1});
    if (f.projectDeviceAtPort1) {
      LONG value = 0;
      ASSERT_EQ(schema_->AddAdapterPort(drive_, 1, replaced, &value), S_OK);
      page.model_.Answer("GetModuleAttribute(1, 102, 1)", S_OK, {static_cast<int>(replaced)});
      // The model holds the removed device's child: the device made again takes it up.
      page.model_.Answer("DoCommand(1, 180, 1, 1)", S_OK, {drive_module::kHoldChildHeld});
    }
    if (f.modelCall != nullptr) {
      page.model_.Answer(f.modelCall, E_FAIL, {}, {}, f.once ? 1 : -1);
      if (f.once) page.model_.AnswerAfter(f.modelCall, S_OK);
    }
    if (f.moveBackFails != nullptr) {
      page.model_.Answer(f.moveBackFails, S_OK, {}, {}, 1);
      page.model_.AnswerAfter(f.moveBackFails, E_FAIL);
    }
    ASSERT_EQ(page.OpenActive(), S_OK);
    page.model_.ClearCalls();
    bool stayedOpen = false;
    Import(page, path, [&](Session& dialog) {
      ClickRoot(dialog);
      ClickState(dialog, 0);
      (*server_)->ClearCalls();
      if (f.serverCall != nullptr) {
        drivedb::test::FaultRule rule;
        rule.operation = f.serverCall;
        rule.times = -1;
        (*server_)->AddFault(rule);
      }
      page.model_.ClearCalls();
      dialog.press(kImportButton);
      stayedOpen = !dialog.ended();
      (*server_)->ClearFaults();
      if (stayedOpen) dialog.press(kCancelButton);
    });
    EXPECT_EQ(stayedOpen, f.beforeChange);
    if (f.beforeChange) {
      EXPECT_EQ(ModelChanges(page), f.modelCall != nullptr ? page.model_.CallsOf(f.modelCall).size() : 0u)
          << "no change but the refused one";
      EXPECT_TRUE(boxes_.empty());
    } else {
      ASSERT_EQ(boxes_.size(), 1u);
      EXPECT_EQ(kpl::Utf8FromUtf16(boxes_[0]), kpl::Utf8FromUtf16(f.box));
      for (const std::string& call : f.takenBack)
        EXPECT_FALSE(page.model_.CallsOf(call).empty()) << call << " puts the project back";
    }
    if (f.projectDeviceAtPort1) {
      // Removed, the file's device refused, then the project's own device made again at port 1 from its
      // definition.
      EXPECT_EQ(page.model_.CallsOf("DeletePeripheral(1, 1)").size(), 1u);
      const std::vector<std::string> added = page.model_.CallsOf("AddPeripheral(1, 1, ");
      ASSERT_EQ(added.size(), 2u);
      EXPECT_NE(added[1], "AddPeripheral(1, 1, " + std::to_string(replaced) + ")") << "a new instance";
      EXPECT_EQ(ServerCalls("CreateSchemaInstanceV2"), 1u);
    }
    EXPECT_TRUE(page.model_.CallsOf("DoCommand(1, 139").empty());
    EXPECT_TRUE(page.model_.CallsOf("DoCommand(1, 152").empty()) << "nothing revalidated";
    EXPECT_TRUE(page.model_.CallsOf("CompositeModuleCommit").empty()) << "nothing committed";
    if (!f.beforeChange) { EXPECT_GE(TraceCount("the import is abandoned"), 1); }
    EXPECT_EQ(page.model_.CallsOf("GetModuleAttribute(1, 101, 0)").empty(), f.beforeChange)
        << "after a change the page's tree is read again";
  }
}

// Without the compare object no port is marked identical: every port is offered, and the compare report does
// nothing.
TEST_F(FileImportTest, WithoutTheCompareObjectEveryPortIsOffered) {
  const std::u16string path = SaveFile(u"nocompare", {0, 20, 1, 3, 1}, {{5, 0, 32, 2, 2}}, true);
  OpenedPage page(window_);
  ScriptImport(page);
  ASSERT_EQ(page.OpenActive(), S_OK);
  (*server_)->FailCreation(CLSID_QXDriveCompare, REGDB_E_CLASSNOTREG, -1);
  (*server_)->ClearCalls();
  std::vector<std::pair<std::u16string, int>> states;
  bool importEnabled = false;
  Import(page, path, [&](Session& dialog) {
    states = States(dialog);
    importEnabled = dialog.control(kImportButton).enabled();
    TreeView file = TreeView::of(dialog.hwnd(), kFileTree);
    file.click(file.items().at(1).item);
    dialog.press(kCompareButton);
    dialog.press(kCancelButton);
  });
  ASSERT_EQ(states.size(), 3u);
  for (const auto& [text, state] : states) EXPECT_EQ(state, kNotTicked) << kpl::Utf8FromUtf16(text);
  EXPECT_TRUE(importEnabled);
  EXPECT_EQ(ServerCalls("ShowCompareReport") + ServerCalls("CompareDevices"), 0u);
  EXPECT_GE(TraceCount("ports not compared count as differing"), 1);
}

// The differences found per port decide which ports can be taken and compared: another configuration or
// language of a peripheral cannot, another revision can.
TEST_F(FileImportTest, DifferencesDecideWhichPortsAreCompared) {
  struct Case {
    const char* name;
    LONG language, config, major, minor;
    bool importable;
  };
  const Case cases[] = {
      {"same device", 0, 32, 2, 2, true},
      {"other revision", 0, 32, 1, 1, true},
      {"other configuration", 0, 9, 2, 2, false},
      {"other language", 4, 32, 2, 2, false},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const LONG host = Device(20, 1, 2, 3);
    LONG status = 0, adapter = 0, ignored = 0;
    ASSERT_EQ(schema_->SetGenericData(host, 3019, CComBSTR(u"FILE"), 0, &status), S_OK);
    ASSERT_EQ(schema_->ExternalCreateSchemaInstance(1, c.language, 0, c.config, 0, c.major, c.minor, &adapter), S_OK);
    ASSERT_EQ(schema_->AddAdapterPort(host, 5, adapter, &ignored), S_OK);
    CComPtr<IQXDriveFileOperations> files;
    ASSERT_EQ(files.CoCreateInstance(CLSID_QXDriveFileOperations, nullptr, CLSCTX_ALL), S_OK);
    const std::u16string path = u"C:\\Saved\\bits" + kpl::Utf16FromUtf8(std::to_string(n++)) + u".dno";
    ASSERT_EQ(files->SaveUserDataFile(host, CComBSTR(path.c_str())), S_OK);
    OpenedPage page(window_);
    ScriptImport(page);
    ASSERT_EQ(page.OpenActive(), S_OK);
    (*server_)->ClearCalls();
    bool compareOffered = false;
    Import(page, path, [&](Session& dialog) {
      TreeView file = TreeView::of(dialog.hwnd(), kFileTree);
      file.click(file.items().back().item);  // port 5
      compareOffered = dialog.control(kCompareButton).enabled();
    });
    ASSERT_TRUE(dialogShown_);
    EXPECT_EQ(compareOffered, c.importable);
    EXPECT_EQ(ServerCalls("CompareDevices"), c.importable ? 2u : 1u) << "the drive, and port 5 when importable";
  }
}

// A file whose drive carries flag 2026 offers only its drive and the port of the communication module; the
// locked ports stay unticked and leave the file before its tree is loaded.
TEST_F(FileImportTest, TheFilesFlag2026LocksAllButTheCommPort) {
  // The stand-in's data as installed, the standard drive with flag 2026.
  const std::string folder = root_.path() + "/C/Program Files/DriveDB/DriveDBData/";
  std::string merged;
  for (const char* name : {"10-drives.xml", "20-adapters.xml"}) {
    std::ifstream in(folder + name, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    const size_t open = text.find("<DriveDBStandIn");
    const size_t body = text.find('>', open) + 1;
    merged += text.substr(body, text.rfind("</DriveDBStandIn>") - body);
  }
  const std::string drive20 = "<Template id=\"DRV20\" family=\"20\" keyKind=\"0\" name=\"Drive 20\">";
  ASSERT_NE(merged.find(drive20), std::string::npos);
  merged.insert(merged.find(drive20) + drive20.size(), "<Flag id=\"2026\"/>");
  std::string error;
  ASSERT_TRUE((*server_)->LoadData("<?xml version=\"1.0\"?><DriveDBStandIn version=\"1\">" + merged +
                                   "</DriveDBStandIn>", &error))
      << error;
  drive_ = Device(20, 1, 3, 1);
  adapter_ = Device(0, 32, 2, 2, drive_, 5);
  const std::u16string path = SaveFile(u"lowInterface", {0, 20, 1, 2, 3}, {{1, 0, 19, 1, 1}, {4, 0, 32, 2, 2}});
  OpenedPage page(window_);
  ScriptImport(page);
  ASSERT_EQ(page.OpenActive(), S_OK);
  (*server_)->ClearCalls();
  std::vector<std::pair<std::u16string, int>> states;
  Import(page, path, [&](Session& dialog) {
    states = States(dialog);
    ClickRoot(dialog);
    dialog.press(kImportButton);
  });
  ASSERT_EQ(states.size(), 4u);
  EXPECT_EQ(states[1].second, kNotTicked);
  EXPECT_EQ(states[2].second, kLocked) << kpl::Utf8FromUtf16(states[2].first);
  EXPECT_EQ(states[3].second, kNotTicked) << "the comm module's port is not locked";
  const auto deleted = (*server_)->Calls("DeleteAdapterPort");
  ASSERT_EQ(deleted.size(), 1u);
  EXPECT_EQ(deleted[0].inputs.at(1), "1");
  const auto loads = page.model_.CallsOf("LoadObjectTree(102, ");
  ASSERT_EQ(loads.size(), 1u);
  EXPECT_NE(loads[0].find(", 4)"), std::string::npos) << loads[0];
}

// The stand-in's own drive files: another family is refused, the file of the default project has nothing new,
// the adapter at another port keeps its port, a file without the adapter gets the project's.
TEST_F(FileImportTest, TheStandInsDriveFiles) {
  struct Case {
    const char16_t* file;
    bool refused, importable;
    int loadedPort;  // the whole drive loaded with the comm module at that port; 0: taken port by port
    bool recreated;
  };
  const Case cases[] = {
      {u"F2-drive144.drv", true, false, 0, false},
      {u"F6-drive20-default.drv", false, false, 0, false},
      // (its drive is the project's: the ports are taken one by one, the adapter moved to the file's port 4)
      {u"F3-drive20-moved.drv", false, true, 0, false},
      {u"F5-drive20-no-adapter.drv", false, true, 5, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(kpl::Utf8FromUtf16(c.file));
    OpenedPage page(window_);
    ScriptImport(page);
    ASSERT_EQ(page.OpenActive(), S_OK);
    (*server_)->ClearCalls();
    page.model_.ClearCalls();
    bool importEnabled = false;
    Import(page, std::u16string(u"C:\\Program Files\\DriveDB\\DriveDBData\\DriveFiles\\") + c.file,
           [&](Session& dialog) {
             importEnabled = dialog.control(kImportButton).enabled();
             if (!importEnabled) return;
             ClickRoot(dialog);
             dialog.press(kImportButton);
           });
    EXPECT_EQ(dialogShown_, !c.refused);
    EXPECT_EQ(boxes_.size(), c.refused ? 1u : 0u);
    EXPECT_EQ(importEnabled, c.importable);
    const auto loads = page.model_.CallsOf("LoadObjectTree(102, ");
    ASSERT_EQ(loads.size(), c.importable && c.loadedPort != 0 ? 1u : 0u);
    if (!loads.empty())
      EXPECT_NE(loads[0].find(", " + std::to_string(c.loadedPort) + ")"), std::string::npos) << loads[0];
    if (c.importable && c.loadedPort == 0)
      EXPECT_EQ(page.model_.CallsOf("ChangePeripheralPort(1, " + std::to_string(adapter_) + ", 5, 4)").size(), 1u);
    EXPECT_EQ(ServerCalls("CreateSchemaInstanceV2"), c.recreated ? 1u : 0u);
  }
}

// The legal places the port validation answers for the import are well-formed XML (checked by xmllint when it
// is installed).
TEST_F(FileImportTest, LocationRestrictionRepliesAreWellFormed) {
  const LONG human = Device(0, 19, 1, 1, drive_, 1);
  ASSERT_NE(human, 0);
  CComPtr<IQXPortValidation> validation;
  ASSERT_EQ(validation.CoCreateInstance(CLSID_QXPortValidation, nullptr, CLSCTX_ALL), S_OK);
  const bool haveXmllint = std::system("command -v xmllint >/dev/null 2>&1") == 0;
  for (LONG port : {1L, 5L}) {
    CComBSTR xml;
    ASSERT_EQ(validation->GetLocationRestriction(drive_, CComBSTR(u""), port, 1, &xml), S_OK);
    const std::u16string text(xml.m_str != nullptr ? xml.m_str : u"");
    EXPECT_NE(text.find(u"LocationRestriction"), std::u16string::npos) << kpl::Utf8FromUtf16(text);
    if (!haveXmllint) continue;
    const std::string file = root_.path() + "/location_restriction.xml";
    {
      std::ofstream out(file, std::ios::binary);
      out << kpl::Utf8FromUtf16(text);
    }
    EXPECT_EQ(std::system(("xmllint --noout '" + file + "' 2>/dev/null").c_str()), 0) << kpl::Utf8FromUtf16(text);
  }
  if (!haveXmllint) GTEST_SKIP() << "xmllint is not installed";
}

}  // namespace
}  // namespace tarnwick_test
