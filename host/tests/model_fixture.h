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
    AddOptions options;
    options.productType = type;
    options.name = name;
    options.address = address;
    options.parent = parent;
    options.define = false;
    Module* module = nullptr;
    std::string error;
    EXPECT_EQ(AddModule(*project_, options, &module, &error), S_OK) << error;
    return module;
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
