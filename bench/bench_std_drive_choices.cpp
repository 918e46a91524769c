// The standard drive's datalink choices as its definition dialog rebuilds them on every refresh of its I/O
// controls: every parameter of a 2000-parameter drive read from the drive database stand-in (installed under a
// temporary root) and entered into the choice maps of both columns and word kinds. The second case builds the
// embedded-controller drive's static-assembly choices over the same parameters.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "drivedb/DriveDbTesting.h"
#include "families/FennickModDefDlg.h"
#include "families/StdDriveModDefDlg.h"
#include "kpl/kpltest.h"
#include "panels/testing/RecordingDriveModule.h"

namespace {

constexpr char16_t kServerPath[] = u"C:\\Program Files\\DriveDB\\DriveDB.dll";

constexpr char kLargeDrive[] = R"(<?xml version="1.0" encoding="utf-8"?>
<DriveDBStandIn version="1">
  <Server firstSI="1001" locale="1033"/>
  <Template id="BIG20" family="20" keyKind="0" name="Drive of 2000 parameters">
    <Config code="0" text="Base"/>
    <Params>
      <Range from="1" to="1500" name="Parameter %d" type="1" max="65535" flags="2 5 6 14"/>
      <Range from="1501" to="1800" name="Wide Parameter %d" type="4" max="2147483647" flags="2 5 6 14"/>
      <Range from="1801" to="2000" name="Input Parameter %d" type="1" max="65535" flags="2 6"/>
    </Params>
  </Template>
  <Database template="BIG20" brand="1" config="0" languages="0" revisions="3.1"/>
</DriveDBStandIn>
)";

// The dialog without a window, with the drive database objects and the cached instance a refresh works on.
class ChoiceBuilder : public CStdDriveModDefDlg {
 public:
  bool Bind(IDriveModule* model, LONG instance) {
    m_spIDriveModule = model;
    m_nCachedSchemaInstance = m_nCachedEnglishSchemaInstance = static_cast<int>(instance);
    m_bDriveDBAvailable = 1;
    // Selectable datalinks on a definition that may not be edited: the cached words are checked, nothing asked.
    m_nSelectableDatalinkWords = 8;
    m_bDefinitionEditable = 0;
    return CreateDriveDBInterfaces() != FALSE;
  }
};

// The embedded-controller drive's dialog without a window, on configuration 100.
class StaticAssemblyChoiceBuilder : public CFennickModDefDlg {
 public:
  bool Bind(IDriveModule* model, LONG instance) {
    m_spIDriveModule = model;
    m_nCachedSchemaInstance = m_nCachedEnglishSchemaInstance = static_cast<int>(instance);
    m_bDriveDBAvailable = 1;
    m_lConfigID = 100;
    // Online: the cached links are kept as they are, nothing asked.
    m_bIsControllerOnline = 1;
    return CreateDriveDBInterfaces() != FALSE;
  }
};

class LargeDrive {
 public:
  LargeDrive() {
    kpl::test::useInMemoryRegistry();
    const auto folder = std::filesystem::path(root_.path()) / "C" / "Program Files" / "DriveDB";
    ready_ = drivedb::test::InstallServer(KPL_BIN_DIR, folder) && CoInitialize(nullptr) == S_OK &&
             kpl::test::callLibraryExport(kServerPath, "DllRegisterServer") == S_OK;
    if (!ready_) return;
    control_.emplace();
    std::string error;
    ready_ = *control_ && (*control_)->LoadData(kLargeDrive, &error);
    if (!ready_) return;
    CComPtr<IQXDriveSchemaManager> schema;
    ready_ = schema.CoCreateInstance(CLSID_QXDriveSchemaManager) == S_OK &&
             schema->ExternalCreateSchemaInstance(1, 0, 20, 0, 0, 3, 1, &instance_) == S_OK;
    model_.Answer("GetModuleAttribute(3, 111, 0)", S_OK, {1});
    model_.Answer("GetModuleAttributeFlag(1, 123, 0, 0)", S_OK, {1});
    // Configuration 100's static assembly: 6 fixed, 9 REAL and 6 INTEGER input words; 6, 10 and 5 output words.
    const int counts[][2] = {{118, 6}, {119, 9}, {120, 6}, {121, 6}, {122, 10}, {123, 5}};
    for (const auto& [attribute, count] : counts)
      model_.Answer("GetModuleAttribute(3, " + std::to_string(attribute) + ", 100)", S_OK, {count});
    model_.Answer("GetPredefinedFennickTag", S_OK, {}, u"LogicStatus");
  }
  ~LargeDrive() {
    control_.reset();
    CoFreeUnusedLibraries();
    CoUninitialize();
  }
  bool Ready() const { return ready_; }
  LONG Instance() const { return instance_; }
  host::panels::testing::RecordingDriveModule& Model() { return model_; }

 private:
  kpl::test::ScopedFileRoot root_;
  std::optional<drivedb::test::ControlHandle> control_;
  host::panels::testing::RecordingDriveModule model_;
  LONG instance_ = 0;
  bool ready_ = false;
};

void BM_StdDriveChoicesOf2000Parameters(benchmark::State& state) {
  LargeDrive drive;
  if (!drive.Ready()) {
    state.SkipWithError("the drive database stand-in could not be loaded");
    return;
  }
  {
    ChoiceBuilder dialog;
    if (!dialog.Bind(&drive.Model(), drive.Instance())) {
      state.SkipWithError("the dialog's drive database objects could not be created");
      return;
    }
    for (auto _ : state) {
      if (dialog.UpdateDatalinksCacheAndChoicesCacheFromDBMgr() != 1) {
        state.SkipWithError("UpdateDatalinksCacheAndChoicesCacheFromDBMgr failed");
        break;
      }
      drive.Model().ClearCalls();
    }
  }
}
BENCHMARK(BM_StdDriveChoicesOf2000Parameters)->Unit(benchmark::kMillisecond);

void BM_StaticAssemblyChoicesOf2000Parameters(benchmark::State& state) {
  LargeDrive drive;
  if (!drive.Ready()) {
    state.SkipWithError("the drive database stand-in could not be loaded");
    return;
  }
  {
    StaticAssemblyChoiceBuilder dialog;
    if (!dialog.Bind(&drive.Model(), drive.Instance())) {
      state.SkipWithError("the dialog's drive database objects could not be created");
      return;
    }
    for (auto _ : state) {
      if (dialog.UpdateSAlinksCacheAndChoicesCacheFromDBMgr() != 1) {
        state.SkipWithError("UpdateSAlinksCacheAndChoicesCacheFromDBMgr failed");
        break;
      }
      drive.Model().ClearCalls();
    }
  }
}
BENCHMARK(BM_StaticAssemblyChoicesOf2000Parameters)->Unit(benchmark::kMillisecond);

}  // namespace
