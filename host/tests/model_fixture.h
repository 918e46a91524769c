// A project with the test extension, on a thread that owns COM, with the call log and faults cleared.
#pragma once
#include <gtest/gtest.h>

#include "Sequences.h"
#include "TestExtension.h"
#include "kpl/kpltest.h"

namespace host::test {

class ModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
    Runtime().log.Clear();
    Runtime().faults.Clear();
    Runtime().uiThread = GetCurrentThreadId();
    project_ = std::make_unique<Project>();
    project_->extensionFactory = TestExtension::Factory(record_, [this](TestExtension& e) { Configure(e); });
  }
  void TearDown() override {
    project_.reset();
    EXPECT_EQ(TestExtension::live, 0) << "an extension object outlived its project";
    Runtime().faults.Clear();
    Runtime().uiThread = 0;
    CoUninitialize();
  }
  // Called for every extension created.
  virtual void Configure(TestExtension& extension) {
    for (auto& [key, action] : actions_) extension.actions[key] = action;
  }

  Module* AddDrive(const std::u16string& name = u"Drive1", LONG type = 142, const std::u16string& address = u"192.168.1.20") {
    return AddUnder(u"", name, type, address);
  }
  // A module of `type` added without its definition under the bridge `parent` (empty: on the controller's
  // network).
  Module* AddUnder(const std::u16string& parent, const std::u16string& name, LONG type, const std::u16string& address) {
    Module* module = nullptr;
    std::string error;
    EXPECT_EQ(TryAdd(parent, name, type, address, &module, error), S_OK) << error;
    return module;
  }
  // The same, when the add may be refused: what AddModule answers, and why in `error`.
  HRESULT TryAdd(const std::u16string& parent, const std::u16string& name, LONG type, const std::u16string& address,
                 Module** module, std::string& error) {
    AddOptions options;
    options.productType = type;
    options.name = name;
    options.address = address;
    options.parent = parent;
    options.define = false;
    return AddModule(*project_, options, module, &error);
  }

  // Script 10 with a message of each kind, and signature 100, as a drive model stores them.
  static void StoreScript(Module& module) {
    CComPtr<IConfigScript> script;
    module.get_ConfigScript(&script);
    CComPtr<IUnknown> unknown;
    script->CreateScript(8, 10, &unknown);
    CComPtr<IConfigScriptMessageList> list;
    unknown->QueryInterface(&list);
    const BYTE path[] = {0x20, 0x0F, 0x24, 0x01};
    const BYTE data[] = {1, 2, 3};
    list->AppendImmediateData(0x10, 4, path, 3, data);
    list->AppendDelay(500);
    list->AppendSetSignature(0x10, 4, path, 0, nullptr, 100);
    BYTE signature[16];
    for (int i = 0; i < 16; ++i) signature[i] = static_cast<BYTE>(i * 7);
    script->CreateSignature(100, 128, 16, signature);
  }
  // A child module of keying class `keyingClass` at port `port` of `module`, with its key, attached.
  static void AttachChild(Module& module, const char16_t* port = u"4", LONG keyingClass = 28) {
    CComPtr<IUnknown> child;
    module.CreateChildModule(1, 0, keyingClass, &child);
    CComPtr<ITopology> topology;
    child->QueryInterface(&topology);
    CComPtr<IPort> childPort;
    topology->get_Port(&childPort);
    childPort->put_Address(CComBSTR(port));
    CComPtr<IConfigurableCIPKey2> key;
    child->QueryInterface(&key);
    key->put_VendorID(1);
    key->put_ProductCode(keyingClass * 256 + 4);
    key->put_ProductName(CComBSTR(u"Encoder card"));
    module.AddChildModule(child);
  }

  std::string Missing(const std::vector<std::string>& names) {
    std::string missing;
    return Runtime().log.HasSubsequence(names, &missing) ? std::string() : missing;
  }

  EventRecord record_;
  std::map<std::string, std::function<void(TestExtension&)>> actions_;
  std::unique_ptr<Project> project_;
};

}  // namespace host::test
