// A host project with one drive module (no extension attached), on a thread that owns COM, with the host's call
// log, its fault table and the trace cleared.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Project.h"
#include "Sequences.h"
#include "host_log_readers.h"
#include "kpl/kpllog.h"

namespace moddef_test {

// A new project with one drive module "Drive1" (product type 142), added without its extension and not defined.
inline void AddDriveModule(std::unique_ptr<host::Project>& project, host::Module** drive) {
  project = std::make_unique<host::Project>();
  project->extensionFactory = [](const CLSID&, IUnknown*, IUnknown** object) {
    *object = nullptr;
    return E_FAIL;
  };
  host::AddOptions options;
  options.productType = 142;
  options.name = u"Drive1";
  options.address = u"192.168.1.20";
  options.define = false;
  std::string error;
  ASSERT_EQ(host::AddModule(*project, options, drive, &error), S_OK) << error;
}

class HostModuleTest : public ::testing::Test, protected HostLogReaders {
 protected:
  void SetUp() override {
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
    host::Runtime().faults.Clear();
    host::Runtime().uiThread = GetCurrentThreadId();
    ASSERT_NO_FATAL_FAILURE(AddDriveModule(project_, &drive_));
    host::Runtime().log.Clear();
    kpl::test::clearKplLog();
  }
  void TearDown() override {
    project_.reset();
    host::Runtime().faults.Clear();
    host::Runtime().uiThread = 0;
    CoUninitialize();
  }

  IModule* Module() const { return static_cast<IHostModule*>(drive_); }
  // The CIP key of a new child module added to the drive module.
  CComPtr<IConfigurableCIPKey> AddChildKey() const {
    CComQIPtr<ICompositeModule> composite(ModuleUnknown());
    EXPECT_NE(composite, nullptr);
    CComPtr<IUnknown> child;
    if (composite == nullptr || composite->CreateChildModule(1, 0, 0, &child) != S_OK ||
        composite->AddChildModule(child) != S_OK) {
      ADD_FAILURE() << "no child module";
      return nullptr;
    }
    return CComQIPtr<IConfigurableCIPKey>(child);
  }
  IUnknown* ModuleUnknown() const { return drive_->Unknown(); }

  // The next call of iface.method fails with `hr`.
  static void FailNext(const char* iface, const char* method, HRESULT hr = E_FAIL) {
    host::FaultRule rule;
    rule.iface = iface;
    rule.method = method;
    rule.hr = hr;
    host::Runtime().faults.Add(rule);
  }
  // Every call of iface.method answers `hr` with `outs`.
  static void Answer(const char* iface, const char* method, HRESULT hr, std::vector<std::string> outs = {}) {
    host::Runtime().faults.SetAnswer(iface, method, "", hr, std::move(outs));
  }
  static size_t Calls(const std::string& name) { return host::Runtime().log.Count(name); }

  std::unique_ptr<host::Project> project_;
  host::Module* drive_ = nullptr;
};

}  // namespace moddef_test
