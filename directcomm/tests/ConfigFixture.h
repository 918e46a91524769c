// A fresh configuration for each test: default block, load state, class revisions, an in-memory registry and
// no debugger; the trace is captured.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TraceCapture.h"
#include "cip/ClassRevisions.h"
#include "cip/ConfigBlock.h"
#include "cip/ConfigLoad.h"
#include "cip/ConfigRegistry.h"
#include "cip/PacketLog.h"
#include "kpl/kpltest.h"

class ConfigFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    kpl::test::useInMemoryRegistry();
    kpl::test::setDebuggerPresent(false);
    as_ResetDefaultConfiguration();
    as_ResetConfigurationLoad();
    as_ResetClassRevisionTable();
    as_ResetPacketLog();
    as_DisableConsoleEcho();
    trace_ = std::make_unique<TraceCapture>();
  }
  void TearDown() override {
    trace_.reset();
    kpl::test::setDebuggerPresent(false);
    kpl::test::useRealCommandLine();
    kpl::test::useDefaultRegistry();  // the values a test wrote stay with it
    as_ResetConfigurationLoad();
    as_ResetDefaultConfiguration();
    as_ResetClassRevisionTable();
    as_ResetPacketLog();
  }

  // Writes a value of the layer: the default text of the subkey `name` under the keys.
  static void SetValue(const std::string& name, const std::string& text, HKEY hive = HKEY_LOCAL_MACHINE,
                       const std::string& keys = "SOFTWARE\\Corvane Software\\Brantel 5000.1\\Communications\\") {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(hive, (keys + name).c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExA(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                             static_cast<DWORD>(text.size() + 1)),
              ERROR_SUCCESS);
    RegCloseKey(key);
  }

  // Loads the default block with these arguments (argument 0 is the program).
  static void Load(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), "program");
    std::vector<const char*> argv;
    for (const std::string& argument : arguments) argv.push_back(argument.c_str());
    as_LoadConfiguration(nullptr, static_cast<int>(argv.size()), argv.data());
  }

  TraceCapture& trace() { return *trace_; }

  // True when the texts appear in the trace in this order.
  bool InOrder(const std::vector<std::string>& parts) {
    size_t position = 0;
    for (const std::string& part : parts) {
      position = trace_->text().find(part, position);
      if (position == std::string::npos) {
        ADD_FAILURE() << "missing or out of order: \"" << part << "\"\n" << trace_->text();
        return false;
      }
      position += part.size();
    }
    return true;
  }

 private:
  std::unique_ptr<TraceCapture> trace_;
};
