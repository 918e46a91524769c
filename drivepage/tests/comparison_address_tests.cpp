// The comparison thread's check of the address the drive's communication adapter is configured with, over the
// recording model: the IP address, the subnet mask and the gateway, each on the project's side and the drive's.
// One that differs stops the run before anything moves, with the dialog naming it; addresses that agree let the
// run go on.
#include <algorithm>
#include <string>
#include <vector>

#include "support/ComparisonThreadBed.h"

namespace compare_test {
namespace {

// The project's and the drive's adapter as they agree: configured (GetIPAddress settings 1 to 3) and in use
// (the drive's settings 5 to 7).
const std::vector<int> kAddress = {192, 168, 1, 20}, kMask = {255, 255, 255, 0}, kGateway = {192, 168, 1, 1};

class ComparisonAddress : public ComparisonThread {
 protected:
  void SetUp() override {
    ComparisonThread::SetUp();
    if (HasFatalFailure()) return;
    duringDialog_ = [this](kpl::test::Session& session) { firstLine_ = session.control(kCtrlDetail1).text(); };
  }
  void ScriptAgreeingAddresses() {
    model_.Answer("GetAddressType", S_OK, {2});
    model_.Answer("GetUsingNAT", S_OK, {0});
    model_.Answer("GetBootp", S_OK, {0});  // both static
    for (const char* tree : {"1", "2"}) {
      model_.Answer(std::string("GetIPAddress(") + tree + ", 1)", S_OK, kAddress);
      model_.Answer(std::string("GetIPAddress(") + tree + ", 2)", S_OK, kMask);
      model_.Answer(std::string("GetIPAddress(") + tree + ", 3)", S_OK, kGateway);
    }
    model_.Answer("GetIPAddress(2, 5)", S_OK, kAddress);
    model_.Answer("GetIPAddress(2, 6)", S_OK, kMask);
    model_.Answer("GetIPAddress(2, 7)", S_OK, kGateway);
  }

  std::u16string firstLine_;  // the dialog's first difference line
};

TEST_F(ComparisonAddress, EachDifferingAddressStopsTheRunNamingIt) {
  struct Case {
    const char* name;
    const char* call;  // the answer that differs; null: none does
    std::vector<int> address;
    const char16_t* line;
  };
  const Case cases[] = {
      {"in agreement", nullptr, {}, nullptr},
      {"the drive's IP address", "GetIPAddress(2, 1)", {192, 168, 1, 99},
       u"IP address: project 192.168.1.20, drive 192.168.1.99 (in use 192.168.1.20)"},
      {"the drive's subnet mask", "GetIPAddress(2, 2)", {255, 255, 0, 0},
       u"Subnet mask: project 255.255.255.0, drive 255.255.0.0 (in use 255.255.255.0)"},
      {"the drive's gateway", "GetIPAddress(2, 3)", {192, 168, 1, 254},
       u"Gateway: project 192.168.1.1, drive 192.168.1.254 (in use 192.168.1.1)"},
      {"the project's subnet mask", "GetIPAddress(1, 2)", {255, 255, 0, 0},
       u"Subnet mask: project 255.255.0.0, drive 255.255.255.0"},
      {"the project's gateway", "GetIPAddress(1, 3)", {10, 0, 0, 1}, u"Gateway: project 10.0.0.1, drive 192.168.1.1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptAgreeingAddresses();
    model_.ClearCalls();
    {
      std::lock_guard<std::mutex> hold(boxesLock_);
      boxes_.clear();
    }
    firstLine_.clear();
    if (c.call != nullptr) model_.Answer(c.call, S_OK, c.address);
    RunScript script;
    Run(script);
    const bool ranOn = std::count(script.phases.begin(), script.phases.end(), "VerifyIOConnectionData") != 0;
    const std::vector<kpl::test::ModalInfo> shown = Boxes();
    if (c.line == nullptr) {
      EXPECT_TRUE(ranOn);
      EXPECT_TRUE(shown.empty());
      EXPECT_EQ(States().back(), drive_module::kCorrelationCompleted);
      continue;
    }
    EXPECT_FALSE(ranOn) << "the run goes no further than the address";
    EXPECT_EQ(shown.size(), 1u) << "the dialog alone";
    if (shown.size() != 1) continue;
    EXPECT_EQ(shown[0].kind, kpl::test::ModalKind::Dialog);
    EXPECT_EQ(shown[0].templateId, 9042u);
    EXPECT_EQ(shown[0].text, u"The address the drive's communication adapter is configured with differs from the "
                             u"project's: " +
                                 std::u16string(c.line) +
                                 u". The comparison was stopped: nothing was taken into the project or written into "
                                 u"the drive. Give the module the drive's address in the project, or set the drive's "
                                 u"address, then compare again.");
    EXPECT_EQ(firstLine_, c.line);
    EXPECT_EQ(States().back(), drive_module::kCorrelationStopped);
  }
}

// How the adapter takes its address is compared by its code: two codes without a text (product type 142's
// selection 4 and 5) stop the run, each named by its number.
TEST_F(ComparisonAddress, AssignmentsAreComparedByTheirCodes) {
  ScriptAgreeingAddresses();
  model_.Answer("GetModuleAttribute(0, 134, 0)", S_OK, {142});
  model_.Answer("GetNetAddrSel(1)", S_OK, {4});
  model_.Answer("GetNetAddrSel(2)", S_OK, {5});
  RunScript script;
  Run(script);
  EXPECT_EQ(firstLine_, u"Address assignment: project 4, drive 5");
  EXPECT_EQ(States().back(), drive_module::kCorrelationStopped);
}

}  // namespace
}  // namespace compare_test
