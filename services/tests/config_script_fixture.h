// The drive model bound to the host stand-in's drive module and to the drive database server stand-in, with the
// module's own configuration script object in hand: the scripts a writer appends are read back from the host's
// store, and its call log and trace file are at the test's disposal. The devices are the server's instances
// put at ports of the working tree.
#pragma once
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "CallLog.h"
#include "Catalogue.h"
#include "PVComponents/TraceLog.h"
#include "Project.h"
#include "model/ConfigScriptBytes.h"
#include "model_fixture.h"

namespace config_script_test {

using Bytes = std::vector<BYTE>;

// A host script message made from its parts, to compare with what a writer appended.
inline host::ScriptMessage Immediate(BYTE service, Bytes path, Bytes data) {
  host::ScriptMessage message;
  message.kind = kScriptMessageImmediate;
  message.service = service;
  message.path = std::move(path);
  message.data = std::move(data);
  return message;
}

inline host::ScriptMessage Delay(LONG milliseconds) {
  host::ScriptMessage message;
  message.kind = kScriptMessageDelay;
  message.delayMs = milliseconds;
  return message;
}

inline host::ScriptMessage SetSignature(BYTE service, Bytes path, Bytes data, LONG index) {
  host::ScriptMessage message = Immediate(service, std::move(path), std::move(data));
  message.kind = kScriptMessageSetSignature;
  message.signatureIndex = index;
  return message;
}

class ConfigScriptFixture : public model_test::BoundModelFixture {
 protected:
  void SetUp() override {
    BoundModelFixture::SetUp();
    host::Runtime().log.Clear();
    host::Runtime().faults.Clear();
    host::Runtime().uiThread = GetCurrentThreadId();
    project_ = std::make_unique<host::Project>();
  }
  void TearDown() override {
    script_.Release();
    model_.reset();
    if (project_) project_->Close();
    project_.reset();
    host::Runtime().faults.Clear();
    host::Runtime().uiThread = 0;
    g_bDumpDebugData = 0;
    CloseTraceLogFiles();  // a file left open would take the next test's entries into this test's folder
    BoundModelFixture::TearDown();
  }

  // The model bound to a drive module "Drive1" (product type 123, not new) of a project of version 21.
  CDriveInterface& Model() {
    CreateDrive();
    return BindModel();
  }

  // The drive module alone, for a test to furnish before the model is bound.
  void CreateDrive() {
    const host::ModuleType* type = host::Catalogue::Builtin().Find(123);
    EXPECT_NE(type, nullptr);
    drive_ = host::Module::Create(*project_, host::ModuleKind::Drive, type, nullptr);
    drive_->SetUId(project_->TakeUId());
    drive_->working.name = u"Drive1";
    drive_->ApplyConnectionLayout();
    drive_->RebuildConnectionObjects();
    project_->modules.push_back(drive_);
  }

  CDriveInterface& BindModel() {
    CComPtr<IModule> module;
    EXPECT_EQ(drive_->QueryInterface(IID_IModule, reinterpret_cast<void**>(&module)), S_OK);
    model_ = std::make_unique<CDriveInterface>();
    EXPECT_EQ(model_->SetIModule(module), 1);
    CComPtr<IModule5> holder;
    EXPECT_EQ(drive_->QueryInterface(IID_IModule5, reinterpret_cast<void**>(&holder)), S_OK);
    EXPECT_EQ(holder->get_ConfigScript(&script_), S_OK);
    host::Runtime().log.Clear();
    return *model_;
  }

  IConfigScript* Script() { return script_; }

  // A device of the server put at a port of the working tree; its schema instance.
  LONG DeviceAt(int port, LONG family, LONG config, LONG major, LONG minor) {
    LONG si = 0;
    EXPECT_EQ(model_->m_pIQXDriveSchemaManager->ExternalCreateSchemaInstance(1, 0, family, config, 0, major, minor,
                                                                             &si),
              S_OK);
    model_->m_nPortSchemaInstance[port] = si;
    return si;
  }

  void SetGenericBytes(LONG si, LONG id, const Bytes& bytes) {
    const CString bytesText = config_script::TextOfBytes(bytes);
    CComBSTR text(bytesText.GetLength(), bytesText.GetString());
    LONG status = 0;
    ASSERT_EQ(model_->m_pIQXDriveSchemaManager->SetGenericData(si, id, text, 0, &status), S_OK);
  }
  Bytes GenericBytes(LONG si, LONG id) {
    CComBSTR text(u"");
    LONG value = 0;
    LONG status = 0;
    EXPECT_EQ(model_->m_pIQXDriveSchemaManager->GetGenericData(si, id, &text, &value, &status), S_OK);
    return config_script::BytesOfText(CString(text.m_str, static_cast<int>(SysStringLen(text.m_str))));
  }

  // What the host holds for the module's scripts and signatures.
  const host::ConfigScriptData& Stored() const { return drive_->working.script; }
  bool HasScript(LONG id) const { return Stored().scripts.count(id) != 0; }
  std::vector<host::ScriptMessage> Messages(LONG id) const {
    auto it = Stored().scripts.find(id);
    return it != Stored().scripts.end() ? it->second.messages : std::vector<host::ScriptMessage>{};
  }
  // A script put into the host's store directly, as a project file would bring it.
  void PutScript(LONG id, std::vector<host::ScriptMessage> messages) {
    drive_->working.script.scripts[id].messages = std::move(messages);
  }

  static size_t HostCalls(const std::string& method) {
    size_t count = 0;
    for (const host::CallRecord& record : host::Runtime().log.Records())
      if (record.method == method) ++count;
    return count;
  }
  static void FailHostCall(const std::string& iface, const std::string& method, const std::string& argument,
                           int times = 1) {
    host::FaultRule rule;
    rule.iface = iface;
    rule.method = method;
    rule.argument = argument;
    rule.times = times;
    host::Runtime().faults.Add(rule);
  }

  std::unique_ptr<host::Project> project_;
  CComPtr<host::Module> drive_;
  CComPtr<IConfigScript> script_;
};

}  // namespace config_script_test
