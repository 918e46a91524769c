// Channel tests over the Classic edition of the communication server stand-in: the edition installed,
// detected and selected, then the layer started without a test mode and with thread optimization.
#pragma once
#include <gtest/gtest.h>

#include "ChannelFixture.h"
#include "DtlBindingFixture.h"
#include "transport/DtlLibrarySelection.h"

class ClassicChannelFixture : public ChannelFixtureOf<dtl_binding_test::DtlBindingTest> {
 protected:
  void SetUp() override {
    DtlBindingTest::SetUp();
    Install(commserver::Edition::Classic, dtl_binding_test::kClassicBuild);
    StartWith(kEditionClassic);
    ASSERT_EQ(SelectLibraryByEdition(kEditionClassic, false), 0u);
    StartLayer(0, true);
  }
};
