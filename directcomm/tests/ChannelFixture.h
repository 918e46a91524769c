// The layer started for channel tests: an optional test mode and thread optimization on or off, the test
// clock in its automatic mode (waits nobody satisfies end at once, at their virtual deadline), a fresh
// default configuration and registry, the trace captured. The stop joins whatever notify threads are left
// and puts the layer's settings back.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <type_traits>

#include "LayerSettingsReset.h"
#include "TraceCapture.h"
#include "cip/ConfigBlock.h"
#include "kpl/test/clock.h"
#include "kpl/test/registry.h"
#include "messaging/InitRecord.h"
#include "messaging/LayerStart.h"
#include "messaging/MessageEvent.h"
#include "transport/MessageNotify.h"

template <class Base = ::testing::Test>
class ChannelFixtureOf : public Base {
 protected:
  static constexpr int64_t kEpoch = 1'800'000'000'000;
  static constexpr size_t kLogFolderPosition = 2;
  static constexpr bool kOwnRegistry = std::is_same_v<Base, ::testing::Test>;

  void TearDown() override {
    StopLayer();
    Base::TearDown();
  }

  // With a log folder the packet log is on, in that folder.
  void StartLayer(DWORD testMode, bool threadOptimization, const char* logFolder = nullptr) {
    kpl::test::Clock::useAuto(kEpoch);
    // The layer's start reads its switches from the registry: a fresh one, unless the base made its own.
    if constexpr (kOwnRegistry) kpl::test::useInMemoryRegistry();
    as_ResetDefaultConfiguration();
    options_ = {};
    options_.size = sizeof options_;
    options_.entries[kThreadOptimizationPosition] = {0, threadOptimization ? "1" : "0"};
    if (logFolder != nullptr) options_.entries[kLogFolderPosition] = {0, logFolder};
    TzOnlineInitInfo record{};
    record.size = sizeof record;
    record.testMode = testMode;
    record.options = &options_;
    record.editionMode = kEditionAutomatic;
    trace_ = std::make_unique<TraceCapture>();
    InitializeTzOnline("ChannelTest", &record, nullptr);
    InitEventPoolLock();
    as_InitConfigBlock(&config_);
    started_ = true;
  }
  void StopLayer() {
    if (!started_) return;
    started_ = false;
    UninitializeTzOnline();
    DeleteEventPoolLock();
    trace_.reset();
    // The tests after this one see a freshly loaded library (the start loaded the configuration).
    ResetLayerSettings();
    if constexpr (kOwnRegistry) kpl::test::useDefaultRegistry();
    kpl::test::Clock::useReal();
  }

  AsConfigBlock config_{};
  TzOnlineInitOptions options_{};
  std::unique_ptr<TraceCapture> trace_;
  bool started_ = false;
};

using ChannelFixture = ChannelFixtureOf<>;
