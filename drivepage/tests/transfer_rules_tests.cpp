// The rules the comparison's transfers share: request flags, the completion test, the detailed dialogs'
// candidates, the pairing of a single-port run and the port the uploads cannot keep.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

#include "comparison/TransferRules.h"

namespace transfer_rules_tests {
namespace {

using namespace transfer_rules;

// One row of the upload check: the three arguments of UploadRequestFlags and the exact flag word
// expected back.
struct UploadFlagsCase {
  LONG family;
  BOOL allow;
  BOOL extra;
  LONG flags;
};

// Family 0 gives 0x2000 when allowed and 7 when not, and the extra argument adds 0x1000 to either,
// making 0x3000 or 0x1007. The families from 57 to 115 listed with 7 get it even when allowed.
// They are separate values and not a range: 107 lies between 106 and 111 and still gives 0x2000.
TEST(TransferRules, UploadFlagsCarryTheConfigurationObjectOnlyForFamiliesThatHaveOneWhenAllowed) {
  const UploadFlagsCase cases[] = {
      {0, TRUE, FALSE, 0x2000},   {20, TRUE, TRUE, 0x3000},  {0, FALSE, FALSE, 7},     {0, FALSE, TRUE, 0x1007},
      {57, TRUE, FALSE, 7},       {58, TRUE, FALSE, 7},      {73, TRUE, FALSE, 7},     {74, TRUE, FALSE, 7},
      {103, TRUE, FALSE, 7},      {104, TRUE, FALSE, 7},     {105, TRUE, FALSE, 7},    {106, TRUE, FALSE, 7},
      {111, TRUE, FALSE, 7},      {115, TRUE, FALSE, 7},     {104, TRUE, TRUE, 0x1007}, {107, TRUE, FALSE, 0x2000},
  };
  for (const UploadFlagsCase& c : cases) {
    // Families 0 and 104 fill several rows, so the trace alone does not name the row; the expected
    // flags in the failure text do.
    SCOPED_TRACE(c.family);
    EXPECT_EQ(UploadRequestFlags(c.family, c.allow, c.extra), c.flags);
  }
}

// One missing condition out of the first two is enough to drop 0x2000 to 7. The third argument
// adds 0x1000 whatever the other two are.
TEST(TransferRules, DownloadFlagsNeedBothTheProfileAndTheDrivesChannels) {
  EXPECT_EQ(DownloadRequestFlags(TRUE, TRUE, FALSE), 0x2000);
  EXPECT_EQ(DownloadRequestFlags(TRUE, FALSE, FALSE), 7);
  EXPECT_EQ(DownloadRequestFlags(FALSE, TRUE, FALSE), 7);
  EXPECT_EQ(DownloadRequestFlags(TRUE, TRUE, TRUE), 0x3000);
  EXPECT_EQ(DownloadRequestFlags(FALSE, FALSE, TRUE), 0x1007);
}

// Bit 0x4 has to be set and bit 0x10 clear, so 0x14, which has both, does not count as complete.
// The high bit 0x10000000 changes nothing: with 0x4 the transfer is complete, alone it is not.
TEST(TransferRules, ATransferIsCompleteOnlyWithItsCompletionBitAndNoCancel) {
  EXPECT_TRUE(TransferCompleted(0x4));
  EXPECT_TRUE(TransferCompleted(0x10000004));
  EXPECT_FALSE(TransferCompleted(0x14));
  EXPECT_FALSE(TransferCompleted(0x10));
  EXPECT_FALSE(TransferCompleted(0));
  EXPECT_FALSE(TransferCompleted(0x10000000));
}

struct CandidateCase {
  int bits;
  int ccv;
  bool upload;
  bool download;
};

// Of the ccv bits only 0x1 makes an otherwise equal port a candidate; 0x2 does not. A port only in
// the project stays out of both dialogs even with 0x1 set. A port only in the drive, or with
// differing codes, is offered for upload alone, while a revision difference is offered both ways.
TEST(TransferRules, TheDetailedDialogsOfferPortsThatDifferAndHoldAProjectDevice) {
  const CandidateCase cases[] = {
      {0, 0, false, false},
      {0, 0x1, true, true},
      {0, 0x2, false, false},  // compared, only other bits
      {kPortOnlyInProject, 0x1, false, false},
      {kPortOnlyInDrive, 0, true, false},
      {kPortCodesDiffer, 0, true, false},
      {kPortRevisionDiffers, 0, true, true},
  };
  for (const CandidateCase& c : cases) {
    // The ccv values stay below 16, so this sum keeps the two inputs apart in the trace.
    SCOPED_TRACE(c.bits * 16 + c.ccv);
    // The last argument picks the direction, FALSE for upload and TRUE for download. Comparing
    // with FALSE first turns the BOOL into a bool, so any nonzero answer counts as yes.
    EXPECT_EQ(IsDetailedCandidate(c.bits, c.ccv, FALSE) != FALSE, c.upload);
    EXPECT_EQ(IsDetailedCandidate(c.bits, c.ccv, TRUE) != FALSE, c.download);
  }
}

class PortPairing : public ::testing::Test {
 protected:
  // Empty ports need -1 in their codes because family 0 is a real device kind in these tests.
  void SetUp() override {
    for (int port = 0; port < kCorrelationPortCount; ++port) {
      CorrelationPortInfo& record = ports_[static_cast<size_t>(port)];
      record.m_nPort = port;
      record.m_nProjectFamilyCode = record.m_nDriveFamilyCode = -1;
      record.m_nProjectConfigCode = record.m_nDriveConfigCode = -1;
    }
  }
  void Project(int port, int family, int config) {
    ports_[static_cast<size_t>(port)].m_nProjectFamilyCode = family;
    ports_[static_cast<size_t>(port)].m_nProjectConfigCode = config;
  }
  // Also gives the drive side a nonzero instance, different for each port; Project sets codes
  // only.
  void Drive(int port, int family, int config) {
    ports_[static_cast<size_t>(port)].m_nDriveFamilyCode = family;
    ports_[static_cast<size_t>(port)].m_nDriveConfigCode = config;
    ports_[static_cast<size_t>(port)].m_nDriveSchemaInstance = 100 + port;
  }
  std::array<CorrelationPortInfo, kCorrelationPortCount> ports_{};
};

// Port 5 holds the same kind too, but the device's own port is preferred, so the answer is 3 and
// not the higher port.
TEST_F(PortPairing, PortZeroAndAPortHoldingTheSameDevicePairWithThemselves) {
  EXPECT_EQ(PairedOnlinePort(ports_, 0), 0);
  Project(3, 0, 32);
  Drive(3, 0, 32);
  Drive(5, 0, 32);
  EXPECT_EQ(PairedOnlinePort(ports_, 3), 3);
}

// The drive's port 3 holds another kind (9, 1), which forces the search. Ports 2 and 6 both hold
// (0, 32), and the higher one, 6, is expected.
TEST_F(PortPairing, AMovedDeviceIsFoundAtTheHighestDrivePortHoldingItsKind) {
  Project(3, 0, 32);
  Drive(3, 9, 1);
  Drive(2, 0, 32);
  Drive(6, 0, 32);
  EXPECT_EQ(PairedOnlinePort(ports_, 3), 6);
}

// Family and configuration must both match: (0, 31) is no partner for (0, 32).
TEST_F(PortPairing, NoDrivePortHoldingTheKindAndPortsOutsideTheDriveGiveNoPair) {
  Project(3, 0, 32);
  Drive(5, 0, 31);
  EXPECT_EQ(PairedOnlinePort(ports_, 3), -1);
  // An empty drive port's codes are never taken for a device.
  Project(4, -1, -1);
  EXPECT_EQ(PairedOnlinePort(ports_, 4), 4);  // nothing on either side: the port itself
  EXPECT_EQ(PairedOnlinePort(ports_, -1), -1);
  EXPECT_EQ(PairedOnlinePort(ports_, kCorrelationPortCount), -1);
}

// One device placed in a case of the port the uploads cannot keep: the project's side or the drive's, with
// its schema instance (0: the codes are left over from a device that is gone).
struct PlacedDevice {
  bool project;
  int port;
  int instance;
  int family;
  int config;
};

// An expected port of -1 means that no port is lost.
struct KeptPortCase {
  const char* name;
  bool cardPortKeepsNothing;
  std::vector<PlacedDevice> devices;
  int expected;
};

// A card is known by both codes together; the row with 160 and 65 and the one with 159 and 66 do
// not count.
constexpr int kCard = 160, kCardConfig = 66;

// Places each device on its own side of the port's record, so a project and a drive device can
// share a port. A later device on the same side of the same port would overwrite the earlier one.
std::array<CorrelationPortInfo, kCorrelationPortCount> PortsHolding(const std::vector<PlacedDevice>& devices) {
  std::array<CorrelationPortInfo, kCorrelationPortCount> ports{};
  for (int port = 0; port < kCorrelationPortCount; ++port) ports[static_cast<size_t>(port)].m_nPort = port;
  for (const PlacedDevice& device : devices) {
    CorrelationPortInfo& record = ports[static_cast<size_t>(device.port)];
    (device.project ? record.m_nProjectSchemaInstance : record.m_nDriveSchemaInstance) = device.instance;
    (device.project ? record.m_nProjectFamilyCode : record.m_nDriveFamilyCode) = device.family;
    (device.project ? record.m_nProjectConfigCode : record.m_nDriveConfigCode) = device.config;
  }
  return ports;
}

// The project's side is searched completely before the drive's, each from the lowest port up.
// Project cards listed at 9 and then 5 give 5, and a project card at 6 wins over a drive card at
// 2.
TEST(TransferRules, TheUploadCannotKeepTheProjectsFirstCardPortElseTheDrivesWhenTheFormatKeepsNone) {
  const KeptPortCase cases[] = {
      {"format keeps the card's port", false, {{true, 3, 7, kCard, kCardConfig}}, -1},
      {"no card anywhere", true, {{true, 3, 7, kCard, 65}, {false, 4, 8, 159, kCardConfig}}, -1},
      {"project's card", true, {{true, 3, 7, kCard, kCardConfig}}, 3},
      {"project's first card", true, {{true, 9, 7, kCard, kCardConfig}, {true, 5, 8, kCard, kCardConfig}}, 5},
      {"project's card before the drive's", true,
       {{false, 2, 7, kCard, kCardConfig}, {true, 6, 8, kCard, kCardConfig}}, 6},
      {"drive's card where the project has none", true, {{false, 4, 7, kCard, kCardConfig}}, 4},
      {"the drive itself at port 0", true, {{false, 0, 1, kCard, kCardConfig}}, 0},
      {"the last port", true, {{true, 14, 1, kCard, kCardConfig}}, 14},
      // A record's codes outlive its device: only the instance says a card is there.
      {"project codes without a device", true,
       {{true, 2, 0, kCard, kCardConfig}, {false, 8, 9, kCard, kCardConfig}}, 8},
      {"drive codes without a device", true, {{false, 2, 0, kCard, kCardConfig}}, -1},
      {"both sides' codes without a device", true,
       {{true, 1, 0, kCard, kCardConfig}, {false, 1, 0, kCard, kCardConfig}}, -1},
  };
  for (const KeptPortCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(PortTheUploadCannotKeep(PortsHolding(c.devices), c.cardPortKeepsNothing), c.expected);
  }
}

// Every port, on either side, with or without a device behind the codes.
TEST(TransferRules, ACardAtAnyPortIsTheUploadsLostPortExactlyWhenItsDeviceIsThere) {
  for (int port = 0; port < kCorrelationPortCount; ++port) {
    for (bool project : {true, false}) {
      // Any nonzero instance means that the device is there; 0 leaves only its codes behind.
      for (int instance : {0, 1, 250}) {
        SCOPED_TRACE(testing::Message() << "port " << port << (project ? " project" : " drive") << " instance "
                                        << instance);
        const auto ports = PortsHolding({{project, port, instance, kCard, kCardConfig}});
        EXPECT_EQ(PortTheUploadCannotKeep(ports, true), instance != 0 ? port : -1);
        EXPECT_EQ(PortTheUploadCannotKeep(ports, false), -1);
      }
    }
  }
}

}  // namespace
}  // namespace transfer_rules_tests

namespace {

struct ChannelReadCase {
  const char* name;
  std::vector<std::pair<LONG, LONG>> answers;  // (value, status) of each read; a status of -1 fails the read
  bool askAgain;
  // The number of reads expected, then the function's return value and the permission it hands
  // back.
  size_t reads;
  BOOL result;
  BOOL allows;
};

// The channel support word: bit 0x4 allows configuration objects; a busy answer is read exactly once more
// when asked to, and a failed read is a failure.
TEST(TransferRules, AChannelsSupportWordIsReadOnceMoreOnlyWhenBusy) {
  // Status 4 is the busy answer. A busy answer that is not retried, or comes a second time, is
  // still a success and its value is used as it stands: 0 gives FALSE, 0x4 gives TRUE. The third
  // answer of the row that is busy twice would only be reached by a read too many.
  const ChannelReadCase cases[] = {
      {"allowed", {{0x6, 0}}, true, 1, TRUE, TRUE},
      {"not allowed", {{0x2, 0}}, true, 1, TRUE, FALSE},
      {"busy then allowed", {{0, 4}, {0x4, 0}}, true, 2, TRUE, TRUE},
      {"busy twice", {{0x4, 4}, {0x4, 4}, {0x4, 0}}, true, 2, TRUE, TRUE},
      {"busy, second channel", {{0, 4}, {0x4, 0}}, false, 1, TRUE, FALSE},
      {"failed", {{0x4, -1}}, true, 1, FALSE, FALSE},
      {"busy then failed", {{0, 4}, {0x4, -1}}, true, 2, FALSE, FALSE},
  };
  for (const ChannelReadCase& c : cases) {
    SCOPED_TRACE(c.name);
    size_t reads = 0;
    auto read = [&](LONG* value, LONG* status) {
      // Reads beyond the script repeat the last answer, so a surplus read shows up in the count
      // below instead of running past the vector.
      const auto& answer = c.answers[std::min(reads, c.answers.size() - 1)];
      ++reads;
      // A failing read is already counted and leaves both outputs untouched.
      if (answer.second < 0) return E_FAIL;
      *value = answer.first;
      *status = answer.second;
      return S_OK;
    };
    // Starting from -1, which is neither TRUE nor FALSE, proves that the function sets the
    // permission itself, also when the read fails.
    BOOL allows = -1;
    EXPECT_EQ(transfer_rules::ReadChannelAllows(read, c.askAgain, allows), c.result);
    EXPECT_EQ(reads, c.reads);
    EXPECT_EQ(allows, c.allows);
  }
}

}  // namespace
