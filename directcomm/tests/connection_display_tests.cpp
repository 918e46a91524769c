// Service displays of connections and transfers: fragmentation headers, Forward Open and Forward Close field
// lists, Register Connection reassembly, transaction ids and memory block addresses.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "DisplayTestSupport.h"
#include "TraceCapture.h"
#include "attributes/ClassRegistrars.h"
#include "attributes/ServiceDisplay.h"

namespace connection_display_tests {
namespace {

using namespace display_test;

std::string Header(const std::string& name, const std::string& value) { return Padded(name, 22) + " " + value; }
// Right-aligns the value in nine columns, so 07 gets seven blanks before it and c0ffee01 gets one.
// The value must not exceed nine characters, or the unsigned subtraction wraps around.
std::string FieldLine(const std::string& label, const std::string& value) {
  return Padded(label, 30) + std::string(9 - value.size(), ' ') + value;
}

// Builds the eight-byte header, starting with version 1, and appends the data. The cases below
// show the types: 0 middle, 1 first, 2 last, 3 single.
Bytes Fragment(BYTE type, WORD objectSpecific, DWORD sizeOrOffset, const Bytes& data = {}) {
  return Bytes{1, type} + Word(objectSpecific) + Dword(sizeOrOffset) + data;
}

class ServiceDisplay : public ::testing::Test {
 protected:
  std::vector<std::string> Shown(const std::function<void()>& display) {
    // Emptied first, so that the lines returned belong to this call alone.
    trace_.Clear();
    display();
    return Lines(trace_.text());
  }
  TraceCapture trace_;
};

class BlockTransferDisplay : public ServiceDisplay {
 protected:
  void SetUp() override {
    // The set of fragmented write services outlives a test. It is emptied before the one service
    // is added and again in TearDown, so neither an earlier test nor this one affects the next.
    oa_ResetFragmentedWriteServices();
    ASSERT_EQ(oa_AddFragmentedWriteService(internal_service::kLargeWrite), 0);
  }
  void TearDown() override { oa_ResetFragmentedWriteServices(); }
};

TEST_F(BlockTransferDisplay, RequestAndReplySides) {
  struct Case {
    const char* what;
    WORD service;
    Bytes request, reply;
    std::vector<std::string> lines;
  };
  // For a first or single packet the data alone counts towards the total transferred: a first
  // packet with the field at 100 and no data shows 0. For the other types the field is an offset
  // and is added: 96 + 2 = 98, and 4 + 1 = 5 even for the unknown type. Object-specific data and
  // the version label appear for first and single packets.
  const std::vector<Case> cases = {
      {"Large Write: the reply is not shown, the request without data shows its size",
       internal_service::kLargeWrite,
       Fragment(1, 0, 100),
       Fragment(3, 0, 0, Bytes{1, 2}),
       {"Fragmentation Header - Command", Header("Flags  [ Version 1 ]", "First Packet"),
        Header("Object Specific Data", "0"), Header("Offset", "100"), Header("Packet Data Size", "0"),
        Header("Total Data Transferred", "0")}},
      {"Block Command request and reply",
       internal_service::kBlockCommand,
       Fragment(3, 7, 4, Bytes{1, 2, 3, 4}),
       Fragment(2, 0, 96, Bytes{5, 6}),
       {"Fragmentation Header - Command", Header("Flags  [ Version 1 ]", "Single Packet"),
        Header("Object Specific Data", "7"), Header("Total Size", "4"), Header("Packet Data Size", "4"),
        Header("Total Data Transferred", "4"), "Fragmentation Header - Reply", Header("Flags  ", "Last Packet"),
        Header("Offset", "96"), Header("Packet Data Size", "2"), Header("Total Data Transferred", "98")}},
      {"a request without data ends before its size",
       internal_service::kLargeRead,
       Fragment(0, 0, 40),
       {},
       {"Fragmentation Header - Command", Header("Flags  ", "Middle Packet"), Header("Offset", "40")}},
      {"a first reply without data ends after the object-specific data",
       internal_service::kLargeRead,
       {},
       Fragment(1, 9, 500),
       {"Fragmentation Header - Reply", Header("Flags  [ Version 1 ]", "First Packet"),
        Header("Object Specific Data", "9")}},
      {"unknown packet type",
       internal_service::kLargeRead,
       Fragment(9, 0, 4, Bytes{1}),
       {},
       {"Fragmentation Header - Command", Header("Flags  ", "Unknown Packet"), Header("Offset", "4"),
        Header("Packet Data Size", "1"), Header("Total Data Transferred", "5")}},
      {"another version or fewer than 8 bytes",
       internal_service::kLargeRead,
       Bytes{2, 1, 0, 0, 0, 0, 0, 0},
       Bytes{1, 3, 0, 0, 0, 0, 0},
       {}},
  };
  // A case leaves one side out by giving empty bytes, which arrive as size 0. The description is
  // printed on failure to tell which case it was.
  for (const Case& c : cases)
    EXPECT_EQ(Shown([&] {
                oa_DisplayBlockTransfer(c.service, c.request.data(), c.request.size(), c.reply.data(), c.reply.size());
              }),
              c.lines)
        << c.what;
}

// The Forward Close request of a connection: ticks, serial, vendor, originator serial and the path.
Bytes CloseRequest(BYTE pathWords, const Bytes& path) {
  // The path length is given in 16-bit words and followed by a reserved byte, so 3 stands for six
  // path bytes and the whole request takes 12 + 6 = 18.
  return Bytes{0x07, 0xF9} + Word(0x1234) + Word(1) + Dword(0xC0FFEE01) + Bytes{pathWords, 0} + path;
}

TEST_F(ServiceDisplay, ForwardCloseFieldLists) {
  const Bytes request = CloseRequest(3, {0x01, 0x00, 0x20, 0x02, 0x24, 0x01});
  // The multi-byte numbers lie low byte first in the data and are shown as one hexadecimal value.
  // The path line counts its length byte and reserved byte too: 2 + 3 * 2 = 8.
  const std::vector<std::string> requestLines = {FieldLine("Priority/Tick Time", "07"),
                                                 FieldLine("Connection Timeout Ticks", "f9"),
                                                 FieldLine("Connection Serial Number", "1234"),
                                                 FieldLine("Originator Vendor ID", "0001"),
                                                 FieldLine("Originator Serial Number", "c0ffee01"),
                                                 Padded("IOI EPath[8]", 30) + "       03 00 01 00 20 02 24 01 "};
  // With no reply the list ends after the request, without the separating empty line.
  EXPECT_EQ(Shown([&] { oa_DisplayForwardClose(request.data(), request.size(), nullptr, 0); }), requestLines);

  const Bytes reply = Word(0x1234) + Word(1) + Dword(0xC0FFEE01) + Bytes{0, 0};
  std::vector<std::string> both = requestLines;
  // The empty entry is the line that separates the request from the reply when both are shown.
  both.insert(both.end(), {"", FieldLine("Connection Serial Number", "1234"), FieldLine("Originator Vendor ID", "0001"),
                           FieldLine("Originator Serial Number", "c0ffee01"), FieldLine("Application Reply Size", "00"),
                           FieldLine("Reserved Byte", "00")});
  EXPECT_EQ(Shown([&] { oa_DisplayForwardClose(request.data(), request.size(), reply.data(), reply.size()); }), both);

  // One byte more than the fields need. It must not vanish silently, so the display closes with a
  // line naming the side that had data left.
  const Bytes longer = reply + Bytes{0xEE};
  EXPECT_EQ(Shown([&] { oa_DisplayForwardClose(nullptr, 0, longer.data(), longer.size()); }).back(),
            "-- Not all data used in oa_DisplayForwardClose_Reply()");
  // A path longer than the data is not shown, and its bytes are left over.
  EXPECT_EQ(Shown([&] { oa_DisplayForwardClose(request.data(), request.size() - 1, nullptr, 0); }).back(),
            "-- Not all data used in oa_DisplayForwardClose_Send()");
}

TEST_F(ServiceDisplay, ForwardOpenSkipsFieldsThatDoNotFit) {
  // Three bytes: the two tick bytes, then the first later field of one byte.
  const Bytes request = {0x0A, 0x0E, 0x01};
  // A field too large for the remaining data is passed over and the walk goes on, so the last
  // byte, 01, ends up in the one-byte multiplier. As each byte has been used, no line about
  // left-over data follows.
  EXPECT_EQ(
      Shown([&] { oa_DisplayNewForwardOpen(request.data(), request.size(), nullptr, 0); }),
      (std::vector<std::string>{FieldLine("Priority/Tick Time", "0a"), FieldLine("Connection Timeout Ticks", "0e"),
                                FieldLine("Connect Timeout Multiplier", "01")}));
  // A reply of five bytes: the first id, then the reply size byte, the first later field that fits.
  const Bytes reply = Dword(0x80001234) + Bytes{0x42};
  // The same rule on the reply side: the id takes four bytes, and the 0x42 left over is too short
  // for the wider fields that come before the size byte.
  EXPECT_EQ(Shown([&] { oa_DisplayNewForwardOpen(nullptr, 0, reply.data(), reply.size()); }),
            (std::vector<std::string>{FieldLine("O_to_T Connection ID", "80001234"),
                                      FieldLine("Application Reply Size", "42")}));
}

// Puts the transaction's total size and this packet's offset, four bytes each, in front of the
// data.
Bytes RegisterPacket(DWORD total, DWORD offset, const Bytes& data) { return Dword(total) + Dword(offset) + data; }

// The three lines shown for each packet with a complete header, whether its data is accepted or
// not. The length is that of the data without the eight header bytes.
std::vector<std::string> PacketLines(DWORD total, DWORD offset, size_t length) {
  return {Padded("Transaction Size", 20) + std::to_string(total),
          Padded("Transaction Offset", 20) + std::to_string(offset),
          Padded("Packet Data Size", 20) + std::to_string(length)};
}

TEST_F(ServiceDisplay, RegisterConnectionReassembly) {
  const Bytes transaction = WideText("alice") + WideText("ws-7") + WideText("auth");
  const DWORD total = static_cast<DWORD>(transaction.size());
  // The cut at byte 20 leaves neither part complete, so the names can appear only once both have
  // been joined.
  const Bytes first(transaction.begin(), transaction.begin() + 20), rest(transaction.begin() + 20, transaction.end());
  const std::vector<std::string> names = {Padded("UserName[5]", 20) + "alice", Padded("ComputerName[4]", 20) + "ws-7",
                                          Padded("SecurityServer[4]", 20) + "auth"};
  const char* info = "INFO: Bad Total Transaction Size in oa_DisplayRegisterConnection() !";
  auto show = [this](const Bytes& packet) {
    return Shown([&] { oa_DisplayRegisterConnection(packet.data(), packet.size()); });
  };
  // Takes the first list by value and can therefore extend and return it without touching the
  // caller's.
  auto with = [](std::vector<std::string> lines, const std::vector<std::string>& more) {
    lines.insert(lines.end(), more.begin(), more.end());
    return lines;
  };

  // A packet that starts a transaction shows its own lines and no names. Those follow with the
  // packet whose data brings the sum up to the total, here 20 plus the rest.
  EXPECT_EQ(show(RegisterPacket(total, 0, first)), PacketLines(total, 0, 20));
  EXPECT_EQ(show(RegisterPacket(total, 20, rest)), with(PacketLines(total, 20, rest.size()), names));

  // A second packet with another total is refused, its bytes kept out; the transaction in progress goes on.
  EXPECT_EQ(show(RegisterPacket(total, 0, first)), PacketLines(total, 0, 20));
  // Filled with 0xFF so that any byte wrongly copied would spoil the names, which the next packet
  // must still show intact.
  EXPECT_EQ(show(RegisterPacket(total + 1, 20, Bytes(rest.size(), 0xFF))),
            with(PacketLines(total + 1, 20, rest.size()), {info}));
  EXPECT_EQ(show(RegisterPacket(total, 20, rest)), with(PacketLines(total, 20, rest.size()), names));

  // A packet past the buffer is dropped and the transaction abandoned until the next start.
  EXPECT_EQ(show(RegisterPacket(3000, 0, first)), PacketLines(3000, 0, 20));
  // The data would end at 2040 + 9 = 2049. That lies within the announced total of 3000, so it is
  // the buffer and not the total that sets the limit.
  EXPECT_EQ(show(RegisterPacket(3000, 2040, Bytes(9, 0))), with(PacketLines(3000, 2040, 9), {info}));
  // This packet would fit at offset 20 and has the matching total, but the transaction it belongs
  // to was dropped by the packet before it.
  EXPECT_EQ(show(RegisterPacket(3000, 20, rest)), with(PacketLines(3000, 20, rest.size()), {info}));
  // A whole packet starts afresh, from the buffer's start whatever its offset.
  EXPECT_EQ(show(RegisterPacket(total, 0, transaction)), with(PacketLines(total, 0, transaction.size()), names));
  // The data is as long as the total, so the packet counts as whole and its offset of 2040 is not
  // used for placing it; otherwise it would run past the buffer like the one above.
  EXPECT_EQ(show(RegisterPacket(total, 2040, transaction)), with(PacketLines(total, 2040, transaction.size()), names));
  // Seven bytes cannot hold the two four-byte numbers, so nothing is shown, not even a message.
  EXPECT_EQ(show(Bytes{1, 2, 3, 4, 5, 6, 7}), std::vector<std::string>{});
}

TEST_F(ServiceDisplay, RegisterConnectionTextsAreCutAndBounded) {
  // The first text is longer than the display allows, and the last one is empty.
  const Bytes longName = WideText(std::string(600, 'u')) + WideText("pc") + WideText("");
  const Bytes packet = RegisterPacket(static_cast<DWORD>(longName.size()), 0, longName);
  const std::vector<std::string> lines = Shown([&] { oa_DisplayRegisterConnection(packet.data(), packet.size()); });
  ASSERT_EQ(lines.size(), 6u);
  // The shown text is cut at 512 characters, and the label gives the cut length. The walk still
  // has to step over all 600, or the next name would not be read as pc.
  EXPECT_EQ(lines[3], Padded("UserName[512]", 20) + std::string(512, 'u'));
  EXPECT_EQ(lines[4], Padded("ComputerName[2]", 20) + "pc");
  // An empty text keeps its line, with length 0 and nothing after the padding.
  EXPECT_EQ(lines[5], Padded("SecurityServer[0]", 20));

  // A text that would run past the transaction ends the walk.
  const Bytes cut = WideText("bob") + Word(40) + Bytes{'x', 0};
  const Bytes short_ = RegisterPacket(static_cast<DWORD>(cut.size()), 0, cut);
  const std::vector<std::string> shortLines =
      Shown([&] { oa_DisplayRegisterConnection(short_.data(), short_.size()); });
  // Three packet lines and one name: what was read before the bad text stays, and no line is
  // started for the one that does not fit.
  ASSERT_EQ(shortLines.size(), 4u);
  EXPECT_EQ(shortLines[3], Padded("UserName[3]", 20) + "bob");
}

TEST_F(ServiceDisplay, TransactionAndMemoryBlock) {
  struct Case {
    const char* what;
    std::function<void()> display;
    std::vector<std::string> lines;
  };
  // Transaction ids and addresses take four bytes. The two-byte id stands for a request too short
  // to carry one.
  const Bytes id = Dword(77), shortId = Word(1), block = Word(3), address = Dword(0x1000);
  // The id is taken from the reply when the request is too short for it, and is shown in decimal,
  // while an address gets eight hexadecimal digits. Block and address are shown independently:
  // three address bytes leave the block text alone, with its trailing blank, and with neither
  // present no line is written.
  const std::vector<Case> cases = {
      {"transaction id of the request",
       [&] { oa_DisplayTransactionStart(id.data(), id.size(), nullptr, 0); },
       {"Transaction ID    77"}},
      {"transaction id of the reply",
       [&] { oa_DisplayTransactionStart(shortId.data(), shortId.size(), id.data(), id.size()); },
       {"Transaction ID    77"}},
      {"no transaction id", [&] { oa_DisplayTransactionStart(shortId.data(), shortId.size(), nullptr, 0); }, {}},
      {"block and address",
       [&] { oa_DisplayGetMemoryBlockAddress(block.data(), block.size(), address.data(), address.size()); },
       {"Block Number 3 Memory Address 00001000"}},
      {"address only",
       [&] { oa_DisplayGetMemoryBlockAddress(nullptr, 0, address.data(), address.size()); },
       {"Memory Address 00001000"}},
      {"short address",
       [&] { oa_DisplayGetMemoryBlockAddress(block.data(), block.size(), address.data(), 3); },
       {"Block Number 3 "}},
      {"neither", [&] { oa_DisplayGetMemoryBlockAddress(nullptr, 0, address.data(), 3); }, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(Shown(c.display), c.lines) << c.what;
}

}  // namespace
}  // namespace connection_display_tests
