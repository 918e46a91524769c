// The multi-drive I/O differences dialog over data/multi_drive_two_ports.xml: family 9 drives at ports 0 and 3
// online, at ports 0 and 2 in the project. The port comparison, the upload (delete, then create from the
// drive's definition and add), the automatic upload's second look, and an upload that fails half way.
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "PVComponents/LongCOMOperation.h"
#include "comparison/IOMultiDriveConfigDiffDlg.h"
#include "support/IoDialogBed.h"

namespace compare_test {
namespace {

using kpl::test::GridView;
using kpl::test::Session;

// SetUp opens the online drive by this path and MakeMultiDialog hands the same path to the dialog,
// so both sides of a test mean one drive.
constexpr char kTwoPortDrivePath[] = "!!!CIPPATH!!!TCP-1!12 0c 31 39 32 2e 31 36 38 2e 31 2e 37 30";

// Read in binary so the bytes reach the UTF-8 conversion unchanged. A file that cannot be opened
// gives an empty text here and no error.
std::u16string ReadTwoPortNetwork() {
  std::ifstream file(std::string(DRIVEPAGE_TEST_DATA) + "/multi_drive_two_ports.xml", std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return kpl::Utf16FromUtf8(text.str());
}

// Two doubles work together here: the drive database server holds the instances, while the
// scripted model answers which instance sits at each online port and records the delete and add
// calls. The tests check an upload by comparing the records of both.
class MultiDriveDialog : public IoDialogBed {
 protected:
  // Set in the constructor because GoogleTest runs it before SetUp, so the value already holds
  // when IoDialogBed::SetUp starts.
  MultiDriveDialog() { useDrive1_ = false; }
  void SetUp() override {
    IoDialogBed::SetUp();
    // A failed ASSERT in the base only returns from the base's own SetUp, so without this check
    // the steps below would run on a half-built bed.
    if (HasFatalFailure()) return;
    std::string error;
    ASSERT_TRUE(control().LoadNetworkText(ReadTwoPortNetwork(), &error)) << error;
    cacheSI_ = Create(9, 0, 1, 1);
    cacheAdapter_ = Create(0, 133, 2, 2, cacheSI_);
    // The project's device at port 2 takes two steps: an instance of family 9 is created with
    // cacheSI_ passed as an argument, then it is attached to cacheSI_ at port 2.
    ASSERT_EQ(schemaManager_->ExternalCreateSchemaInstanceV2(1, 0, 9, 0, 0, 1, 1, cacheSI_, &projectPort2_), S_OK);
    ASSERT_EQ(schemaManager_->AddAdapterPort(cacheSI_, 2, projectPort2_, nullptr), S_OK);
    onlineSI_ = OnlineDrive(kTwoPortDrivePath);
    ASSERT_EQ(schemaManager_->GetPortSchemaInstance(onlineSI_, kAdapterPort, &onlineAdapter_), S_OK);
    ASSERT_EQ(schemaManager_->GetPortSchemaInstance(onlineSI_, 3, &onlinePort3_), S_OK);
    // A successful call could still hand back 0, which stands for an empty port in this bed. The
    // tests need a real device at port 3.
    ASSERT_GT(onlinePort3_, 0);
    ScriptModel(9);
    // Ports 0 and 3 answer with the instances found above; ports 1, 2 and 4 answer 0, meaning no
    // device.
    for (int port = 0; port < 5; ++port)
      model_.Answer("GetModuleAttribute(2, 102, " + std::to_string(port) + ")", S_OK,
                    {port == 0 ? static_cast<int>(onlineSI_) : port == 3 ? static_cast<int>(onlinePort3_) : 0});
    // Deleting and adding succeed unless a test answers again with E_FAIL.
    model_.Answer("DeletePeripheral", S_OK);
    model_.Answer("AddPeripheral", S_OK);
  }

  std::unique_ptr<CIOMultiDriveConfigDiffDlg> MakeMultiDialog(const StdDialogFacts& facts = {}) {
    // The index is the port number and 0 means empty. Against the model's answers this leaves two
    // differences: port 2 is filled only here, port 3 only online.
    const std::array<int, 5> ports{static_cast<int>(cacheSI_), 0, static_cast<int>(projectPort2_), 0, 0};
    return std::make_unique<CIOMultiDriveConfigDiffDlg>(CWnd::FromHandle(page_), &model_, schemaManager_,
                                                        facts.online, u"Line3 (MultiDrive)",
                                                        kpl::Utf16FromUtf8(kTwoPortDrivePath).c_str(),
                                                        static_cast<int>(onlineSI_), ports, facts.statusBit18,
                                                        facts.statusBit1, &bracket_);
  }

  LONG projectPort2_ = 0, onlinePort3_ = 0;
  // The dialogs get a pointer to this object, so it has to outlive them; they are locals of the
  // test bodies and go first.
  CLongCOMOperation bracket_;
};

TEST_F(MultiDriveDialog, PortsDifferByDeviceAndTheUploadTakesTheDrivesDevices) {
  auto dialog = MakeMultiDialog();
  // Drops the calls recorded during set-up, so the single CreateSchemaInstance expected below can
  // only come from the running dialog.
  control().ClearCalls();
  EXPECT_EQ(RunNotingBoxes(*dialog, [&](Session& session) {
              const GridView grid = session.control(kCtrlIoLinkGrid).grid();
              // Row 0 holds the headings, so port n is in row n + 1: port 2 is row 3 and port 3 is
              // row 4. Column 1 is the project, column 2 the drive. Where a port differs, its
              // empty cell is bold.
              EXPECT_EQ(grid.rows(), 5u);
              EXPECT_EQ(grid.cols(), 2u);
              EXPECT_EQ(grid.cell(0, 1).value, Text(8166));
              EXPECT_EQ(grid.cell(0, 2).value, Text(8167));
              // Port 0 the same drive on both sides, port 2 only in the project, port 3 only online.
              EXPECT_EQ(grid.cell(1, 1).value, u"Drive 9");
              EXPECT_EQ(grid.cell(1, 2).value, u"Drive 9");
              EXPECT_FALSE(grid.cell(1, 1).bold);
              EXPECT_EQ(grid.cell(3, 1).value, u"Drive 9");
              EXPECT_EQ(grid.cell(3, 2).value, u"");
              EXPECT_TRUE(grid.cell(3, 2).bold);
              EXPECT_EQ(grid.cell(4, 2).value, u"Drive 9");
              EXPECT_TRUE(grid.cell(4, 1).bold);
              EXPECT_EQ(grid.cell(2, 1).value, u"");
              EXPECT_FALSE(grid.cell(2, 1).bold);
              EXPECT_TRUE(session.control(kCtrlIoUpload).enabled());
              EXPECT_FALSE(session.control(kCtrlIoDownload).visible());
              EXPECT_FALSE(session.control(kCtrlIoClose).enabled());
              EXPECT_EQ(session.control(kCtrlIoMessageText).text(), Text(8244));
              session.press(kCtrlIoUpload);
              EXPECT_FALSE(session.control(kCtrlIoUpload).enabled());
              EXPECT_TRUE(session.control(kCtrlIoClose).enabled());
              EXPECT_EQ(session.control(kCtrlIoMessageText).text(), Text(8250));
              EXPECT_EQ(session.control(kCtrlIoLinkGrid).grid().cell(4, 1).value, u"Drive 9");
              session.press(kCtrlIoClose);
            }),
            IDOK);
  EXPECT_TRUE(dialog->GetPeripheralsChanged());
  EXPECT_TRUE(dialog->PeripheralsMatch());
  // The project's device at port 2 deleted only; one made at port 3 from the drive's definition.
  EXPECT_EQ(model_.CallsOf("DeletePeripheral(").size(), 1u);
  // One delete in total and one for port 2 together show that port 0, equal on both sides, was
  // left alone.
  EXPECT_EQ(model_.CallsOf("DeletePeripheral(3, 2)").size(), 1u);
  const std::vector<drivedb::test::CallRecord> created = control().Calls("CreateSchemaInstance");
  ASSERT_EQ(created.size(), 1u);
  EXPECT_EQ(created[0].inputs.at(0), "1");
  EXPECT_EQ(created[0].inputs.at(3), "0");
  EXPECT_EQ(created[0].bracketDepth, 1);
  BSTR definition = nullptr;
  ASSERT_EQ(schemaManager_->GetDeviceDefinition(onlinePort3_, &definition), S_OK);
  // The new instance must be built from the very definition that the online device at port 3
  // reports.
  EXPECT_EQ(created[0].inputs.at(1), kpl::Utf8FromUtf16(definition));
  // The caller owns the returned BSTR and has to free it.
  SysFreeString(definition);
  ASSERT_EQ(model_.CallsOf("AddPeripheral(").size(), 1u);
  // The instance the server just made is the one the model receives for port 3.
  EXPECT_EQ(model_.CallsOf("AddPeripheral(3, 3, " + created[0].outputs.at(0) + ")").size(), 1u);
}

TEST_F(MultiDriveDialog, TheAutomaticUploadLooksAgainAfterwards) {
  auto matching = MakeMultiDialog();
  EXPECT_TRUE(matching->AutoUpload());
  EXPECT_TRUE(matching->GetPeripheralsChanged());

  // A device that turns up at port 4 while the upload runs: the ports still differ afterwards.
  model_.Answer("GetModuleAttribute(2, 102, 4)", S_OK, {0}, {}, 1);
  // The first question about port 4 uses up the one-time answer 0 and later ones get a device. The
  // script is set after the first dialog has finished, as that dialog would otherwise consume the
  // one-time answer.
  model_.AnswerAfter("GetModuleAttribute(2, 102, 4)", S_OK, {static_cast<int>(onlinePort3_)});
  auto late = MakeMultiDialog();
  EXPECT_FALSE(late->AutoUpload());
  EXPECT_FALSE(late->PeripheralsMatch());
  EXPECT_TRUE(late->PortDiffers(4));
}

TEST_F(MultiDriveDialog, AnUploadThatEmptiedAPortAndCouldNotFillOneIsRecorded) {
  // The delete at port 2 comes before the create, so this fault strikes when the project has
  // already lost a device.
  control().AddFault({.operation = "CreateSchemaInstance", .hr = E_FAIL});
  auto dialog = MakeMultiDialog();
  EXPECT_FALSE(dialog->AutoUpload());
  EXPECT_TRUE(dialog->GetLinksPartiallyWritten());
  EXPECT_FALSE(dialog->GetPeripheralsChanged());
  EXPECT_EQ(model_.CallsOf("DeletePeripheral(3, 2)").size(), 1u);
  EXPECT_TRUE(model_.CallsOf("AddPeripheral(").empty());

  // A failure before anything changed is a plain failure.
  model_.Answer("DeletePeripheral", E_FAIL);
  auto untouched = MakeMultiDialog();
  // The delete is the first changing step; when it fails the project is as before, so no partial
  // write is reported.
  EXPECT_FALSE(untouched->AutoUpload());
  EXPECT_FALSE(untouched->GetLinksPartiallyWritten());
}

// The instance made from the drive's definition is deleted again when the model does not take it: the server
// holds as many instances after the failed upload as before it.
TEST_F(MultiDriveDialog, AnInstanceTheModelRefusedIsNotLeftInTheServer) {
  model_.Answer("AddPeripheral", E_FAIL);
  auto dialog = MakeMultiDialog();
  const size_t before = control().InstanceCount();
  control().ClearCalls();
  EXPECT_FALSE(dialog->AutoUpload());
  EXPECT_TRUE(dialog->GetLinksPartiallyWritten());
  EXPECT_FALSE(dialog->GetPeripheralsChanged());
  const std::vector<drivedb::test::CallRecord> created = control().Calls("CreateSchemaInstance");
  ASSERT_EQ(created.size(), 1u);
  const LONG made = std::stol(created[0].outputs.at(0));
  EXPECT_EQ(model_.CallsOf("AddPeripheral(3, 3, " + created[0].outputs.at(0) + ")").size(), 1u);
  // Starts at 1 so that a call that wrote nothing could not pass as "deleted".
  LONG valid = 1;
  ASSERT_EQ(schemaManager_->IsValidSchemaInstance(made, &valid), S_OK);
  EXPECT_EQ(valid, 0);
  // The total also catches a different instance left behind or one deleted too many.
  EXPECT_EQ(control().InstanceCount(), before);
}

TEST_F(MultiDriveDialog, InformationOnlyHidesTheUpload) {
  auto dialog = MakeMultiDialog({.online = TRUE});
  dialog->SetInformationOnly(TRUE);
  RunNotingBoxes(*dialog, [&](Session& session) {
    EXPECT_FALSE(session.control(kCtrlIoUpload).visible());
    EXPECT_EQ(session.control(kCtrlIoMessageText).text(), Text(8245));
    session.answer(IDCANCEL);
  });
  // An upload would begin by deleting port 2, so no delete call means none ran.
  EXPECT_TRUE(model_.CallsOf("DeletePeripheral(").empty());
}

}  // namespace
}  // namespace compare_test
