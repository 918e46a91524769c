// File dialogs: cancelled without a driver, a chosen file filling the structure, buffer limits, and a
// CFileDialog with a custom template whose handlers see type changes, refuse names and confirm overwrites.
#include <filesystem>
#include <fstream>

#include "driver_support.h"

namespace {

using drivertest::DriverTest;
using kpl::test::driver;
using kpl::test::ModalInfo;
using kpl::test::ModalKind;
using kpl::test::Session;

// Runs the common file dialogs against a private file root in which C:\Data\x.dno exists, so names
// can be checked against real files without touching the machine's own. A test fills an
// OPENFILENAMEW or a CFileDialog, and the driver's handler chooses names in the open dialog. A
// refused name leaves the dialog open, so one handler can try several in a row. Questions and
// complaints are message boxes that open inside chooseFile and go to the driver as well. The
// results are read from the structure, the buffer and the journal after the call. The base SetUp
// runs first, then the files are made.
class FileDialogs : public DriverTest {
 protected:
  void SetUp() override {
    DriverTest::SetUp();
    std::filesystem::create_directories(root_.path() + "/C/Data");
    std::ofstream(root_.path() + "/C/Data/x.dno") << "stored";
  }
  kpl::test::ScopedFileRoot root_;
};

// Pairs of label and pattern, each closed by a NUL. The literal's own terminator adds the second
// NUL that ends the list.
constexpr char16_t kFilter[] = u"Drive files\0*.dno\0All files\0*.*\0";

// The structure keeps pointers and copies no text: the buffer must outlive the dialog call, and
// size counts characters, not bytes. The other strings are static.
OPENFILENAMEW OpenStructure(WCHAR* buffer, DWORD size) {
  OPENFILENAMEW ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.lpstrFilter = kFilter;
  // Filter entries count from 1, so this is "Drive files".
  ofn.nFilterIndex = 1;
  ofn.lpstrFile = buffer;
  ofn.nMaxFile = size;
  ofn.lpstrInitialDir = u"C:\\Data";
  ofn.lpstrDefExt = u"dno";
  ofn.Flags = OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_EXPLORER | OFN_ENABLESIZING;
  return ofn;
}

TEST_F(FileDialogs, WithoutADriverAFileDialogIsCancelled) {
  WCHAR buffer[4095] = u"";
  OPENFILENAMEW ofn = OpenStructure(buffer, 4095);
  EXPECT_FALSE(GetOpenFileNameW(&ofn));
  // FALSE alone does not tell a cancel from a failure; an extended error of 0 says that it was a
  // cancel.
  EXPECT_EQ(CommDlgExtendedError(), 0u);
  EXPECT_EQ(buffer[0], 0);
  EXPECT_EQ(Journaled("filedlg"), (std::vector<std::string>{"GetOpenFileNameW: file-open \"Open\" -> 2 (default)"}));
}

TEST_F(FileDialogs, AChosenFileFillsTheStructure) {
  WCHAR buffer[4095] = u"";
  WCHAR title[64] = u"";
  OPENFILENAMEW ofn = OpenStructure(buffer, 4095);
  ofn.lpstrFileTitle = title;
  ofn.nMaxFileTitle = 64;
  ofn.lpstrTitle = u"Import drive file";
  ModalInfo seen;
  driver().install([&](Session& s) {
    // Taken before the choice, which is why the filter index checked below is still 1 in the info
    // while the structure ends with 2.
    seen = s.info();
    s.chooseFile(u"x", 2);  // the second type first, then the name (which gets the default extension)
  });
  ASSERT_TRUE(GetOpenFileNameW(&ofn));
  EXPECT_EQ(seen.kind, ModalKind::FileOpen);
  EXPECT_EQ(seen.caption, u"Import drive file");
  EXPECT_EQ(seen.filter, u"Drive files|*.dno|All files|*.*");
  EXPECT_EQ(seen.initialDir, u"C:\\Data");
  EXPECT_EQ(seen.filterIndex, 1);
  EXPECT_EQ(seen.style, ofn.Flags);
  EXPECT_EQ(std::u16string(buffer), u"C:\\Data\\x.dno");
  // Both offsets count characters from the start of the path. "C:\Data\" is 8 long, so the name
  // starts at 8, the dot is at 9 and the extension starts at 10.
  EXPECT_EQ(ofn.nFileOffset, 8);
  EXPECT_EQ(ofn.nFileExtension, 10);
  EXPECT_EQ(ofn.nFilterIndex, 2u);
  EXPECT_EQ(std::u16string(title), u"x.dno");
  EXPECT_EQ(Journaled("filedlg"),
            (std::vector<std::string>{"GetOpenFileNameW: file-open \"Import drive file\" -> 1 (driver)",
                                      "chosen: C:\\Data\\x.dno"}));
}

TEST_F(FileDialogs, NamesTheFlagsRefuseKeepTheDialogOpen) {
  WCHAR buffer[4095] = u"";
  OPENFILENAMEW ofn = OpenStructure(buffer, 4095);
  ofn.Flags |= OFN_FILEMUSTEXIST;
  int boxes = 0;
  driver().install([&](Session& s) {
    // The same handler serves the file dialog and the boxes it raises. It is entered again for a
    // box while the outer call is still inside chooseFile.
    if (s.info().kind == ModalKind::MessageBox) {
      ++boxes;
      s.answer(IDOK);
      return;
    }
    s.chooseFile(u"C:\\Data\\missing.dno");  // no such file: a box, and the dialog stays
    s.chooseFile(u"C:\\Nowhere\\x.dno");     // no such folder: the same
    EXPECT_FALSE(s.ended());
    s.chooseFile(u"C:\\DATA\\X.DNO");        // names are found without regard to case
  });
  ASSERT_TRUE(GetOpenFileNameW(&ofn));
  EXPECT_EQ(boxes, 2);
  // The path comes back as it was typed, not in the case of the stored file.
  EXPECT_EQ(std::u16string(buffer), u"C:\\DATA\\X.DNO");
}

// The path has 13 characters and needs 14 with its NUL, but the buffer holds 8. The call fails
// although a file was chosen, and the extended error sets this apart from a cancel.
TEST_F(FileDialogs, ABufferTooSmallFailsWithTheSizeItNeeds) {
  WCHAR buffer[8] = u"";
  OPENFILENAMEW ofn = OpenStructure(buffer, 8);
  driver().install([](Session& s) { s.chooseFile(u"x.dno"); });
  EXPECT_FALSE(GetOpenFileNameW(&ofn));
  EXPECT_EQ(CommDlgExtendedError(), static_cast<DWORD>(FNERR_BUFFERTOOSMALL));
  EXPECT_EQ(buffer[0], 14);  // "C:\Data\x.dno" and its NUL
}

// A save dialog with a custom template, in the way of the drive page's "save as".
class CSaveAsDlg : public CFileDialog {
 public:
  // FALSE makes it a save dialog. OFN_ENABLETEMPLATE takes effect through the template name set in
  // the body, which must be in place before DoModal. MFC's filter text uses bars and ends with
  // two.
  CSaveAsDlg()
      : CFileDialog(FALSE, u"dno", u"Drive",
                    OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY | OFN_ENABLETEMPLATE | OFN_EXPLORER | OFN_ENABLESIZING,
                    u"Drive files (*.dno)|*.dno|All files (*.*)|*.*||") {
    m_ofn.lpTemplateName = MAKEINTRESOURCEW(104);
    m_ofn.lpstrInitialDir = u"C:\\Data";
  }
  std::vector<std::string> events;
  BOOL OnInitDialog() override {
    CheckDlgButton(4001, BST_CHECKED);
    events.push_back("init");
    return CFileDialog::OnInitDialog();
  }
  // Notes the new filter index and the path as they stand at the change, then renames the file in
  // the dialog's edit, which the handler reads back.
  void OnTypeChange() override {
    events.push_back("type " + std::to_string(m_ofn.nFilterIndex) + " " + kpl::Utf8FromUtf16(GetPathName().View()));
    SetControlText(edt1, u"renamed");
  }
  BOOL OnFileNameOK() override {
    const CString name = GetFileName();
    events.push_back("ok? " + kpl::Utf8FromUtf16(name.View()));
    // A nonzero result refuses the name and keeps the dialog open. Find gives 0 for "bad", which
    // refuses, and -1 for "x.dno", which accepts.
    return name.Find(u"bad") >= 0;  // refuses names with "bad" in them
  }
};

TEST_F(FileDialogs, ACustomTemplateDialogSeesTypeChangesRefusesNamesAndConfirmsOverwriting) {
  CSaveAsDlg dlg;
  std::u16string renamed;
  int checked = -1;
  driver().expect([](const ModalInfo& i) { return i.kind == ModalKind::FileSave && i.templateId == 104; },
                  [&](Session& s) {
                    checked = s.control(4001).checked();  // a control of the custom template
                    s.changeFileType(2);
                    renamed = s.control(edt1).text();
                    s.chooseFile(u"bad");     // refused by OnFileNameOK
                    s.chooseFile(u"x.dno");   // exists: the overwrite question, answered No
                    s.chooseFile(u"x.dno");   // answered Yes
                  }, "the save dialog");
  driver().expect([](const ModalInfo& i) { return i.kind == ModalKind::MessageBox; },
                  [](Session& s) {
                    EXPECT_EQ(s.info().text, u"C:\\Data\\x.dno already exists.\nDo you want to replace it?");
                    s.answer(IDNO);
                  }, "first overwrite question");
  driver().expect([](const ModalInfo& i) { return i.kind == ModalKind::MessageBox; },
                  [](Session& s) { s.answer(IDYES); }, "second overwrite question");
  EXPECT_EQ(dlg.DoModal(), IDOK);
  EXPECT_EQ(checked, BST_CHECKED);
  EXPECT_EQ(renamed, u"renamed");
  // x.dno was chosen twice but is asked about once: the overwrite question comes before
  // OnFileNameOK, and the No ended the first attempt there.
  EXPECT_EQ(dlg.events, (std::vector<std::string>{"init", "type 2 C:\\Data\\Drive.dno", "ok? bad", "ok? x.dno"}));
  EXPECT_EQ(dlg.GetPathName(), CString(u"C:\\Data\\x.dno"));
  EXPECT_EQ(dlg.GetFileName(), CString(u"x.dno"));
  EXPECT_EQ(dlg.GetFileExt(), CString(u"dno"));
  EXPECT_EQ(dlg.GetFileTitle(), CString(u"x"));
  EXPECT_EQ(dlg.GetFolderPath(), CString(u"C:\\Data"));
  EXPECT_EQ(dlg.m_hWnd, nullptr);
}

}  // namespace
