// The PCCC responder on the default network: requests at the controller, Unconnected Sends routed to the
// drive (and their route failures), a connection's life from Forward Open to Forward Close, the test
// controls, and frames it cannot read.
#include <gtest/gtest.h>

#include <string>

#include "devicesim/NetworkLoader.h"
#include "devicesim/PcccResponder.h"

namespace devicesim {
namespace {

// Get Attributes All (0x01) with a path of two words: class 1, instance 1, the Identity object.
const Bytes kPcccIdentity = {0x01, 0x02, 0x20, 0x01, 0x24, 0x01};
// Port 2 with a 12-character link address. The 14 bytes are an even number, so no pad byte is
// needed and the hop counts as 7 words.
const Bytes kPcccDriveHop = {0x12, 0x0c, '1', '9', '2', '.', '1', '6', '8', '.', '1', '.', '2', '0'};

// Puts the six-byte head before a CIP request: command 0x0B, status 0, the TNS 0x1234 low byte
// first, and two zeros. A reply has a head of the same size, which is why the tests read its CIP
// part from offset 6.
Bytes PcccUnconnectedFrame(const Bytes& request) {
  Bytes frame{0x0B, 0x00, 0x34, 0x12, 0x00, 0x00};
  frame.insert(frame.end(), request.begin(), request.end());
  return frame;
}

// Wraps a request in an Unconnected Send (0x52) to the Connection Manager, class 6 instance 1.
// Only the low byte of the 16-bit request size is filled in, so the request must stay below 256
// bytes.
Bytes PcccWrappedFrame(const Bytes& request, const Bytes& route) {
  Bytes send{0x52, 0x02, 0x20, 0x06, 0x24, 0x01, 0x08, 0x76, static_cast<uint8_t>(request.size()), 0x00};
  send.insert(send.end(), request.begin(), request.end());
  // The pad byte keeps the route on an even offset and is not counted in the request size written
  // above.
  if (request.size() % 2 != 0) send.push_back(0);
  // The route size is in 16-bit words, 7 for the 14-byte drive hop, so a route must have an even
  // length.
  send.push_back(static_cast<uint8_t>(route.size() / 2));
  send.push_back(0);
  send.insert(send.end(), route.begin(), route.end());
  return PcccUnconnectedFrame(send);
}

Bytes PcccForwardOpenFrame(uint32_t id, const Bytes& route) {
  Bytes open{0x54, 0x02, 0x20, 0x06, 0x24, 0x01, 0x07, 0xF9};
  // Writes the two connection ids low byte first: 0x80001234 becomes 34 12 00 80, and the second
  // id is one higher.
  for (uint32_t value : {id, id + 1}) for (int i = 0; i < 4; ++i) open.push_back(static_cast<uint8_t>(value >> (8 * i)));
  // The first eight bytes are the connection serial number 0x1234, the vendor id 1 and the
  // originator serial number. A Forward Close must repeat them to find this connection.
  const Bytes rest = {0x34, 0x12, 0x01, 0x00, 0xEE, 0xFF, 0xC0, 0x00, 0x00, 0x00, 0xF4, 0x01, 0x40, 0x42, 0x0F, 0x00,
                      0xF4, 0x43, 0x40, 0x42, 0x0F, 0x00, 0xF4, 0x43, 0xA3};
  open.insert(open.end(), rest.begin(), rest.end());
  // Counts the route in words plus two for the class 2, instance 1 path appended below: 14 / 2 + 2
  // = 9 for the drive hop.
  open.push_back(static_cast<uint8_t>(route.size() / 2 + 2));
  open.insert(open.end(), route.begin(), route.end());
  open.insert(open.end(), {0x20, 0x02, 0x24, 0x01});
  return PcccUnconnectedFrame(open);
}

// Reads the product name of an Identity reply whose CIP part starts at cipAt. Four bytes of reply
// head and 14 bytes of fixed attributes come first, then a length byte and the characters. A reply
// that ends before the name does gives an empty string, so the comparison fails without reading
// past the end.
std::string PcccNameIn(const Bytes& reply, size_t cipAt) {
  const size_t at = cipAt + 4 + 14;
  if (reply.size() <= at || reply.size() < at + 1 + reply[at]) return "";
  return std::string(reply.begin() + at + 1, reply.begin() + at + 1 + reply[at]);
}

// Each test gets its own network and responder, so open connections, refusals and status bytes do
// not carry over.
class PcccResponderTest : public ::testing::Test {
 protected:
  std::unique_ptr<Network> network_ = MakeDefaultNetwork();
  PcccResponder responder_;
};

TEST_F(PcccResponderTest, UnconnectedRequestsAndTheirRoutes) {
  const auto atController = responder_.Answer(*network_, PcccUnconnectedFrame(kPcccIdentity));
  ASSERT_TRUE(atController);
  EXPECT_EQ(Bytes(atController->begin(), atController->begin() + 6), (Bytes{0x4B, 0x00, 0x34, 0x12, 0x00, 0x00}));
  EXPECT_EQ((*atController)[6], 0x81);
  // Skips the frame head, the four-byte CIP reply head and the two-byte vendor id to reach the low
  // byte of the device type.
  EXPECT_EQ((*atController)[6 + 4 + 2], 14) << "the controller's device type";
  const auto atDrive = responder_.Answer(*network_, PcccWrappedFrame(kPcccIdentity, kPcccDriveHop));
  ASSERT_TRUE(atDrive);
  EXPECT_EQ((*atDrive)[6], 0x81) << "answered as the request inside";
  EXPECT_EQ(PcccNameIn(*atDrive, 6), "Drive 20");
  const Bytes nobody = {0x12, 0x0c, '1', '9', '2', '.', '1', '6', '8', '.', '1', '.', '9', '9'};
  const auto failed = responder_.Answer(*network_, PcccWrappedFrame(kPcccIdentity, nobody));
  ASSERT_TRUE(failed);
  // The service is 0xD2, that is 0x52 with the reply bit 0x80, and not 0x81: the route failed
  // before any device could answer the inner request. General status 1 comes with one word of
  // additional status.
  EXPECT_EQ(Bytes(failed->begin() + 6, failed->begin() + 10), (Bytes{0xD2, 0x00, 0x01, 0x01}))
      << "the Unconnected Send's own failure";
}

TEST_F(PcccResponderTest, AConnectionFromOpenToClose) {
  const auto opened = responder_.Answer(*network_, PcccForwardOpenFrame(0x80001234, kPcccDriveHop));
  ASSERT_TRUE(opened);
  // A successful Forward Open reply carries 26 bytes of data behind the two heads; the size is
  // checked before the bytes are read.
  ASSERT_GE(opened->size(), 6u + 4u + 26u);
  EXPECT_EQ(Bytes(opened->begin() + 6, opened->begin() + 14), (Bytes{0xD4, 0, 0, 0, 0x34, 0x12, 0x00, 0x80}));
  EXPECT_EQ(responder_.ConnectionCount(), 1u);
  // Behind the head come 0x1234, equal to the low half of the opened id, and 0x1235. The reply
  // repeats these four bytes, so its CIP part starts at 10 instead of 6.
  Bytes connected{0x0A, 0x00, 0x35, 0x12, 0x00, 0x00, 0x34, 0x12, 0x35, 0x12};
  connected.insert(connected.end(), kPcccIdentity.begin(), kPcccIdentity.end());
  const auto reply = responder_.Answer(*network_, connected);
  ASSERT_TRUE(reply);
  EXPECT_EQ(Bytes(reply->begin(), reply->begin() + 10), (Bytes{0x4A, 0x00, 0x35, 0x12, 0x00, 0x00, 0x34, 0x12, 0x35, 0x12}));
  EXPECT_EQ(PcccNameIn(*reply, 10), "Drive 20");
  // The close carries no connection id; it names the connection by the same serial number, vendor
  // and originator serial number as the open.
  const Bytes close = PcccUnconnectedFrame({0x4E, 0x02, 0x20, 0x06, 0x24, 0x01, 0x07, 0xF9, 0x34, 0x12, 0x01, 0x00, 0xEE, 0xFF,
                                   0xC0, 0x00, 0x02, 0x00, 0x20, 0x02, 0x24, 0x01});
  const auto closed = responder_.Answer(*network_, close);
  ASSERT_TRUE(closed);
  EXPECT_EQ((*closed)[6 + 2], 0x00);
  EXPECT_EQ(responder_.ConnectionCount(), 0u);
  const auto again = responder_.Answer(*network_, close);
  EXPECT_EQ((*again)[6 + 2], 0x01) << "no such connection any more";
  // A connected frame for a closed connection still gets a reply, with general status 1 behind the
  // longer head.
  const auto lost = responder_.Answer(*network_, connected);
  EXPECT_EQ((*lost)[10 + 2], 0x01);
}

TEST_F(PcccResponderTest, TestControls) {
  responder_.SetOpenRefusal(0x02, 0x0002);
  const auto refused = responder_.Answer(*network_, PcccForwardOpenFrame(1, kPcccDriveHop));
  // The refusal is the whole CIP part: general status 2, a count of one additional word, and that
  // word, 0x0002, low byte first.
  EXPECT_EQ(Bytes(refused->begin() + 6, refused->end()), (Bytes{0xD4, 0x00, 0x02, 0x01, 0x02, 0x00}));
  EXPECT_EQ(responder_.ConnectionCount(), 0u);
  responder_.SetStatusByte(0x10);
  EXPECT_EQ((*responder_.Answer(*network_, PcccUnconnectedFrame(kPcccIdentity)))[1], 0x10);
  responder_.Reset();
  EXPECT_EQ((*responder_.Answer(*network_, PcccUnconnectedFrame(kPcccIdentity)))[1], 0x00);
}

TEST_F(PcccResponderTest, FramesItCannotReadAreRefused) {
  // A frame without a full head, a known command and at least one request byte gets no reply at
  // all. Once those are present, a malformed request is answered with a CIP error, such as a path
  // said to be 9 words long with one byte following.
  struct Case {
    const char* name;
    Bytes frame;
    bool answered;
  } cases[] = {
      {"too short", {0x0B, 0x00, 0x01}, false},
      {"unknown command", {0x0F, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01}, false},
      {"no request", {0x0B, 0x00, 0x01, 0x00, 0x00, 0x00}, false},
      {"a path past the request", PcccUnconnectedFrame({0x01, 0x09, 0x20}), true},
      {"an Unconnected Send cut short",
       PcccUnconnectedFrame({0x52, 0x02, 0x20, 0x06, 0x24, 0x01, 0x08, 0x76, 0x40, 0x00, 0x01}), true},
      {"a Forward Open cut short", PcccUnconnectedFrame({0x54, 0x02, 0x20, 0x06, 0x24, 0x01, 0x07}), true},
  };
  for (const Case& c : cases) {
    const auto reply = responder_.Answer(*network_, c.frame);
    EXPECT_EQ(reply.has_value(), c.answered) << c.name;
    if (reply) {
      EXPECT_NE((*reply)[6 + 2], 0x00) << c.name << ": answered with an error";
    }
  }
}

}  // namespace
}  // namespace devicesim
