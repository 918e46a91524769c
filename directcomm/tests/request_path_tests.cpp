/*
 * Checks the conversion between chains of AsIOI nodes and the byte form of a CIP request path, in
 * both directions. Segments are added to a node until a kind repeats, which opens a further node,
 * and their positions are numbered through the whole chain. The encoder writes them in a fixed
 * order or in that recorded order, depending on the chain's sequential flag; the parser returns
 * the bytes it consumed, or 0 for a path it refuses. Further tests read, change and remove
 * segments by selector, check levels and find the target of a whole request. Chains handed to Keep
 * are freed in TearDown, before counted memory is compared.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "HexText.h"
#include "TraceCapture.h"
#include "cip/ByteCursor.h"
#include "cip/ConfigBlock.h"
#include "cip/CountedMemory.h"
#include "cip/DebugStop.h"
#include "cip/RequestPath.h"

namespace {

// Every chain a test makes is freed; the counted memory must come back to where it was.
class RequestPathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The reset comes before the measurement, so whatever it allocates belongs to the baseline. It
    // also undoes verbose settings changed by an earlier test, on which the sequential flag of new
    // chains depends.
    as_ResetDefaultConfiguration();
    amount_ = as_GetMemoryCounters().amount;
  }
  void TearDown() override {
    for (AsIOI* chain : chains_) as_FreeIOI(chain);
    EXPECT_EQ(as_GetMemoryCounters().amount, amount_) << "counted memory left allocated";
  }
  // Takes ownership of a chain's first node. An appended node must not be passed as well, since
  // freeing the head releases it and TearDown would free it a second time.
  AsIOI* Keep(AsIOI* chain) {
    chains_.push_back(chain);
    return chain;
  }
  // A chain of the given segments, each (kind, value) added in turn.
  AsIOI* Chain(std::initializer_list<std::pair<WORD, DWORD>> segments, bool sequential) {
    AsIOI* chain = Keep(as_NewIOI(nullptr));
    // Set before any segment is added, so the result does not depend on the verbose default.
    chain->sequential = sequential ? kVerboseSequentialIoi : 0;
    for (const auto& [kind, value] : segments) EXPECT_NE(as_SetIOIValue32(chain, value, kind), nullptr);
    return chain;
  }
  static std::string Encode(const AsIOI* chain, WORD flags = kIoiByteSize) {
    BYTE out[600] = {};
    const size_t length = as_EncodeIOI(out, sizeof out, chain, flags);
    // Comparing with as_MeasureIOI here makes each encoding test check the measured length too.
    EXPECT_EQ(length, as_MeasureIOI(chain, flags));
    return HexText(out, length);
  }
  // Parses from an exactly sized copy, so that any read past the input is caught.
  AsIOI* Parse(const std::string& hex, WORD flags, size_t* consumed) {
    const std::vector<BYTE> bytes = HexBytes(hex);
    std::vector<BYTE> exact(bytes);
    // The chain is kept before parsing starts, so it is freed even when the path is refused
    // halfway.
    AsIOI* chain = Keep(as_NewIOI(nullptr));
    *consumed = as_ParseIOI(chain, exact.data(), exact.size(), flags);
    return chain;
  }

 private:
  DWORD amount_ = 0;
  std::vector<AsIOI*> chains_;
};

// The leading byte counts 16-bit words, itself excluded. Class 0x6B fits the two-byte form 20 6b,
// while instance 300 = 0x012C needs 25, a pad byte and two value bytes, low byte first: six bytes,
// so the count is 03. Members show the limits: 255 gives 28 ff, 256 gives 29 00 00 01, and 70000
// takes the 32-bit form 2a.
TEST_F(RequestPathTest, LogicalSegmentsTakeTheShortestForm) {
  struct Case {
    std::initializer_list<std::pair<WORD, DWORD>> segments;
    const char* bytes;
  };
  const Case cases[] = {
      {{{kIoiClass, 0x6B}, {kIoiInstance, 300}}, "03 20 6b 25 00 2c 01"},
      {{{kIoiClass, 0x6B}, {kIoiInstance, 1}, {kIoiMember, 70000}}, "05 20 6b 24 01 2a 00 70 11 01 00"},
      {{{kIoiClass, 0x6B}, {kIoiInstance, 1}, {kIoiMember, 255}}, "03 20 6b 24 01 28 ff"},
      {{{kIoiClass, 0x6B}, {kIoiInstance, 1}, {kIoiMember, 256}}, "04 20 6b 24 01 29 00 00 01"},
      {{{kIoiClass, 0x1234}, {kIoiConnectionPoint, 0x300}, {kIoiAttribute, 0x105}},
       "06 21 00 34 12 2d 00 00 03 31 00 05 01"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(Encode(Chain(c.segments, false)), c.bytes);
  }
  // The 16-bit size form.
  EXPECT_EQ(Encode(Chain({{kIoiClass, 1}, {kIoiInstance, 1}}, false), 0), "02 00 20 01 24 01");
}

TEST_F(RequestPathTest, FixedOrderSortsTheSegmentsRecordedOrderKeepsThem) {
  const auto segments = {std::pair<WORD, DWORD>{kIoiAttribute, 7}, {kIoiInstance, 2}, {kIoiClass, 0x6B}};
  // Class, instance and attribute come out in that order although the attribute was added first.
  EXPECT_EQ(Encode(Chain(segments, false)), "03 20 6b 24 02 30 07");
  EXPECT_EQ(Encode(Chain(segments, true)), "03 30 07 24 02 20 6b");
}

TEST_F(RequestPathTest, NewChainsFollowTheSequentialVerboseBit) {
  EXPECT_NE(Keep(as_NewIOI(nullptr))->sequential, 0) << "the default verbose flags hold bit 0x2000";
  as_SetVerbose(nullptr, "0");
  AsIOI* chain = Keep(as_NewIOI(nullptr));
  EXPECT_EQ(chain->sequential, 0);
  chain->sequential = kVerboseSequentialIoi;
  // Verbose is 0 by now, so the flag can come only from the chain. The new node is not passed to
  // Keep because it is freed along with the chain's head.
  EXPECT_EQ(as_NewIOI(chain)->sequential, kVerboseSequentialIoi) << "an appended node copies the chain's flag";
}

TEST_F(RequestPathTest, PortAndKeySegments) {
  const BYTE one = 1;
  EXPECT_EQ(Encode(Keep(as_CreatePortIOI(2, &one, 1))), "01 02 01");
  const BYTE address[] = {'1', '0', '.', '1', '.', '1', '.', '1'};
  // Port 18 does not fit the four-bit field, so that field holds 15 and the port follows as 12 00.
  // Bit 0x10 marks an address with a size byte: 1f, 08, two port bytes and eight characters make
  // 12 bytes, or 6 words.
  EXPECT_EQ(Encode(Keep(as_CreatePortIOI(18, address, 8))), "06 1f 08 12 00 31 30 2e 31 2e 31 2e 31");
  // The size byte stays 7; the pad byte counts toward the path size but not toward the address.
  EXPECT_EQ(Encode(Keep(as_CreatePortIOI(2, address, 7))), "05 12 07 31 30 2e 31 2e 31 2e 00")
      << "an odd link address is padded";
  EXPECT_EQ(Encode(Keep(as_CreatePortIOI(18, &one, 1))), "02 0f 12 00 01");
  // The four-bit field holds ports up to 14; 15 itself is written as an extended port.
  EXPECT_EQ(Encode(Keep(as_CreatePortIOI(14, &one, 1))), "01 0e 01");
  EXPECT_EQ(Encode(Keep(as_CreatePortIOI(15, &one, 1))), "02 0f 0f 00 01");
  EXPECT_EQ(Encode(Keep(as_CreatePortIOI(14, address, 8))), "05 1e 08 31 30 2e 31 2e 31 2e 31");
  EXPECT_EQ(Encode(Keep(as_CreatePortIOI(15, address, 8))), "06 1f 08 0f 00 31 30 2e 31 2e 31 2e 31");
  // Vendor, device type and product code are stored as 16-bit values, low byte first, followed by
  // the two revision bytes.
  EXPECT_EQ(Encode(Keep(as_CreateKeyIOI(1, 0x96, 0x1234, 5, 7))), "05 34 04 01 00 96 00 34 12 05 07");
}

// Every port a node holds, with link addresses of one byte, of odd and even lengths and of the node's limit:
// the segment byte carries the port up to 14 and 15 for the rest, and the path parses back to the same port and
// address, every byte taken.
TEST_F(RequestPathTest, EveryPortSegmentParsesBackToItsPortAndAddress) {
  BYTE address[kIoiLinkAddressMax];
  // All 60 bytes differ, so a shifted or reordered address cannot compare equal.
  for (size_t i = 0; i < sizeof address; ++i) address[i] = static_cast<BYTE>(0x30 + i);
  for (int port = 1; port <= 255; ++port) {
    for (WORD size : {1, 2, 3, 7, 8, 59, 60}) {
      SCOPED_TRACE(testing::Message() << "port " << port << ", " << size << "-byte address");
      AsIOI* chain = as_CreatePortIOI(static_cast<BYTE>(port), address, size);
      ASSERT_NE(chain, nullptr);
      const std::string hex = Encode(chain);
      // Freed by hand instead of kept, as its bytes are already in hex and the checks below work
      // on the parsed chain.
      as_FreeIOI(chain);
      const std::vector<BYTE> bytes = HexBytes(hex);
      ASSERT_GE(bytes.size(), 3u);
      EXPECT_EQ(bytes[1] & 0x0F, port < 15 ? port : 15) << hex;
      size_t consumed = 0;
      AsIOI* parsed = Parse(hex, kIoiByteSize, &consumed);
      EXPECT_EQ(consumed, bytes.size()) << hex;
      BYTE parsedPort = 0, link[kIoiLinkAddressMax] = {};
      // Goes in as the room in link and comes back as the address size, so it has to be set again
      // for each call.
      WORD linkSize = sizeof link;
      // The result is 3 for all seven address sizes, so it is not the address length.
      EXPECT_EQ(as_TakeIOIPort(parsed, &parsedPort, link, &linkSize), 3) << hex;
      EXPECT_EQ(linkSize, size) << hex;
      EXPECT_EQ(parsedPort, port) << hex;
      EXPECT_EQ(std::memcmp(link, address, size), 0) << hex;
    }
  }
}

TEST_F(RequestPathTest, PortCreationRules) {
  const BYTE bytes[61] = {9, 8};
  // Passing 256 with a 61-byte array stays within bounds because the size is cut to 8 bits first,
  // and the resulting 0 stands for one byte.
  AsIOI* firstByte = Keep(as_CreatePortIOI(3, bytes, 256));  // size modulo 256 = 0: the first byte
  EXPECT_EQ(firstByte->linkAddressSize, 1);
  EXPECT_EQ(firstByte->linkAddress[0], 9);
  // Without an address the segment still gets one link byte, a zero.
  AsIOI* none = Keep(as_CreatePortIOI(3, nullptr, 0));
  EXPECT_EQ(none->linkAddressSize, 1);
  EXPECT_EQ(none->linkAddress[0], 0);
  EXPECT_EQ(Keep(as_CreatePortIOI(3, bytes, 60))->linkAddressSize, 60);
  TraceCapture trace;
  const WORD errors = as_GetInternalErrorCount();
  // The array has exactly 61 bytes, so the size is refused for the node's limit and not for a
  // short source. Nothing is passed to Keep, as no chain results.
  EXPECT_EQ(as_CreatePortIOI(3, bytes, 61), nullptr) << "a link address past the node's 60 bytes is refused";
  EXPECT_NE(as_GetInternalErrorCount(), errors);
  EXPECT_TRUE(trace.Contains("IOI ERROR: Link Address of 61 bytes"));
}

TEST_F(RequestPathTest, ParsedPathsEncodeBackInRecordedOrder) {
  const char* paths[] = {
      "04 20 6b 24 01 20 6c 24 05",
      "03 30 07 24 02 20 6b",
      "07 21 00 34 12 25 00 78 56 2a 00 70 11 01 00",
      "03 20 6b 24 01 2c ff",
      "08 01 00 12 0b 31 39 32 2e 31 36 38 2e 31 2e 32 00",
      "06 1f 08 12 00 31 30 2e 31 2e 31 2e 31",
      "02 0f 12 00 05",
      "05 34 04 01 00 96 00 34 12 05 07",
      "05 91 05 41 42 43 44 45 00 30 02",
      "04 91 06 54 61 67 4e 61 6d",
      "04 92 02 41 00 42 00 30 01",
      "03 80 02 aa bb cc dd",
      "09 01 00 20 02 24 01 12 04 31 2e 32 33 20 6b 24 01 30 03",
  };
  for (const char* path : paths) {
    SCOPED_TRACE(path);
    size_t consumed = 0;
    AsIOI* chain = Parse(path, kIoiByteSize, &consumed);
    // The consumed length includes the size byte: a path starting with 04 takes 1 + 4 * 2 = 9
    // bytes.
    EXPECT_EQ(consumed, HexBytes(path).size());
    // In the fixed order "03 30 07 24 02 20 6b" would come back with its class first, so the
    // recorded order is requested explicitly.
    chain->sequential = kVerboseSequentialIoi;
    EXPECT_EQ(Encode(chain), path);
    // The copy is a deep copy that encodes the same.
    AsIOI* copy = Keep(as_CopyIOI(chain));
    EXPECT_EQ(Encode(copy), path);
  }
}

// 20 6b 24 01 fills the first node; the second class segment, 20 6c, finds the class taken and
// opens another. Positions run on across nodes as 1, 2, 3, 4, and segmentCount is the chain's
// total of 4 in both nodes, not a count per node.
TEST_F(RequestPathTest, RepeatedKindsOpenNewLevels) {
  size_t consumed = 0;
  AsIOI* chain = Parse("04 20 6b 24 01 20 6c 24 05", kIoiByteSize, &consumed);
  ASSERT_EQ(consumed, 9u);
  AsIOI* last = nullptr;
  ASSERT_EQ(as_NumberofIOIs(chain, &last), 2);
  EXPECT_EQ(chain->classId, 0x6B);
  EXPECT_EQ(chain->instance, 1);
  EXPECT_EQ(last->classId, 0x6C);
  EXPECT_EQ(last->instance, 5);
  EXPECT_EQ(chain->order[0], 1);  // class
  EXPECT_EQ(chain->order[1], 2);  // instance
  EXPECT_EQ(last->order[0], 3);
  EXPECT_EQ(last->order[1], 4);
  EXPECT_EQ(chain->segmentCount, 4);
  EXPECT_EQ(last->segmentCount, 4);
  WORD classId = 0, instance = 0;
  // The target is taken from the last level, here 0x6C and 5, not from the first.
  as_GetIOITarget(chain, &classId, &instance);
  EXPECT_EQ(classId, 0x6C);
  EXPECT_EQ(instance, 5);
  // The 16-bit size form reads the same path.
  AsIOI* wide = Parse("04 00 20 6b 24 01 20 6c 24 05", 0, &consumed);
  // Two size bytes plus eight path bytes.
  EXPECT_EQ(consumed, 10u);
  EXPECT_EQ(as_NumberofIOIs(wide, nullptr), 2);
}

// Two lengths have to hold: the path must fit the bytes given, and a segment must fit the path.
// "03 20 6b 24 01" announces six bytes with four present; in "02 20 6b 25 00" the four-byte
// instance form has two bytes left. In both cases the parser returns 0 rather than a partial
// length.
TEST_F(RequestPathTest, MalformedPathsAreRefusedWithinTheirBytes) {
  struct Case {
    const char* bytes;
    WORD flags;
    const char* why;
  };
  const Case cases[] = {
      {"", kIoiByteSize, "no size"},
      {"01", 0, "half a 16-bit size"},
      {"03 20 6b 24 01", kIoiByteSize, "size past the bytes given"},
      {"02 20 6b 25 00", kIoiByteSize, "16-bit instance cut by the path size"},
      {"01 2a 00", kIoiByteSize, "32-bit member cut"},
      {"01 e0 00", kIoiByteSize, "unknown segment type"},
      {"02 34 04 01 00", kIoiByteSize, "electronic key cut"},
      {"02 12 05 31 32", kIoiByteSize, "link address cut"},
      {"01 1f 01", kIoiByteSize, "extended port cut"},
      {"02 91 05 41 42", kIoiByteSize, "symbol cut"},
      {"01 80 03", kIoiByteSize, "data words cut"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    size_t consumed = 1;
    Parse(c.bytes, c.flags, &consumed);
    EXPECT_EQ(consumed, 0u);
  }
}

TEST_F(RequestPathTest, OversizedFieldsAreRefusedNotCopied) {
  // A port segment with a 61-byte link address (size byte 0x3D).
  std::string port = "20 12 3d";
  for (int i = 0; i < 61; ++i) port += " 41";
  port += " 00";
  size_t consumed = 1;
  TraceCapture trace;
  Parse(port, kIoiByteSize, &consumed);
  EXPECT_EQ(consumed, 0u);
  EXPECT_TRUE(trace.Contains("IOI ERROR: Bad Link Address Size!"));

  // A 254-character symbol does not fit the 254-byte buffer with its terminator; 253 do.
  for (int length : {253, 254}) {
    std::string symbol;
    char head[16];
    // Rounds up to whole words. Both lengths give 128: 2 + 253 + 1 pad byte and 2 + 254 are each
    // 256 bytes, so the two paths differ in symbol length and not in path size.
    const int words = (2 + length + 1) / 2;
    std::snprintf(head, sizeof head, "%02x 91 %02x", words, length);
    symbol = head;
    for (int i = 0; i < length; ++i) symbol += " 53";
    if (length % 2 != 0) symbol += " 00";
    Parse(symbol, kIoiByteSize, &consumed);
    EXPECT_EQ(consumed, length == 253 ? HexBytes(symbol).size() : 0u) << length;
  }
  EXPECT_TRUE(trace.Contains("IOI ERROR: Symbol Longer than its Buffer!"));

  // 255 segments fit the 8-bit count; the 256th is refused.
  for (int segments : {255, 256}) {
    std::vector<BYTE> bytes = {0, 0};
    // A segment here is one word long, so the word count equals the segment count. 256 does not
    // fit a one-byte size, hence the 16-bit form and flags of 0.
    StoreU16(bytes.data(), static_cast<WORD>(segments));
    for (int i = 0; i < segments; ++i) {
      bytes.push_back(0x30);
      bytes.push_back(static_cast<BYTE>(i));
    }
    AsIOI* chain = Keep(as_NewIOI(nullptr));
    EXPECT_EQ(as_ParseIOI(chain, bytes.data(), bytes.size(), 0), segments == 255 ? bytes.size() : 0u) << segments;
  }
}

TEST_F(RequestPathTest, EncoderMeasuresFirstAndWritesNothingWhenTheBufferIsShort) {
  AsIOI* chain = Chain({{kIoiClass, 0x6B}, {kIoiInstance, 300}}, false);
  // One size byte, two for the class and four for the instance. Room for 6 is therefore one short
  // and room for 7 fits exactly, leaving out[7] untouched.
  ASSERT_EQ(as_MeasureIOI(chain, kIoiByteSize), 7u);
  BYTE out[8];
  std::memset(out, 0xEE, sizeof out);
  EXPECT_EQ(as_EncodeIOI(out, 6, chain, kIoiByteSize), 0u);
  for (BYTE b : out) EXPECT_EQ(b, 0xEE) << "nothing is written into a short buffer";
  EXPECT_EQ(as_EncodeIOI(out, 7, chain, kIoiByteSize), 7u);
  EXPECT_EQ(out[7], 0xEE);
  // A path of more than 255 words has no one-byte size.
  AsIOI* lengthy = Keep(as_NewIOI(nullptr));
  // Values from 0x100 up force the four-byte class form. 130 of them make 260 words, too many for
  // a one-byte size, so the measure is 0; with a 16-bit size it is 2 + 520 bytes.
  for (int i = 0; i < 130; ++i) as_SetIOIValue(lengthy, static_cast<WORD>(0x100 + i), kIoiClass);
  EXPECT_EQ(as_MeasureIOI(lengthy, kIoiByteSize), 0u);
  EXPECT_EQ(as_MeasureIOI(lengthy, 0), 2u + 130 * 4);
}

TEST_F(RequestPathTest, SelectorsPickTheLastNodeOrTheLastOrFirstHolder) {
  // Gives three nodes: class 1 with member 10, then class 2, then class 3. The member stays in the
  // first node because no class had repeated when it was added.
  AsIOI* chain = Chain({{kIoiClass, 1}, {kIoiMember, 10}, {kIoiClass, 2}, {kIoiClass, 3}}, true);
  ASSERT_EQ(as_NumberofIOIs(chain, nullptr), 3);
  EXPECT_EQ(as_GetIOIClass(chain, kIoiLastNode), 3);
  EXPECT_EQ(as_GetIOIClass(chain, kIoiFirstHolding), 1);
  EXPECT_EQ(as_GetIOIMember(chain, kIoiLastHolding), 10u);
  EXPECT_EQ(as_GetIOIMember(chain, kIoiLastNode), 0u) << "the last node holds no member";
  EXPECT_EQ(as_GetIOIClass(chain, 2), 0) << "an unknown selector";

  // A holding selector finds an existing member and changes its value, which adds no segment.
  // kIoiLastNode instead gives the last node a new one, raising the count from 4 to 5, and if no
  // node holds the kind the setter returns null.
  EXPECT_EQ(as_SetIOIMember(chain, 70000, kIoiLastHolding), chain) << "overwrites the first level's member";
  EXPECT_EQ(as_GetIOIMember(chain, kIoiFirstHolding), 70000u);
  AsIOI* last = as_SetIOIMember(chain, 11, kIoiLastNode);
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(last, as_GetLastIOI(chain)) << "the last node takes a member of its own";
  EXPECT_EQ(chain->segmentCount, 5);
  EXPECT_EQ(as_SetIOIAttribute(chain, 4, kIoiFirstHolding), nullptr) << "no node holds an attribute";
  EXPECT_EQ(Encode(chain), "07 20 01 2a 00 70 11 01 00 20 02 20 03 28 0b");
}

TEST_F(RequestPathTest, TakingASegmentKeepsThePositionsContiguous) {
  AsIOI* chain = Chain({{kIoiClass, 0x6B}, {kIoiInstance, 2}, {kIoiAttribute, 7}}, true);
  EXPECT_EQ(as_TakeIOIValue(chain, kIoiClass), 0x6B);
  // Instance and attribute move up from positions 2 and 3 to 1 and 2; a gap would break the
  // recorded order that the encoder follows.
  EXPECT_EQ(chain->segmentCount, 2);
  EXPECT_EQ(Encode(chain), "02 24 02 30 07");
  const WORD errors = as_GetInternalErrorCount();
  EXPECT_EQ(as_TakeIOIValue(chain, kIoiClass), 0) << "the chain holds no class any more";
  EXPECT_NE(as_GetInternalErrorCount(), errors);

  const BYTE address[] = {'a', 'b', 'c'};
  AsIOI* port = Keep(as_CreatePortIOI(18, address, 3));
  BYTE portNumber = 0, link[2] = {};
  WORD size = sizeof link;
  EXPECT_EQ(as_TakeIOIPort(port, &portNumber, link, &size), 3);
  EXPECT_EQ(portNumber, 18);
  EXPECT_EQ(size, 3) << "the full size, with at most the room copied";
  EXPECT_EQ(link[0], 'a');
  size = sizeof link;
  // The first call removed the segment, so a second one finds no port and sets the size to 0.
  EXPECT_EQ(as_TakeIOIPort(port, &portNumber, link, &size), 0);
  EXPECT_EQ(size, 0);

  AsIOI* key = Keep(as_CreateKeyIOI(1, 2, 3, 4, 5));
  WORD vendor = 0, device = 0, product = 0;
  BYTE major = 0, minor = 0;
  EXPECT_EQ(as_TakeIOIKey(key, &vendor, &device, &product, &major, &minor), 5);
  EXPECT_EQ(vendor + device + product + major + minor, 15);
}

TEST_F(RequestPathTest, LevelChecksReportAMismatchOrAMissingLevel) {
  TraceCapture trace;
  AsIOI* chain = Chain({{kIoiClass, 0x6B}, {kIoiInstance, 1}}, true);
  EXPECT_EQ(as_CheckIOILevel(chain, 0x6B, "ReadTag", FALSE), chain);
  // A wrong class is reported, yet the level is still returned. Asking for a next level that does
  // not exist returns null, so callers have to tell the two cases apart.
  EXPECT_EQ(as_CheckIOILevel(chain, 0x6C, "ReadTag", FALSE), chain);
  EXPECT_TRUE(trace.Contains("IOI ERROR: This Class should be 108 for ReadTag()!"));
  EXPECT_EQ(as_CheckIOILevel(chain, 0x6B, "ReadTag", TRUE), nullptr);
  EXPECT_TRUE(trace.Contains("IOI ERROR: Expecting Next Level for ReadTag()!"));
  EXPECT_EQ(as_SetIOITargetClass(chain, 0x6C), chain);
  EXPECT_TRUE(trace.Contains("IOI ERROR: Target Class (108) does not match current Class (107)!"));

  AsIOI* bare = Chain({{kIoiInstance, 4}}, true);
  EXPECT_EQ(as_SetIOITargetClass(bare, 0x6D), bare);
  EXPECT_EQ(as_GetIOIClass(bare, kIoiLastNode), 0x6D) << "a level without class takes the class";

  AsIOI* two = Chain({{kIoiClass, 0x6B}, {kIoiClass, 0x6C}}, true);
  EXPECT_EQ(as_CheckIOITwoLevels(two, 0x6B, 0x6C, "Two", FALSE), two);
  // bare has the expected class 0x6D only through the call above; what fails here is the second
  // level.
  EXPECT_EQ(as_CheckIOITwoLevels(bare, 0x6D, 0x6C, "Two", FALSE), nullptr);
}

TEST_F(RequestPathTest, AnEleventhNodeIsReportedAndCounted) {
  AsIOI* chain = Keep(as_NewIOI(nullptr));
  for (int i = 0; i < 11; ++i) as_SetIOIValue(chain, static_cast<WORD>(i + 1), kIoiClass);
  // Capturing starts after the chain is built, so the text holds just what counting reports.
  TraceCapture trace;
  EXPECT_EQ(as_NumberofIOIs(chain, nullptr), 11);
  EXPECT_TRUE(trace.Contains("IOI ERROR: Maximum Number Exceeded"));
  trace.Clear();
  // Counting from the second node gives 10, which is still within the maximum, but its link back
  // to a previous node is reported. Above, 11 is returned in full although it exceeds the maximum.
  EXPECT_EQ(as_NumberofIOIs(chain->next, nullptr), 10);
  EXPECT_TRUE(trace.Contains("INFO: previous IOI found in as_NumberofIOIs()!"));
  EXPECT_FALSE(trace.Contains("Maximum Number Exceeded"));
}

// A request is a service byte followed by a path with a one-byte size. In an Unconnected Send
// (service 0x52 to class 6, instance 1) two timing bytes and a 16-bit length come next, then the
// embedded request: 06 00 covers 0e 02 20 6b 24 02. The target is then taken from that inner path,
// and the result is 1.
TEST_F(RequestPathTest, RequestTargetsAlsoInsideAnUnconnectedSend) {
  struct Case {
    const char* request;
    int embedded;
    WORD classId, instance, attribute;
  };
  const Case cases[] = {
      {"0e 03 20 01 24 01 30 07", 0, 1, 1, 7},
      {"52 02 20 06 24 01 08 76 06 00 0e 02 20 6b 24 02 01 00 01 00", 1, 0x6B, 2, 0},
      {"52 02 20 06 24 01 08 76 08 00 0e 03 20 6b 24 02 30 05 01 00 01 00", 1, 0x6B, 2, 5},
      {"0e 04 20 6b 24 01 20 6c 24 05", 0, 0x6C, 5, 0},
      {"8e 00 00 00", 0, 0, 0, 0},   // a reply
      {"0e 00", 0, 0, 0, 0},         // two bytes
      {"0e 05 20 6b", 0, 0, 0, 0},   // a path past the request
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.request);
    const std::vector<BYTE> request = HexBytes(c.request);
    // Starting at 9 shows that the outputs are set to 0 for a reply, a request that is too short
    // or a path that runs past the end.
    WORD classId = 9, instance = 9, attribute = 9;
    EXPECT_EQ(as_GetRequestTargetEx(request.data(), request.size(), &classId, &instance, &attribute), c.embedded);
    EXPECT_EQ(classId, c.classId);
    EXPECT_EQ(instance, c.instance);
    EXPECT_EQ(attribute, c.attribute);
  }
  TraceCapture trace;
  // A null buffer is refused even with a nonzero length; both values appear in the trace.
  EXPECT_EQ(as_ParseIOIFromASA(nullptr, 5), nullptr);
  EXPECT_TRUE(trace.Contains("ERROR: as_ParseIOIFromASA() - ibuf = 0x00000000  length = 5"));
}

}  // namespace
