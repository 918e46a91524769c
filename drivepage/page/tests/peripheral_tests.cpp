// The page's peripheral operations from the device tree's menu: the export into the format its extension names
// (the drive database stand-in's files), the save-as dialog's limits and names, the import's file choice,
// adding and deleting a peripheral with their model commands and the commit choice.
#include <algorithm>
#include <filesystem>
#include <fstream>

#include "kpl/ui/filedlg.h"
#include "popup_menu_support.h"

namespace tarnwick_test::peripheral_tests {
namespace {

using namespace drivepage;

constexpr UINT kMenuExport = 32033, kMenuImport = 32036, kMenuDelete = 32006, kMenuAdd = 32000;
constexpr char16_t kHostDidNotApply[] =
    u"The host did not apply the change: the project still holds the module as it was before, while the page shows "
    u"the change.";

// A folder of the tests' long paths.
std::string LongFolder() { return std::string(150, 'd'); }

class PeripheralTest : public PopUpMenuTest {
 protected:
  // The drive's tree is stored under a temporary name, as the model keeps its working tree.
  void ScriptPeripherals(OpenedPage& page) {
    Script(page);
    EXPECT_EQ(schema_->SetPath(drive_, 2, CComBSTR(u"C:\\Temp\\Drive1.tmp")), S_OK);
    page.model_.Answer("GetModuleTextAttribute(1, 112, 0)", S_OK, {}, u"C:\\Projects\\Default.xml");
  }
  std::vector<drivedb::test::CallRecord> ServerCalls(const char* operation) const { return (*server_)->Calls(operation); }
  // The first line of a file under the test's root, "" when it does not exist.
  std::string FirstLine(const std::string& relative) const {
    std::ifstream in(root_.path() + "/" + relative);
    std::string line;
    std::getline(in, line);
    return line;
  }
  std::u16string StoragePath(LONG si) {
    CComBSTR path;
    EXPECT_EQ(schema_->GetPath(si, 2, &path), S_OK);
    return path.m_str != nullptr ? std::u16string(path.m_str) : std::u16string();
  }
};

// The extension, in any case, chooses the export; any other saves the user data file and puts the instance's
// own path back.
TEST_F(PeripheralTest, TheExtensionChoosesTheExport) {
  struct Case {
    const char* extension;
    const char* operation;
    const char* firstLine;  // nullptr: a drive file, not an export
  };
  const Case cases[] = {
      {"csv", "ExportCSVFile", "CSV"},        {"CSV", "ExportCSVFile", "CSV"},
      {"hdr", "ExportOldKRTM32File", "HDR"},  {"Dep", "ExportSkelbrookFile", "DEP"},
      {"csf", "ExportCSFFile", "CSF"},        {"dno", "SaveUserDataFile", nullptr},
  };
  std::filesystem::create_directories(root_.path() + "/C/Projects");
  int run = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.extension);
    OpenedPage page(window_);
    ScriptPeripherals(page);
    ASSERT_EQ(page.OpenActive(), S_OK);
    const std::u16string pathBefore = StoragePath(drive_);
    Server().ClearCalls();
    kpl::test::ModalInfo dialog;
    // A name of its own for each case: the file system does not tell "csv" from "CSV".
    const std::string name = "Drive1_" + std::to_string(++run) + "." + c.extension;
    ASSERT_TRUE(RightClick(page, u"0 Drive 20", kMenuExport, [&](kpl::test::Session& open) {
                  dialog = open.info();
                  open.chooseFile(u"C:\\Projects\\" + kpl::Utf16FromUtf8(name));
                }).has_value());
    EXPECT_EQ(dialog.kind, kpl::test::ModalKind::FileSave);
    EXPECT_EQ(dialog.defaultName, u"Default_Drive1.dno");
    EXPECT_EQ(dialog.templateId, kNodeFileSaveTemplate);
    ASSERT_EQ(ServerCalls(c.operation).size(), 1u);
    EXPECT_EQ(ServerCalls(c.operation)[0].inputs[0], std::to_string(drive_));
    if (c.firstLine != nullptr) {
      EXPECT_EQ(FirstLine("C/Projects/" + name), c.firstLine);
      EXPECT_TRUE(ServerCalls("SaveUserDataFile").empty());
    } else {
      EXPECT_TRUE(ServerCalls("ExportCSVFile").empty());
      EXPECT_NE(FirstLine("C/Projects/" + name), "");
      EXPECT_EQ(StoragePath(drive_), pathBefore);
    }
  }
}

// Paths and extensions longer than the export takes are refused, with a box: nothing is written.
TEST_F(PeripheralTest, TheSaveAsDialogRefusesTooLongNames) {
  struct Case {
    size_t pathLength;
    const char* extension;
    bool exported;
  };
  const Case cases[] = {{280, "dno", true}, {281, "dno", false}, {40, "abcde", true}, {40, "abcdef", false}};
  std::filesystem::create_directories(root_.path() + "/C/Projects/" + LongFolder());
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.pathLength) + " " + c.extension);
    OpenedPage page(window_);
    ScriptPeripherals(page);
    ASSERT_EQ(page.OpenActive(), S_OK);
    Server().ClearCalls();
    // Long paths go through a long folder: no single name is longer than the file system takes.
    const std::string prefix = c.pathLength > 200 ? "C:\\Projects\\" + LongFolder() + "\\" : "C:\\Projects\\";
    const std::string ending = std::string(".") + c.extension;
    const std::string path = prefix + std::string(c.pathLength - prefix.size() - ending.size(), 'n') + ending;
    ASSERT_EQ(path.size(), c.pathLength);
    bool told = false;
    RightClick(page, u"0 Drive 20", kMenuExport, [&](kpl::test::Session& open) {
      if (open.info().kind == kpl::test::ModalKind::MessageBox) {
        told = true;
        return open.answer(IDOK);
      }
      open.chooseFile(kpl::Utf16FromUtf8(path));
    });
    EXPECT_EQ(ServerCalls("SaveUserDataFile").size(), c.exported ? 1u : 0u);
    // (A path past 260 characters that the dialog accepts may still be refused by the file system: its box is
    // the write's, below.)
    if (!c.exported) { EXPECT_TRUE(told) << "a refused name is said so"; }
  }
}

// An export that writes nothing says so, naming the file and why: a name too long for the export, a folder that
// does not exist, a drive database that refuses. A file that is written shows no box.
TEST_F(PeripheralTest, AnExportThatWritesNothingSaysWhy) {
  struct Case {
    const char* name;
    std::string path;  // as chosen in the save-as dialog
    const char* reason;  // nullptr: written, no box
    const char* refusingOperation = nullptr;
  };
  const std::string longFolder = "C:\\Projects\\" + LongFolder() + "\\";
  const std::string longName = longFolder + std::string(286 - longFolder.size() - 4, 'n') + ".dno";
  const Case cases[] = {
      {"written", "C:\\Projects\\Drive1.csv", nullptr},
      {"missing folder, export", "C:\\NoSuchFolder\\Drive1.csv", "its folder does not exist"},
      {"missing folder, drive file", "C:\\NoSuchFolder\\Drive1.dno", "its folder does not exist"},
      {"path too long", longName, "its name is longer than 280 characters, or its extension longer than 5"},
      {"extension too long", "C:\\Projects\\x.backup", "its name is longer than 280 characters"},
      {"refused export", "C:\\Projects\\Drive2.hdr", "the drive database could not write it (error 80004005)",
       "ExportOldKRTM32File"},
      {"refused drive file", "C:\\Projects\\Drive2.dno", "the drive database could not write it (error 80004005)",
       "SaveUserDataFile"},
  };
  ASSERT_EQ(longName.size(), 286u);
  std::filesystem::create_directories(root_.path() + "/C/Projects/" + LongFolder());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OpenedPage page(window_);
    ScriptPeripherals(page);
    ASSERT_EQ(page.OpenActive(), S_OK);
    const std::u16string pathBefore = StoragePath(drive_);
    Server().ClearFaults();
    if (c.refusingOperation != nullptr) Server().AddFault({.operation = c.refusingOperation, .hr = E_FAIL});
    std::vector<kpl::test::ModalInfo> boxes;
    RightClick(page, u"0 Drive 20", kMenuExport, [&](kpl::test::Session& open) {
      if (open.info().kind == kpl::test::ModalKind::MessageBox) {
        boxes.push_back(open.info());
        return open.answer(IDOK);
      }
      open.chooseFile(kpl::Utf16FromUtf8(c.path));
    });
    std::string file = c.path.substr(3);
    std::replace(file.begin(), file.end(), '\\', '/');
    if (c.reason == nullptr) {
      EXPECT_TRUE(boxes.empty());
      EXPECT_EQ(FirstLine("C/" + file), "CSV");
      continue;
    }
    ASSERT_EQ(boxes.size(), 1u);
    const std::string text = kpl::Utf8FromUtf16(boxes[0].text);
    EXPECT_EQ(text.rfind("The file " + c.path + " was not written: ", 0), 0u) << text;
    EXPECT_NE(text.find(c.reason), std::string::npos) << text;
    EXPECT_EQ(boxes[0].caption, u"Export");
    EXPECT_FALSE(std::filesystem::exists(root_.path() + "/C/" + file));
    EXPECT_EQ(StoragePath(drive_), pathBefore) << "the drive keeps its own file";
  }
  Server().ClearFaults();
}

// A change to a type whose pattern is shorter than four characters leaves the name alone; a name in quotes is
// reported and unquoted.
TEST_F(PeripheralTest, ATypeChangeKeepsTheNameForAShortPatternAndUnquotesIt) {
  struct Case {
    const char16_t* typed;
    const char16_t* shown;
    bool reported;
  };
  const Case cases[] = {{u"Drive1.dno", u"Drive1.dno", false}, {u"\"Drive1.dno\"", u"Drive1.dno", true}};
  for (const Case& c : cases) {
    OpenedPage page(window_);
    ScriptPeripherals(page);
    ASSERT_EQ(page.OpenActive(), S_OK);
    std::u16string shown, box;
    RightClick(page, u"0 Drive 20", kMenuExport, [&](kpl::test::Session& open) {
      if (open.info().kind == kpl::test::ModalKind::MessageBox) {
        box = open.info().text;
        open.answer(IDOK);
        return;
      }
      kpl::test::ControlView name(open.hwnd(), edt1);
      name.setText(c.typed);
      open.changeFileType(2);
      shown = kpl::test::ControlView(open.hwnd(), edt1).text();
      open.cancel();
    });
    EXPECT_EQ(shown, c.shown);
    EXPECT_EQ(!box.empty(), c.reported);
    EXPECT_TRUE(ServerCalls("SaveUserDataFile").empty());
  }
}

// The import's file-open dialog remembers the folder for the next dialog. A file of the project's own drive
// passes the compatibility check and opens the import dialog; cancelled there, nothing is committed and composite
// commits are allowed again. (The import itself: file_import_tests.cpp.)
TEST_F(PeripheralTest, TheImportRemembersTheFolderAndCancelCommitsNothing) {
  OpenedPage page(window_);
  ScriptPeripherals(page);
  page.model_.Answer("GetModuleTextAttribute(1, 114, 0)", S_OK, {}, u"Controller1 / Project1");
  ASSERT_EQ(page.OpenActive(), S_OK);
  std::filesystem::create_directories(root_.path() + "/C/Saved");
  {
    // A drive file to import: the drive saved as one.
    CComPtr<IQXDriveFileOperations> files;
    ASSERT_EQ(files.CoCreateInstance(CLSID_QXDriveFileOperations, nullptr, CLSCTX_ALL), S_OK);
    ASSERT_EQ(files->SaveUserDataFile(drive_, CComBSTR(u"C:\\Saved\\Drive1.dno")), S_OK);
  }
  kpl::test::ModalInfo first, second;
  RightClick(page, u"0 Drive 20", kMenuImport, [&](kpl::test::Session& open) { first = open.info(); open.cancel(); });
  EXPECT_EQ(first.kind, kpl::test::ModalKind::FileOpen);
  EXPECT_TRUE(ServerCalls("CreateSchemaInstance").empty()) << "cancelled: nothing read";
  page.model_.ClearCalls();
  UINT dialog = 0;
  RightClick(page, u"0 Drive 20", kMenuImport, [&](kpl::test::Session& open) {
    if (open.info().kind == kpl::test::ModalKind::FileOpen) return open.chooseFile(u"C:\\Saved\\Drive1.dno");
    dialog = open.info().templateId;
    open.cancel();
  });
  EXPECT_EQ(ServerCalls("CreateSchemaInstance").size(), 1u);
  EXPECT_EQ(dialog, 9025u) << "the import dialog";
  EXPECT_EQ(page.model_.CallsOf("SetAllowCompositeModuleCommit(0)").size(), 1u);
  EXPECT_EQ(page.model_.CallsOf("SetAllowCompositeModuleCommit(1)").size(), 1u);
  EXPECT_TRUE(page.model_.CallsOf("CompositeModuleCommit").empty());
  RightClick(page, u"0 Drive 20", kMenuImport, [&](kpl::test::Session& open) { second = open.info(); open.cancel(); });
  EXPECT_EQ(second.initialDir, u"C:\\Saved");
}

// Without automatic device configuration the host applies the import; a host that refuses it, also when the
// import is written to the project again, is said so. (The stand-in's Apply answers the same each time.)
TEST_F(PeripheralTest, AnImportTheHostRefusesIsSaidSo) {
  struct Case {
    HRESULT apply;
    int modified;  // the model's modified flag when the import is written to the project
    int applies;   // at least: a modified model is applied again as the import is written to the project
  };
  const Case cases[] = {{S_OK, 0, 1}, {E_FAIL, 0, 1}, {E_FAIL, 1, 2}};
  std::filesystem::create_directories(root_.path() + "/C/Saved");
  {
    // A file of the project's drive whose data differ from the project's.
    const LONG saved = Device(20, 1, 3, 1);
    LONG status = 0;
    ASSERT_EQ(schema_->SetGenericData(saved, 3019, CComBSTR(u"FILE"), 0, &status), S_OK);
    Device(0, 32, 2, 2, saved, 5);
    CComPtr<IQXDriveFileOperations> files;
    ASSERT_EQ(files.CoCreateInstance(CLSID_QXDriveFileOperations, nullptr, CLSCTX_ALL), S_OK);
    ASSERT_EQ(files->SaveUserDataFile(saved, CComBSTR(u"C:\\Saved\\Drive1.dno")), S_OK);
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.modified) + (FAILED(c.apply) ? " refused" : " applied"));
    OpenedPage page(window_);
    ScriptPeripherals(page);
    page.model_.Answer("GetModuleTextAttribute(1, 114, 0)", S_OK, {}, u"Controller1 / Project1");
    page.model_.Answer("GetModuleAttribute(1, 110, 0)", S_OK, {5});
    page.model_.Answer("GetModuleAttribute(0, 132, " + std::to_string(drive_) + ")", S_OK, {1});
    for (const char* call : {"LoadObjectTree", "DeletePeripheral", "AddPeripheral", "ChangePeripheralPort"})
      page.model_.Answer(call, S_OK);
    ASSERT_EQ(page.OpenActive(), S_OK);
    page.model_.Answer("GetModuleAttributeFlag(1, 105, 0, 0)", S_OK, {c.modified});
    page.module_.Profile().SetApplyResult(c.apply);
    std::vector<kpl::test::ModalInfo> boxes;
    bool imported = false;
    RightClick(page, u"0 Drive 20", kMenuImport, [&](kpl::test::Session& open) {
      const kpl::test::ModalInfo& info = open.info();
      if (info.kind == kpl::test::ModalKind::FileOpen) return open.chooseFile(u"C:\\Saved\\Drive1.dno");
      if (info.kind == kpl::test::ModalKind::MessageBox) {
        boxes.push_back(info);
        return open.answer(IDOK);
      }
      if (info.templateId == 9025 && !imported) {
        imported = true;
        kpl::test::TreeView files = kpl::test::TreeView::of(open.hwnd(), 7574);
        files.clickStateImage(files.items().at(0).item);  // the whole drive
        return open.press(7573);
      }
      open.cancel();
    });
    EXPECT_TRUE(imported);
    EXPECT_EQ(page.model_.CallsOf("LoadObjectTree").size(), 1u);
    EXPECT_GE(page.module_.Profile().Applies(), c.applies);
    if (SUCCEEDED(c.apply)) {
      EXPECT_TRUE(boxes.empty());
      continue;
    }
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, kHostDidNotApply);
    EXPECT_EQ(boxes[0].caption, u"Drive File Import");
  }
}

// The deletion asks with the device's name and port; No deletes nothing, a refused deletion stops there. Then
// the choice is kept as the model asks it, the reverse of the import's: with automatic device configuration the
// host applies, without it the model commits. A host that refuses to apply is said so: the project still holds
// the peripheral that the page no longer shows.
TEST_F(PeripheralTest, DeletionAppliesWithAutomaticDeviceConfigurationAndCommitsWithout) {
  struct Case {
    int answer;
    int deleted;   // what DoCommand(1, 174) answers
    int adc;
    bool refreshed, committed;
    HRESULT apply = S_OK;  // the host's answer to Apply
    int applies = 0;
  };
  const Case cases[] = {
      {IDNO, 1, 0, false, false},
      {IDYES, 0, 0, false, false},
      {IDYES, 1, 1, true, false, S_OK, 1},
      {IDYES, 1, 1, true, false, E_FAIL, 1},
      {IDYES, 1, 0, true, true},
  };
  CComBSTR name;
  ASSERT_EQ(schema_->GetDeviceTextAttribute(adapter_, 15, &name), S_OK);
  CString trimmed(name.m_str);
  trimmed.Trim();
  const std::u16string question =
      u"Delete the peripheral " + std::u16string(trimmed.GetString()) + u" at port 5 from the project?";
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.answer) + " " + std::to_string(c.deleted) + " " + std::to_string(c.adc));
    OpenedPage page(window_);
    ScriptPeripherals(page);
    ASSERT_EQ(page.OpenActive(), S_OK);
    page.model_.Answer("DoCommand", S_OK, {c.deleted});
    page.model_.Answer("DoCommand(1, 137, 0, 0)", S_OK, {0});
    page.model_.Answer("ADCSupportedTxq", S_OK, {c.adc});
    page.module_.Profile().SetApplyResult(c.apply);
    page.model_.ClearCalls();
    std::vector<kpl::test::ModalInfo> boxes;
    RightClick(page, u"5 Ethernet Adapter", kMenuDelete, [&](kpl::test::Session& open) {
      boxes.push_back(open.info());
      open.answer(boxes.size() == 1 ? c.answer : IDOK);
    });
    ASSERT_EQ(boxes.size(), FAILED(c.apply) ? 2u : 1u);
    EXPECT_EQ(boxes[0].text, question);
    EXPECT_EQ(page.module_.Profile().Applies(), c.applies);
    if (FAILED(c.apply)) {
      EXPECT_EQ(boxes[1].text, kHostDidNotApply);
      EXPECT_EQ(boxes[1].caption, u"Delete Peripheral");
    }
    EXPECT_EQ(page.model_.CallsOf("DoCommand(1, 174, ").size(), c.answer == IDYES ? 1u : 0u);
    EXPECT_EQ(page.model_.CallsOf("DoCommand(1, 137, ").size(), c.refreshed ? 1u : 0u);
    EXPECT_EQ(page.model_.CallsOf("CompositeModuleCommit").size(), c.committed ? 1u : 0u);
    EXPECT_EQ(page.model_.CallsOf("SetAllowCompositeModuleCommit(1)").size(), c.refreshed ? (c.committed ? 2u : 1u) : 0u);
  }
}

// The page's button that deletes the peripheral the model could not create asks the menu's question first, with
// the name and port the model gives that device: No deletes nothing. Without such a device there is nothing to
// ask (the model deletes nothing then); a model that cannot name it deletes nothing.
TEST_F(PeripheralTest, TheFailedPeripheralsDeleteButtonAsksFirst) {
  struct Case {
    const char* name;
    int failedPort;
    HRESULT nameRead;
    int answer;  // 0: no question
    bool deleted;
  };
  const Case cases[] = {
      {"No", 3, S_OK, IDNO, false},
      {"Yes", 3, S_OK, IDYES, true},
      {"no failed port", -1, S_OK, 0, true},
      {"name unreadable", 3, E_FAIL, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OpenedPage page(window_);
    ScriptPeripherals(page);
    // A device whose database is missing: the page offers the button.
    page.model_.Answer("GetModuleAttribute(1, 124, 0)", S_OK, {119});
    page.model_.Answer("GetModuleTextAttribute(1, 111, 119)", S_OK, {}, u"Missing database file");
    page.model_.Answer("GetModuleAttribute(1, 137, 0)", S_OK, {c.failedPort});
    page.model_.Answer("GetModuleTextAttribute(1, 119, 0)", c.nameRead, {}, u"Ethernet Adapter ");
    ASSERT_EQ(page.OpenActive(), S_OK);
    ASSERT_TRUE(page.Control(kDeletePeripheralButton).visible());
    page.model_.ClearCalls();
    std::vector<kpl::test::ModalInfo> boxes;
    kpl::test::driver().install([&](kpl::test::Session& open) {
      boxes.push_back(open.info());
      open.answer(c.answer);
    });
    page.Command(kDeletePeripheralButton);
    kpl::test::driver().clear();
    ASSERT_EQ(boxes.size(), c.answer != 0 ? 1u : 0u);
    if (c.answer != 0) {
      EXPECT_EQ(boxes[0].text, u"Delete the peripheral Ethernet Adapter at port 3 from the project?");
      EXPECT_EQ(boxes[0].caption, u"Delete Peripheral");
    }
    EXPECT_EQ(page.model_.CallsOf("DoCommand(1, 148, ").size(), c.deleted ? 1u : 0u);
  }
}

// Adding a peripheral: the model asks the user; cancelled, nothing more happens; an added device's properties are
// opened for the new port's instance.
TEST_F(PeripheralTest, AnAddedPeripheralOpensItsProperties) {
  for (const int port : {-1, 5}) {
    SCOPED_TRACE(port);
    OpenedPage page(window_);
    ScriptPeripherals(page);
    ASSERT_EQ(page.OpenActive(), S_OK);
    page.model_.Answer("DoCommand", S_OK, {port});
    page.model_.ClearCalls();
    Server().ClearCalls();
    bool opened = false;
    RightClick(page, u"0 Drive 20", kMenuAdd, [&](kpl::test::Session& open) {
      opened = true;
      open.cancel();
    });
    EXPECT_FALSE(opened);
    EXPECT_EQ(page.model_.CallsOf("DoCommand(1, 173, ").size(), 1u);
    const std::vector<drivedb::test::CallRecord> lookups = ServerCalls("GetPortSchemaInstance");
    ASSERT_EQ(lookups.size(), port == -1 ? 0u : 1u);
    if (port != -1) { EXPECT_EQ(lookups[0].inputs[1], "5"); }
  }
}

}  // namespace
}  // namespace tarnwick_test::peripheral_tests
