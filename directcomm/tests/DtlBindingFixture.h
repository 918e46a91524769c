// A machine of the test's own for the client library binding: a fresh file root and registry, editions of
// the communication server stand-in installed into its system folder as a test asks, and the binding
// stopped and its libraries released afterwards (as the layer's unload would).
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "LayerSettingsReset.h"
#include "commserver/InstallEdition.h"
#include "kpl/fs/pathmap.h"
#include "kpl/sys/dl.h"
#include "kpl/test/files.h"
#include "kpl/test/registry.h"
#include "transport/DtlEntryPoints.h"
#include "transport/DtlLibrarySelection.h"
#include "transport/DtlWrapperManager.h"
#include "transport/EditionState.h"

namespace dtl_binding_test {

inline const char* const kClassicBuild = COMMSERVER_CLASSIC_PATH;
inline const char* const kEnterpriseBuild = COMMSERVER_ENTERPRISE_PATH;
inline const char* const kNoDriverIdBuild = COMMSERVER_NO_DRIVER_ID_PATH;
inline const char* const kNoDtsaFromTargetBuild = COMMSERVER_NO_DTSA_FROM_TARGET_PATH;

class DtlBindingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kpl::test::useInMemoryRegistry();
    StartWith(kEditionNone);
  }
  void TearDown() override {
    ShutdownWrapperManager();
    ReleaseDtlLibrariesAtLayerUnload();
    StartWith(kEditionNone);
    kpl::dl::SetHostExecutable(u"");
    kpl::dl::SetInstallFolder(u"");
    kpl::test::useDefaultRegistry();
    ResetLayerSettings();
  }
  // The editions as the layer's load would leave them: detected and current, default source.
  static void StartWith(DWORD edition) {
    SetDetectedEdition(edition);
    SetCurrentEdition(edition);
    SetEditionFlags(kSourceDefault);
  }
  static void Install(commserver::Edition edition, const char* build) {
    ASSERT_EQ(commserver::InstallEdition(edition, build), "");
  }
  // Copies a built library to a Windows-form path of the file root.
  static void PlaceFile(const char* build, const std::u16string& windowsPath) {
    const kpl::fs::MappedPath mapped = kpl::fs::MapPath(windowsPath);
    ASSERT_TRUE(mapped);
    std::filesystem::create_directories(std::filesystem::path(mapped.posix).parent_path());
    std::filesystem::copy_file(build, mapped.posix, std::filesystem::copy_options::overwrite_existing);
  }
  // An export of the bound stand-in library by name (its control calls), as type Fn.
  template <class Fn>
  static Fn Control(const char* name) {
    std::shared_lock<std::shared_mutex> shared(DtlBindingLock());
    return reinterpret_cast<Fn>(GetProcAddress(ExistingDtlWrapperManager()->Module(), name));
  }
  static DWORD MissingCount() {
    std::shared_lock<std::shared_mutex> shared(DtlBindingLock());
    const DtlWrapperManager* manager = ExistingDtlWrapperManager();
    return manager != nullptr ? manager->MissingCount() : 0xFFFFFFFF;
  }
  static std::u16string BoundModulePath() {
    HMODULE module = nullptr;
    {
      std::shared_lock<std::shared_mutex> shared(DtlBindingLock());
      if (const DtlWrapperManager* manager = ExistingDtlWrapperManager()) module = manager->Module();
    }
    if (module == nullptr) return {};
    char16_t path[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameW(module, reinterpret_cast<LPWSTR>(path), MAX_PATH);
    return std::u16string(path, length);
  }

  kpl::test::ScopedFileRoot root_;
};

}  // namespace dtl_binding_test
