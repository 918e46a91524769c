// The property over generated edits of network files, drawn from the loader's grammar (GrammarEdits.h): each
// edit is refused naming its line and element, or taken with the meaning the edit must keep (the network's every
// device, value and link compared). CI runs a few hundred edits; KPL_NETWORK_EDITS=N runs N.
#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <limits>
#include <sstream>

#include "GrammarEdits.h"
#include "devicesim/NetworkLoader.h"
#include "kpl/base/utf.h"
#include "kpl/kpltest.h"

namespace devicesim {
namespace {

using testsupport::AttributeRule;
using testsupport::ValueKind;

constexpr int64_t kIntMax = std::numeric_limits<int32_t>::max();
// A 32-bit value may be written signed or unsigned, so its range runs from -2147483648 to
// 4294967295. The limits are int64_t because no 32-bit type holds both ends.
constexpr int64_t kValueMin = std::numeric_limits<int32_t>::min();
constexpr int64_t kValueMax = std::numeric_limits<uint32_t>::max();

// The table below sets key on attributes that tell an element from its siblings, such as a Param's
// n or a Cip's class, instance and attribute. Both limits are inclusive: a Network's port is
// Integer(1, 14), and the loader refuses 15 for a port.
AttributeRule Integer(int64_t minimum, int64_t maximum, bool key = false) {
  return AttributeRule{ValueKind::Integer, minimum, maximum, key};
}
// For kinds without an integer range; the two zeros only fill the places of the limits.
AttributeRule Of(ValueKind kind, bool key = false) { return AttributeRule{kind, 0, 0, key}; }

// Builds the table by element name: each entry maps an attribute to its kind, its range and
// whether it is a key. The ranges restate what the loader enforces, so a limit changed there has
// to be changed here too, or edits get judged by the wrong rule.
testsupport::EditGrammar NetworkGrammar() {
  const std::map<std::string, AttributeRule> device = {
      {"vendor", Integer(0, 0xFFFF)},        {"deviceType", Integer(0, 0xFFFF)}, {"productCode", Integer(0, 0xFFFF)},
      {"rev", Of(ValueKind::Revision)},      {"serial", Integer(0, 0xFFFFFFFF)}, {"productName", Of(ValueKind::Text)},
      {"template", Of(ValueKind::Text)},     {"family", Integer(0, kIntMax)},    {"config", Integer(0, kIntMax)},
      {"lang", Integer(0, kIntMax)},         {"rating", Integer(0, kIntMax)},    {"customCode", Integer(0, kIntMax)},
      {"status", Integer(0, 0xFFFFFFFF)},    {"languages", Of(ValueKind::IntegerList)},
      {"feedback", Of(ValueKind::Text)}};
  // Adds the shared device attributes to an element's own. The map is taken by value, so the
  // caller's list is a copy to extend, and insert skips names already present, which lets an
  // element's own rule win over the shared one. Node, for example, brings 3 attributes and leaves
  // with 18.
  auto withDevice = [&](std::map<std::string, AttributeRule> own) {
    own.insert(device.begin(), device.end());
    return own;
  };
  const AttributeRule value = Integer(kValueMin, kValueMax);
  // Cip and CipReply are both addressed by these four. ServiceStatus and ReplyLimit spell out
  // class and instance themselves, because they are told apart by service instead of attribute and
  // take no channel.
  const std::map<std::string, AttributeRule> cip = {{"channel", Integer(1, 2, true)},
                                                    {"class", Integer(0, 0xFFFF, true)},
                                                    {"instance", Integer(0, 0xFFFFFFFF, true)},
                                                    {"attribute", Integer(0, 0xFFFF, true)}};
  auto withCip = [&](std::map<std::string, AttributeRule> own) {
    own.insert(cip.begin(), cip.end());
    return own;
  };
  return {
      {"DeviceNetwork", {{"version", Integer(1, 1)}}},
      {"Controller", withDevice({{"name", Of(ValueKind::Text, true)}, {"driver", Of(ValueKind::Text)},
                                 {"route", Of(ValueKind::Bytes)}, {"path", Of(ValueKind::Text, true)},
                                 {"refuseSelfHop", Of(ValueKind::Boolean)}})},
      {"Network", {{"port", Integer(1, 14, true)}, {"kind", Of(ValueKind::Choice)}, {"address", Of(ValueKind::Text)},
                   {"name", Of(ValueKind::Text)}, {"hostName", Of(ValueKind::Text)}}},
      {"Alias", {{"path", Of(ValueKind::Text, true)}}},
      {"Drive", withDevice({{"name", Of(ValueKind::Text, true)}, {"path", Of(ValueKind::Text, true)},
                            {"network", Integer(1, 14)}, {"bridge", Of(ValueKind::Text)}, {"address", Of(ValueKind::Text)},
                            {"hostName", Of(ValueKind::Text)}, {"reachability", Of(ValueKind::Choice)}})},
      {"Port", withDevice({{"n", Integer(1, 14, true)}, {"kind", Of(ValueKind::Choice)}})},
      {"Node", withDevice({{"name", Of(ValueKind::Text, true)}, {"path", Of(ValueKind::Text, true)},
                           {"refuseSelfHop", Of(ValueKind::Boolean)}})},
      // A node's link (port) and a drive's parameter link (sink) share the name.
      {"Link", {{"port", Integer(1, 14, true)}, {"network", Of(ValueKind::Text)}, {"kind", Of(ValueKind::Choice)},
                {"address", Of(ValueKind::Text)}, {"hostName", Of(ValueKind::Text)}, {"sink", Integer(1, kIntMax, true)},
                {"source", Integer(1, kIntMax)}}},
      {"Driver", {{"name", Of(ValueKind::Text, true)}, {"network", Of(ValueKind::Text)}}},
      {"Param", {{"n", Integer(0, kIntMax, true)}, {"value", value}}},
      {"VirtualParam", {{"n", Integer(0, kIntMax, true)}, {"value", value}}},
      {"Diag", {{"item", Integer(0, kIntMax, true)}, {"value", value}}},
      {"Datalink", {{"list", Integer(0, kIntMax, true)}, {"params", Of(ValueKind::IntegerList)}}},
      {"Enables", {{"configured", Integer(0, 0xFF)}, {"active", Integer(0, 0xFF)}}},
      {"Flag", {{"id", Integer(0, kIntMax, true)}, {"value", Of(ValueKind::Boolean)}}},
      {"Text", {{"id", Integer(0, kIntMax, true)}, {"value", Of(ValueKind::Text)}}},
      {"Attr", {{"id", Integer(0, kIntMax, true)}, {"value", value}}},
      {"Lacks", {{"attr", Integer(0, kIntMax, true)}}},
      {"Display", {{"n", Integer(0, kIntMax, true)}, {"a", value}, {"b", value}, {"text", Of(ValueKind::Text)}}},
      {"Cip", withCip({{"bytes", Of(ValueKind::Bytes)}})},
      {"CipReply", withCip({{"request", Of(ValueKind::Bytes, true)}, {"reply", Of(ValueKind::Bytes)},
                            {"status", Integer(0, 0xFF)}})},
      {"ServiceStatus", {{"class", Integer(0, 0xFFFF, true)}, {"instance", Integer(0, 0xFFFFFFFF, true)},
                         {"service", Integer(0, 0x7F, true)}, {"status", Integer(1, 0xFF)}}},
      {"ReplyLimit", {{"class", Integer(0, 0xFFFF, true)}, {"instance", Integer(0, 0xFFFFFFFF, true)},
                      {"service", Integer(0, 0x7F, true)}, {"bytes", Integer(0, 0xFFFF)}}},
      {"StaticAssembly", {{"active", Integer(0, kIntMax)}}},
      {"Links", {{"number", Integer(0, kIntMax, true)}, {"out", Of(ValueKind::IntegerList)},
                 {"in", Of(ValueKind::IntegerList)}}},
  };
}

// Every element the loader knows, each at least once.
constexpr char16_t kEveryElement[] =
    uR"(<DeviceNetwork version="1">
  <Controller name="C" driver="TCP-1" route="12 08 31 30 2e 30 2e 30 2e 31 01 00" vendor="1" deviceType="14"
              productCode="100" rev="31.11" serial="0x10A001" productName="Plant">
    <Network port="2" kind="ENET" address="10.0.0.1" name="Plant" hostName="plc-1"/>
    <Network port="3" kind="NODE" address="1"/>
    <Alias path="sim:controller"/>
    <Cip class="0xF5" instance="1" attribute="5" bytes="0a 01 a8 c0"/>
  </Controller>
  <Node name="Dnb" deviceType="7" refuseSelfHop="true">
    <Link port="1" network="backplane" kind="NODE" address="4"/>
    <Link port="2" network="Line4" kind="NODE" address="1"/>
    <ServiceStatus class="1" instance="1" service="14" status="8"/>
  </Node>
  <Node name="Bridge"><Link port="2" network="Plant" address="10.0.0.40" hostName="bridge-1"/></Node>
  <Drive name="D1" network="2" address="10.0.0.20" hostName="drive-1" template="DRV20" family="20" config="1"
         rev="3.1" lang="0" languages="0 4" vendor="1" deviceType="123" productCode="276" serial="0xA20001"
         productName="Drive 20" status="0x0" rating="12" customCode="3" feedback="50 Hz">
    <Alias path="sim:d1"/>
    <Text id="16" value="Stopped"/>
    <Attr id="202" value="5"/>
    <Lacks attr="23"/>
    <Param n="1" value="500"/>
    <Param n="2" value="-5"/>
    <VirtualParam n="3" value="9"/>
    <Diag item="37" value="10"/>
    <Datalink list="10" params="300,301"/>
    <Flag id="3" value="1"/>
    <Link sink="140" source="12"/>
    <Display n="4" a="-1" b="2" text="rpm"/>
    <Cip channel="2" class="0x93" instance="1" attribute="9" bytes="01 02"/>
    <CipReply class="0x93" instance="1" attribute="9" request="05" reply="aa bb" status="0"/>
    <ReplyLimit class="1" instance="1" service="1" bytes="20"/>
    <StaticAssembly active="17"><Links number="16" out="500,501" in=""/><Links number="17" in="1,2"/></StaticAssembly>
    <Port n="5" kind="peripheral" template="ADP0-32" family="0" config="32" rev="2.2">
      <Enables configured="0x01" active="0x01"/>
      <Attr id="23" value="0"/>
      <Param n="4" value="10"/>
    </Port>
  </Drive>
  <Drive name="D2" network="3" address="7" reachability="unreachable"/>
  <Drive name="D3" bridge="Dnb" address="5"><Port n="2" family="160" config="228"><Param n="5" value="5"/></Port></Drive>
  <Drive path="sim:loose" family="60"/>
  <Driver name="VBP-1" network="Line4"/>
</DeviceNetwork>
)";

// Writes the bytes as decimal numbers, with a blank after each one: {10, 1} becomes "10 1 " and an
// empty list becomes "". The blank keeps {1, 2} from reading the same as {12}.
std::string Bytes16(const Bytes& bytes) {
  std::string text;
  for (const uint8_t b : bytes) text += std::to_string(b) + " ";
  return text;
}

// Writes a device as text, so that two networks can be compared as strings. What is not written
// here is not compared: a new field of Device needs its own output, or an edit that changes it
// goes unnoticed. Lists whose order carries no meaning are copied and sorted first; lists whose
// order counts, such as a datalink's parameters, are written as they stand.
void DumpDevice(const Device& d, std::ostringstream& out) {
  const Identity& i = d.identity;
  out << "kind " << static_cast<int>(d.kind) << " name " << d.name << " path " << d.path << "\n";
  std::vector<std::string> aliases = d.aliases;
  std::sort(aliases.begin(), aliases.end());
  for (const auto& alias : aliases) out << " alias " << alias << "\n";
  // The casts to int make the revisions print as numbers; a byte-sized integer sent to a stream as
  // it is would come out as a character.
  out << " identity " << i.vendorId << " " << i.deviceType << " " << i.productCode << " " << int(i.majorRevision) << "."
      << int(i.minorRevision) << " " << i.serialNumber << " [" << i.productName << "] " << i.templateId << " " << i.family
      << " " << i.config << " " << i.language << " " << i.rating << " " << i.customCode << "\n";
  out << " at " << d.networkPort << " " << d.linkAddress << " " << d.hostName << " " << d.bridge << " status "
      << d.statusWord << " reach " << static_cast<int>(d.reachability) << " selfhop " << d.refusesSelfHop << "\n";
  for (const auto& [k, v] : d.parameters) out << " param " << k << "=" << v << "\n";
  for (const auto& [k, v] : d.virtualParameters) out << " vparam " << k << "=" << v << "\n";
  for (const auto& [k, v] : d.diagnosticItems) out << " diag " << k << "=" << v << "\n";
  for (const auto& [k, v] : d.datalinkLists) {
    out << " datalink " << k << "=";
    for (const int p : v) out << p << ",";
    out << "\n";
  }
  out << " enables " << int(d.enables.configured) << " " << int(d.enables.active) << " assembly "
      << d.staticAssembly.active << "\n";
  // Outputs and inputs follow each other with no mark between them. Both arrays have a fixed
  // length, so the position alone tells which is which: out="500,501" gives 500, 501 and zeros up
  // to the array's end, and only then the inputs start.
  for (const auto& [k, v] : d.staticAssembly.links) {
    out << " links " << k << ":";
    for (const int32_t p : v.outputs) out << p << ",";
    for (const int32_t p : v.inputs) out << p << ",";
    out << "\n";
  }
  for (const auto& [k, v] : d.attributes) out << " attr " << k << "=" << v << "\n";
  for (const int k : d.lackedAttributes) out << " lacks " << k << "\n";
  for (const auto& [k, v] : d.flags) out << " flag " << k << "=" << v << "\n";
  for (const auto& [k, v] : d.texts) out << " text " << k << "=" << kpl::Utf8FromUtf16(v) << "\n";
  for (const int k : d.languages) out << " language " << k << "\n";
  out << " feedback " << kpl::Utf8FromUtf16(d.feedbackText) << "\n";
  for (const auto& [k, v] : d.linkSources) out << " linksource " << k << "=" << v << "\n";
  for (const auto& [k, v] : d.processDisplay) out << " display " << k << "=" << v.a << "," << v.b << "," << kpl::Utf8FromUtf16(v.text) << "\n";
  // The channel's index is part of the line, so an attribute that moves from one channel to the
  // other changes the text even when its address and bytes stay the same.
  for (int channel = 0; channel < 2; ++channel) {
    for (const auto& [k, v] : d.cip[channel].attributes)
      out << " cip" << channel << " " << k.classId << "/" << k.instance << "/" << k.attribute << "=" << Bytes16(v) << "\n";
    // A scripted reply is keyed by the address and the request bytes together, so one attribute
    // can answer different requests differently. Both parts of the key go into the line, along
    // with the status and the data.
    for (const auto& [k, v] : d.cip[channel].scriptedReplies)
      out << " reply" << channel << " " << k.first.classId << "/" << k.first.instance << "/" << k.first.attribute << " "
          << Bytes16(k.second) << "=" << int(v.generalStatus) << " " << Bytes16(v.data) << "\n";
  }
  for (const auto& [k, v] : d.serviceStatuses) out << " servicestatus " << k.classId << "/" << k.instance << "/" << int(k.service) << "=" << int(v) << "\n";
  for (const auto& [k, v] : d.replyLimits) out << " replylimit " << k.classId << "/" << k.instance << "/" << int(k.service) << "=" << v << "\n";
  // Links and networks are found by port: their order means nothing.
  std::vector<NetworkLink> links = d.links;
  std::sort(links.begin(), links.end(), [](const NetworkLink& a, const NetworkLink& b) { return a.port < b.port; });
  for (const NetworkLink& link : links)
    out << " link " << link.port << " " << link.network << " " << link.ethernet << " " << link.address << " " << link.hostName << "\n";
  // A device in a port is dumped by the same function, under a heading with its port number. For a
  // loaded network this goes one level deep, since the loader refuses a Port inside a Port.
  for (const auto& [port, device] : d.ports) {
    out << " port " << port << ": ";
    DumpDevice(*device, out);
  }
}

// What a network means: its controller and every device with all it holds.
std::string Meaning(const Network& network) {
  std::ostringstream out;
  // A network may have no controller, for example one made only of drives with paths of their own.
  // The text then starts with the first device.
  if (const auto controller = network.ControllerDetails()) {
    out << "controller " << controller->name << " " << controller->driver << " " << controller->route << "\n";
    std::vector<ControllerNetwork> networks = controller->networks;
    std::sort(networks.begin(), networks.end(),
              [](const ControllerNetwork& a, const ControllerNetwork& b) { return a.port < b.port; });
    for (const ControllerNetwork& n : networks)
      out << " network " << n.port << " " << static_cast<int>(n.kind) << " " << n.address << " " << n.name << " " << n.hostName << "\n";
  }
  // The paths are sorted so that the order of devices in the file does not count as part of the
  // meaning. Inspect hands the device to the callback, which appends to the one stream shared by
  // the whole dump.
  std::vector<std::string> paths = network.DevicePaths();
  std::sort(paths.begin(), paths.end());
  for (const std::string& path : paths) network.Inspect(path, [&](const Device& device) { DumpDevice(device, out); });
  return out.str();
}

// This is the judge handed to RunEdits. An empty optional means the loader refused the text, with
// its reason in error; otherwise the returned string is what the loaded network means, and equal
// strings count as equal networks.
std::optional<std::string> MeaningOf(const std::string& text, std::string& error) {
  auto network = LoadNetworkText(kpl::Utf16FromUtf8(text), error);
  if (!network) return std::nullopt;
  return Meaning(*network);
}

// Parses each base text into an editable tree, checks that it loads unedited, and only then lets
// RunEdits change the trees and put the results through MeaningOf.
TEST(LoaderEditTest, EveryEditIsRefusedWhereItStandsOrTakenWithItsMeaning) {
  kpl::test::useInMemoryRegistry();
  const testsupport::EditGrammar grammar = NetworkGrammar();
  std::vector<testsupport::EditElement> bases;
  // The default network stands for an ordinary file. The second text brings in elements and
  // attributes that an ordinary file may lack, so that edits can reach them too.
  for (const std::u16string& text : {std::u16string(DefaultNetworkText()), std::u16string(kEveryElement)}) {
    kpl::xml::PlainNode root;
    kpl::xml::PlainParseFailure failure;
    ASSERT_TRUE(kpl::xml::ReadPlainDocument(text, root, failure)) << failure.reason;
    bases.push_back(testsupport::FromPlain(root));
    std::string error;
    // Writes the unedited tree back out and loads it. A failure here lies in the base text,
    // FromPlain or WriteDocument, not in an edit, so the test stops before faults of that sort are
    // blamed on the loader.
    ASSERT_TRUE(MeaningOf(testsupport::WriteDocument(bases.back()), error)) << error;
  }
  testsupport::EditTally tally;
  // Each fault comes back as a string and is recorded with ADD_FAILURE, which does not end the
  // test, so one run reports the whole list. The count is 400 unless the environment variable
  // gives another.
  for (const std::string& fault :
       testsupport::RunEdits(bases, grammar, MeaningOf, testsupport::EditCount("KPL_NETWORK_EDITS", 400), tally))
    ADD_FAILURE() << fault;
  // Printed on success as well, so a passing run still shows what its edits came to.
  std::cout << "network file " << tally.Text();
}

}  // namespace
}  // namespace devicesim
