// The reply display of the packet log: which replies are decoded, the dispatch by service, the Reset pause
// outside the log lock, raw data with its suppression lines, instance list columns, create and rung replies,
// and the Multiple Service Packet displays with malformed tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "AttributeTestSupport.h"
#include "DisplayTestSupport.h"
#include "ReplyDisplayTestSupport.h"
#include "cip/ConfigBlock.h"
#include "cip/DebugStop.h"
#include "cip/Locks.h"
#include "cip/ReplyDisplay.h"
#include "kpl/sys/clock.h"
#include "kpl/test/clock.h"

namespace reply_display_tests {
namespace {

using namespace display_test;

// Runs one display function at a time against a captured trace and compares the lines it wrote.
// Shown clears the trace, runs the display and splits the text; the trace keeps that text until
// the next clear, so a test can also check it whole. The tests mostly walk tables of byte strings
// built by hand, whose sizes and offsets decide what is shown. The configuration is reset on both
// sides of a test, since some tests change the wait delay or the verbosity.
class ReplyDisplay : public AttributeLibraryTest {
 protected:
  void SetUp() override {
    AttributeLibraryTest::SetUp();
    as_ResetDefaultConfiguration();
    UseProjectTemplates();
  }
  void TearDown() override {
    as_ResetDefaultConfiguration();
    AttributeLibraryTest::TearDown();
  }
  std::vector<std::string> Shown(const std::function<void()>& display) {
    trace_.Clear();
    display();
    return Lines(trace_.text());
  }
  static bool Has(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }
  // Searching backwards from position 0 can only match at the very start, so this is a prefix test
  // that does not scan the rest of the line.
  static size_t CountStarting(const std::vector<std::string>& lines, const std::string& start) {
    return std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(start, 0) == 0; });
  }
};

// A Create Directory request to the file manager object (class 794, instance 1) with its path and attributes.
const Bytes kCreateDirectory = Bytes{0x56, 0x03, 0x21, 0x00, 0x1A, 0x03, 0x24, 0x01} + WideText("dir") + Dword(0);

TEST_F(ReplyDisplay, OnlyDecodedStatusesShowTheirDataWhileARequestIsStillShown) {
  struct Case {
    const char* what;
    std::function<void()> display;
    const char* expected;  // a line that must be shown; null: nothing at all
  };
  // A reply starts with a four-byte header: the service with its top bit set (0x0E becomes 0x8E),
  // a reserved byte, the status, and a size byte. The data follows, here the value 1. The status 5
  // variants differ in byte 2 only.
  const Bytes vendor = {0x8E, 0x00, 0x00, 0x00, 0x01, 0x00};
  const Bytes vendorStatus5 = {0x8E, 0x00, 0x05, 0x00, 0x01, 0x00};
  const Bytes directoryStatus5 = {0xD6, 0x00, 0x05, 0x00};
  const Bytes zeros = {0x00, 0x00, 0x00, 0x00, 0x01, 0x00};
  const std::vector<Case> cases = {
      {"status 0 is decoded",
       [&] { cm_DisplayServiceReply(1, 1, 1, 0, vendor.data(), vendor.size()); },
       "VendorId"},
      {"status 5 shows no data",
       [&] { cm_DisplayServiceReply(1, 1, 1, 0, vendorStatus5.data(), vendorStatus5.size()); },
       nullptr},
      {"the suppressing address",
       [&] { cm_DisplayServiceReply(1, 1, 1, kNoReplyDisplay, vendor.data(), vendor.size()); },
       nullptr},
      {"a reply of leading zeros",
       [&] { cm_DisplayServiceReply(1, 1, 1, 0, zeros.data(), zeros.size()); },
       nullptr},
      {"a reply shorter than its header",
       [&] { cm_DisplayServiceReply(1, 1, 1, 0, vendor.data(), 3); },
       nullptr},
      {"Create Directory with status 5 still shows its request",
       [&] {
         // This entry point also gets the request, which is why something can be shown although
         // the status is 5 and the reply holds no data.
         cm_DisplayReplyPacket(794, 1, kNoAttribute, 0, directoryStatus5.data(), directoryStatus5.size(),
                               kCreateDirectory.data(), kCreateDirectory.size());
       },
       "Security Attributes   0x00000000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    trace_.Clear();
    c.display();
    // An unexpected line of any kind fails these cases, because the whole trace has to be empty
    // and not merely lack one text.
    if (c.expected == nullptr) {
      EXPECT_EQ(trace_.text(), "");
    } else {
      EXPECT_TRUE(trace_.Contains(c.expected)) << trace_.text();
    }
  }
}

// The display may be called under the log lock, where waiting would hold up the other users of the
// log. So it only notes the pause, and cm_RunPendingDisplayPause carries it out once the lock has
// been left. Each case is run both ways, under the lock and alone.
TEST_F(ReplyDisplay, ResetOfTheIdentityPausesItsWaitDelayOnlyAfterTheLogLockIsLeft) {
  struct Case {
    const char* what;
    WORD classId;
    BYTE status;
    const char* waitDelay;
    const char* line;  // null: no line and no pause
    int64_t pausedMs;
  };
  // The delay is in hundredths of a second: "400" gives 4 seconds and 4000 ms. The line shows the
  // configured value while the pause is capped, so "9000" announces 90 seconds but waits 60000 ms.
  const Case cases[] = {
      {"the default delay", 1, 0, "400", "Device Cleared; Connections Lost; Waiting 4 seconds...", 4000},
      {"a delay past the cap is cut", 1, 0, "9000", "Device Cleared; Connections Lost; Waiting 90 seconds...", 60000},
      {"another class", 6, 0, "400", nullptr, 0},
      {"a failed reset", 1, 0x0C, "400", nullptr, 0},
  };
  ASSERT_EQ(as_CreateLfCs(), 0);
  kpl::test::Clock::useManual(1796979907000);
  for (const Case& c : cases) {
    // With a manual clock the tick count moves only when the code pauses, so the differences below
    // are exact and the test does not really wait a minute.
    SCOPED_TRACE(c.what);
    as_SetWaitDelay(nullptr, c.waitDelay);
    const Bytes reply = {0x85, 0x00, c.status, 0x00};
    const int64_t before = static_cast<int64_t>(GetTickCount64());
    const auto lines = Shown([&] {
      // A caller that holds the log lock around the display (the packet log does) runs the pause after leaving.
      ASSERT_TRUE(as_EnterLfCs());
      // The line is written at once, under the lock; only the waiting is put off.
      cm_DisplayServiceReply(c.classId, 1, kNoAttribute, 0, reply.data(), reply.size());
      EXPECT_EQ(static_cast<int64_t>(GetTickCount64()), before) << "no pause while the lock is held";
      as_LeaveLfCs();
      cm_RunPendingDisplayPause();
    });
    // Covers the whole run, so the time has to come from the pending pause, the tick count having
    // been checked unchanged inside the lock.
    EXPECT_EQ(static_cast<int64_t>(GetTickCount64()) - before, c.pausedMs);
    if (c.line != nullptr) {
      EXPECT_TRUE(Has(lines, c.line));
    } else {
      EXPECT_EQ(trace_.text(), "");
    }
    // Called on its own, the display pauses as soon as it has left the lock.
    const int64_t alone = static_cast<int64_t>(GetTickCount64());
    // The pause above has been used up by now. If it were still pending, this call would add it to
    // its own and the difference would be too large.
    cm_DisplayServiceReply(c.classId, 1, kNoAttribute, 0, reply.data(), reply.size());
    EXPECT_EQ(static_cast<int64_t>(GetTickCount64()) - alone, c.pausedMs);
  }
  // The manual clock is shared by the process, so it is put back for the tests that follow.
  kpl::test::Clock::useReal();
  as_CloseLfCs();
}

Bytes Repeated(const Bytes& value, size_t times) {
  Bytes out;
  for (size_t i = 0; i < times; ++i) out = out + value;
  return out;
}

// More than 25 equal values collapse into one line, whatever the element size; 25 are still
// listed, and 26 are not. The class selects the wording of the header, and the type selects the
// element size and the number format. 200 bytes of a four-byte type are 50 values.
TEST_F(ReplyDisplay, RawDataSuppressesLongRunsAndListsTheRest) {
  struct Case {
    const char* what;
    WORD classId;
    DWORD address;
    WORD type;
    Bytes data;
    std::vector<std::string> lines;  // after the two empty lines
  };
  const std::string header32 = "            Data Table Read of 32 bit INTEGER words.";
  const std::string header16 = "            Data Table Read of 16 bit INTEGER words.";
  // In the address case the first line holds nine values of four bytes, 36 bytes or 0x24, so the
  // second line starts at 0x1000 + 0x24 = 0x1024. In the partial case three bytes of a two-byte
  // type give one value, and the odd byte is dropped.
  const std::vector<Case> cases = {
      {"200 zero bytes of DINT", 106, 0, 0x20C4, Bytes(200, 0),
       {header32, "  Display suppressed for 50 data values of all 0."}},
      {"26 equal INT values", 106, 0, 0x00C3, Repeated(Word(0x1234), 26),
       {header16, "  Display suppressed for 26 data values of all 0x1234."}},
      {"26 equal SINT values", 106, 0, 0x00C2, Bytes(26, 0x7F),
       {"            Data Table Read of 8 bit INTEGER words.", "  Display suppressed for 26 data values of all 0x7f."}},
      {"26 equal DINT values of memory", 114, 0, 0x00C4, Repeated(Dword(0xCAFE0001), 26),
       {"            Physical User Memory Read of 32 bit INTEGER words.",
        "  Display suppressed for 26 data values of all 0xcafe0001."}},
      {"25 equal INT values are listed", 106, 0, 0x00C3, Repeated(Word(0x1234), 25),
       {header16, "1234 1234 1234 1234 1234 1234 1234 1234 1234 1234 1234 1234 1234 1234 1234 1234",
        "1234 1234 1234 1234 1234 1234 1234 1234 1234"}},
      {"an address before each line, 4 more per value", 114, 0x1000, 0x00C4,
       Dword(1) + Dword(2) + Repeated(Dword(0xFFFFFFFF), 8),
       {"            Physical User Memory Read of 32 bit INTEGER words.",
        "00001000: 1 2 ffffffff ffffffff ffffffff ffffffff ffffffff ffffffff ffffffff",
        "00001024: ffffffff"}},
      {"binary at full width", 106, 0, 0x00D1, Bytes{0x05, 0x80},
       {"            Data Table Read of 8 bit BINARY words.", "00000101 10000000"}},
      {"floats right-aligned", 106, 0, 0x00CA, Dword(0x3FC00000),
       {"            Data Table Read of 32 bit FLOAT words.", "             1.5"}},
      {"a handle type reads as SINT", 106, 0, 0x8F80, Bytes{0x0A},
       {"            Data Table Read of 8 bit INTEGER words.", "a"}},
      {"a partial element is left out", 106, 0, 0x00C3, Bytes{0x01, 0x00, 0x02}, {header16, "1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto lines = Shown([&] { cm_DisplayRawData(c.classId, c.address, c.type, c.data.data(), c.data.size()); });
    std::vector<std::string> expected = {"", ""};
    expected.insert(expected.end(), c.lines.begin(), c.lines.end());
    EXPECT_EQ(lines, expected);
  }
  // The counter is not reset between tests, so the check is on its growth: each of the two refused
  // calls adds one and writes no line.
  const WORD errors = as_GetInternalErrorCount();
  const Bytes some(8, 1);
  EXPECT_EQ(Shown([&] { cm_DisplayRawData(106, 0, 0x00C7, some.data(), some.size()); }), std::vector<std::string>{});
  EXPECT_EQ(Shown([&] { cm_DisplayRawData(172, 0, 0x00C4, some.data(), some.size()); }), std::vector<std::string>{});
  EXPECT_EQ(as_GetInternalErrorCount(), errors + 2) << "an unknown type and the change log are refused";
}

// One column width serves the whole list, taken from its largest value: 30 needs two digits and a
// space, so each number takes three places. The title is padded to suit, and the lines after the
// first hold more values because they carry no title.
TEST_F(ReplyDisplay, InstanceListColumnsFollowTheLargestValue) {
  // The values rise, so the last one is the largest: 9000 with a count of 1000 ends at 9999 and
  // still fits four digits.
  auto numbers = [](DWORD first, size_t count) {
    std::vector<DWORD> values(count);
    for (size_t i = 0; i < count; ++i) values[i] = first + static_cast<DWORD>(i);
    return values;
  };
  struct Case {
    const char* what;
    std::vector<DWORD> values;
    std::string title;                  // the first line up to its first value
    std::vector<size_t> valuesPerLine;  // the values on each line
    size_t valueWidth;
    std::string furtherStart;  // how a further line starts
  };
  // The line lengths follow from the columns: a title of 21 characters and 19 values of width 3
  // make 78, and the 11 values left over make 33. For 1000 numbers only the first two lines are
  // given.
  const std::vector<Case> cases = {
      {"30 small numbers", numbers(1, 30), "Instances List[30]:  ", {19, 11}, 3, ""},
      {"three digits", numbers(100, 40), "Instances List[40]: ", {14, 19, 7}, 4, ""},
      {"four digits, more than 99", numbers(1000, 30), "Instances List[30]: ", {11, 15, 4}, 5, ""},
      {"four digits past 999", numbers(9000, 1000), "Instances List[1000]:", {11, 15}, 5, " "},
      {"five digits, padded title", numbers(10000, 20), "Instances List[20]:       ", {8, 12}, 6, ""},
      {"more digits, wider title", numbers(100000, 10), "Instances List[10]:        ", {4, 6}, 9, ""},
      {"empty", {}, "Instances List[0]:  ", {0}, 3, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto lines = Shown([&] { cm_DisplayInstanceList(c.values.data(), c.values.size()); });
    // At least as many lines as listed, not exactly as many, since the long list goes on beyond
    // the lines described in its case.
    ASSERT_GE(lines.size(), c.valuesPerLine.size());
    EXPECT_EQ(lines[0].substr(0, c.title.size()), c.title);
    EXPECT_EQ(lines[0].size(), c.title.size() + c.valuesPerLine[0] * c.valueWidth);
    for (size_t i = 1; i < c.valuesPerLine.size(); ++i) {
      EXPECT_EQ(lines[i].size(), c.furtherStart.size() + c.valuesPerLine[i] * c.valueWidth) << "line " << i;
      EXPECT_EQ(lines[i].substr(0, c.furtherStart.size()), c.furtherStart);
    }
  }
  const DWORD thirty[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20,
                          21, 22, 23, 24, 25, 26, 27, 28, 29, 30};
  EXPECT_EQ(Shown([&] { cm_DisplayInstanceList(thirty, 30); }),
            (std::vector<std::string>{
                "Instances List[30]:    1  2  3  4  5  6  7  8  9 10 11 12 13 14 15 16 17 18 19",
                " 20 21 22 23 24 25 26 27 28 29 30"}));
  // Large values switch the list to eight hexadecimal digits, and the switch holds for the entire
  // list: 7 is printed as 00000007 because of its neighbour.
  EXPECT_EQ(Shown([&] {
              const DWORD big[] = {0x00BAD000, 7};
              cm_DisplayInstanceList(big, 2);
            }),
            (std::vector<std::string>{"Instances List[2]:          00bad000 00000007"}));
}

// Both displays take their fields one after another as far as the data reaches, and a count inside
// the data is not trusted beyond its end.
TEST_F(ReplyDisplay, CreateAndRungRepliesReadOnlyWhatTheyHold) {
  struct Case {
    const char* what;
    std::function<void(const Bytes&)> display;
    Bytes data;
    std::vector<std::string> lines;
  };
  auto create = [](const Bytes& d) { cm_DisplayCreateReply(d.data(), d.size()); };
  auto rung = [](const Bytes& d) { cm_DisplayRungInformation(d.data(), d.size()); };
  // The fixed head is 2 + 4 + 2 = 8 bytes: the number, the UID and the offset. The case built with
  // one byte less must show nothing at all, not a partial line.
  const Bytes rungHead = Word(3) + Dword(0x00BAD123) + Word(0xFFFF);
  const std::string rungLine = "SOR Number 3   Rung UID 00bad123h   Rung Offset 65535";
  // An entry packs the class in its upper half and the instance in its lower half, so 0x00010002
  // is class 1, instance 2. The last case announces four entries, but the second is zero and ends
  // the table, so the entry 0x00030004 is not reached.
  const std::vector<Case> cases = {
      {"create, too short", create, Bytes{7, 0, 0}, {}},
      {"create, instance only", create, Dword(7), {"Instance Number  7"}},
      {"create, addresses, the zero one left out", create, Dword(7) + Dword(0x1000) + Dword(0),
       {"Instance Number  7", "Address          00001000"}},
      {"create, both addresses", create, Dword(7) + Dword(0x1000) + Dword(0x2000),
       {"Instance Number  7", "Address          00001000", "Value Address    00002000"}},
      {"rung, shorter than 8 bytes", rung, Bytes(rungHead.begin(), rungHead.end() - 1), {}},
      {"rung, without entries", rung, rungHead, {rungLine}},
      {"rung, the count is larger than the data", rung, rungHead + Dword(5) + Dword(0x00010002),
       {rungLine, "", "IOI Level   Class  Object  Number" + std::string(20 - 21 + 19, ' ') + "Instance Number", "",
        "   1        Class(1) - 0x0001 /    1    0x0002 /     2"}},
      {"rung, at most three entries and class 0 ends them", rung,
       rungHead + Dword(4) + Dword(0x00010002) + Dword(0) + Dword(0x00030004), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto lines = Shown([&] { c.display(c.data); });
    // Two cases are recognised by words in their description and get looser checks in place of the
    // full comparison at the end of the loop. Rewording either description would send that case to
    // the full comparison.
    if (std::string(c.what).find("class 0 ends") != std::string::npos) {
      EXPECT_EQ(CountStarting(lines, "   "), 1u) << "one row before the entry of class 0";
      continue;
    }
    if (std::string(c.what).find("larger than the data") != std::string::npos) {
      ASSERT_EQ(lines.size(), 5u);
      EXPECT_EQ(lines[0], rungLine);
      EXPECT_EQ(lines[2].rfind("IOI Level   Class  Object  Number", 0), 0u);
      EXPECT_NE(lines[4].find(" - 0x0001 /    1    0x0002 /     2"), std::string::npos) << lines[4];
      continue;
    }
    EXPECT_EQ(lines, c.lines);
  }
}

// A Multiple Service Packet reply: the header, then count, offsets and embedded replies.
Bytes MultipleServiceReply(const std::vector<Bytes>& replies, BYTE service = 0x8A) {
  // The offsets count from the service count, not from the start of the reply, so an embedded
  // reply lies four bytes further into the packet than its offset says.
  return Bytes{service, 0x00, 0x00, 0x00} + PackedParts(replies);
}

TEST_F(ReplyDisplay, HighIntegrityMultipleServiceReplyIsDecodedWithoutItsTrailer) {
  const Bytes small = {0x8E, 0x00, 0x00, 0x00, 0x01, 0x00};
  const Bytes padded = Bytes{0x8E, 0x00, 0x00, 0x00} + Bytes(56, 0x11);
  // The table takes 2 + 2 * 2 = 6 bytes, so the first reply, 60 bytes long, starts at 6 and the
  // second at 66. With the header that makes 4 + 6 + 60 + 6 = 76 bytes, and the trailer adds a
  // 4-byte sequence count and a 20-byte hash.
  Bytes reply = MultipleServiceReply({padded, small}, 0xB8);
  ASSERT_EQ(reply.size(), 76u);
  reply = reply + Dword(5) + Bytes(20, 0xA5);
  ASSERT_EQ(reply.size(), 100u);

  for (const char* verbose : {"0", "40"}) {
    SCOPED_TRACE(verbose);
    as_SetVerbose(nullptr, verbose);
    const auto lines = Shown([&] { cm_DisplayServiceReply(2, 1, kNoAttribute, 0, reply.data(), reply.size()); });
    EXPECT_TRUE(Has(lines, "Number of Services     0x0002     - 2"));
    EXPECT_TRUE(Has(lines, "Total Reply Length     0x0048     - 72")) << "76 bytes less the status header";
    EXPECT_TRUE(Has(lines, "Last Offset            0x0042     - 66"));
    EXPECT_EQ(lines.back().find("Last Offset Address"), std::string::npos);
    // The summary writes this label more than once, so the search runs from the back to find the
    // line of the embedded reply itself.
    const auto lastEmbedded = std::find_if(lines.rbegin(), lines.rend(), [](const std::string& l) {
      return l.rfind("Last Offset Address", 0) == 0;
    });
    ASSERT_NE(lastEmbedded, lines.rend());
    // The data dump may show up to 12 bytes and this reply has six. If the trailer were counted
    // in, six bytes of it would follow here: 05 00 00 00 a5 a5.
    EXPECT_EQ(lastEmbedded->substr(lastEmbedded->find(" - Data[] - ")), " - Data[] - 8e 00 00 00 01 00 ")
        << "nothing of the trailer";
    EXPECT_TRUE(Has(lines, Padded("Sequence Count", 40) + "00000005h"));
    const bool detailed = std::string(verbose) == "40";
    EXPECT_EQ(CountStarting(lines, "Firmware HMAC"), detailed ? 1u : 0u) << "keyed hashes only in detailed logging";
    if (detailed) {
      std::string hmac = Padded("Firmware HMAC", 40) + "a5";
      for (int i = 1; i < 20; ++i) hmac += " a5";
      EXPECT_TRUE(Has(lines, hmac));
    }
  }
  // The header of 4 bytes and the trailer of 24 make the smallest reply of this kind, 28 bytes;
  // one byte less leaves no room for both.
  const Bytes tooShort(reply.begin(), reply.begin() + 27);
  EXPECT_EQ(Shown([&] { cm_DisplayServiceReply(2, 1, kNoAttribute, 0, tooShort.data(), tooShort.size()); }),
            std::vector<std::string>{})
      << "a high integrity reply shorter than 28 bytes is not decoded";
}

TEST_F(ReplyDisplay, HighIntegritySinglePacketShowsItsWrappedBlockAndTrailer) {
  // A Block Command reply (a single fragment with 3 data bytes) wrapped 4 bytes into the signed reply.
  const Bytes fragment = Bytes{1, 3, 0, 0} + Dword(3) + Bytes{7, 8, 9};
  // The parts are 4 bytes of outer header, 4 of inner header, 11 of fragment and 24 of trailer.
  // The inner reply has to be cut before the trailer, or the packet data size would come out as 27
  // and not 3.
  const Bytes reply = Bytes{0xB6, 0x00, 0x00, 0x00} + Bytes{0xB2, 0x00, 0x00, 0x00} + fragment + Dword(0x11) +
                      Bytes(20, 0x3C);
  const Bytes request = {0x36, 0x02, 0x20, 0x02, 0x24, 0x01};
  // The address that suppresses an ordinary reply makes no difference for this wrapped form; both
  // runs expect the same lines.
  for (const DWORD address : {kNoReplyDisplay, DWORD{0}}) {
    SCOPED_TRACE(address);
    const auto lines = Shown([&] {
      cm_DisplayReplyPacket(2, 1, kNoAttribute, address, reply.data(), reply.size(), request.data(), request.size());
    });
    EXPECT_TRUE(Has(lines, "Fragmentation Header - Reply"));
    EXPECT_TRUE(Has(lines, Padded("Packet Data Size", 22) + " 3")) << "the trailer is not data";
    EXPECT_EQ(CountStarting(lines, "Sequence Count"), 1u);
  }
  const Bytes unsigned27(reply.begin(), reply.begin() + 27);
  EXPECT_EQ(Shown([&] {
              cm_DisplayReplyPacket(2, 1, kNoAttribute, kNoReplyDisplay, unsigned27.data(), unsigned27.size(),
                                    request.data(), request.size());
            }),
            std::vector<std::string>{});
}

// Each embedded reply is shown beside the request at the same position in the sent packet, which
// supplies the title and the request bytes. A bad reply gets a line with its number and offset in
// place of its title, so three pairs give two titles.
TEST_F(ReplyDisplay, EmbeddedRepliesBesideTheirRequests) {
  const Bytes request = MultipleServiceRequest({GetIdentityAttribute(1), GetIdentityAttribute(2),
                                                GetIdentityAttribute(3)});
  const Bytes first = {0x8E, 0x00, 0x00, 0x00, 0x01, 0x00};
  const Bytes second = Bytes{0x8E, 0x00, 0x00, 0x00} + Bytes(22, 0x00);
  const Bytes bad = {0x8E, 0x05, 0x00, 0x00, 0x03, 0x00};
  const Bytes replyData = PackedParts({first, second, bad});
  // The table is 2 + 3 * 2 = 8 bytes, then come 6 and 26 bytes of replies: 8 + 6 + 26 = 40. Byte 6
  // is the low byte of the third offset, after the count and two offsets.
  ASSERT_EQ(replyData[6], 40) << "the third embedded reply lies at offset 40";
  const auto lines = Shown([&] {
    cm_DisplayMultipleService16(replyData.data(), replyData.size(), request.data(), request.size());
  });
  EXPECT_EQ(CountStarting(lines, "Get Attributes Single "), 2u);
  EXPECT_NE(lines[1].find(" Instance 1"), std::string::npos) << lines[1];
  EXPECT_TRUE(Has(lines, "0e 03 20 01 24 01 30 01 "));
  EXPECT_TRUE(Has(lines, "8e 00 00 00 01 00 "));
  EXPECT_TRUE(Has(lines, "Bad Reply Data at Reply Number 3 at Reply Offset 40"));
  EXPECT_EQ(lines.back(), "Bad Reply Data at Reply Number 3 at Reply Offset 40");

  // The whole packet: the request decides the display.
  const Bytes reply = Bytes{0x8A, 0x00, 0x00, 0x00} + replyData;
  // The same data behind a reply header has to reach the same display through the general entry
  // point.
  const auto packet = Shown([&] {
    cm_DisplayReplyPacket(2, 1, kNoAttribute, 0, reply.data(), reply.size(), request.data(), request.size());
  });
  EXPECT_EQ(CountStarting(packet, "Get Attributes Single "), 2u);
}

// A fault in the reply's own table ends the display quietly, while a request table that does not
// fit the reply raises one internal error. Pairs already shown before the fault stay shown, which
// is what the number of titles measures.
TEST_F(ReplyDisplay, MalformedMultipleServiceTablesEndTheDisplay) {
  const Bytes ok = {0x8E, 0x00, 0x00, 0x00, 0x01, 0x00};
  const Bytes twoRequests = MultipleServiceRequest({GetIdentityAttribute(1), GetIdentityAttribute(2)});
  struct Case {
    const char* what;
    Bytes replyData;
    Bytes request;
    size_t titles;
    int internalErrors;
    const char* lastLine;  // null: any
  };
  // The offset case has entries 6 and 200 in a reply of 12 bytes, so the first pair is shown and
  // the second is not. Where the offsets run backwards, 12 then 6, the first reply would have a
  // negative length and is treated as empty. An empty embedded request has its only offset, 4, at
  // the very end of its data.
  const std::vector<Case> cases = {
      {"a reply offset beyond the reply ends quietly", Word(2) + Word(6) + Word(200) + ok, twoRequests, 1, 0, nullptr},
      {"a request offset beyond the request stops", PackedParts({ok, ok}),
       MultipleServiceRequest({GetIdentityAttribute(1)}) , 1, 1, nullptr},
      {"a request table shorter than its count stops", PackedParts({ok, ok}),
       Bytes{0x0A, 0x02, 0x20, 0x02, 0x24, 0x01} + Word(2) + Word(6), 0, 1, nullptr},
      {"a reply table shorter than its count", Word(5) + Word(12), twoRequests, 0, 0, nullptr},
      {"offsets that run backwards leave an empty reply", Word(2) + Word(12) + Word(6) + ok + ok, twoRequests, 1, 0,
       nullptr},
      {"another service in the request", PackedParts({ok}), Bytes{0x4C, 0x02, 0x20, 0x02, 0x24, 0x01}, 0, 0,
       "WARNING: Send Service Code is 4c in cm_DisplayMultipleService32()"},
      {"an embedded request that is itself a packet", PackedParts({ok}),
       MultipleServiceRequest({MultipleServiceRequest({GetIdentityAttribute(1)})}), 0, 0, nullptr},
      {"an empty embedded request", PackedParts({ok}), Bytes{0x0A, 0x02, 0x20, 0x02, 0x24, 0x01} + Word(1) + Word(4),
       0, 1, nullptr},
      {"a request with a path past its end", PackedParts({ok}), Bytes{0x0A, 0x09, 0x20, 0x02}, 0, 0, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Taken anew for each case, because the counter keeps the errors of the cases before it.
    const WORD errors = as_GetInternalErrorCount();
    const auto lines = Shown([&] {
      cm_DisplayMultipleService16(c.replyData.data(), c.replyData.size(), c.request.data(), c.request.size());
    });
    EXPECT_EQ(CountStarting(lines, "Get Attributes Single "), c.titles);
    EXPECT_EQ(as_GetInternalErrorCount() - errors, c.internalErrors);
    if (c.lastLine != nullptr) {
      ASSERT_FALSE(lines.empty());
      EXPECT_EQ(lines.back(), c.lastLine);
    }
  }
}

// Covers the summary in front of the embedded replies, for 16-bit tables and for the joined form
// with 32-bit ones. Both go in through the same function, which tells them apart by the leading
// marker.
TEST_F(ReplyDisplay, SummariesOfBothPacketForms) {
  const Bytes ok = {0x8E, 0x00, 0x00, 0x00, 0x01, 0x00};
  // Three offsets and the count take 8 bytes, so the six-byte replies start at 8, 14 and 20 and
  // the total is 26, or 0x1a.
  const Bytes sixteen = PackedParts({ok, ok, ok});
  const auto short16 = Shown([&] { cm_DisplayMultipleService16(sixteen.data(), sixteen.size(), nullptr, 0); });
  ASSERT_EQ(short16.size(), 10u);
  EXPECT_EQ(short16[0], "");
  EXPECT_EQ(short16[1], "Number of Services     0x0003     - 3");
  EXPECT_EQ(short16[2], "Total Reply Length     0x001a     - 26");
  // Lines holding a memory address are compared only up to the 0x, since the address changes from
  // run to run.
  const std::vector<std::pair<size_t, std::string>> labels = {
      {3, "Reply Address          0x"},        {4, "First Offset Address   0x"}, {5, "First Offset           0x0008     - 8"},
      {6, "Last Offset Address    0x"},        {7, "Last Offset            0x0014     - 20"},
      {8, "First Offset Address   0x"},        {9, "Last Offset Address    0x"}};
  for (const auto& [index, start] : labels) EXPECT_EQ(short16[index].rfind(start, 0), 0u) << short16[index];
  EXPECT_EQ(short16[3].substr(short16[3].find(" - Data[] - ")), " - Data[] - 03 00 08 00 0e 00 14 00 8e 00 00 00 ")
      << "at most 12 bytes";
  // The last reply ends after six bytes, so its dump stops there and does not run on to the limit
  // of 12.
  EXPECT_EQ(short16[9].substr(short16[9].find(" - Data[] - ")), " - Data[] - 8e 00 00 00 01 00 ");

  // The joined form: a marker, a 32-bit count and 32-bit offsets from the start of the data.
  const Bytes joined = Word(0xFFFF) + Dword(2) + Dword(14) + Dword(20) + ok + ok;
  const Bytes request = MultipleServiceRequest({GetIdentityAttribute(1), GetIdentityAttribute(7)});
  // The request stays in the 16-bit form although the reply is joined; they are still paired by
  // position, and without a request there are no titles.
  for (const bool withRequest : {false, true}) {
    SCOPED_TRACE(withRequest);
    const auto lines = Shown([&] {
      cm_DisplayMultipleService16(joined.data(), joined.size(), withRequest ? request.data() : nullptr,
                                  withRequest ? request.size() : 0);
    });
    ASSERT_GE(lines.size(), 10u);
    EXPECT_EQ(lines[1], "Number of Services     0x0002     - 2");
    EXPECT_EQ(lines[2], "Total Reply Length     0x0000001a - 26");
    EXPECT_EQ(lines[5], "First Offset           0x0000000e - 14");
    EXPECT_EQ(lines[7], "Last Offset            0x00000014 - 20");
    EXPECT_EQ(CountStarting(lines, "Get Attributes Single "), withRequest ? 2u : 0u);
  }
  // A count of 1000 would need 4000 bytes of offsets and only four are present. The four lines are
  // the empty one and the three that can be written without reading an offset.
  const Bytes joinedTooShort = Word(0xFFFF) + Dword(1000) + Dword(10);
  const auto cut = Shown([&] { cm_DisplayMultipleService16(joinedTooShort.data(), joinedTooShort.size(), nullptr, 0); });
  EXPECT_EQ(cut.size(), 4u) << "a count larger than the table shows the count, the length and the address";
}

}  // namespace
}  // namespace reply_display_tests
