// The Forward Open and Forward Close field lists against Wireshark's CIP dissector: every value our lists
// show equals the field tshark decodes from the same request or reply. Skipped when tshark, text2pcap or
// mergecap is not installed.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "CipDissector.h"
#include "DisplayTestSupport.h"
#include "TraceCapture.h"
#include "attributes/ServiceDisplay.h"

namespace service_display_tshark_tests {
namespace {

using namespace display_test;

constexpr size_t kCipRequestHeader = 6;  // service, path size, class 6, instance 1
constexpr size_t kCipReplyHeader = 4;    // service, reserved, status, additional status size

// Our field lines as label and value (the label column is 30 characters wide).
std::map<std::string, std::string> FieldValues(const std::string& trace) {
  std::map<std::string, std::string> values;
  for (const std::string& line : Lines(trace)) {
    if (line.size() <= 30) continue;
    std::string label = line.substr(0, 30), value = line.substr(30);
    label.erase(label.find_last_not_of(' ') + 1);
    value.erase(0, value.find_first_not_of(' '));
    values[label] = value;
  }
  return values;
}

std::vector<std::string> Split(const std::string& line) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (size_t end; (end = line.find('|', start)) != std::string::npos; start = end + 1)
    parts.push_back(line.substr(start, end - start));
  parts.push_back(line.substr(start));
  return parts;
}

unsigned long long Number(const std::string& text, int base) { return std::stoull(text, nullptr, base); }

const std::vector<std::string> kServiceDisplayTsharkFields = {"cip.cm.ot_connid", "cip.cm.to_connid",       "cip.cm.conn_serial_num",
                                          "cip.cm.vendor",    "cip.cm.orig_serial_num", "cip.cm.timeout_multiplier",
                                          "cip.cm.otrpi",     "cip.cm.connpath_size"};
// Our label of each field, in the order of kFields.
const std::vector<std::string> kLabels = {"O_to_T Connection ID",
                                          "T_to_O Connection ID",
                                          "Connection Serial Number",
                                          "Originator Vendor ID",
                                          "Originator Serial Number",
                                          "Connect Timeout Multiplier",
                                          "O_to_T RPI",
                                          "IOI EPath"};

class ServiceDisplayDissection : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!cip_dissector::Available() || !cip_dissector::OnPath("mergecap"))
      GTEST_SKIP() << "tshark, text2pcap or mergecap is not installed";
  }

  // Every field tshark decoded in the frame equals the value our list shows for it; answers how many did. In a
  // reply tshark repeats the request's path size, which the reply does not carry.
  size_t Compare(const std::string& frame, const std::map<std::string, std::string>& ours, const char* what,
                 bool reply) {
    const std::vector<std::string> decoded = Split(frame);
    size_t compared = 0;
    for (size_t i = 0; i < kServiceDisplayTsharkFields.size() && i < decoded.size(); ++i) {
      if (decoded[i].empty() || (reply && kLabels[i] == "IOI EPath")) continue;
      const std::string tsharkValue = decoded[i].substr(0, decoded[i].find(','));
      if (kLabels[i] == "IOI EPath") {
        // Our path line shows the size byte (in words) first.
        auto path = std::find_if(ours.begin(), ours.end(),
                                 [](const auto& entry) { return entry.first.rfind("IOI EPath", 0) == 0; });
        if (path == ours.end()) {
          ADD_FAILURE() << what << ": no path line";
          continue;
        }
        EXPECT_EQ(Number(path->second.substr(0, 2), 16), Number(tsharkValue, 0)) << what << " " << kServiceDisplayTsharkFields[i];
      } else {
        auto value = ours.find(kLabels[i]);
        if (value == ours.end()) {
          ADD_FAILURE() << what << ": no line for " << kLabels[i] << " that tshark decodes as " << tsharkValue;
          continue;
        }
        EXPECT_EQ(Number(value->second, 16), Number(tsharkValue, 0)) << what << " " << kServiceDisplayTsharkFields[i];
      }
      ++compared;
    }
    return compared;
  }

  cip_dissector::ScratchFolder scratch_;
  TraceCapture trace_;
};

TEST_F(ServiceDisplayDissection, ForwardOpenAndForwardCloseFieldsEqualTheDissectors) {
  // A Forward Open with a 4-byte route before the Message Router's path, as the PCCC channel sends it.
  const Bytes open = Bytes{0x54, 0x02, 0x20, 0x06, 0x24, 0x01, 0x07, 0xF9} + Dword(0x80001234) + Dword(0x80001235) +
                     Word(0x1234) + Word(1) + Dword(0x00004D2) + Bytes{0x00, 0x00} + Word(500) + Dword(8000000) +
                     Word(0x43F4) + Dword(8000000) + Word(0x43F4) + Bytes{0xA3, 0x04} +
                     Bytes{0x01, 0x00, 0x01, 0x05, 0x20, 0x02, 0x24, 0x01};
  const Bytes openReply = Bytes{0xD4, 0x00, 0x00, 0x00} + Dword(0x80001234) + Dword(0x80001235) + Word(0x1234) +
                          Word(1) + Dword(0x00004D2) + Dword(8000000) + Dword(8000000) + Bytes{0, 0};
  const Bytes close = Bytes{0x4E, 0x02, 0x20, 0x06, 0x24, 0x01, 0x07, 0xF9} + Word(0x1234) + Word(1) +
                      Dword(0x00004D2) + Bytes{0x02, 0x00, 0x20, 0x02, 0x24, 0x01};
  const Bytes closeReply = Bytes{0xCE, 0x00, 0x00, 0x00} + Word(0x1234) + Word(1) + Dword(0x00004D2) + Bytes{0, 0};
  ASSERT_EQ(open[kCipRequestHeader + 35], 0x04) << "the path size follows 35 bytes of fields";

  const std::vector<std::string> frames =
      cip_dissector::DissectExchanges(scratch_.path(), {{open, openReply}, {close, closeReply}}, kServiceDisplayTsharkFields);
  ASSERT_EQ(frames.size(), 4u);

  auto shown = [this](void (*display)(const BYTE*, size_t, const BYTE*, size_t), const Bytes& data, bool reply) {
    trace_.Clear();
    const size_t skip = reply ? kCipReplyHeader : kCipRequestHeader;
    if (reply)
      display(nullptr, 0, data.data() + skip, data.size() - skip);
    else
      display(data.data() + skip, data.size() - skip, nullptr, 0);
    EXPECT_FALSE(trace_.Contains("Not all data used")) << trace_.text();
    return FieldValues(trace_.text());
  };
  EXPECT_EQ(Compare(frames[0], shown(oa_DisplayNewForwardOpen, open, false), "Forward Open request", false), 8u)
      << frames[0];
  EXPECT_EQ(Compare(frames[1], shown(oa_DisplayNewForwardOpen, openReply, true), "Forward Open reply", true), 5u)
      << frames[1];
  EXPECT_EQ(Compare(frames[2], shown(oa_DisplayForwardClose, close, false), "Forward Close request", false), 4u)
      << frames[2];
  EXPECT_EQ(Compare(frames[3], shown(oa_DisplayForwardClose, closeReply, true), "Forward Close reply", true), 3u)
      << frames[3];
}

}  // namespace
}  // namespace service_display_tshark_tests
