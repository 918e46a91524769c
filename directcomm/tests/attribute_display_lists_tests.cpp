// Displays of several attributes and of the classes with displays of their own, on the project's templates:
// Get Attributes All data, Get Attribute List replies, the identity displays and the online device trace,
// the port and TCP/IP interface attributes, and the data table's attribute 4.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AttributeTestSupport.h"
#include "DisplayTestSupport.h"
#include "attributes/AttributeConversion.h"
#include "attributes/AttributeDisplay.h"
#include "cip/CountedMemory.h"
#include "cip/DebugStop.h"

namespace {

using display_test::Bytes;
using display_test::operator+;
using display_test::Word;
using display_test::Dword;
using display_test::Lines;
using display_test::Text;

// A name of 40 characters or more gets no padding, and the size test also keeps the unsigned 40 -
// name.size() from wrapping round. "VendorId" has 8 characters, so 32 spaces follow it.
std::string Row(const std::string& name, const std::string& value) {
  return name + std::string(name.size() < 40 ? 40 - name.size() : 0, ' ') + value;
}

// Fifteen bytes come before the name: three words, two revision bytes, the status word, a
// four-byte serial number and the length byte. The size checks in the tests build on this 15, and
// the one-byte length limits a name to 255 characters.
Bytes IdentityReply(const std::string& name) {
  return Word(0x002F) + Word(0x000C) + Word(0x0041) + Bytes{3, 12} + Word(0x0060) + Dword(0xC0FFEE01) +
         Bytes{static_cast<BYTE>(name.size())} + Text(name);
}

// These rows are the fixed values of IdentityReply in displayed form, 0x002F as 47 and 0x0041 as
// 65, so the two functions must change together.
std::vector<std::string> IdentityLines(const std::string& name) {
  return {Row("VendorId", "47"),        Row("DeviceType", "12"),   Row("ProductCode", "65"),
          Row("MajorRevision", "3"),    Row("MinorRevision", "12"), Row("Status", "0060h"),
          Row("SerialNumber", "c0ffee01h"), Row("ProductNameLength", std::to_string(name.size())),
          Row("ProductName", name.empty() ? "<null>" : name)};
}

class ProjectTemplateDisplays : public AttributeLibraryTest {
 protected:
  // The templates are selected and the tables cleared before the classes are requested. A class
  // that does not load ends the test here instead of giving confusing text differences later, and
  // the last Clear drops anything that loading wrote to the trace.
  void SetUp() override {
    AttributeLibraryTest::SetUp();
    UseProjectTemplates();
    oa_ClearAttributeTables();
    for (WORD classId : {1, 244, 245}) ASSERT_NE(ap_GetClassTemplate(classId, 0), nullptr) << classId;
    trace_.Clear();
  }
};

TEST_F(ProjectTemplateDisplays, GetAttributesAllInTemplateOrder) {
  const Bytes reply = IdentityReply("Ethernet Adapter");
  trace_.Clear();
  // The result is the number of bytes displayed: 15 fixed bytes and 16 of the name make 31, the
  // whole reply.
  EXPECT_EQ(oa_DisplayAttributesAll(1, 1, reply.data(), reply.size()), reply.size());
  EXPECT_EQ(Lines(trace_.text()), IdentityLines("Ethernet Adapter"));
}

TEST_F(ProjectTemplateDisplays, GetAttributeListReplyShowsFailuresThenValuesInReplyOrder) {
  // Attribute 6 answers, attribute 7 is not supported, attribute 1 answers.
  const Bytes reply = Word(3) + Word(6) + Bytes{0, 0} + Dword(0x12345678) + Word(7) + Bytes{0x14, 0} + Word(1) +
                      Bytes{0, 0} + Word(0x002F);
  // Taken before the call, so that the comparison at the end shows only what this display
  // allocated and did not give back.
  const DWORD outstanding = as_GetMemoryCounters().amount;
  trace_.Clear();
  EXPECT_EQ(oa_DisplayGetAttributeListReply(1, 1, reply.data(), reply.size()), reply.size());
  // The failure of attribute 7 comes first although it lies between the other two in the reply.
  // The values keep the reply's order, so attribute 6 stands before attribute 1.
  EXPECT_EQ(Lines(trace_.text()), (std::vector<std::string>{"Attribute Not Supported at Number 7 ",
                                                            Row("SerialNumber", "12345678h"), Row("VendorId", "47")}));
  EXPECT_EQ(as_GetMemoryCounters().amount, outstanding) << "both buffers are returned";
}

TEST_F(ProjectTemplateDisplays, GetAttributeListStatusesBeyondTheirBuffer) {
  // Two attributes (a status buffer of 2 x 4 + 500 bytes); the first fails with 255 extended status words.
  const Bytes reply = Word(2) + Word(7) + Bytes{0x14, 255} + Bytes(510, 0) + Word(1) + Bytes{0, 0} + Word(0x002F);
  const WORD errors = as_GetInternalErrorCount();
  trace_.Clear();
  // The extended status alone takes 255 x 2 = 510 bytes, more than the 508 of the status buffer.
  // The display must report this once and count one internal error; its return value is left open.
  oa_DisplayGetAttributeListReply(1, 1, reply.data(), reply.size());
  EXPECT_NE(trace_.text().find("ERROR: oa_Format_GetList_BlockCommand() - pStatusData[] buffer too small!"),
            std::string::npos)
      << trace_.text();
  EXPECT_EQ(as_GetInternalErrorCount(), errors + 1);
}

TEST_F(ProjectTemplateDisplays, IdentityDisplayAndItsShortData) {
  const Bytes reply = IdentityReply("Drive");
  trace_.Clear();
  // 15 bytes up to and including the name length, then the 5 characters of "Drive". This display
  // has its own names and a narrower column, so Row does not fit here.
  EXPECT_EQ(oa_DisplayIdentity(reply.data(), reply.size()), 15u + 5u);
  EXPECT_EQ(Lines(trace_.text()),
            (std::vector<std::string>{"Vendor                     47", "Product Type               12",
                                      "Product Code               65", "Major Revision              3",
                                      "Minor Revision             12", "Status                   0060h",
                                      "Serial Number        c0ffee01h", "Product Name         Drive"}));
  // Too short for a field: the length that field needs.
  const size_t needs[] = {2, 2, 4, 4, 6, 6, 7, 8, 10, 10, 14, 14, 14, 14, 15, 20, 20, 20, 20};
  // The index is the number of bytes given. With 8 or 9 bytes the status word is incomplete and 10
  // are needed; from 15 on the length byte is readable, so the need becomes 15 + 5 = 20.
  for (size_t length = 0; length < std::size(needs); ++length) {
    // Each prefix gets a vector of its own, so no valid bytes of the longer reply lie behind it to
    // hide a read past the end.
    const Bytes exact(reply.begin(), reply.begin() + static_cast<long>(length));
    EXPECT_EQ(oa_DisplayIdentity(exact.data(), exact.size()), needs[length]) << length;
  }
}

TEST_F(ProjectTemplateDisplays, OnlineDeviceTraceForShortAndLongNames) {
  const WORD errors = as_GetInternalErrorCount();
  const Bytes shortName = IdentityReply("Drive 2000");  // 10 characters
  trace_.Clear();
  oa_DisplayOnlineDeviceInfo(shortName.data(), shortName.size());
  // The empty first entry is the blank line written before the heading. The nine identity rows
  // that follow are the same as in the Get Attributes All display.
  std::vector<std::string> expected = {"", "Online Device Object Info"};
  const std::vector<std::string> identity = IdentityLines("Drive 2000");
  expected.insert(expected.end(), identity.begin(), identity.end());
  EXPECT_EQ(Lines(trace_.text()), expected);

  // 40 characters: more than the identity record holds; the record's 90 bytes are shown.
  const std::string longName(40, 'N');
  const Bytes longReply = IdentityReply(longName);
  trace_.Clear();
  oa_DisplayOnlineDeviceInfo(longReply.data(), longReply.size());
  const std::vector<std::string> lines = Lines(trace_.text());
  // An assertion, because fixed indexes follow: the error line, one more line, the heading at
  // index 2 and nine identity rows at 3 to 11.
  ASSERT_EQ(lines.size(), 12u);
  EXPECT_EQ(lines[0], "ERROR: Online Device Product Name string is too large!");
  EXPECT_EQ(lines[2], "Online Device Object Info");
  EXPECT_EQ(lines[11], Row("ProductName", longName));
  // The oversized name is reported in the trace only and does not raise the internal error count.
  EXPECT_EQ(as_GetInternalErrorCount(), errors);

  trace_.Clear();
  // 22 bytes are enough for every fixed field, so it is the vendor number 0 that keeps the display
  // silent. The null pointer with a size of 90 must print nothing either, and one check covers
  // both calls.
  const Bytes noVendor = Word(0) + Bytes(20, 1);
  oa_DisplayOnlineDeviceInfo(noVendor.data(), noVendor.size());
  oa_DisplayOnlineDeviceInfo(nullptr, 90);
  EXPECT_EQ(trace_.text(), "");
}

TEST_F(ProjectTemplateDisplays, InterfaceConfigurationAndHostName) {
  const Bytes configuration = Dword(0xC0A8010A) + Dword(0xFFFFFF00) + Dword(0xC0A80101) + Dword(0x08080808) +
                              Dword(0) + Word(7) + Text("plant.a") + Bytes{0};
  trace_.Clear();
  // 20 bytes of addresses, 2 of length and 7 of name make 29. The closing zero byte is not part of
  // the counted name and stays unused.
  EXPECT_EQ(oa_DisplayAttributeData(245, 1, 5, configuration.data(), configuration.size()), configuration.size() - 1);
  EXPECT_EQ(Lines(trace_.text()),
            (std::vector<std::string>{"InterfaceConfiguration Structure:", Row("  IpAddress", "c0a8010ah"),
                                      Row("  NetworkMask", "ffffff00h"), Row("  GatewayAddress", "c0a80101h"),
                                      Row("  NameServer", "08080808h"), Row("  NameServer2", "00000000h"),
                                      Row("  DomainNameLength", "7"), Row("  DomainName", "plant.a")}));
  // A length above 126 stands for the rest of the data.
  const Bytes rest = Bytes(20, 0) + Word(0xFFFF) + Text("rest");
  trace_.Clear();
  // 0xFFFF is above the limit, so the 4 bytes left after the length become the name and all 26
  // bytes are used.
  EXPECT_EQ(oa_DisplayAttributeData(245, 1, 5, rest.data(), rest.size()), rest.size());
  EXPECT_EQ(Lines(trace_.text()).back(), Row("  DomainName", "rest"));
}

TEST_F(ProjectTemplateDisplays, PortAttributesWithDisplaysOfTheirOwn) {
  struct Case {
    WORD instance, attribute;
    Bytes data;
    std::vector<std::string> lines;
  };
  // Attribute 9 appears twice because the instance selects the display: instance 1 shows a chassis
  // identity, instance 0 a list of port type and number pairs. In attribute 3 the count 2 is in
  // words, so four path bytes follow.
  const Case cases[] = {
      {1, 7, Bytes{0x12, 0x08} + Text("10.1.1.1"),
       {Row("Port Number / Node Address",
            "Port 02  Size 08  Data[8]: 31 30 2e 31 2e 31 2e 31   IP Address: 10.1.1.1")}},
      {1, 7, Bytes{0x01, 0x05}, {Row("Port Number / Node Address", "Port 01  Slot 05")}},
      {1, 3, Word(2) + Bytes{0x20, 0xF5, 0x24, 0x01},
       {"Physical Link Object", "  Path[2]:", Row("    Data[0]", "20h"), Row("    Data[1]", "f5h"),
        Row("    Data[2]", "24h"), Row("    Data[3]", "01h")}},
      {1, 9, Bytes{0x34, 0x04} + Word(1) + Word(14) + Word(0x56) + Bytes{20, 11},
       {"Chassis Identity", Row("  Vendor ID", "1"), Row("  Device Type", "14"), Row("  Product Code", "86"),
        Row("  Major Revision", "20"), Row("  Minor Revision", "11")}},
      {0, 9, Word(4) + Word(1) + Word(5) + Word(2),
       {"Port Instance Info", Row("Port   Type", "4"), Row("Port Number", "1"), Row("Port   Type", "5"),
        Row("Port Number", "2")}},
  };
  for (const Case& c : cases) {
    trace_.Clear();
    EXPECT_EQ(oa_DisplayAttributeData(244, c.instance, c.attribute, c.data.data(), c.data.size()), c.data.size())
        << c.attribute;
    EXPECT_EQ(Lines(trace_.text()), c.lines) << c.attribute;
  }
}

TEST_F(ProjectTemplateDisplays, ClassesWithoutTemplatesButWithDisplays) {
  trace_.Clear();
  const Bytes state = Dword(2);
  // With no template to supply a name, the row is called "Attribute 26", and the value 2 gets its
  // state text behind it.
  EXPECT_EQ(oa_DisplayAttributeData(142, 1, 26, state.data(), state.size()), 4u);
  EXPECT_EQ(Lines(trace_.text()), (std::vector<std::string>{Row("Attribute 26", "2  Downloading")}));
  // After the count the data holds all port numbers, then all O_T values, then all T_O values. The
  // display regroups them by port: port 1 gets 100 and 300, port 2 gets 200 and 400.
  const Bytes timeouts = Word(2) + Word(1) + Word(2) + Word(100) + Word(200) + Word(300) + Word(400);
  trace_.Clear();
  EXPECT_EQ(oa_DisplayAttributeData(192, 1, 19, timeouts.data(), timeouts.size()), timeouts.size());
  EXPECT_EQ(Lines(trace_.text()),
            (std::vector<std::string>{"Connection Timeouts Structure:", Row("  Timeouts Port Count", "2"),
                                      Row("  Timeouts Port Number[0]", "1"), Row("  Timeouts_O_T[0]", "100"),
                                      Row("  Timeouts_T_O[0]", "300"), Row("  Timeouts Port Number[1]", "2"),
                                      Row("  Timeouts_O_T[1]", "200"), Row("  Timeouts_T_O[1]", "400")}));
  trace_.Clear();
  // A result of 0 together with an empty trace means that nothing was displayed. The next call
  // gets the same for class 1, whose template is loaded, with an attribute number it does not
  // know.
  EXPECT_EQ(oa_DisplayAttributeData(300, 1, 1, state.data(), state.size()), 0u) << "no template";
  EXPECT_EQ(oa_DisplayAttributeData(1, 1, 0x7FFF, state.data(), state.size()), 0u);
  EXPECT_EQ(trace_.text(), "");
}

TEST_F(ProjectTemplateDisplays, DataTableAttribute4) {
  WriteTemplate("CIP106r01v01.ADF", TemplateHeader("DataTable") + ".NUMBER = 4\nSize BITS16|DEC 1 END 1\n"
                                                                  ".ENDIA\n.ENDCA\n");
  const Bytes data = Word(0x1234) + Word(0x5678);
  WORD value = 0;
  // Four bytes are given, but the attribute is a single 16-bit value, so 2 are used and the second
  // word is ignored.
  EXPECT_EQ(oa_ParseDataTableAttribute4(data.data(), data.size(), &value), 2u) << trace_.text();
  EXPECT_EQ(value, 0x1234);
  // The result is still the field size 2, although only one byte was there. That byte is the low
  // one, so 0x34 arrives with a zero high byte.
  EXPECT_EQ(oa_ParseDataTableAttribute4(data.data(), 1, &value), 2u) << "one byte shown";
  EXPECT_EQ(value, 0x34);
}

}  // namespace
