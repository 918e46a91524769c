// The request library and the attribute library together: after the library start, requests are built and
// replies stored through the attribute library's own codec and the project's templates; Wireshark's CIP
// dissector reads what was built. The dissector checks are skipped when tshark or text2pcap is missing.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "AttributeTestSupport.h"
#include "CipDissector.h"
#include "HexText.h"
#include "cip/AttributeCodec.h"
#include "cip/LibraryStart.h"
#include "cip/LibraryStatus.h"
#include "cip/ReplyParsers.h"
#include "cip/RequestBuilders.h"
#include "cip/RequestPath.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<BYTE>;

// A device's Get Attributes All reply of its Identity object (attributes 1 to 7).
const Bytes kRealCodecTsharkIdentityReply = {0x2F, 0x00, 0x0C, 0x00, 0x41, 0x00, 3,   12,  0x60, 0x00, 0x01, 0xEE, 0xFF, 0xC0, 16,
                              'E',  't',  'h',  'e',  'r',  'n',  'e', 't', ' ',  'A',  'd',  'a',  'p',  't',  'e',
                              'r'};

// Starts the attribute library before each test and parses one path, so that a test body only has
// to build requests or store replies through the codec the start has put in place. Build runs a
// request builder on that path, and its bytes are compared as hex text and, where the tools exist,
// read back by the dissector.
class RealCodec : public AttributeLibraryTest {
 protected:
  void SetUp() override {
    AttributeLibraryTest::SetUp();
    UseProjectTemplates();
    ASSERT_EQ(as_InitLibrary("Test"), 0);
    // The leading 02 counts the path in words: 20 01 24 01 is four bytes, class 1 and instance 1.
    // The parse must consume five bytes, the count byte included.
    const Bytes path = HexBytes("02 20 01 24 01");
    identity_ = as_NewIOI(nullptr);
    ASSERT_EQ(as_ParseIOI(identity_, path.data(), path.size(), kIoiByteSize), path.size());
  }
  // Stops the library as often as it is still started, because a test may change the count itself.
  // After the last-stop test nothing is left to stop and the loop does not run.
  void TearDown() override {
    as_FreeIOI(identity_);
    while (as_GetAttributeLibraryCount() != 0) as_ExitLibrary("Test");
    AttributeLibraryTest::TearDown();
  }
  // The length goes in as the room in the buffer, 512 bytes, and comes out as the bytes used, to
  // which the request is cut. When a refusal is expected the length is ignored and the result is
  // empty.
  Bytes Build(const std::function<WORD(BYTE*, DWORD*)>& builder, WORD expected = kCmOk) {
    Bytes request(512);
    DWORD length = static_cast<DWORD>(request.size());
    EXPECT_EQ(builder(request.data(), &length), expected);
    request.resize(expected == kCmOk ? length : 0);
    return request;
  }

  AsIOI* identity_ = nullptr;
};

TEST_F(RealCodec, RequestsAndRepliesGoThroughTheTemplates) {
  ASSERT_NE(cm_GetAttributeCodec().storeAttributesAll, nullptr) << "the start installed the codec";
  Bytes structure(90, 0);
  EXPECT_EQ(cm_ParseGetAttributesAll(1, 1, structure.data(), structure.size(), kRealCodecTsharkIdentityReply.data(),
                                     kRealCodecTsharkIdentityReply.size()),
            0);
  EXPECT_EQ(structure[0], 0x2F);
  // The fields before the name take 2+2+2+2+2+4 = 14 bytes, so its length byte falls at 14 and its
  // 16 characters at 15 to 30.
  EXPECT_EQ(structure[14], 16);
  EXPECT_EQ(std::string(&structure[15], &structure[31]), "Ethernet Adapter");

  const Bytes single = Build([&](BYTE* b, DWORD* l) {
    return cm_BuildSetAttributeSingle(identity_, 1, structure.data(), structure.size(), b, l);
  });
  EXPECT_EQ(HexText(single), HexText(HexBytes("10 03 20 01 24 01 30 01 2f 00")));
  const WORD list[] = {2, 1, 4};
  WORD count = 0;
  const Bytes setList = Build([&](BYTE* b, DWORD* l) {
    return cm_BuildSetAttributeList(identity_, list, structure.data(), structure.size(), &count, b, l);
  });
  // Three attributes are asked for but only 1 and 4 are written, and the count inside the message
  // must agree: 02 00, not 03 00.
  EXPECT_EQ(count, 2);
  EXPECT_EQ(HexText(setList), HexText(HexBytes("04 02 20 01 24 01 02 00 01 00 2f 00 04 00 03 0c")));

  // The byte comparisons come before the skip, so they run on machines without the tools too.
  if (!cip_dissector::Available()) GTEST_SKIP() << "tshark or text2pcap is not installed";
  cip_dissector::ScratchFolder folder;
  ASSERT_FALSE(folder.path().empty());
  const fs::path pdml = cip_dissector::DissectToPdml(folder.path(), {single, setList});
  ASSERT_FALSE(pdml.empty());
  std::ifstream in(pdml);
  std::vector<std::string> services, attributes, setCounts;
  for (std::string line; std::getline(in, line);) {
    const std::string name = cip_dissector::Attribute(line, "name");
    const std::string show = cip_dissector::Attribute(line, "show");
    if (name == "cip.sc") services.push_back(show);
    if (name == "cip.attribute") attributes.push_back(show);
    if (name == "cip.setlist.attr_count") setCounts.push_back(show);
  }
  // Further service fields are tolerated; the first two belong to the packets in the order they
  // were handed over. Base 0 lets stoul take both hexadecimal and decimal text.
  ASSERT_GE(services.size(), 2u);
  EXPECT_EQ(std::stoul(services[0], nullptr, 0), 0x10u);
  EXPECT_EQ(std::stoul(services[1], nullptr, 0), 0x04u);
  ASSERT_EQ(setCounts.size(), 1u);
  EXPECT_EQ(std::stoul(setCounts[0], nullptr, 0), 2u);
  ASSERT_GE(attributes.size(), 1u);
  EXPECT_EQ(std::stoul(attributes[0], nullptr, 0), 1u);
}

// Starts are counted: SetUp made the first and this test makes a second, so one stop keeps the
// codec and the next removes it. After that a builder refuses even with a valid path and
// structure.
TEST_F(RealCodec, TheLastStopRemovesTheCodec) {
  ASSERT_EQ(as_InitLibrary("Test"), 0);
  as_ExitLibrary("Test");
  EXPECT_NE(cm_GetAttributeCodec().encodeAttribute, nullptr) << "still started once";
  as_ExitLibrary("Test");
  EXPECT_EQ(cm_GetAttributeCodec().encodeAttribute, nullptr);
  Bytes structure(90, 0);
  Build([&](BYTE* b, DWORD* l) { return cm_BuildSetAttributeSingle(identity_, 1, structure.data(), structure.size(), b, l); },
        kCmRefused);
}

}  // namespace
