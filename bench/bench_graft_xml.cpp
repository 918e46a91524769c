// The standard drive's member list as a project regenerates it for every module it opens: four enabled
// datalinks whose eight words include a bit field, built by the drive model against the drive database
// stand-in installed under a temporary root.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>

#include "drivedb/DriveDbTesting.h"
#include "kpl/kpltest.h"
#include "model/DriveInterface.h"
#include "model_host_fakes.h"

namespace {

constexpr char16_t kServerPath[] = u"C:\\Program Files\\DriveDB\\DriveDB.dll";

// The stand-in installed and registered, a model bound to a fake host module, and a working tree of the
// standard drive with the Ethernet adapter 0/9 at port 5.
class BoundStandardDrive {
 public:
  BoundStandardDrive() {
    kpl::test::useInMemoryRegistry();
    const auto folder = std::filesystem::path(root_.path()) / "C" / "Program Files" / "DriveDB";
    ready_ = drivedb::test::InstallServer(KPL_BIN_DIR, folder) && CoInitialize(nullptr) == S_OK &&
             kpl::test::callLibraryExport(kServerPath, "DllRegisterServer") == S_OK;
    if (!ready_) return;
    model_ = std::make_unique<CDriveInterface>();
    ready_ = model_->SetIModule(module_.Module()) == 1 && BuildTree();
  }
  ~BoundStandardDrive() {
    model_.reset();
    CoFreeUnusedLibraries();
    CoUninitialize();
  }
  bool Ready() const { return ready_; }
  CDriveInterface& Model() { return *model_; }

 private:
  bool BuildTree() {
    CDriveInterface& model = *model_;
    LONG host = 0, adapter = 0, value = 0;
    if (model.m_pIQXDriveSchemaManager->ExternalCreateSchemaInstance(1, 0, 20, 0, 0, 3, 1, &host) != S_OK ||
        model.m_pIQXDriveSchemaManager->ExternalCreateSchemaInstance(1, 0, 0, 9, 0, 2, 2, &adapter) != S_OK ||
        model.m_pIQXDriveSchemaManager->AddAdapterPort(host, 5, adapter, &value) != S_OK)
      return false;
    for (int tree : {kTreeWorking, kTreeEnglish}) {
      model.SetPortSchemaInstance(0, host, tree);
      model.SetPortSchemaInstance(5, adapter, tree);
    }
    model.m_nConnectedCommModulePort = model.m_nEnglishConnectedCommModulePort = 5;
    model.m_nDeviceFamilyCode = 20;
    const char16_t* lists[] = {u"393,1,", u"397,2,", u"3,4,", u"5,0,"};
    for (int k = 0; k < 4; ++k)
      if (model.m_pIQXDrivePeerCommunication->SetDataLinksList(host, 20 + k, 2, CComBSTR(lists[k])) != S_OK)
        return false;
    return model.m_pIQXDrivePeerCommunication->SetDataLinkEnables(adapter, 1, 1, 1, 1) == S_OK;
  }

  kpl::test::ScopedFileRoot root_;
  model_fakes::FakeDriveModule module_;
  std::unique_ptr<CDriveInterface> model_;
  bool ready_ = false;
};

void BM_StandardMemberList(benchmark::State& state) {
  BoundStandardDrive drive;
  if (!drive.Ready()) {
    state.SkipWithError("the drive database stand-in could not be bound");
    return;
  }
  for (auto _ : state) {
    CString xml;
    if (drive.Model().GetGraftXML(1, u"INT", xml) != 1) {
      state.SkipWithError("GetGraftXML failed");
      return;
    }
    benchmark::DoNotOptimize(xml);
  }
}
BENCHMARK(BM_StandardMemberList)->Unit(benchmark::kMicrosecond);

}  // namespace
