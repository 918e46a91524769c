// The standard drive's I/O differences dialog as the comparison thread shows it: online, with differing
// datalinks, on a drive that cannot take a download now. The project side an offline tree of Drive1's
// identity with its adapter, the drive side Drive1 online with other values in list 12.
#include <algorithm>
#include <string>

#include "comparison/IOConfigDifferencesDlg.h"
#include "support/ComparisonThreadBed.h"

namespace compare_test {
namespace {

class IoDialogsInTheRun : public ComparisonThread {
 protected:
  LONG Create(LONG family, LONG config, LONG major, LONG minor, LONG host = 0) {
    LONG si = 0;
    EXPECT_EQ(schemaManager_->ExternalCreateSchemaInstanceV2(1, 0, family, config, 0, major, minor, host, &si), S_OK);
    if (host != 0) { EXPECT_EQ(schemaManager_->AddAdapterPort(host, 5, si, nullptr), S_OK); }
    return si;
  }
  LONG OnlineDrive1() {
    CComBSTR path(kpl::Utf16FromUtf8(kDrivePath).c_str());
    BSTR aux = SysAllocString(u"");
    LONG si = 0, existed = 0;
    EXPECT_EQ(schemaManager_->CreateSchemaInstance(3, path, &aux, 2, &si, &existed, 0), S_OK);
    SysFreeString(aux);
    return si;
  }
};

TEST_F(IoDialogsInTheRun, ADriveThatCannotTakeADownloadShowsTheDifferencesAndStops) {
  model_.Answer("GetModuleAttribute(1, 107, 0)", S_OK, {1});
  ASSERT_EQ(network().ScriptParameter(kDrivePath, 304, 77), devicesim::Status::Ok);
  const LONG cache = Create(20, 1, 3, 1);
  const LONG cacheAdapter = Create(0, 32, 2, 2, cache);
  const LONG online = OnlineDrive1();
  LONG onlineAdapter = 0;
  ASSERT_EQ(schemaManager_->GetPortSchemaInstance(online, 5, &onlineAdapter), S_OK);
  model_.Answer("GetModuleAttribute(2, 102, 5)", S_OK, {static_cast<int>(onlineAdapter)});
  model_.Answer("GetModuleAttribute(3, 102, 5)", S_OK, {static_cast<int>(cacheAdapter)});
  model_.Answer("GetModuleAttribute(3, 106, 0)", S_OK, {20});
  model_.Answer("GetModuleAttribute(3, 111, 0)", S_OK, {1});

  RunScript script;
  script.real = {"VerifyDriveMatches"};
  script.ioPhases = {"GetDatalinkDifferences"};
  script.networkPortDevice = TRUE;
  script.cacheSI = static_cast<int>(cache);
  script.onlineSI = static_cast<int>(online);
  script.commModulePort = 5;
  script.flags["StatusBit1"] = TRUE;
  bool uploadEnabled = true, downloadEnabled = true;
  std::u16string driveCell;
  duringDialog_ = [&](kpl::test::Session& session) {
    if (session.info().templateId != kTemplateIoStandardDrive) return;
    uploadEnabled = session.control(kCtrlIoUpload).enabled();
    downloadEnabled = session.control(kCtrlIoDownload).enabled();
    driveCell = session.control(kCtrlIoLinkGrid).grid().cell(8, 6).value;
  };
  control().ClearCalls();
  Run(script, TRUE);

  const std::vector<kpl::test::ModalInfo> shown = Boxes();
  ASSERT_EQ(shown.size(), 1u) << "the dialog alone, no failure box after it";
  EXPECT_EQ(shown[0].templateId, kTemplateIoStandardDrive);
  EXPECT_EQ(shown[0].text, std::u16string(LoadResourceText(8201).GetString()));
  EXPECT_FALSE(uploadEnabled);
  EXPECT_FALSE(downloadEnabled);
  EXPECT_EQ(driveCell, u"Parameter77 - 77");  // output C1 (list 12) of the drive
  EXPECT_TRUE(control().Calls("SetDataLinksList").empty());
  // The run stopped after the dialog.
  EXPECT_EQ(States().back(), 8);
  EXPECT_EQ(std::count(script.phases.begin(), script.phases.end(), "UploadAllDetailed"), 0);
}

}  // namespace
}  // namespace compare_test
