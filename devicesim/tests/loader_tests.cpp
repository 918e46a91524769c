// Reading networks: the built-in default network, a network file, and the errors of malformed data.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "InputScaling.h"
#include "devicesim/NetworkLoader.h"
#include "kpl/base/utf.h"
#include "kpl/kpltest.h"

namespace devicesim {
namespace {

// A path is a prefix, the driver's name and the hop bytes in hexadecimal. In the hop, 0c is the
// length 12 of the address text that follows, one byte a character. It differs from the
// controller's hop below only in the last two characters of the address, 20 against 10.
constexpr char kDefaultDrivePath[] = "!!!CIPPATH!!!TCP-1!12 0c 31 39 32 2e 31 36 38 2e 31 2e 32 30";
// The route goes one hop further than the drive's path: after the controller's address, 01 00
// leads through port 1 to address 0. Tests that reach a device behind the controller replace this
// last pair.
constexpr char kControllerRoute[] = "12 0c 31 39 32 2e 31 36 38 2e 31 2e 31 30 01 00";

// Puts the in-memory registry in place before each test body, so the tests neither read nor change
// the machine's own registry.
class LoaderTest : public ::testing::Test {
 protected:
  void SetUp() override { kpl::test::useInMemoryRegistry(); }
};

// Fixes the built-in network down to its exact paths. Other code may refer to these devices by
// name or path, so a change to the default data shows up here first.
TEST_F(LoaderTest, DefaultNetworkHasTheControllerAndDrive1) {
  auto network = MakeDefaultNetwork();
  ASSERT_NE(network, nullptr);
  const auto controller = network->ControllerDetails();
  ASSERT_TRUE(controller.has_value());
  EXPECT_EQ(controller->name, kDefaultControllerName);
  EXPECT_EQ(controller->driver, "TCP-1");
  EXPECT_EQ(controller->route, kControllerRoute);
  // The direct path holds the same route behind a different prefix: one exclamation mark before
  // the driver's name and two after it, where the device path has three, the word CIPPATH, three
  // more and a single one.
  EXPECT_EQ(controller->directCommPath, std::string("!TCP-1!!") + kControllerRoute);
  ASSERT_EQ(controller->networks.size(), 1u);
  EXPECT_EQ(controller->networks[0].port, 2);
  EXPECT_EQ(controller->networks[0].kind, LinkKind::Enet);
  EXPECT_EQ(controller->networks[0].address, "192.168.1.10");

  EXPECT_EQ(network->PathOfName(kDefaultDriveName), kDefaultDrivePath);
  EXPECT_EQ(network->PathOfName(kDefaultControllerName), std::string("!!!CIPPATH!!!TCP-1!") + kControllerRoute);
  // The whole vector is compared, so the test fixes the number of devices and their order as well:
  // the controller, then the drive. The adapter in the drive's port is not listed as a device of
  // its own.
  EXPECT_EQ(network->DevicePaths(),
            (std::vector<std::string>{std::string("!!!CIPPATH!!!TCP-1!") + kControllerRoute, kDefaultDrivePath}));
  // The route from the controller is the bare hop to the drive, without the prefix, the driver's
  // name or the hops that lead to the controller.
  EXPECT_EQ(network->ControllerToDeviceRoute(kDefaultDrivePath), "12 0c 31 39 32 2e 31 36 38 2e 31 2e 32 30");
  // The spliced path through the controller names the same drive.
  EXPECT_EQ(network->PrimaryPath(std::string("!!CIPPATH!!!TCP-1!") + kControllerRoute +
                                 " 12 0c 31 39 32 2e 31 36 38 2e 31 2e 32 30"),
            kDefaultDrivePath);

  Identity drive;
  ASSERT_EQ(network->ReadIdentity(kDefaultDrivePath, drive), Status::Ok);
  EXPECT_EQ(drive.vendorId, 1);
  EXPECT_EQ(drive.deviceType, 123);
  EXPECT_EQ(drive.productCode, 276);
  // A drive's product code is put together from family and config: 276 is 20 + 256 * 1. The file
  // gives the numbers separately, so this line catches a change to one of them alone.
  EXPECT_EQ(drive.productCode, drive.family + 256 * drive.config);
  EXPECT_EQ(drive.templateId, "DRV20");
  EXPECT_EQ(drive.majorRevision, 3);
  EXPECT_EQ(drive.minorRevision, 1);
  EXPECT_EQ(drive.language, 0);
  Identity adapter;
  // A path followed by # and a port number names the device in that port, here the adapter in port
  // 5. It has an identity of its own, with its own template and revision.
  ASSERT_EQ(network->ReadIdentity(std::string(kDefaultDrivePath) + "#5", adapter), Status::Ok);
  EXPECT_EQ(adapter.templateId, "ADP0-32");
  EXPECT_EQ(adapter.family, 0);
  EXPECT_EQ(adapter.config, 32);
  EXPECT_EQ(adapter.majorRevision, 2);
  EXPECT_EQ(adapter.minorRevision, 2);
  // Inspect gives the callback the device itself, which allows checks of fields that the reading
  // calls do not return. The language list has a comma at both ends as well, so a search for ",4,"
  // cannot match inside 14.
  network->Inspect(kDefaultDrivePath, [](const Device& device) {
    EXPECT_EQ(device.LanguageListText(), u",0,4,");
    EXPECT_EQ(device.attributes.at(202), 5);
    EXPECT_EQ(device.ports.count(5), 1u);
  });
}

// Ties the data file to the built-in text, then reads the same bytes through the file path, and
// ends with the two ways a file can fail before its content matters: it is missing, or it is too
// large.
TEST_F(LoaderTest, NetworkFileBesideTheLibrariesIsTheDefaultNetwork) {
  // Opened in binary mode so that line ends arrive unchanged; the comparison below covers the
  // whole text, and a single translated line end would fail it.
  std::ifstream copied(DEVICESIM_DATA_FILE, std::ios::binary);
  ASSERT_TRUE(copied.good());
  std::stringstream bytes;
  bytes << copied.rdbuf();
  EXPECT_EQ(kpl::Utf16FromUtf8(bytes.str()), DefaultNetworkText());

  // While this object lives, Windows paths lead into a temporary directory: what is written under
  // its /C directory is read back as C:\network.xml.
  kpl::test::ScopedFileRoot root;
  {
    // The inner block closes the stream before the file is loaded. Without it, bytes could still
    // sit in the stream's buffer and the loader would see a shortened document.
    std::ofstream file(root.path() + "/C/network.xml", std::ios::binary);
    file << bytes.str();
  }
  std::string error;
  auto network = LoadNetworkFile(u"C:\\network.xml", error);
  ASSERT_NE(network, nullptr) << error;
  EXPECT_EQ(error, "");
  EXPECT_EQ(network->PathOfName("Drive1"), kDefaultDrivePath);

  // A missing file gets past the size check, because its attributes cannot be read, and fails in
  // the reader. The path in the message is then the only hint at which file was meant.
  EXPECT_EQ(LoadNetworkFile(u"C:\\missing.xml", error), nullptr);
  EXPECT_NE(error.find("C:\\missing.xml"), std::string::npos) << error;

  // A runaway file is refused by its size, before it is parsed.
  std::filesystem::resize_file(root.path() + "/C/network.xml", size_t{64} << 20);
  // The file now has 64 << 20, or 67108864, bytes, most of them added by the resize. The expected
  // words come from the size check, so the test would also fail if the file were parsed first and
  // refused for its content.
  EXPECT_EQ(LoadNetworkFile(u"C:\\network.xml", error), nullptr);
  EXPECT_NE(error.find("C:\\network.xml: larger than"), std::string::npos) << error;
}

// One drive that uses most of the child elements, in a network without a controller. That works
// because the drive gives its own path; a drive placed by network and address needs a controller
// to be found.
TEST_F(LoaderTest, FullDeviceDescription) {
  std::string error;
  auto network = LoadNetworkText(
      u"<DeviceNetwork version='1'>"
      u" <Drive name='N6' path='sim:faulted' status='0x20000' reachability='unreachable' rating='12' customCode='3'"
      u"        feedback='50.0 Hz'>"
      u"  <Alias path='!!CIPPATH!!!TCP-1!01 05'/>"
      u"  <Param n='7' value='-5'/><Param n='10' value='4294967295'/><VirtualParam n='3' value='9'/>"
      u"  <Flag id='3' value='true'/><Flag id='25' value='0'/><Text id='16' value='Faulted \u00e9'/>"
      u"  <Cip channel='2' class='0x93' instance='1' attribute='9' bytes='0102'/>"
      u"  <CipReply class='0x93' instance='1' attribute='9' request='05' reply='aa bb' status='0'/>"
      u"  <Link sink='140' source='12'/><Display n='4' a='-1' b='2' text='rpm'/><Display n='5' a='0' b='0'/>"
      u"  <Port n='1' kind='drive' template='DRV20'/><Lacks attr='23'/>"
      u" </Drive>"
      u"</DeviceNetwork>",
      error);
  ASSERT_NE(network, nullptr) << error;
  // The alias is written with two leading exclamation marks and in capitals, and looked up with
  // three and in lower case. Paths are matched without regard to either, and the answer is the
  // device's own path, not the alias.
  EXPECT_EQ(network->PrimaryPath("!!!cippath!!!tcp-1!01 05"), "sim:faulted");
  // Being unreachable stops online access only: Inspect below still sees everything the file gave.
  EXPECT_EQ(network->Reach("sim:faulted"), Status::Unreachable);
  network->Inspect("sim:faulted", [](const Device& d) {
    EXPECT_EQ(d.statusWord, 0x20000u);
    EXPECT_EQ(d.identity.rating, 12);
    EXPECT_EQ(d.identity.customCode, 3);
    EXPECT_EQ(d.feedbackText, u"50.0 Hz");
    EXPECT_EQ(d.parameters.at(7), -5);
    // The file says 4294967295, the largest unsigned value. Held as a signed 32-bit number the
    // same bits are -1, so the test compares after a cast to uint32_t.
    EXPECT_EQ(static_cast<uint32_t>(d.parameters.at(10)), 0xFFFFFFFFu);
    EXPECT_EQ(d.virtualParameters.at(3), 9);
    EXPECT_EQ(d.linkSources, (std::map<int, int32_t>{{140, 12}}));
    EXPECT_EQ(d.processDisplay.at(4), (ProcessDisplayValue{-1, 2, u"rpm"}));
    // The second Display gives no text, which is allowed and reads as empty; its a and b are
    // required, as a case in the malformed data below shows.
    EXPECT_EQ(d.processDisplay.at(5), (ProcessDisplayValue{0, 0, u""}));
    // Flags are written in two ways here, 'true' and '0'. The second one also shows that a flag
    // given as false is held, since at() would throw for a missing one.
    EXPECT_TRUE(d.flags.at(3));
    EXPECT_FALSE(d.flags.at(25));
    EXPECT_EQ(d.texts.at(16), u"Faulted \u00e9");
    // The bytes are written without a blank, as 0102, and still read as two bytes. The element
    // names channel 2 and lands in the second channel; the CipReply checked next names no channel
    // and lands in the first.
    EXPECT_EQ(d.Cip(CipChannel::Second).attributes.at(CipAddress{0x93, 1, 9}), (Bytes{1, 2}));
    EXPECT_EQ(d.Cip(CipChannel::First).scriptedReplies.size(), 1u);
    EXPECT_EQ(d.ports.at(1)->kind, DeviceKind::Drive);
    EXPECT_EQ(d.lackedAttributes, (std::set<int>{23}));
  });
}

// A device's rating options are its own only where the file gives them, on a drive or a port device; without
// them the drive database gives those of its rating. A value out of range or no number is refused by name.
TEST_F(LoaderTest, RatingOptionsAreTheDevicesOwnOnlyWhereGiven) {
  std::string error;
  auto network = LoadNetworkText(
      u"<DeviceNetwork version='1'>"
      u" <Drive path='sim:given' rating='21' ratingOptions='0x7FFFFFFF'><Port n='14' ratingOptions='0'/></Drive>"
      u" <Drive path='sim:none' rating='21'/>"
      u"</DeviceNetwork>",
      error);
  ASSERT_NE(network, nullptr) << error;
  network->Inspect("sim:given", [](const Device& d) {
    // 0x7FFFFFFF is the largest value taken, 2147483647, written here in hexadecimal.
    EXPECT_EQ(d.identity.ratingOptions, std::optional<int>(0x7FFFFFFF));
    // A given 0 is a value and must stay distinct from no value, which is why the field is an
    // optional and not a number with 0 for none.
    EXPECT_EQ(d.ports.at(14)->identity.ratingOptions, std::optional<int>(0));
  });
  network->Inspect("sim:none", [](const Device& d) { EXPECT_EQ(d.identity.ratingOptions, std::nullopt); });
  // One value below the range, one that is no number, one that is a single step above the largest,
  // and an empty one. An empty attribute is refused and not taken as absent.
  for (const char16_t* value : {u"-1", u"x", u"2147483648", u""}) {
    EXPECT_EQ(LoadNetworkText(u"<DeviceNetwork version='1'><Drive path='a' ratingOptions='" + std::u16string(value) +
                                  u"'/></DeviceNetwork>",
                              error),
              nullptr);
    EXPECT_NE(error.find("attribute ratingOptions=\"" + kpl::Utf8FromUtf16(value) +
                         "\" is not an integer from 0 to 2147483647"),
              std::string::npos)
        << error;
  }
}

// Reads the link lists as loaded, then overwrites them as a host would, and last takes the drive
// offline to see that reads and writes both stop.
TEST_F(LoaderTest, StaticAssemblyOfAnEmbeddedControllerDrive) {
  std::string error;
  auto network = LoadNetworkText(
      u"<DeviceNetwork version='1'><Drive path='sim:ec' family='60'>"
      u" <StaticAssembly active='17'><Links number='16' out='500, 501' in=''/>"
      u"  <Links number='17' in='1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21'/></StaticAssembly>"
      u"</Drive></DeviceNetwork>",
      error);
  ASSERT_NE(network, nullptr) << error;
  StaticAssembly read;
  ASSERT_EQ(network->ReadStaticAssembly("sim:ec", read), Status::Ok);
  EXPECT_EQ(read.active, 17);
  // The expected lists start out as zeros and only two outputs are set, so the comparison below
  // also proves that the other outputs and the inputs of number 16, given as in='', are 0. The
  // blank after the comma in '500, 501' does no harm.
  StaticAssemblyLinks speed;
  speed.outputs[0] = 500;
  speed.outputs[1] = 501;
  EXPECT_EQ(read.links.at(16), speed);
  // The file gives exactly 21 inputs, the most a list can hold, so index 20 is the last. A list of
  // 22 is among the refused cases of the next test.
  EXPECT_EQ(read.links.at(17).inputs[20], 21);
  // The out attribute is left out altogether for number 17, which has the same effect as an empty
  // one: a list of zeros.
  EXPECT_EQ(read.links.at(17).outputs, (std::array<int32_t, kStaticAssemblyLinks>{}));

  // Writes replace the whole list (missing entries 0, extra ones dropped) and reach only an online drive.
  const std::vector<int32_t> links(25, 7);
  // The flag chooses the list: true writes the outputs, false the inputs. Of these 25 sevens the
  // first 21 are kept and 4 dropped, and the call still answers Ok, so the length is no error.
  EXPECT_EQ(network->WriteStaticAssemblyLinks("sim:ec", 16, true, links), Status::Ok);
  EXPECT_EQ(network->WriteStaticAssemblyLinks("sim:ec", 16, false, std::vector<int32_t>{9}), Status::Ok);
  EXPECT_EQ(network->WriteActiveStaticAssembly("sim:ec", 16), Status::Ok);
  ASSERT_EQ(network->ReadStaticAssembly("sim:ec", read), Status::Ok);
  EXPECT_EQ(read.active, 16);
  // The outputs now end in 7 where the file had left 0. The inputs got the one-entry list, so
  // entry 0 is 9 and entry 1 is 0; neither write disturbed the other list.
  EXPECT_EQ(read.links.at(16).outputs[20], 7);
  EXPECT_EQ(read.links.at(16).inputs[0], 9);
  EXPECT_EQ(read.links.at(16).inputs[1], 0);
  network->MakeUnreachable("sim:ec");
  // The refused write would have set the active assembly back to 17, but the refusal can only be
  // seen in the status, because the reading after it is unreachable as well.
  EXPECT_EQ(network->WriteActiveStaticAssembly("sim:ec", 17), Status::Unreachable);
  EXPECT_EQ(network->ReadStaticAssembly("sim:ec", read), Status::Unreachable);
}

// Each case loads one faulty document and looks for a telling part of the message, not the whole,
// so wording around that part can change freely. The rest of the document is kept valid, so that
// the fault meant is the one reported.
TEST_F(LoaderTest, MalformedDataFailsWithAClearError) {
  // A valid controller with an Ethernet network on port 2, at 10.0.0.1. Cases that need a drive to
  // be found by network or bridge put it first, since the loader takes a controller only as the
  // first element.
  const std::u16string controller =
      u"<Controller name='C' route='01 00'><Network port='2' kind='ENET' address='10.0.0.1'/></Controller>";
  // A valid bridge: address 4 on the backplane, and node 1 on its own node network Line4. The last
  // case gives a drive address 1 and is refused because the bridge itself already holds that node.
  const std::u16string nodeBridge =
      u"<Node name='Dnb'><Link port='1' network='backplane' kind='NODE' address='4'/>"
      u"<Link port='2' network='Line4' kind='NODE' address='1'/></Node>";
  // Many values stand one step outside a limit: vendor 65536, revision 256.1, a product name of 33
  // characters, port 15, parameter value 4294967296. When a limit moves, its case here has to move
  // too. In the unclosed document, column 28 is the place just after its 27 characters. An entity
  // in an attribute is reported as an empty path, while one between elements is refused like text.
  const struct {
    std::u16string xml;
    const char* error;  // part of the message
  } cases[] = {
      {u"", "not well-formed"},
      {u"<DeviceNetwork version='1'>", "the data is not well-formed XML (line 1, column 28): Premature end of data in tag DeviceNetwork line 1"},
      {u"<Network version='1'/>", "not <DeviceNetwork>"},
      {u"<DeviceNetwork/>", "version is missing"},
      {u"<DeviceNetwork version='2'/>", "version=\"2\" is not an integer from 1 to 1"},
      {u"<DeviceNetwork version='1' extra='x'/>", "unknown attribute \"extra\""},
      {u"<DeviceNetwork version='1'><Switch/></DeviceNetwork>", "unknown element <Switch>"},
      {u"<DeviceNetwork version='1'>text</DeviceNetwork>", "holds text"},
      {u"<DeviceNetwork version='1'><Drive/></DeviceNetwork>", "path is missing"},
      {u"<DeviceNetwork version='1'><Drive path='a' rev='3.x'/></DeviceNetwork>", "rev=\"3.x\" is not a revision"},
      {u"<DeviceNetwork version='1'><Drive path='a' rev='256.1'/></DeviceNetwork>", "is not a revision"},
      {u"<DeviceNetwork version='1'><Drive path='a' vendor='65536'/></DeviceNetwork>", "vendor=\"65536\""},
      {u"<DeviceNetwork version='1'><Drive path='a' productName='" + std::u16string(33, u'n') + u"'/></DeviceNetwork>",
       "longer than 32"},
      {u"<DeviceNetwork version='1'><Drive path='a' reachability='lost'/></DeviceNetwork>", "reachability"},
      {u"<DeviceNetwork version='1'><Drive path='a' languages='0 x'/></DeviceNetwork>", "languages"},
      {u"<DeviceNetwork version='1'><Drive path='a'><Param n='1' value='1'/><Param n='1' value='2'/></Drive>"
       u"</DeviceNetwork>",
       "<Param n=\"1\">: comes twice"},
      {u"<DeviceNetwork version='1'><Drive path='a'><Param n='1'/></Drive></DeviceNetwork>", "value is missing"},
      {u"<DeviceNetwork version='1'><Drive path='a'><Alias path='b'/><Alias path='b'/></Drive></DeviceNetwork>",
       "<Alias path=\"b\">: comes twice"},
      {u"<DeviceNetwork version='1'><Controller name='C' route='01 00'><Alias path='b'/><Alias path='b'/></Controller>"
       u"</DeviceNetwork>",
       "<Alias path=\"b\">: comes twice"},
      {u"<DeviceNetwork version='1'><Node name='N'><Alias path='b'/><Alias path='b'/></Node></DeviceNetwork>",
       "<Alias path=\"b\">: comes twice"},
      {u"<DeviceNetwork version='1'><Drive path='a'><Attr id='23' value='0'/><Lacks attr='23'/></Drive>"
       u"</DeviceNetwork>",
       "<Lacks attr=\"23\">: attribute attr=\"23\" is given twice"},
      {u"<DeviceNetwork version='1'><Drive path='a'><Lacks attr='23'/><Attr id='23' value='0'/></Drive>"
       u"</DeviceNetwork>",
       "<Attr id=\"23\">: attribute id=\"23\" is given twice"},
      {u"<DeviceNetwork version='1'><Drive path='a'><Link sink='4' source='0'/></Drive></DeviceNetwork>",
       "source=\"0\""},
      {u"<DeviceNetwork version='1'><Drive path='a'><Link sink='4' source='2'/><Link sink='4' source='3'/></Drive>"
       u"</DeviceNetwork>",
       "comes twice"},
      {u"<DeviceNetwork version='1'><Drive path='a'><Display n='1' a='1'/></Drive></DeviceNetwork>", "b is missing"},
      {u"<DeviceNetwork version='1'><Drive path='a'><Param n='1' value='4294967296'/></Drive></DeviceNetwork>",
       "value=\"4294967296\""},
      {u"<DeviceNetwork version='1'><Drive path='a'><Flag id='1' value='yes'/></Drive></DeviceNetwork>", "value=\"yes\""},
      {u"<DeviceNetwork version='1'><Drive path='a'><Cip class='1' instance='1' attribute='1' bytes='0'/></Drive>"
       u"</DeviceNetwork>",
       "bytes=\"0\" is not hexadecimal"},
      {u"<DeviceNetwork version='1'><Drive path='a'><Cip class='1' instance='1' attribute='1' bytes='zz'/></Drive>"
       u"</DeviceNetwork>",
       "is not hexadecimal"},
      {u"<DeviceNetwork version='1'><Drive path='a'><Cip class='1' instance='1' bytes='00'/></Drive></DeviceNetwork>",
       "attribute is missing"},
      {u"<DeviceNetwork version='1'><Drive path='a'><Cip channel='3' class='1' instance='1' attribute='1' bytes=''/>"
       u"</Drive></DeviceNetwork>",
       "channel=\"3\""},
      {u"<DeviceNetwork version='1'><Drive path='a'><CipReply class='1' instance='1' attribute='1' request=''/>"
       u"</Drive></DeviceNetwork>",
       "request=\"\" is empty"},
      {u"<DeviceNetwork version='1'><Drive path='a'><Port n='15'/></Drive></DeviceNetwork>", "n=\"15\""},
      {u"<DeviceNetwork version='1'><Drive path='a'><Port n='2'/><Port n='2'/></Drive></DeviceNetwork>",
       "port 2 comes twice"},
      {u"<DeviceNetwork version='1'><Drive path='a'><Port n='2'><Port n='3'/></Port></Drive></DeviceNetwork>",
       "unknown element <Port>"},
      {u"<DeviceNetwork version='1'><Drive path='a'><Port n='2' path='b'/></Drive></DeviceNetwork>",
       "unknown attribute \"path\""},
      {u"<DeviceNetwork version='1'><Drive path='a'/><Drive path=' A '/></DeviceNetwork>", "a path names another"},
      {u"<DeviceNetwork version='1'><Drive path='a'/><Drive path='b'><Alias path='!a'/><Alias path='A'/></Drive>"
       u"</DeviceNetwork>",
       "a path names another"},
      {u"<DeviceNetwork version='1'><Drive path='a#3'/></DeviceNetwork>", "a path names another"},
      {u"<DeviceNetwork version='1'><Drive name='D' path='a'/><Drive name='D' path='b'/></DeviceNetwork>",
       "name is taken"},
      {u"<DeviceNetwork version='1'><Drive network='2' address='10.0.0.2'/></DeviceNetwork>", "no <Controller>"},
      {u"<DeviceNetwork version='1'>" + controller + u"<Drive network='2'/></DeviceNetwork>", "address"},
      {u"<DeviceNetwork version='1'>" + controller + u"<Drive network='3' address='10.0.0.2'/></DeviceNetwork>",
       "network is not one of the controller's"},
      {u"<DeviceNetwork version='1'><Drive path='a'/>" + controller + u"</DeviceNetwork>", "must be the first"},
      {u"<DeviceNetwork version='1'>" + controller + controller + u"</DeviceNetwork>", "must be the first"},
      {u"<DeviceNetwork version='1'><Controller name='C'/></DeviceNetwork>", "route is missing"},
      {u"<DeviceNetwork version='1'><Controller name='C' route='0'/></DeviceNetwork>", "route=\"0\""},
      {u"<DeviceNetwork version='1'><Controller name='C' route='01 00' driver='a!b'/></DeviceNetwork>", "driver"},
      {u"<DeviceNetwork version='1'><Controller name='C' route='01 00'><Network port='2' kind='ENET' address=''/>"
       u"</Controller></DeviceNetwork>",
       "address=\"\" is not an IP address"},
      {u"<DeviceNetwork version='1'><Controller name='C' route='01 00'><Network port='2' kind='NODE' address='300'/>"
       u"</Controller></DeviceNetwork>",
       "is not a node number"},
      {u"<DeviceNetwork version='1'><Controller name='C' route='01 00'><Network port='2' kind='DH' address='1'/>"
       u"</Controller></DeviceNetwork>",
       "kind=\"DH\""},
      {u"<DeviceNetwork version='1'><Drive path='a'><StaticAssembly/></Drive></DeviceNetwork>", "active is missing"},
      {u"<DeviceNetwork version='1'><Drive path='a'><StaticAssembly active='16'/><StaticAssembly active='17'/>"
       u"</Drive></DeviceNetwork>",
       "<StaticAssembly> comes twice"},
      {u"<DeviceNetwork version='1'><Drive path='a'><StaticAssembly active='16'><Param n='1' value='1'/>"
       u"</StaticAssembly></Drive></DeviceNetwork>",
       "unknown element <Param>"},
      {u"<DeviceNetwork version='1'><Drive path='a'><StaticAssembly active='16'><Links number='16' out='1,x'/>"
       u"</StaticAssembly></Drive></DeviceNetwork>",
       "out=\"1,x\" is not a list of at most 21"},
      {u"<DeviceNetwork version='1'><Drive path='a'><StaticAssembly active='16'><Links number='16' in='" +
           std::u16string(u"1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22") +
           u"'/></StaticAssembly></Drive></DeviceNetwork>",
       "in=\"1,2"},
      {u"<DeviceNetwork version='1'><Drive path='a'><StaticAssembly active='16'><Links number='16'/>"
       u"<Links number='16'/></StaticAssembly></Drive></DeviceNetwork>",
       "<Links number=\"16\">: comes twice"},
      {u"<DeviceNetwork version='1'><Drive path='a'><StaticAssembly active='16'><Links out='1'/>"
       u"</StaticAssembly></Drive></DeviceNetwork>",
       "number is missing"},
      {u"<DeviceNetwork version='1'><Drive path='a'><Port n='1'><StaticAssembly active='16'/></Port></Drive>"
       u"</DeviceNetwork>",
       "unknown element <StaticAssembly>"},
      {u"<!DOCTYPE d [<!ENTITY e 'x'>]><DeviceNetwork version='1'><Drive path='&e;'/></DeviceNetwork>",
       "path=\"\" is missing"},
      {u"<!DOCTYPE d [<!ENTITY e 'x'>]><DeviceNetwork version='1'>&e;</DeviceNetwork>", "entity reference"},
      {u"<DeviceNetwork version='1'>" + controller + u"<Drive name='D' network='2' address='999.999.1.1'/>"
       u"</DeviceNetwork>",
       "<Drive name=\"D\">: attribute address=\"999.999.1.1\" is not an IP address"},
      {u"<DeviceNetwork version='1'><Controller name='C' route='01 00'><Network port='2' kind='ENET' "
       u"address='10.0.1'/></Controller></DeviceNetwork>",
       "<Network port=\"2\">: attribute address=\"10.0.1\" is not an IP address"},
      {u"<DeviceNetwork version='1'><Node name='B' path='n'><Link port='2' network='N' kind='ENET' address='1.2.3.4.5'/></Node>"
       u"</DeviceNetwork>",
       "address=\"1.2.3.4.5\" is not an IP address"},
      {u"<DeviceNetwork version='1'><Controller name='" + std::u16string(1000000, u'C') +
           u"' route='01 00'/></DeviceNetwork>",
       "<Controller name=\"CCCC"},
      {u"<DeviceNetwork version='1'><Drive name='" + std::u16string(41, u'D') + u"' path='a'/></DeviceNetwork>",
       "\" is longer than 40 characters"},
      // A drive under a bridge: the bridge a node with a node network on port 2, given before the drive; the
      // address a node number free there.
      {u"<DeviceNetwork version='1'>" + controller + nodeBridge + u"<Drive name='N' bridge='Dnb' address='300'/>"
       u"</DeviceNetwork>",
       "<Drive name=\"N\">: attribute address=\"300\" is not a node number 0-255"},
      {u"<DeviceNetwork version='1'>" + controller + nodeBridge + u"<Drive name='N' bridge='Dnb' address='-1'/>"
       u"</DeviceNetwork>",
       "address=\"-1\" is not a node number 0-255"},
      {u"<DeviceNetwork version='1'>" + controller + nodeBridge + u"<Drive name='N' bridge='Dnb'/></DeviceNetwork>",
       "address is missing (a drive under a bridge needs its node number)"},
      {u"<DeviceNetwork version='1'>" + controller +
           u"<Node name='Br'><Link port='2' network='port2' address='10.0.0.3'/></Node>"
           u"<Drive name='N' bridge='Br' address='5'/></DeviceNetwork>",
       "<Drive name=\"N\">: attribute bridge=\"Br\" names no node network bridge given before the drive"},
      {u"<DeviceNetwork version='1'>" + controller + u"<Drive name='D' network='2' address='10.0.0.2'/>"
       u"<Drive name='N' bridge='D' address='5'/></DeviceNetwork>",
       "bridge=\"D\" names no node network bridge"},
      {u"<DeviceNetwork version='1'>" + controller + u"<Drive name='N' bridge='C' address='5'/></DeviceNetwork>",
       "bridge=\"C\" names no node network bridge"},
      {u"<DeviceNetwork version='1'>" + controller + u"<Node name=''><Link port='2' network='L' kind='NODE' "
       u"address='1'/></Node><Drive name='N' bridge='' address='5'/></DeviceNetwork>",
       "bridge=\"\" is empty"},
      {u"<DeviceNetwork version='1'>" + controller + u"<Drive name='N' bridge='Dnb' address='5'/>" + nodeBridge +
           u"</DeviceNetwork>",
       "bridge=\"Dnb\" names no node network bridge given before the drive"},
      {u"<DeviceNetwork version='1'>" + controller + nodeBridge +
           u"<Drive name='N' bridge='Dnb' network='2' address='5'/></DeviceNetwork>",
       "bridge=\"Dnb\" goes with address alone"},
      {u"<DeviceNetwork version='1'>" + controller + nodeBridge +
           u"<Drive name='N' bridge='Dnb' address='5' hostName='n5'/></DeviceNetwork>",
       "hostName=\"n5\" goes with network and address"},
      {u"<DeviceNetwork version='1'>" + controller + nodeBridge + u"<Drive name='N' bridge='Dnb' address='5'/>"
       u"<Drive name='M' bridge='Dnb' address='05'/></DeviceNetwork>",
       "<Drive name=\"M\">: a path names another device, or another device is at its node number"},
      {u"<DeviceNetwork version='1'>" + controller + nodeBridge +
           u"<Drive name='N' path='sim:n' bridge='Dnb' address='1'/></DeviceNetwork>",
       "another device is at its node number on the bridge's node network"},
  };
  kpl::test::useInMemoryRegistry();
  for (const auto& c : cases) {
    std::string error;
    // One case carries a name of a million characters, so the document is cut to 300 bytes before
    // it is used in failure messages.
    const std::string xml = kpl::Utf8FromUtf16(c.xml).substr(0, 300);
    EXPECT_EQ(LoadNetworkText(c.xml, error), nullptr) << xml;
    EXPECT_NE(error.find(c.error), std::string::npos) << xml << "\n  error: " << error;
    // Holds for the million-character name as well: a message has to shorten the values it quotes,
    // or a faulty file could fill a log with its own content.
    EXPECT_LT(error.size(), 400u) << "a refusal quotes values short: " << error.substr(0, 400);
  }
}

// Every refusal names the line and the element path of what it refuses: an element of its own inside any element
// (a leaf included), a second element of a kind a device holds once, a drive address that is no address of its
// network's kind, a product name the device cannot carry.
TEST_F(LoaderTest, RefusalsNameTheLineAndTheElement) {
  const std::u16string head =
      u"<?xml version='1.0'?>\n<DeviceNetwork version='1'>\n"
      u"<Controller name='C' route='01 00'>\n"
      u"  <Network port='2' kind='ENET' address='10.0.0.1'/><Network port='3' kind='NODE' address='1'/>\n"
      u"</Controller>\n";  // lines 1-5
  const struct {
    std::u16string devices;  // from line 6
    std::string error;
  } cases[] = {
      {u"<Drive name='D' path='d'>\n  <Param n='1' value='2'>\n    <Extra/></Param>\n</Drive>",
       "line 8, <Drive name=\"D\"> > <Param n=\"1\">: unknown element <Extra>"},
      {u"<Drive name='D' path='d'><Diag item='1' value='2'><Param n='1' value='2'/></Diag></Drive>",
       "line 6, <Drive name=\"D\"> > <Diag item=\"1\">: unknown element <Param>"},
      {u"<Drive name='D' path='d'><Text id='1' value='x'><Text id='2' value='y'/></Text></Drive>",
       "<Drive name=\"D\"> > <Text id=\"1\">: unknown element <Text>"},
      {u"<Drive name='D' path='d'><Attr id='1' value='2'><Extra/></Attr></Drive>", "<Attr id=\"1\">: unknown element"},
      {u"<Drive name='D' path='d'><Datalink list='10' params='1'><Extra/></Datalink></Drive>",
       "<Datalink list=\"10\">: unknown element"},
      {u"<Drive name='D' path='d'><Port n='5'><Enables configured='1'><Extra/></Enables></Port></Drive>",
       "<Drive name=\"D\"> > <Port n=\"5\"> > <Enables>: unknown element <Extra>"},
      {u"<Drive name='D' path='d'><Cip class='1' instance='1' attribute='9' bytes='00'><Extra/></Cip></Drive>",
       "<Cip attribute=\"9\">: unknown element"},
      {u"<Drive name='D' path='d'><Alias path='e'><Extra/></Alias></Drive>", "<Alias path=\"e\">: unknown element"},
      {u"<Node name='B'><Link port='2' network='N' address='1.2.3.4'><Extra/></Link></Node>",
       "<Node name=\"B\"> > <Link port=\"2\">: unknown element"},
      {u"<Driver name='V' network='N'><Extra/></Driver>", "line 6, <Driver name=\"V\">: unknown element <Extra>"},
      {u"<Drive name='D' path='d'>\n<Port n='5'>\n<Enables configured='1'/>\n<Enables configured='3'/></Port></Drive>",
       "line 9, <Drive name=\"D\"> > <Port n=\"5\">: <Enables> comes twice"},
      {u"<Drive name='D' path='d'><Enables configured='1'/><Param n='1' value='1'/><Enables configured='1'/></Drive>",
       "<Drive name=\"D\">: <Enables> comes twice"},
      {u"<Drive name='D' path='d'/>\n<Drive name='E'\n path='d'/>", "line 8, <Drive name=\"E\">: a path names another"},
      {u"<Drive name='D' path='d'>\n<Param n='1' value='x'/></Drive>",
       "line 7, <Drive name=\"D\"> > <Param n=\"1\">: attribute value=\"x\" is not an integer"},
      {u"<Drive name='D' path='d' productName='" + std::u16string(66, u'\u00e9') + u"'/>",
       "line 6, <Drive name=\"D\">: attribute productName=\"" + kpl::Utf8FromUtf16(std::u16string(64, u'\u00e9')) +
           "...\" (66 characters) is longer than 32 characters"},
      {u"<Drive name='D' path='d' productName='Drive \u03a9'/>",
       "line 6, <Drive name=\"D\">: attribute productName=\"Drive \u03a9\" holds a character a device's product name "
       "cannot carry"},
      {u"<Controller name='X' route='01'/>", "line 6, <Controller>: must be the first element"},
  };
  // Only part of the message has to match, which is why some expected texts leave out the line or
  // the outer elements.
  for (const auto& c : cases) {
    std::string error;
    EXPECT_EQ(LoadNetworkText(head + c.devices + u"</DeviceNetwork>", error), nullptr) << c.error;
    EXPECT_NE(error.find(c.error), std::string::npos) << "expected: " << c.error << "\n  error: " << error;
  }
}

// A drive's address on an Ethernet network is its IP address, on a node network its node number: anything else
// would be taken as a drive no path of the host ever reaches. Links and a controller's networks also take a
// host name, but no blank or other character a host name cannot hold.
TEST_F(LoaderTest, AnAddressIsOneOfItsNetworksKind) {
  // Port 2 is the Ethernet network and port 3 the node network, so the network attribute of a
  // drive decides which rule its address is held to.
  const std::u16string head =
      u"<DeviceNetwork version='1'><Controller name='C' route='01 00'>"
      u"<Network port='2' kind='ENET' address='10.0.0.1'/><Network port='3' kind='NODE' address='1'/></Controller>";
  const struct {
    std::u16string device;
    std::string error;  // "" taken
  } cases[] = {
      {u"<Drive name='D' network='2' address='192.168.1.20 '/>",
       "line 1, <Drive name=\"D\">: attribute address=\"192.168.1.20 \" is not an IP address (four numbers 0-255)"},
      {u"<Drive name='D' network='2' address='192.168.1.x'/>", "address=\"192.168.1.x\" is not an IP address"},
      {u"<Drive name='D' network='2' address='drive'/>", "address=\"drive\" is not an IP address"},
      {u"<Drive name='D' network='2' address=' 10.0.0.2'/>", "is not an IP address"},
      {u"<Drive name='D' network='2' address='10.0.0.2' hostName='drive 2'/>", "hostName=\"drive 2\" is not a host name"},
      {u"<Drive name='D' network='3' address='x'/>", "address=\"x\" is not a node number 0-255"},
      {u"<Drive name='D' network='3' address='10.0.0.2'/>", "is not a node number 0-255"},
      {u"<Node name='B'><Link port='2' network='port2' address='bridge '/></Node>",
       "address=\"bridge \" is neither an IP address (four numbers 0-255) nor a host name"},
      {u"<Node name='B'><Link port='2' network='port2' address='-bridge'/></Node>", "nor a host name"},
      {u"<Drive name='D' network='2' address='010.0.0.2'/>", ""},
      {u"<Drive name='D' network='3' address='012'/>", ""},
      {u"<Node name='B'><Link port='2' network='port2' address='Bridge-2.plant'/></Node>", ""},
  };
  for (const auto& c : cases) {
    std::string error;
    auto network = LoadNetworkText(head + c.device + u"</DeviceNetwork>", error);
    // The empty string needs a branch of its own: find("") succeeds in whatever text it searches,
    // so the check below would say nothing about a network that should load.
    if (c.error.empty()) {
      EXPECT_NE(network, nullptr) << error;
    } else {
      EXPECT_EQ(network, nullptr) << c.error;
      EXPECT_NE(error.find(c.error), std::string::npos) << "expected: " << c.error << "\n  error: " << error;
    }
  }
}

// A product name is counted as the device counts it: a byte a character of Windows-1252, at most 32, which is
// what its Identity object answers.
TEST_F(LoaderTest, AProductNameIsCountedInTheDevicesCharacters) {
  std::string error;
  // 32 characters that take 64 bytes in UTF-8. A limit counted in UTF-8 bytes would refuse this
  // name, though it fits the device.
  const std::u16string accented(32, u'\u00e9');
  auto network = LoadNetworkText(u"<DeviceNetwork version='1'><Drive path='d' productName='" + accented +
                                     u"'/><Drive path='e' productName='\u20ac 5'/></DeviceNetwork>",
                                 error);
  ASSERT_NE(network, nullptr) << error;
  network->Inspect("d", [](const Device& device) {
    EXPECT_EQ(device.identity.productName, kpl::Utf8FromUtf16(std::u16string(32, u'\u00e9')));
    // Attribute 7 holds a length byte and then the characters, 33 bytes together: 32 in front,
    // followed by 0xE9, the Windows-1252 code of the accented letter, 32 times.
    Bytes name(33, 0xE9);
    name[0] = 32;
    EXPECT_EQ(device.cip[0].attributes.at(CipAddress{1, 1, 7}), name);
  });
  network->Inspect("e", [](const Device& device) {
    // The euro sign is a single byte, 0x80, in Windows-1252, though it takes three in UTF-8. The
    // length byte therefore says 3, for the sign, the blank and the digit.
    EXPECT_EQ(device.cip[0].attributes.at(CipAddress{1, 1, 7}), (Bytes{3, 0x80, ' ', '5'}));
  });
  // The same name with one more letter, 33 characters, is the shortest that must be refused.
  EXPECT_EQ(LoadNetworkText(u"<DeviceNetwork version='1'><Drive path='d' productName='" + accented +
                                u"\u00e9'/></DeviceNetwork>",
                            error),
            nullptr);
  EXPECT_NE(error.find("is longer than 32 characters"), std::string::npos) << error;
}

// The counterpart of the refusals above: one network that uses an IP address, an IP address with a
// host name beside it, a node number, and a host name as a link's address. It only has to load;
// where the devices end up is checked in other tests.
TEST_F(LoaderTest, AddressesOfEveryFormAreStillRead) {
  std::string error;
  auto network = LoadNetworkText(
      u"<DeviceNetwork version='1'><Controller name='C' route='01 00'>"
      u"<Network port='2' kind='ENET' address='10.0.0.1'/><Network port='3' kind='NODE' address='7'/></Controller>"
      u"<Drive name='ByAddress' network='2' address='10.0.0.2'/>"
      u"<Drive name='ByHostName' network='2' address='10.0.0.3' hostName='drive-3'/>"
      u"<Drive name='ByNode' network='3' address='12'/>"
      u"<Node name='Bridge'><Link port='2' network='port2' address='bridge-4.plant'/></Node></DeviceNetwork>",
      error);
  EXPECT_NE(network, nullptr) << error;
}

// An address of numbers is read as decimal as written: leading zeros name the same address, which the device
// holds as written without them (the text a hop to it names), and which a second device may not take.
TEST_F(LoaderTest, AnAddressWithLeadingZerosIsTheSameAddress) {
  const std::u16string controller =
      u"<DeviceNetwork version='1'><Controller name='C' route='01 00'>"
      u"<Network port='2' kind='ENET' address='010.000.000.001'/></Controller>";
  std::string error;
  auto network = LoadNetworkText(controller + u"<Drive name='D' network='2' address='010.0.0.002'/></DeviceNetwork>",
                                 error);
  ASSERT_NE(network, nullptr) << error;
  // The controller's own address was written 010.000.000.001. It is held without the zeros, and so
  // are the addresses that others are compared with.
  EXPECT_EQ(network->ControllerDetails()->networks[0].address, "10.0.0.1");
  // "10.0.0.2": eight characters.
  const std::string path = network->PathOfName("D").value_or("");
  EXPECT_NE(path.find("12 08 31 30 2e 30 2e 30 2e 32"), std::string::npos) << path;
  // The clash is found between two drives, between a drive and the controller, and between two
  // nodes on one network. The message quotes the address as the file writes it, zeros included,
  // and names the device that came first.
  const struct {
    std::u16string devices;
    std::string error;
  } taken[] = {
      {u"<Drive name='D' network='2' address='10.0.0.2'/><Drive name='E' network='2' address='010.0.0.02'/>",
       "<Drive name=\"E\">: attribute address=\"010.0.0.02\" is the address of D on the network"},
      {u"<Drive name='E' network='2' address='10.0.0.001'/>", "address=\"10.0.0.001\" is the address of C"},
      {u"<Node name='B' path='n'><Link port='2' network='port2' address='10.0.0.3'/></Node>"
       u"<Node name='B2' path='n2'><Link port='2' network='port2' address='10.0.0.03'/></Node>",
       "address=\"10.0.0.03\" is the address of B on the network port2"},
  };
  for (const auto& c : taken) {
    EXPECT_EQ(LoadNetworkText(controller + c.devices + u"</DeviceNetwork>", error), nullptr) << c.error;
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
  }
}

// A drive under a node network bridge: named by its bridge and node number unless it gives a path, found by the
// route through the controller's chassis, the bridge and its node network, its adapter by that route's port.
TEST_F(LoaderTest, ADriveUnderANodeNetworkBridgeIsReachedByTheRouteThroughTheBridge) {
  std::string error;
  auto network = LoadNetworkText(
      u"<DeviceNetwork version='1'><Controller name='C' route='12 08 31 30 2e 30 2e 30 2e 31 01 00'>"
      u"<Network port='2' kind='ENET' address='10.0.0.1'/></Controller>"
      u"<Node name='Dnb' deviceType='7'><Link port='1' network='backplane' kind='NODE' address='4'/>"
      u"<Link port='2' network='Line4' kind='NODE' address='1'/></Node>"
      u"<Drive name='Node5' bridge='Dnb' address='5' template='RAT144'><Port n='2' template='ADP0-3'/></Drive>"
      u"<Drive name='Node7' path='sim:node7' bridge='Dnb' address='7'/></DeviceNetwork>",
      error);
  ASSERT_NE(network, nullptr) << error;
  // No path is given, so one is made from the bridge's name and the node number. The next drive
  // has a path, which is used as it stands.
  EXPECT_EQ(network->PathOfName("Node5"), "!!!NODE!!!Dnb!5");
  EXPECT_EQ(network->PathOfName("Node7"), "sim:node7");
  // The controller's route ends in 01 00; the bridge is at address 4 on the same backplane, so its
  // route ends in 01 04. Adding 02 05 goes out of the bridge's port 2 to node 5.
  const std::string toBridge = "!!!CIPPATH!!!TCP-1!12 08 31 30 2e 30 2e 30 2e 31 01 04";
  EXPECT_EQ(network->PrimaryPath(toBridge + " 02 05"), "!!!NODE!!!Dnb!5");
  // The port suffix is carried over: the route is translated to the drive's own path and #2 is put
  // behind it again.
  EXPECT_EQ(network->PrimaryPath(toBridge + " 02 05#2"), "!!!NODE!!!Dnb!5#2");
  EXPECT_EQ(network->PrimaryPath(toBridge + " 02 07"), "sim:node7");
  // The route to the bridge is valid but nobody is at node 6, so there is no answer, rather than
  // the bridge or a neighbour.
  EXPECT_EQ(network->PrimaryPath(toBridge + " 02 06"), std::nullopt);
  EXPECT_EQ(network->ControllerToDeviceRoute("!!!NODE!!!Dnb!5"), std::nullopt);  // on no controller network
  Identity adapter;
  // The path found through the route is good for reading, and leads to the adapter in port 2,
  // whose template differs from its drive's.
  ASSERT_EQ(network->ReadIdentity(*network->PrimaryPath(toBridge + " 02 05#2"), adapter), Status::Ok);
  EXPECT_EQ(adapter.templateId, "ADP0-3");
}

// The controller's route in any form the file may write its bytes in (upper case, no blanks, more blanks) is the
// same route: the drive behind the bridge is reached by the path the host writes, in lower case with one blank.
TEST_F(LoaderTest, TheControllersRouteInAnyFormOfItsBytesReachesTheSameDrives) {
  // In order: as the host writes it, with capital letters, without blanks, and with doubled
  // blanks. The four spell the same bytes, and the driver is left out, so the expected path below
  // also relies on TCP-1 as the default name.
  const char16_t* const forms[] = {u"12 08 31 30 2e 30 2e 30 2e 31 01 00", u"12 08 31 30 2E 30 2E 30 2E 31 01 00",
                                   u"120831302e302e302e310100", u"12  08 31 30 2e 30 2e 30 2e 31 01  00"};
  for (const char16_t* route : forms) {
    // Adds the form under test to the failures inside the loop; without it they would look alike
    // for the four rounds.
    SCOPED_TRACE(kpl::Utf8FromUtf16(route));
    std::string error;
    auto network = LoadNetworkText(
        u"<DeviceNetwork version='1'><Controller name='C' route='" + std::u16string(route) +
            u"'><Network port='2' kind='ENET' address='10.0.0.1'/></Controller>"
            u"<Node name='Dnb' deviceType='7'><Link port='1' network='backplane' kind='NODE' address='4'/>"
            u"<Link port='2' network='Line4' kind='NODE' address='1'/></Node>"
            u"<Drive name='Node5' bridge='Dnb' address='5' template='RAT144'/></DeviceNetwork>",
        error);
    ASSERT_NE(network, nullptr) << error;
    ASSERT_TRUE(network->ControllerDetails().has_value());
    // The route is held in one form whichever was written. Comparing routes as text, as the lookup
    // of the drive below does with its path, depends on that.
    EXPECT_EQ(network->ControllerDetails()->route, "12 08 31 30 2e 30 2e 30 2e 31 01 00");
    EXPECT_EQ(network->PrimaryPath("!!!CIPPATH!!!TCP-1!12 08 31 30 2e 30 2e 30 2e 31 01 04 02 05"), "!!!NODE!!!Dnb!5");
  }
}

// A built-in node adapter (160/228) under a bridge holds its drive's node as the node in use (parameter 6), unless
// the file gives it; the configured node (parameter 5), another config's parameter 6 and a drive on Ethernet keep
// what the file gives.
TEST_F(LoaderTest, ABuiltInNodeAdapterHoldsItsDrivesNodeAsTheNodeInUse) {
  std::string error;
  auto network = LoadNetworkText(
      u"<DeviceNetwork version='1'><Controller name='C' route='12 08 31 30 2e 30 2e 30 2e 31 01 00'>"
      u"<Network port='2' kind='ENET' address='10.0.0.1'/></Controller>"
      u"<Node name='Dnb' deviceType='7'><Link port='1' network='backplane' kind='NODE' address='4'/>"
      u"<Link port='2' network='Line4' kind='NODE' address='1'/></Node>"
      u"<Drive name='At63' bridge='Dnb' address='063'><Port n='5' family='160' config='228'/></Drive>"
      u"<Drive name='Given' bridge='Dnb' address='9'><Port n='5' family='160' config='228'>"
      u"<Param n='5' value='9'/><Param n='6' value='0'/></Port></Drive>"
      u"<Drive name='EthernetIp' bridge='Dnb' address='10'><Port n='5' family='160' config='225'/></Drive>"
      u"<Drive name='OnEthernet' network='2' address='10.0.0.20'><Port n='5' family='160' config='228'/></Drive>"
      u"</DeviceNetwork>",
      error);
  ASSERT_NE(network, nullptr) << error;
  // One row for a parameter of the adapter in port 5 of the named drive, with the value that
  // reading it must give.
  struct Case {
    const char* drive;
    int parameter;
    std::optional<int32_t> value;  // nullopt: the device holds none
  };
  // At63 is written as address 063 and must give 63; read as octal it would give 51. Given is at
  // node 9 but its file sets parameter 6 to 0, and that 0 stays. EthernetIp differs in config, 225
  // instead of 228, and OnEthernet has no node, so neither gets a value. Parameter 5 is not filled
  // in for At63.
  const Case cases[] = {{"At63", 6, 63},         {"At63", 5, std::nullopt},     {"Given", 6, 0},
                        {"Given", 5, 9},         {"EthernetIp", 6, std::nullopt}, {"OnEthernet", 6, std::nullopt}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.drive) + " parameter " + std::to_string(c.parameter));
    // Starts at -1, which none of the rows expects, so a read that answered Ok without writing a
    // value would be noticed.
    int32_t held = -1;
    const Status read = network->ReadParameter(network->PathOfName(c.drive).value_or("") + "#5", c.parameter, held);
    // Asks whether the row has a value, not whether the value is non-zero: the row for parameter 6
    // of Given expects 0 and belongs in this branch.
    if (c.value) {
      // A failed read ends the test here, because comparing the value afterwards would only repeat
      // the same failure.
      ASSERT_EQ(read, Status::Ok);
      EXPECT_EQ(held, *c.value);
    } else {
      // A parameter the device does not hold has a status of its own, distinct from a value of 0
      // and from an unreachable device.
      EXPECT_EQ(read, Status::NoValue);
    }
  }
}

// Reading a network file is linear in its size, however its attributes stand.
TEST_F(LoaderTest, ReadingAFileGrowsLinearlyWithItsAttributes) {
  kpl::test::ScopedFileRoot root;
  std::filesystem::create_directories(root.path() + "/C");
  // Two shapes of the same load: 0 puts the attributes all on the root element, 100 spreads them a
  // hundred to an element. Work that grows with the square of the attributes on one element would
  // show in the first, work that depends on the number of elements in the second.
  for (size_t perElement : {size_t{0}, size_t{100}}) {
    const double ratio = testsupport::SixteenfoldInputRatio([&](size_t count) {
      // The stream is a temporary and closes at the end of this statement, so the file is complete
      // before it is loaded. Each call replaces the content left by the one before.
      std::ofstream(root.path() + "/C/network.xml")
          << testsupport::AttributeDocument("DeviceNetwork", "Drive", count, perElement);
      std::string error;
      // The generated document is refused, so what is compared is the time up to the refusal.
      // Checking for the refusal and for its message makes sure the load really ran and ended as
      // meant.
      EXPECT_EQ(LoadNetworkFile(u"C:\\network.xml", error), nullptr);
      EXPECT_FALSE(error.empty());
    });
    // The bound is on a ratio of two runs on the same machine, not on a time, so a slow machine
    // does not fail the test by itself.
    EXPECT_LT(ratio, testsupport::kLinearGrowthLimit) << (perElement == 0 ? "all on the root" : "100 to an element");
  }
}

}  // namespace
}  // namespace devicesim
