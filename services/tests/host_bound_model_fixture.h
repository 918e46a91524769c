// The drive model bound to a drive module of the host stand-in's own object model (product type 123 unless a
// test asks for another) and to the drive database server stand-in: the host's call log and fault table show
// what the model asked of the host. Tests of the model's host-facing work derive their fixture from this one.
#pragma once
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "CallLog.h"
#include "Catalogue.h"
#include "PVComponents/TraceLog.h"
#include "Project.h"
#include "model_fixture.h"

namespace model_test {

class HostBoundModelTest : public model_test::BoundModelFixture {
 protected:
  void SetUp() override {
    BoundModelFixture::SetUp();
    host::Runtime().log.Clear();
    host::Runtime().faults.Clear();
    host::Runtime().uiThread = GetCurrentThreadId();
    project_ = std::make_unique<host::Project>();
  }
  void TearDown() override {
    // Tracing ends first: a trace file left open would catch the next test's lines under this test's root.
    g_bDumpDebugData = 0;
    CloseTraceLogFiles();
    model_.reset();
    if (project_) project_->Close();
    project_.reset();
    host::Runtime().faults.Clear();
    host::Runtime().uiThread = 0;
    BoundModelFixture::TearDown();
  }

  // The model bound to a drive module "Drive1" of the host's project (product type 123 by default, not new).
  CDriveInterface& HostBoundModel(LONG productType = 123) {
    const host::ModuleType* type = host::Catalogue::Builtin().Find(productType);
    EXPECT_NE(type, nullptr);
    drive_ = host::Module::Create(*project_, host::ModuleKind::Drive, type, nullptr);
    drive_->SetUId(project_->TakeUId());
    drive_->working.name = u"Drive1";
    drive_->ApplyConnectionLayout();
    drive_->RebuildConnectionObjects();
    project_->modules.push_back(drive_);
    CComPtr<IModule> module;
    EXPECT_EQ(drive_->QueryInterface(IID_IModule, reinterpret_cast<void**>(&module)), S_OK);
    model_ = std::make_unique<CDriveInterface>();
    EXPECT_EQ(model_->SetIModule(module), 1);
    host::Runtime().log.Clear();
    return *model_;
  }

  // A child of the drive at `port`, made and added the way the host's own project loading leaves one.
  void AddChildAt(int port) { AddChildWithAddress(kpl::Utf16FromUtf8(std::to_string(port)).c_str()); }
  // The same with any address text (the host stores what is written).
  void AddChildWithAddress(const char16_t* address) {
    CComPtr<IUnknown> child;
    ASSERT_EQ(drive_->CreateChildModule(1, 0, 0, &child), S_OK);
    CComPtr<ITopology> topology;
    ASSERT_EQ(child->QueryInterface(IID_ITopology, reinterpret_cast<void**>(&topology)), S_OK);
    CComPtr<IPort> upstream;
    ASSERT_EQ(topology->get_Port(&upstream), S_OK);
    ASSERT_EQ(upstream->put_Address(CComBSTR(address)), S_OK);
    ASSERT_EQ(drive_->AddChildModule(child), S_OK);
    host::Runtime().log.Clear();
  }

  // The composite-module calls the host saw, in order.
  static std::vector<std::string> ChildModuleCalls() {
    std::vector<std::string> calls;
    for (const host::CallRecord& record : host::Runtime().log.Records())
      if (record.iface == "ICompositeModule") calls.push_back(record.method + "(" + record.args + ")");
    return calls;
  }

  LONG NewAdapter(CDriveInterface& model) {
    LONG si = 0;
    EXPECT_EQ(model.m_pIQXDriveSchemaManager->ExternalCreateSchemaInstance(1, 0, 0, 9, 0, 2, 2, &si), S_OK);
    return si;
  }

  std::unique_ptr<host::Project> project_;
  CComPtr<host::Module> drive_;
};

}  // namespace model_test
