// The configuration script messages and the script signature checked against decoders nobody on the project
// wrote: each kind of message, sent as an EtherNet/IP request, decodes in Wireshark's CIP dissector to the
// service, class, instance and attribute the writer meant; the signature is a time-based UUID whose bytes read
// as its text does, by libuuid. Skipped where tshark, text2pcap or libuuid is missing.
#include <algorithm>
#include <cstdio>
#include <map>

#include "CipDissector.h"
#include "config_script_fixture.h"
#ifdef KPL_HAVE_LIBUUID
#include <uuid/uuid.h>
#endif

namespace {

using config_script_test::Bytes;

// One request as the dissector saw it, each number as decimal text. A field stays empty when the
// packet shows none, as for a command whose path ends at the instance.
struct Decoded {
  std::string service;
  std::string classId;
  std::string instance;
  std::string attribute;
  bool operator==(const Decoded&) const = default;
};

// Lets a failed comparison of whole vectors print readable requests instead of raw bytes.
std::ostream& operator<<(std::ostream& out, const Decoded& d) {
  return out << "service " << d.service << " class " << d.classId << " instance " << d.instance << " attribute "
             << d.attribute;
}

// Reads the PDML line by line instead of parsing the XML: a packet line opens a new entry, and the
// field lines after it fill that entry. It relies on a field's name and show attributes standing
// on one line.
std::vector<Decoded> DecodedRequests(const std::filesystem::path& pdml) {
  std::ifstream in(pdml);
  std::vector<Decoded> packets;
  for (std::string line; std::getline(in, line);) {
    if (line.find("<packet>") != std::string::npos) {
      packets.emplace_back();
      continue;
    }
    const std::string name = cip_dissector::Attribute(line, "name");
    // Fields ahead of the first packet have no entry to go to, and rfind with position 0 tests for
    // the prefix alone.
    if (packets.empty() || name.rfind("cip.", 0) != 0) continue;
    Decoded& d = packets.back();
    std::string* field = name == "cip.sc"          ? &d.service
                         : name == "cip.class"     ? &d.classId
                         : name == "cip.instance"  ? &d.instance
                         : name == "cip.attribute" ? &d.attribute
                                                   : nullptr;
    // The first value of a field wins, so a later field of the same name in the packet cannot
    // replace it.
    if (field == nullptr || !field->empty()) continue;
    // Base 0 lets stoull take hexadecimal and decimal alike, so 0x4b becomes "75". An empty text
    // is passed on as it is, because stoull would throw on it.
    const std::string show = cip_dissector::Attribute(line, "show");
    *field = show.empty() ? show : std::to_string(std::stoull(show, nullptr, 0));
  }
  return packets;
}

class ConfigScriptExternalTest : public config_script_test::ConfigScriptFixture {};

TEST_F(ConfigScriptExternalTest, EveryKindOfMessageDecodesInWiresharksCipDissector) {
  if (!cip_dissector::Available()) GTEST_SKIP() << "tshark or text2pcap is not installed";
  CDriveInterface& model = Model();
  const LONG drive = DeviceAt(1, 20, 0, 3, 1);
  const LONG adapter = DeviceAt(2, 0, 9, 2, 2);
  SetGenericBytes(drive, 3019, Bytes(66, 0x11));
  // Types 1, 17 and 33 on the first channel; 3 and 30 on the second of two.
  SetGenericBytes(adapter, 3043, {1, 0x34, 0x12, 7, 1, 0xAA, 17, 0x00, 0x01, 3, 2, 0xBB, 0xCC, 33, 5, 0, 9, 1, 0xDD, 0});
  const LONG dual = DeviceAt(3, 160, 128, 1, 1);
  // Types 3 and 30 change class on the second channel, so this stream must come out as classes 159
  // and 160 rather than 147 and 158.
  SetGenericBytes(dual, 3044, {3, 2, 0, 1, 2, 0x01, 0x02, 30, 4, 0, 2, 1, 0x10, 0});
  model.m_lPortSafetyPassword[4] = 99;
  int written = 0;
  IConfigScript* script = Script();
  // The 1 before the last argument forces the write, so each script is made whatever the host
  // already holds.
  ASSERT_EQ(model.WriteConfigObjectToConfigScript(script, 1, 1, 0, 1, &written), 1);
  ASSERT_EQ(model.WriteConfigObjectToConfigScript(script, 1, 2, 1, 1, &written), 1);
  ASSERT_EQ(model.WriteSingleMessagesToConfigScript(script, 2, 1, 0, 1, &written), 1);
  ASSERT_EQ(model.WriteSingleMessagesToConfigScript(script, 3, 3, 1, 1, &written), 1);
  ASSERT_EQ(model.WriteSetPasswordToConfigScript(script, 4, 1, &written), 1);
  ASSERT_EQ(model.WriteClearFaultCommandToConfigScript(script, 2, 1, &written), 1);
  ASSERT_EQ(model.WriteResetDelayClearHostFaultToConfigScript(script, 2, 1, &written), 1);
  ASSERT_EQ(model.WriteSetSemaphoreToConfigScript(script, &written), 1);
  ASSERT_EQ(model.WriteSignatureToConfigScript(script, 1), 1);

  struct Expected {
    LONG script;
    Decoded decoded;
  };
  // Numbers are decimal: service 16 is 0x10 and 75 is 0x4B, instance 4660 is 0x1234 from the bytes
  // 0x34, 0x12. A script listed several times stands for its messages in order, so the rows of one
  // script must keep their sequence.
  const std::vector<Expected> expected = {
      {10, {"16", "158", "1", "5"}},   {11, {"16", "160", "1", "5"}},   {20, {"16", "146", "4660", "7"}},
      {20, {"16", "148", "256", "3"}}, {20, {"16", "153", "5", "9"}},   {21, {"16", "159", "2", "1"}},
      {21, {"16", "160", "4", "2"}},   {50, {"16", "147", "13", "9"}},  {50, {"16", "147", "17", "9"}},
      {60, {"16", "151", "0", "3"}},   {61, {"16", "151", "0", "3"}},   {62, {"75", "151", "0", ""}},
      {101, {"16", "146", "0", "38"}}, {150, {"75", "146", "0", ""}},
  };
  std::vector<std::vector<BYTE>> requests;
  std::vector<Decoded> wanted;
  std::map<LONG, size_t> next;  // the next message of each script
  for (const Expected& e : expected) {
    const std::vector<host::ScriptMessage> messages = Messages(e.script);
    size_t& index = next[e.script];
    while (index < messages.size() && messages[index].kind == kScriptMessageDelay) ++index;
    // Delays were stepped over because they are waits between messages and have no request to
    // dissect. Running out of messages here means the script holds fewer requests than the table
    // expects.
    ASSERT_LT(index, messages.size()) << "script " << e.script;
    const host::ScriptMessage& message = messages[index++];
    // A CIP request is the service, the path length in 16-bit words, the path and the data. A path
    // of 8 bytes therefore counts as 4.
    std::vector<BYTE> request = {message.service, static_cast<BYTE>(message.path.size() / 2)};
    request.insert(request.end(), message.path.begin(), message.path.end());
    request.insert(request.end(), message.data.begin(), message.data.end());
    requests.push_back(request);
    wanted.push_back(e.decoded);
  }
  cip_dissector::ScratchFolder folder;
  ASSERT_FALSE(folder.path().empty());
  const std::filesystem::path pdml = cip_dissector::DissectToPdml(folder.path(), requests);
  ASSERT_FALSE(pdml.empty()) << "the dissector did not run";
  // Packets come out in the order the requests went in, so the two vectors compare entry by entry,
  // their sizes included.
  EXPECT_EQ(DecodedRequests(pdml), wanted);
}

TEST_F(ConfigScriptExternalTest, TheSignatureIsATimeBasedUuidStoredInItsTextOrder) {
#ifndef KPL_HAVE_LIBUUID
  GTEST_SKIP() << "libuuid is not installed";
#else
  CDriveInterface& model = Model();
  ASSERT_EQ(model.WriteSignatureToConfigScript(Script(), 1), 1);
  // A copy, since the second write below replaces the stored signature and the last check compares
  // the two.
  const Bytes first = Stored().signatures.at(100).bytes;
  ASSERT_EQ(first.size(), 16u);
  // In text order byte 6 is the high byte of the third group. Had that group been stored as a
  // little-endian integer, the version would sit in byte 7.
  EXPECT_EQ(first[6] >> 4, 1) << "version 1 in the high nibble of byte 6";
  EXPECT_EQ(first[8] >> 6, 2) << "variant bits 10 in byte 8";

  // libuuid reads the bytes as the text of a UUID made by the platform right after: the same clock sequence and
  // node, the same version, a time field that only moved on.
  UUID next{};
  ASSERT_EQ(UuidCreateSequential(&next), RPC_S_OK);
  char ours[37] = {};
  uuid_t raw;
  std::copy(first.begin(), first.end(), raw);
  uuid_unparse_upper(raw, ours);
  char theirs[40];
  // The first three groups are integers in the platform's UUID and are printed as numbers, while
  // Data4 is already a row of bytes. The result is in the same upper-case form as libuuid's text.
  std::snprintf(theirs, sizeof theirs, "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X",
                static_cast<unsigned>(next.Data1), next.Data2, next.Data3, next.Data4[0], next.Data4[1],
                next.Data4[2], next.Data4[3], next.Data4[4], next.Data4[5], next.Data4[6], next.Data4[7]);
  // The first 14 characters are the low and middle time groups with their dashes, which move on
  // between the two calls. What is left is the version with the top of the time, the clock
  // sequence and the node.
  EXPECT_EQ(std::string(ours).substr(14), std::string(theirs).substr(14)) << ours << " vs " << theirs;
  EXPECT_EQ(uuid_type(raw), UUID_TYPE_DCE_TIME);
  EXPECT_EQ(uuid_variant(raw), UUID_VARIANT_DCE);
  uuid_t parsed;
  // Parsing the text must give back the stored bytes, which shows that they lie in text order.
  ASSERT_EQ(uuid_parse(ours, parsed), 0);
  EXPECT_TRUE(std::equal(first.begin(), first.end(), parsed));

  // Every signature is a new one.
  ASSERT_EQ(model.WriteSignatureToConfigScript(Script(), 1), 1);
  EXPECT_NE(Stored().signatures.at(100).bytes, first);
#endif
}

}  // namespace
