// What a packet server's start decides from a controller's answers: the hardware revision walk over a raw reply,
// the file manager system by firmware, and when the class revision table may be reloaded.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "messaging/ControllerRevisions.h"

namespace {

using Bytes = std::vector<BYTE>;

TEST(HardwareRevisionReply, FindsBothAttributesAndReadsNothingPastTheReplyOrItsFirst128Bytes) {
  const Bytes both = {0x02, 0x00, 0x65, 0x00, 0x00, 0x00, 0x10, 0x02, 0x66, 0x00, 0x00, 0x01, 0xAA, 0xBB,
                      0x32, 0x00, 0x00, 0x00};
  struct Case {
    const char* name;
    Bytes reply;
    bool found;
  };
  Bytes longStatus = {0x02, 0x00, 0x65, 0x00, 0x00, 0x3F};  // 63 words of additional status
  longStatus.resize(200, 0);
  const Case cases[] = {
      {"both", both, true},
      {"cut in the sub-minor", Bytes(both.begin(), both.end() - 1), false},
      {"count beyond the entries", {0x05, 0x00, 0x65, 0x00, 0x00, 0x00, 0x10, 0x02}, false},
      {"an entry with an error ends the walk", {0x02, 0x00, 0x65, 0x00, 0x05, 0x00, 0x10, 0x02}, false},
      {"additional status past the walk", longStatus, false},
      {"empty", {}, false},
  };
  for (const Case& c : cases) {
    // An exact-size copy: any read past it is caught.
    std::vector<BYTE> copy(c.reply);
    TzHardwareRevision revision;
    EXPECT_EQ(ReadHardwareRevisionReply(copy.data(), copy.size(), &revision), c.found) << c.name;
    if (c.found) {
      EXPECT_EQ(revision.major, 0x10) << c.name;
      EXPECT_EQ(revision.minor, 0x02) << c.name;
      EXPECT_EQ(revision.subMinor, 50u) << c.name;
    }
  }
}

TzDeviceIdentity Controller(BYTE major, BYTE minor, const std::string& name) {
  TzDeviceIdentity identity{};
  identity.majorRevision = major;
  identity.minorRevision = minor;
  identity.productNameLength = static_cast<BYTE>(name.size());
  std::memcpy(identity.productName, name.data(), std::min<size_t>(name.size(), kProductNameMax));
  return identity;
}

TEST(FileManagerSystem, RevisionThreeIsDecidedByTheFirmwareAndTheNameIsSearchedWithinItsLength) {
  struct Case {
    WORD revision;
    TzDeviceIdentity identity;
    DWORD subMinor;
    bool newSystem;
    const char* text;
  };
  // The build text would end one byte past a name of 8 characters: never found there.
  TzDeviceIdentity cut = Controller(16, 1, "CTL_INT_");
  std::memcpy(cut.productName + 8, "16_46", 5);
  const Case cases[] = {
      {4, Controller(10, 1, ""), 1, true, ""},
      {2, Controller(20, 1, ""), 1, false, ""},
      {3, Controller(17, 1, ""), 1, true, "and firmware is R17.01.01 or later"},
      {3, Controller(16, 3, ""), 50, true, "and firmware is R16.xx.50 or later"},
      {3, Controller(16, 1, "Ctl INT_16_46 x"), 1, true, "and firmware is R16.01.01 build INT_16_46"},
      {3, Controller(16, 1, "Ctl INT_16_45"), 1, false, "but firmware revision is R16.01.01"},
      {3, cut, 1, false, "but firmware revision is R16.01.01"},
      {3, Controller(15, 7, ""), 49, false, "but firmware revision is R15.07.49"},
  };
  for (const Case& c : cases) {
    std::string text;
    EXPECT_EQ(DecideNewFileSystem(c.revision, c.identity, c.subMinor, &text), c.newSystem) << c.text;
    EXPECT_EQ(text, c.text);
  }
}

}  // namespace
