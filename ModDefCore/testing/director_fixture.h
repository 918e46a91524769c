// A module definition director under test: a family dialog of its own (template in memory, caption "Def"),
// whose UpdateControls, change handlers, Flush and Reverted record their calls, bound to the host's drive
// module and to a properties session of that module as the parent component.
#pragma once
#include <string>
#include <vector>

#include "ModDefCore/ModDefDlg.h"
#include "host_dialog_fixture.h"
#include "host_module_fixture.h"
#include "kpl/res/dlgtemplate.h"

namespace moddef_test {

class TestDefinitionDialog : public CModDefDlg {
 public:
  TestDefinitionDialog() : CModDefDlg(0) {}

  HRESULT UpdateControls() override { return Record("UpdateControls", updateControlsResult); }
  HRESULT Notify(int) override { return Record("Notify", S_OK); }
  HRESULT OnMajorRevChange() override { return Record("OnMajorRevChange", S_OK); }
  HRESULT OnMinorRevChange() override { return Record("OnMinorRevChange", S_OK); }
  HRESULT OnElecKeyingChange() override { return Record("OnElecKeyingChange", S_OK); }
  HRESULT OnFieldChange(int) override { return Record("OnFieldChange", S_OK); }
  STDMETHODIMP Flush() override { return Record("Flush", S_OK); }
  STDMETHODIMP Reverted() override { return Record("Reverted", S_OK); }

  // Creates the window (modeless) from a template with the caption "Def".
  bool Open(const std::u16string& caption = u"Def") {
    kpl::res::DialogTemplate dialog;
    dialog.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE;
    dialog.cx = 200;
    dialog.cy = 100;
    dialog.title = caption;
    bytes_ = kpl::res::BuildDialogTemplate(dialog);
    return CreateIndirect(reinterpret_cast<LPCDLGTEMPLATE>(bytes_.data())) != FALSE;
  }
  CString Caption() const {
    CString caption;
    GetWindowText(caption);
    return caption;
  }

  std::vector<std::string> calls;
  HRESULT updateControlsResult = S_OK;

 private:
  HRESULT Record(const char* name, HRESULT hr) {
    calls.push_back(name);
    return hr;
  }
  std::vector<uint8_t> bytes_;
};

class DirectorTest : public HostDialogTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(HostDialogTest::SetUp());
    ASSERT_NO_FATAL_FAILURE(AddDriveModule(project_, &drive_));
    // The session of this test is the module's.
    session_->Release();
    session_ = host::panels::CPropertiesSession::Create("Drive1", drive_->Unknown(), hostWindow_, 1033);
    host::Runtime().log.Clear();
    kpl::test::clearKplLog();
  }
  void TearDown() override {
    session_->Release();
    session_ = nullptr;
    project_.reset();
    HostDialogTest::TearDown();
  }

  IUnknown* ModuleUnknown() const { return drive_->Unknown(); }
  // A dialog bound to the module and the session.
  void InitDialog(TestDefinitionDialog& dialog) {
    ASSERT_EQ(dialog.Init(ModuleUnknown(), ParentComponent()), S_OK);
    host::Runtime().log.Clear();
    kpl::test::clearKplLog();
  }
  // Every call of iface.method answers `hr` with `outs`.
  static void Answer(const char* iface, const char* method, HRESULT hr, std::vector<std::string> outs = {}) {
    host::Runtime().faults.SetAnswer(iface, method, "", hr, std::move(outs));
  }
  static void FailNext(const char* iface, const char* method, HRESULT hr = E_FAIL, int nth = 1) {
    host::FaultRule rule;
    rule.iface = iface;
    rule.method = method;
    rule.hr = hr;
    rule.nth = nth;
    host::Runtime().faults.Add(rule);
  }

  std::unique_ptr<host::Project> project_;
  host::Module* drive_ = nullptr;
};

}  // namespace moddef_test
