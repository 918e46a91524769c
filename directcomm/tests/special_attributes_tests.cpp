// Attributes with wire forms of their own: bounded texts, clock descriptions, the TCP/IP interface
// attributes, port data, connection time-outs and path lists.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "TraceCapture.h"
#include "DisplayTestSupport.h"
#include "attributes/SpecialAttributes.h"
#include "cip/DebugStop.h"

namespace {

using display_test::Bytes;
using display_test::operator+;
using display_test::Word;
using display_test::Text;

// Counts the internal errors raised while the object lives.
class InternalErrors {
 public:
  InternalErrors() : start_(as_GetInternalErrorCount()) {}
  // The difference is cut back to 16 bits, so it stays right when the counter wraps: from 0xFFFF
  // at the start to 0x0001 now it gives 2.
  int raised() const { return static_cast<WORD>(as_GetInternalErrorCount() - start_); }

 private:
  WORD start_;
};

// The reads answer how many wire bytes the field spans, not how many were stored, so a caller can
// step to the next field even after a text was cut. Texts have a one-byte length, counted bytes a
// two-byte one.
TEST(BoundedText, ShortTextsAndCountedBytes) {
  struct Case {
    const char* what;
    Bytes wire;
    size_t capacity;
    size_t consumed;
    size_t stored;
    bool error;
  };
  // A length of 70 spans 1 + 70 = 71 bytes and keeps 64. With length 10 and three characters
  // present nothing is stored, yet 1 + 10 = 11 is answered, so the result can lie beyond the data
  // given.
  const Case cases[] = {
      {"fits", Bytes{5} + Text("hello"), 64, 6, 5, false},
      {"70 into 64", Bytes{70} + Bytes(70, 'x'), 64, 71, 64, true},
      {"beyond the source", Bytes{10} + Text("abc"), 64, 11, 0, true},
      {"empty text", Bytes{0}, 64, 1, 0, false},
      {"no length byte", Bytes{}, 64, 0, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // None of the cases stores this value, so an expected zero shows that the call itself wrote
    // the length.
    BYTE length = 0xEE;
    BYTE text[64] = {};
    InternalErrors errors;
    EXPECT_EQ(oa_ReadShortString(&length, text, c.capacity, c.wire.data(), c.wire.size()), c.consumed);
    EXPECT_EQ(length, c.stored);
    EXPECT_EQ(errors.raised() != 0, c.error);
    if (c.stored != 0) {
      EXPECT_EQ(std::memcmp(text, c.wire.data() + 1, c.stored), 0);
    }
  }

  BYTE length[2] = {};
  BYTE bytes[16] = {};
  const Bytes counted = Word(20) + Bytes(20, 7);
  EXPECT_EQ(oa_ReadCountedBytes(length, bytes, sizeof(bytes), counted.data(), counted.size()), 22u);
  EXPECT_EQ(length[0], 16) << "cut to the capacity";

  BYTE out[8] = {};
  InternalErrors errors;
  EXPECT_EQ(oa_WriteShortString(sizeof(out), out, 3, Text("abc").data()), 4u);
  EXPECT_EQ(Bytes(out, out + 4), Bytes{3} + Text("abc"));
  // The length byte and seven characters need 8 bytes, and 4 are offered. A zero length byte is
  // still written, so a reader finds a well-formed empty text; with no room at all, as in the next
  // call, nothing is written.
  EXPECT_EQ(oa_WriteShortString(4, out, 7, Text("toolong").data()), 1u) << "an empty text when it does not fit";
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(oa_WriteShortString(0, out, 1, Text("a").data()), 0u);
  EXPECT_EQ(oa_WriteCountedBytes(sizeof(out), out, 2, Text("ab").data()), 4u);
  EXPECT_EQ(errors.raised(), 2);
  // The first two arguments are added and held against the third: 4 + 4 = 8 just fits and gives 0,
  // while 5 + 4 = 9 gives 1. In the last call 9 alone is past 8, where an unsigned 8 - 9 would
  // wrap to a huge remainder.
  EXPECT_EQ(oa_CheckRoom(4, 4, 8), 0);
  EXPECT_EQ(oa_CheckRoom(5, 4, 8), 1);
  EXPECT_EQ(oa_CheckRoom(1, 9, 8), 1);
}

TEST(ClockDescription, RoundTripsAndShortData) {
  const Bytes identity = {1, 2, 3, 4, 5, 6, 7, 8};
  // The offsets matter for the short-data cases below: the identity at 0, the word at 8, four
  // bytes at 10 and the first text at 14. The six texts, the last one empty, end at 35, and six
  // more bytes make 41.
  const Bytes clockData = identity + Word(0x0102) + Bytes{9, 9, 9, 9} + Bytes{4} + Text("Make") + Bytes{5} +
                          Text("Model") + Bytes{2} + Text("SN") + Bytes{1} + Text("A") + Bytes{3} + Text("1.2") +
                          Bytes{0} + Bytes{6, 5, 4, 3, 2, 1};
  BYTE wire[400] = {};
  size_t taken = 0;
  EXPECT_EQ(oa_CopyClockDescription(103, wire, sizeof(wire), clockData.data(), clockData.size(), &taken),
            clockData.size());
  EXPECT_EQ(taken, clockData.size());
  EXPECT_EQ(Bytes(wire, wire + clockData.size()), clockData);

  OaClockData data{};
  size_t structureSize = 0;
  EXPECT_EQ(oa_StoreClockDescription(103, reinterpret_cast<BYTE*>(&data), sizeof(data), clockData.data(),
                                     clockData.size(), &structureSize),
            clockData.size());
  // The return value counts wire bytes and structureSize the held ones. Texts are held in fields
  // of fixed size, so 41 bytes on the wire become 314.
  EXPECT_EQ(structureSize, 314u);
  EXPECT_EQ(data.model.length, 5);
  EXPECT_EQ(std::string(data.model.text, data.model.text + 5), "Model");
  EXPECT_EQ(data.profileIdentity[0], 6);

  // Short data: the decode stops at the first field that does not fit and answers the position reached.
  const std::pair<size_t, size_t> cuts[] = {{7, 0}, {9, 8}, {13, 10}, {16, 16}};
  for (const auto& [length, reached] : cuts) {
    InternalErrors errors;
    EXPECT_EQ(oa_DecodeClockData(clockData.data(), length, data), reached) << length;
    EXPECT_GT(errors.raised(), 0);
  }

  const Bytes portData = identity + Word(3) + Bytes{4} + Text("IEEE") + Word(6) + Bytes{0xA, 0xB, 0xC, 0xD, 0xE, 0xF} +
                         Word(1) + Word(4) + Bytes{10, 1, 1, 1};
  const Bytes userData = identity + Bytes{4} + Text("name") + Bytes{8} + Text("location");
  const Bytes portIdentity = identity + Word(7);
  for (const auto& [attribute, bytes] : {std::pair<WORD, Bytes>{102, portIdentity}, {104, portData}, {105, userData}}) {
    SCOPED_TRACE(attribute);
    InternalErrors errors;
    EXPECT_EQ(oa_CopyClockDescription(attribute, wire, sizeof(wire), bytes.data(), bytes.size(), &taken), bytes.size());
    EXPECT_EQ(Bytes(wire, wire + bytes.size()), bytes);
    EXPECT_EQ(errors.raised(), 0);
  }
  EXPECT_EQ(oa_CopyClockDescription(106, wire, sizeof(wire), portIdentity.data(), portIdentity.size(), &taken), 0u);
  EXPECT_EQ(oa_DecodeClockPortData(identity.data(), identity.size(), *reinterpret_cast<OaClockPortData*>(wire)), 8u)
      << "the clock port and what follows are optional";
  EXPECT_TRUE(oa_IsClockDescriptionAttribute(105));
  EXPECT_FALSE(oa_IsClockDescriptionAttribute(101));
}

TEST(ClockDescription, Displays) {
  TraceCapture trace;
  const Bytes userData = Bytes{1, 2, 3, 4, 5, 6, 7, 8} + Bytes{4} + Text("Pump") + Bytes{0};
  EXPECT_EQ(oa_DisplayClockDescriptionAttribute(105, userData.data(), userData.size()), userData.size());
  // Values start 40 characters into the line: the label with its four-space indent takes 12, which
  // leaves 28 spaces.
  const std::string expected =
      "\r\nClock Description User Data Structure:"
      "\r\n  Clock Identity[8]:"
      "\r\n    Data[0]:" + std::string(40 - 12, ' ') + "01h";
  EXPECT_EQ(trace.text().compare(0, expected.size(), expected), 0) << trace.text();
  EXPECT_TRUE(trace.Contains("\r\n  User Description Name" + std::string(40 - 23, ' ') + "Pump"));
  EXPECT_TRUE(trace.Contains("\r\n  User Description Location" + std::string(40 - 27, ' ') + "<null>"));

  trace.Clear();
  const Bytes portIdentity = Bytes{8, 7, 6, 5, 4, 3, 2, 1} + Word(300);
  EXPECT_EQ(oa_DisplayClockDescription(portIdentity.data(), portIdentity.size()), 10u);
  EXPECT_TRUE(trace.Contains("\r\nClock Description Port Identity Structure:"));
  EXPECT_TRUE(trace.Contains("\r\n  Clock Port" + std::string(40 - 12, ' ') + "300"));
  trace.Clear();
  // One byte less than the 10 needed, then an attribute outside the handled ones. Both answer 0,
  // and the empty trace shows that no heading was written before the refusal.
  EXPECT_EQ(oa_DisplayClockDescription(portIdentity.data(), 9), 0u);
  EXPECT_EQ(oa_DisplayClockDescriptionAttribute(101, portIdentity.data(), portIdentity.size()), 0u);
  EXPECT_EQ(trace.text(), "");
}

TEST(InterfaceAttributes, HostNameDomainNameAndPath) {
  OaHostName host{};
  const Bytes fiveBytes = Word(5) + Text("drive") + Bytes{0};
  EXPECT_EQ(oa_DecodeHostName(fiveBytes.data(), fiveBytes.size(), host), 8u) << "length word, 5 bytes, pad byte";
  BYTE wire[200] = {};
  // The pad byte that follows an odd length is not counted in it, so the encoder has to add it
  // again: 2 + 5 + 1 = 8.
  EXPECT_EQ(oa_EncodeHostName(wire, sizeof(wire), host), 8u);
  EXPECT_EQ(Bytes(wire, wire + 8), fiveBytes);

  const Bytes addresses = {10, 1, 168, 192, 0, 255, 255, 255, 1, 1, 168, 192, 8, 8, 8, 8, 4, 4, 8, 8};
  OaInterfaceConfiguration configuration{};
  const Bytes withLength = addresses + Word(7) + Text("example") + Bytes{0};
  EXPECT_EQ(oa_DecodeInterfaceConfiguration(withLength.data(), withLength.size(), configuration), withLength.size());
  EXPECT_EQ(configuration.ipAddress[0], 10);
  EXPECT_EQ(configuration.domainNameLength[0], 7);
  EXPECT_EQ(oa_EncodeInterfaceConfiguration(wire, sizeof(wire), configuration), withLength.size());
  EXPECT_EQ(Bytes(wire, wire + withLength.size()), withLength);

  // A length word of 127 or more: no length word, the rest of the data is the name.
  const Bytes withoutLength = addresses + Word(200) + Text("ab.example.com");
  EXPECT_EQ(oa_DecodeInterfaceConfiguration(withoutLength.data(), withoutLength.size(), configuration),
            withoutLength.size());
  // The two bytes of the rejected length, C8 and 00, become the start of the name, so 2 + 14
  // characters give 16. The held length is put together low byte first.
  EXPECT_EQ(configuration.domainNameLength[0] | configuration.domainNameLength[1] << 8, 16);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(configuration.domainName), 16),
            std::string("\xC8\0ab.example.com", 16));

  const Bytes noDomain = addresses;
  EXPECT_EQ(oa_DecodeInterfaceConfiguration(noDomain.data(), noDomain.size(), configuration), 20u);
  InternalErrors errors;
  EXPECT_EQ(oa_DecodeInterfaceConfiguration(addresses.data(), 15, configuration), 12u) << "a missing address";
  const Bytes longName = addresses + Word(100) + Bytes(100, 'n');
  // 100 is below 127 and so is a real length. The decode steps over the whole 122 bytes but holds
  // 64 of the name, so encoding gives 86 bytes and not the input again.
  EXPECT_EQ(oa_DecodeInterfaceConfiguration(longName.data(), longName.size(), configuration), longName.size());
  EXPECT_EQ(configuration.domainNameLength[0], 64) << "at most 64 bytes are held";
  EXPECT_EQ(oa_EncodeInterfaceConfiguration(wire, sizeof(wire), configuration), 20u + 2 + 64);
  EXPECT_GE(errors.raised(), 2);

  OaWordPath path{};
  const Bytes twoWords = Word(2) + Bytes{0x20, 0xF6, 0x24, 0x01};
  EXPECT_EQ(oa_DecodeInterfacePath(twoWords.data(), twoWords.size(), path), 6u);
  EXPECT_EQ(oa_EncodeInterfacePath(wire, sizeof(wire), path), 6u);
  EXPECT_EQ(Bytes(wire, wire + 6), twoWords);
  const Bytes tooLong = Word(70) + Bytes(140, 1);
  EXPECT_EQ(oa_DecodeInterfacePath(tooLong.data(), tooLong.size(), path), 142u);
  EXPECT_EQ(path.words[0], 64) << "longer paths keep 64 words";
  size_t structureSize = 0;
  EXPECT_EQ(oa_StoreInterfaceAttribute(6, reinterpret_cast<BYTE*>(&host), sizeof(host), fiveBytes.data(),
                                       fiveBytes.size(), &structureSize),
            8u);
  // Two bytes of length and 64 of name. The capacity is checked against this full size: 10 bytes
  // are refused next, although the five-byte name and its length would fit.
  EXPECT_EQ(structureSize, 66u);
  EXPECT_EQ(oa_StoreInterfaceAttribute(6, reinterpret_cast<BYTE*>(&host), 10, fiveBytes.data(), fiveBytes.size(),
                                       &structureSize),
            0u)
      << "a structure too small is refused";
  EXPECT_EQ(oa_StoreInterfaceAttribute(7, reinterpret_cast<BYTE*>(&host), sizeof(host), fiveBytes.data(),
                                       fiveBytes.size(), &structureSize),
            0u);
}

TEST(PortData, NodeAddressKeyAndInstanceList) {
  struct Case {
    Bytes wire;
    size_t taken;
    WORD words;
  };
  // The low four bits of the first byte are the port, and 0x10 says that a size byte and a text
  // address follow, padded to an even length. The words are 16-bit units: 2 + 11 + 1 = 14 bytes
  // give 7. The 34-byte segment is consumed whole but held as 10 words.
  const Case cases[] = {
      {{0x01, 0x05}, 2, 1},
      {Bytes{0x12, 0x08} + Text("10.1.1.1"), 10, 5},
      {Bytes{0x12, 0x0B} + Text("192.168.1.2") + Bytes{0}, 14, 7},
      {Bytes{0x12, 0x1F} + Bytes(32, '1'), 34, 10},  // longer than the 20 bytes held
      // A port of 15 and above is written after the segment byte: the segment is two bytes longer.
      {Bytes{0x0F, 0x12, 0x00, 0x05}, 4, 2},
      {Bytes{0x1F, 0x08, 0x12, 0x00} + Text("10.1.1.1"), 12, 6},
  };
  BYTE wire[64] = {};
  for (const Case& c : cases) {
    OaPortNodeAddress address{};
    size_t structureSize = 0;
    EXPECT_EQ(oa_StorePortData(false, 7, reinterpret_cast<BYTE*>(&address), sizeof(address), c.wire.data(),
                               c.wire.size(), &structureSize),
              c.taken);
    EXPECT_EQ(structureSize, 22u);
    EXPECT_EQ(address.words[0], c.words);
    // A segment that was cut cannot be written back as it came, so the 34-byte case is not
    // encoded.
    if (c.taken <= 20) {
      EXPECT_EQ(oa_EncodePortData(false, 7, wire, sizeof(wire), reinterpret_cast<BYTE*>(&address), sizeof(address)),
                c.taken);
      EXPECT_EQ(Bytes(wire, wire + c.taken), c.wire);
    }
  }
  const Bytes key = {0x34, 0x04, 0x01, 0x00, 0x0C, 0x00, 0x10, 0x00, 0x02, 0x05};
  BYTE held[10] = {};
  // Attribute 9 has two forms, and the first argument chooses: false for this ten-byte key, true
  // for the list of word pairs below.
  EXPECT_EQ(oa_StorePortData(false, 9, held, sizeof(held), key.data(), key.size(), nullptr), 10u);
  EXPECT_EQ(Bytes(held, held + 10), key);
  BYTE list[128] = {};
  const Bytes pairs = Word(0) + Word(0) + Word(4) + Word(1) + Word(4) + Word(2);
  EXPECT_EQ(oa_StorePortData(true, 9, list, sizeof(list), pairs.data(), pairs.size(), nullptr), 12u);
  InternalErrors errors;
  const Bytes tooMany(130, 1);
  // Unlike a text, a list that is too long is not cut: none of it is taken.
  EXPECT_EQ(oa_StorePortData(true, 9, list, sizeof(list), tooMany.data(), tooMany.size(), nullptr), 0u);
  EXPECT_EQ(errors.raised(), 1) << "more than 128 bytes are refused";
  EXPECT_FALSE(oa_IsPortDataAttribute(false, 8));
}

TEST(ConnectionTimeouts, CountsAndLists) {
  OaConnectionTimeouts timeouts{};
  BYTE wire[400] = {};
  // A count of 0xFFFF stands for no lists, so the field ends after the count word.
  const Bytes none = Word(0xFFFF);
  EXPECT_EQ(oa_DecodeConnectionTimeouts(none.data(), none.size(), timeouts), 2u);
  EXPECT_EQ(oa_EncodeConnectionTimeouts(wire, sizeof(wire), timeouts), 2u);
  // Three lists of the counted length follow one another, not one record per connection: 1, 2,
  // then 100, 200, then 300, 400. Entry 1 of the last list is therefore 400, and the field spans 2
  // + 3 * 4 = 14 bytes.
  const Bytes two = Word(2) + Word(1) + Word(2) + Word(100) + Word(200) + Word(300) + Word(400);
  EXPECT_EQ(oa_DecodeConnectionTimeouts(two.data(), two.size(), timeouts), two.size());
  EXPECT_EQ(timeouts.targetToOriginator[1][0] | timeouts.targetToOriginator[1][1] << 8, 400);
  EXPECT_EQ(oa_EncodeConnectionTimeouts(wire, sizeof(wire), timeouts), two.size());
  EXPECT_EQ(Bytes(wire, wire + two.size()), two);
  Bytes forty = Word(40);
  // Each value is its own position, which shows where a list was read from: the second list of
  // forty starts at 40. A reader that went on right after the 32 entries it holds would find 32
  // there.
  for (int i = 0; i < 120; ++i) forty = forty + Word(static_cast<WORD>(i));
  InternalErrors errors;
  EXPECT_EQ(oa_DecodeConnectionTimeouts(forty.data(), forty.size(), timeouts), forty.size());
  EXPECT_EQ(timeouts.count[0], 32);
  EXPECT_EQ(timeouts.originatorToTarget[0][0], 40) << "each list is read past its 33rd entry";
  EXPECT_EQ(oa_DecodeConnectionTimeouts(two.data(), 7, timeouts), 6u) << "short data stops at the last value present";
  EXPECT_GE(errors.raised(), 2);
}

TEST(PathLists, LengthsAndLimits) {
  // A count byte, then paths that each begin with their length in 16-bit words: 1 + (1 + 4) + (1 +
  // 2) = 9.
  const Bytes portList = Bytes{2} + Bytes{2, 0x20, 0xF5, 0x24, 0x01} + Bytes{1, 0x20, 0x02};
  EXPECT_EQ(oa_PortPathListLength(portList.data(), portList.size(), 256), 9u);
  EXPECT_EQ(oa_PortPathListLength(portList.data(), portList.size(), 9), 0u) << "reaching the structure size";
  EXPECT_EQ(oa_PortPathListLength(portList.data(), 7, 256), 0u) << "running past the data";
  const Bytes ioList = Word(1) + Bytes{1, 0x20, 0x02};
  EXPECT_EQ(oa_IOMapPathListLength(ioList.data(), ioList.size(), 100), 5u);
  EXPECT_EQ(oa_IOMapPathListLength(ioList.data(), 1, 100), 0u);
  const Bytes empty = {0};
  // A list without paths is still valid: its count byte gives 1, which keeps it apart from the 0
  // of a refusal.
  EXPECT_EQ(oa_PortPathListLength(empty.data(), empty.size(), 256), 1u);
}

}  // namespace
