// Devices added to and deleted from a drive through the drive database server's port validation: the safety
// card, a new device the user chooses, and the deletion of a port's device, against the stand-in.
#include <string>
#include <vector>

#include "drive_config_fixture.h"
#include "model/CcvInfo.h"

#if KPL_HAVE_LIBXML2
#include <libxml/parser.h>
#endif

namespace {

using model_test::Utf8;

// The texts the server is sent, exactly (with their tab characters).
constexpr char kSafetyCardList[] =
    "<Devices><DeviceIdentity><VendorID>1</VendorID><Language>0</Language><FamilyCode>160</FamilyCode>"
    "<ConfigCode>66</ConfigCode></DeviceIdentity></Devices>";
constexpr char kCustomDescription[] =
    "<CustomDeviceInfo><DeviceIdentity><VendorID>1</VendorID><FamilyCode>0</FamilyCode>\t\t\t<ConfigCode>33"
    "</ConfigCode></DeviceIdentity><DeviceIdentity><VendorID>1</VendorID><FamilyCode>0</FamilyCode>\t\t\t"
    "<ConfigCode><MinMax Min=\"0\" Max=\"15\"/></ConfigCode></DeviceIdentity></CustomDeviceInfo>";
constexpr char16_t kAdapterList[] =
    u"<Devices><DeviceIdentity><VendorID>1</VendorID><Language>0</Language><FamilyCode>0</FamilyCode>"
    u"<ConfigCode>9</ConfigCode></DeviceIdentity></Devices>";

using model_test::kAdapterPort;

class PortValidationTest : public model_test::DriveConfigFixture {
 protected:
  // A fresh standard drive in the working tree with the adapter 0/9 at port 5, in the model and the server.
  void FreshDrive(CDriveInterface& model) {
    for (int port = 0; port < kModelPortCount; ++port) model.SetPortSchemaInstance(port, 0, kTreeWorking);
    host_ = NewStandardDrive(model);
    model.SetPortSchemaInstance(0, host_, kTreeWorking);
    ASSERT_EQ(model.m_pIQXDriveSchemaManager->ExternalCreateSchemaInstance(1, 0, 0, 9, 0, 2, 2, &adapter_), S_OK);
    ASSERT_EQ(model.m_pIQXDriveSchemaManager->AddAdapterPort(host_, kAdapterPort, adapter_, nullptr), S_OK);
    model.SetPortSchemaInstance(kAdapterPort, adapter_, kTreeWorking);
    model.ClearModified(kTreeWorking);
  }
  std::vector<int> ModelPorts(CDriveInterface& model) {
    std::vector<int> ports;
    for (int port = 0; port < kModelPortCount; ++port) ports.push_back(model.GetPortSchemaInstance(port, kTreeWorking));
    return ports;
  }
  static std::string Record(CDriveInterface& model, int port) {
    CcvInfo record;
    model.GetPortCcvInfo(port, record, kTreeWorking);
    return Utf8(record.ToText());
  }

  LONG host_ = 0;
  LONG adapter_ = 0;
};

TEST_F(PortValidationTest, TheSafetyCardIsAddedWhereThePortValidationPutsIt) {
  CDriveInterface& model = BoundModel();
  model.m_nLocale = 1031;
  const CcvInfo used = [] {
    CcvInfo record;
    EXPECT_EQ(record.Parse(u"1,1,1,0,-4,1,0,1,8,"), 1);
    return record;
  }();
  struct Case {
    const char* what;
    drivedb::test::PortValidationScript script;
    bool portsFail;           // GetAvailablePortsForNewDevice fails but still answers its list
    int answer;
    bool added;               // AddNewDevice was asked
    int movedTo;              // the port the moved device went to, 0 none
  };
  const Case cases[] = {
      {"added at the first free port", {}, false, 1, true, 0},
      {"no port offered", {.availablePorts = u""}, false, -1, false, 0},
      {"a failed port question that still listed ports", {}, true, 1, true, 0},
      {"the card may not be added", {.canAdd = 0}, false, -1, false, 0},
      {"another device was added", {.addInsteadFamily = 0, .addInsteadConfig = 9}, false, -1, true, 0},
      {"the addition moved a device", {.movedFrom = kAdapterPort, .movedTo = 7}, false, 1, true, 7},
  };
  for (const Case& c : cases) {
    for (int allowed : {1, 0}) {
      SCOPED_TRACE(std::string(c.what) + (allowed ? ", commits allowed" : ", commits forbidden"));
      FreshDrive(model);
      ASSERT_EQ(model.SetPortCcvInfo(kAdapterPort, used, kTreeWorking), 1);
      const std::vector<int> before = ModelPorts(model);
      model.m_bAllowCompositeModuleCommit = allowed;
      control().ScriptPortValidation(c.script);
      const int rule = c.portsFail ? control().AddFault({.operation = "GetAvailablePortsForNewDevice",
                                                         .hr = E_FAIL, .applySideEffect = true})
                                   : 0;
      control().ClearCalls();

      EXPECT_EQ(model.AddSafetyCard(kTreeWorking, 3), c.answer);

      if (rule != 0) control().RemoveFault(rule);
      EXPECT_EQ(model.m_bAllowCompositeModuleCommit, allowed);
      const auto ports = control().Calls("GetAvailablePortsForNewDevice");
      ASSERT_EQ(ports.size(), 1u);
      EXPECT_EQ(ports[0].inputs[2], kSafetyCardList);
      const auto additions = control().Calls("AddNewDevice");
      ASSERT_EQ(additions.size(), c.added ? 1u : 0u);
      if (c.answer < 0) {
        EXPECT_EQ(ModelPorts(model), before);  // nothing of the model changed
        EXPECT_EQ(model.IsModified(kTreeWorking), 0);
        if (!c.added) { EXPECT_TRUE(control().Calls("SetLCID").empty()); }
        continue;
      }
      // (port, custom description, device list, option, one, mode 2), asked in the model's locale
      EXPECT_EQ(std::vector<std::string>(additions[0].inputs.begin() + 2, additions[0].inputs.end()),
                (std::vector<std::string>{"1", "", kSafetyCardList, "3", "1", "2"}));
      EXPECT_EQ(control().Calls("SetLCID").at(0).inputs[0], "1031");
      EXPECT_TRUE(CalledInBracket(model, "AddNewDevice", true));
      EXPECT_TRUE(CalledInBracket(model, "CanAddNewDevice", true));
      EXPECT_EQ(model.GetPortSchemaInstance(1, kTreeWorking), PortInstance(model, host_, 1));
      EXPECT_NE(model.GetPortSchemaInstance(1, kTreeWorking), 0);
      EXPECT_EQ(Record(model, 1), Utf8(CcvInfo().ToText()));
      EXPECT_EQ(model.IsModified(kTreeWorking), 1);
      if (c.movedTo != 0) {
        // The same device at its new port, with its record; its old port is left.
        EXPECT_EQ(model.GetPortSchemaInstance(c.movedTo, kTreeWorking), adapter_);
        EXPECT_EQ(model.GetPortSchemaInstance(kAdapterPort, kTreeWorking), 0);
        EXPECT_EQ(Record(model, c.movedTo), Utf8(used.ToText()));
      } else {
        EXPECT_EQ(Record(model, kAdapterPort), Utf8(used.ToText()));  // a device that did not move stays as it was
      }
    }
  }
}

// A device the card's addition displaced is the same device at its new port: it leaves its old port (which the
// card may take), keeps its change record, and its password, name and description go with it; in the cache the
// move is recorded, so that its child module follows it when the working tree takes the cache over.
TEST_F(PortValidationTest, ADeviceTheSafetyCardDisplacedKeepsWhatItHadAtItsNewPort) {
  CDriveInterface& model = BoundModel();
  const CcvInfo used = [] {
    CcvInfo record;
    EXPECT_EQ(record.Parse(u"1,1,1,0,-4,1,0,1,8,"), 1);
    return record;
  }();
  constexpr int kNewPort = 7;
  // The port list naming the port the displaced device leaves: the card is added there once it is free.
  const std::u16string oldPortOffered =
      u"<AvailablePorts><DisplacedPort><PrimaryAction><OriginalPort/><ReplacementPort><Port>" +
      std::u16string(1, static_cast<char16_t>(u'0' + kAdapterPort)) +
      u"</Port></ReplacementPort></PrimaryAction></DisplacedPort></AvailablePorts>";
  struct Case {
    const char* what;
    int tree;
    bool cardAtOldPort;
  };
  const Case cases[] = {
      {"working tree, the card at a free port", kTreeWorking, false},
      {"working tree, the card at the port the device left", kTreeWorking, true},
      {"cache, the card at a free port", kTreeCache, false},
      {"cache, the card at the port the device left", kTreeCache, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FreshDrive(model);
    CString* names = model.m_csPortName;
    CString* descriptions = model.m_csPortDescription;
    ULONG* passwords = model.m_lPortSafetyPassword;
    if (c.tree == kTreeCache) {
      // The drive in the cache alone, as the properties dialog edits it.
      for (int port = 0; port < kModelPortCount; ++port) model.SetPortSchemaInstance(port, 0, kTreeWorking);
      model.SetPortSchemaInstance(0, host_, kTreeCache);
      model.SetPortSchemaInstance(kAdapterPort, adapter_, kTreeCache);
      names = model.m_csCachePortName;
      descriptions = model.m_csCachePortDescription;
      passwords = model.m_lCachePortSafetyPassword;
    }
    for (int& from : model.m_nCachePortMovedFrom) from = CDriveInterface::kNoCachePortMove;
    ASSERT_EQ(model.SetPortCcvInfo(kAdapterPort, used, c.tree), 1);
    for (ULONG* tree : {model.m_lPortSafetyPassword, model.m_lCachePortSafetyPassword})
      for (int port = 0; port < kModelPortCount; ++port) tree[port] = 0;
    passwords[kAdapterPort] = 4321;
    // The working tree's own, which a move in the cache leaves as it is.
    if (c.tree == kTreeCache) model.m_lPortSafetyPassword[kAdapterPort] = 1234;
    names[kAdapterPort] = u"Pump_1";
    descriptions[kAdapterPort] = u"supply pump";
    drivedb::test::PortValidationScript script{.movedFrom = kAdapterPort, .movedTo = kNewPort};
    if (c.cardAtOldPort) {
      script.availablePorts = oldPortOffered;
      script.canAdd = 1;
    }
    control().ScriptPortValidation(script);

    const int cardPort = model.AddSafetyCard(c.tree, 3);

    ASSERT_EQ(cardPort, c.cardAtOldPort ? kAdapterPort : 1);
    EXPECT_EQ(model.GetPortSchemaInstance(kNewPort, c.tree), adapter_);
    EXPECT_EQ(model.GetPortSchemaInstance(kAdapterPort, c.tree), PortInstance(model, host_, kAdapterPort));
    EXPECT_NE(model.GetPortSchemaInstance(cardPort, c.tree), adapter_);
    for (int port = 1; port < kModelPortCount; ++port)
      if (port != kNewPort) EXPECT_NE(model.GetPortSchemaInstance(port, c.tree), adapter_) << "port " << port;
    CcvInfo record;
    ASSERT_EQ(model.GetPortCcvInfo(kNewPort, record, c.tree), 1);
    EXPECT_EQ(Utf8(record.ToText()), Utf8(used.ToText()));
    EXPECT_EQ(passwords[kNewPort], 4321u);
    EXPECT_EQ(passwords[kAdapterPort], 0u);
    if (c.tree == kTreeCache) {
      EXPECT_EQ(model.m_lPortSafetyPassword[kAdapterPort], 1234u);
      EXPECT_EQ(model.m_lPortSafetyPassword[kNewPort], 0u);
    }
    EXPECT_EQ(Utf8(names[kNewPort]), "Pump_1");
    EXPECT_EQ(Utf8(descriptions[kNewPort]), "supply pump");
    EXPECT_NE(Utf8(names[kAdapterPort]), "Pump_1");
    EXPECT_EQ(Utf8(descriptions[kAdapterPort]), "");
    EXPECT_EQ(model.m_nCachePortMovedFrom[kNewPort], c.tree == kTreeCache ? kAdapterPort : CDriveInterface::kNoCachePortMove);
    EXPECT_EQ(model.IsModified(c.tree), 1);
    for (int port = 0; port < kModelPortCount; ++port) model.SetPortSchemaInstance(port, 0, kTreeCache);
  }
}

// The card a card-only module's definition made, taken out before the module's new drive is built and made again
// after the drive's adapter: it keeps the revision the user gave it, at its own port while that is free, else at
// the first port free for a card (a default card of revision 1.1 took its place where the adapter now sat).
TEST_F(PortValidationTest, TheCardMadeAgainForANewDriveKeepsItsRevisionWhereverItGoes) {
  CDriveInterface& model = BoundModel();
  struct Case {
    const char* what;
    int keptPort;
    int port;  // where the card comes back
  };
  const Case cases[] = {{"its own port free", 3, 3}, {"its port taken by the adapter", kAdapterPort, 1}};
  const DriveCodes revisedCard{.family = 160, .config = 66, .major = 2, .minor = 1};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FreshDrive(model);
    model.m_nConnectedCommModulePort = kAdapterPort;
    model.m_nPortOfCardTakenOut = c.keptPort;
    model.m_csDefinitionOfCardTakenOut = Key(model, revisedCard);
    model.m_nKeyingOfCardWithoutChild = -1;
    ASSERT_EQ(model.AddSafetyCardToNewDrive(), 1);
    EXPECT_EQ(model.FindFamily160Config66Port(kTreeWorking), c.port);
    EXPECT_EQ(model.GetMajorRevision(kTreeWorking, c.port), 2);
    EXPECT_EQ(model.GetMinorRevision(kTreeWorking, c.port), 1);
    EXPECT_EQ(model.GetPortSchemaInstance(kAdapterPort, kTreeWorking), adapter_);
    // Nothing of the card is left to be made again a second time.
    EXPECT_EQ(model.m_nPortOfCardTakenOut, -1);
    EXPECT_TRUE(model.m_csDefinitionOfCardTakenOut.IsEmpty());
  }
}

// A new safety card never takes the port the drive's adapter is still to take (a drive without its adapter yet,
// as the card-only format's, gets it at its default port once the drive is made): the port validation offered
// ports 2 and 3, and the card went to 2, the default port of adapter 0/9, where the adapter then found it.
TEST_F(PortValidationTest, ANewSafetyCardLeavesThePortTheAdapterIsStillToTake) {
  CDriveInterface& model = BoundModel();
  const std::u16string offered =
      u"<AvailablePorts><DisplacedPort><PrimaryAction><OriginalPort/><ReplacementPort><Port>2</Port></ReplacementPort>"
      u"</PrimaryAction></DisplacedPort><DisplacedPort><PrimaryAction><OriginalPort/><ReplacementPort><Port>3</Port>"
      u"</ReplacementPort></PrimaryAction></DisplacedPort></AvailablePorts>";
  struct Case {
    const char* what;
    bool adapterInTree;
    int adapterToCome;
    int cardPort;
  };
  const Case cases[] = {{"the adapter in the tree", true, -1, 2}, {"the adapter still to come", false, 2, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FreshDrive(model);
    model.m_nConnectedCommModuleFamilyCode = 0;
    model.m_nConnectedCommModuleConfigCode = 9;
    model.m_nConnectedCommModulePort = kAdapterPort;
    if (!c.adapterInTree) {
      ASSERT_EQ(model.m_pIQXDriveSchemaManager->RemoveAdapterPort(host_, kAdapterPort), S_OK);
      model.SetPortSchemaInstance(kAdapterPort, 0, kTreeWorking);
      model.m_nConnectedCommModulePort = -1;
    }
    EXPECT_EQ(model.PortOfAdapterToCome(kTreeWorking), c.adapterToCome);
    control().ScriptPortValidation({.availablePorts = offered, .canAdd = 1});
    EXPECT_EQ(model.AddSafetyCard(kTreeWorking, 3), c.cardPort);
    EXPECT_EQ(model.FindFamily160Config66Port(kTreeWorking), c.cardPort);
  }
}

TEST_F(PortValidationTest, ANewDeviceIsAddedAtThePortTheUserChose) {
  CDriveInterface& model = BoundModel();
  FreshDrive(model);
  // The chooser cancelled (its default): nothing added.
  control().ClearCalls();
  EXPECT_EQ(model.AddNewDevice(kTreeWorking, 4, host_), -1);
  auto additions = control().Calls("AddNewDevice");
  ASSERT_EQ(additions.size(), 1u);
  // (host, "", any port, no custom description for a drive without custom devices, any device, option, 1, mode 0)
  EXPECT_EQ(additions[0].inputs, (std::vector<std::string>{std::to_string(host_), "", "-1", "", "", "4", "1", "0"}));
  EXPECT_TRUE(CalledInBracket(model, "AddNewDevice", true));

  control().QueueUiAnswer(drivedb::test::kUiNewDevice, {.value = 9, .text = kAdapterList});
  EXPECT_EQ(model.AddNewDevice(kTreeWorking, 4, host_), 9);
  EXPECT_NE(PortInstance(model, host_, 9), 0);
  control().QueueUiAnswer(drivedb::test::kUiNewDevice, {.value = -1, .text = kAdapterList});
  EXPECT_EQ(model.AddNewDevice(kTreeWorking, 4, host_), 1);  // the first free port

  // A failed addition answers -1.
  control().AddFault({.operation = "AddNewDevice", .hr = E_FAIL});
  EXPECT_EQ(model.AddNewDevice(kTreeWorking, 4, host_), -1);

  // A drive that takes custom devices is sent their description.
  LoadCatalogue("<Template id=\"C\" family=\"20\"><Flag id=\"2008\"/></Template>"
                "<Database template=\"C\" config=\"0\" languages=\"0\" revisions=\"3.1\"/>" +
                Family(0, "9", "2.2"));
  LONG custom = 0;
  ASSERT_EQ(model.m_pIQXDriveSchemaManager->ExternalCreateSchemaInstance(1, 0, 20, 0, 0, 3, 1, &custom), S_OK);
  control().ClearCalls();
  control().QueueUiAnswer(drivedb::test::kUiNewDevice, {.value = 2, .text = kAdapterList});
  EXPECT_EQ(model.AddNewDevice(kTreeWorking, 0, custom), 2);
  additions = control().Calls("AddNewDevice");
  ASSERT_EQ(additions.size(), 1u);
  EXPECT_EQ(additions[0].inputs[3], kCustomDescription);
}

TEST_F(PortValidationTest, ADescribedDeletionKeepsCommitsForbidden) {
  CDriveInterface& model = BoundModel();
  for (bool query : {false, true}) {
    for (bool occupied : {true, false}) {
      SCOPED_TRACE(std::string(query ? "query" : "deletion") + (occupied ? ", a device" : ", an empty port"));
      FreshDrive(model);
      model.m_bAllowCompositeModuleCommit = 0;  // what a commit hold of the caller left
      const int port = occupied ? kAdapterPort : 3;
      CString description;
      const int answer = query ? model.QueryDeviceDeletion(kTreeWorking, 0, port)
                               : model.DeleteDeviceWithPortValidation(kTreeWorking, 0, port, description);
      EXPECT_EQ(answer, occupied ? 1 : 0);
      EXPECT_EQ(model.m_bAllowCompositeModuleCommit, occupied ? 0 : 1);
      EXPECT_EQ(PortInstance(model, host_, kAdapterPort), 0 + (occupied ? 0 : adapter_));
      if (!query) {
        EXPECT_EQ(description.IsEmpty(), !occupied);
        if (occupied) { EXPECT_NE(Utf8(description).find("<OriginalPort><Port>5</Port>"), std::string::npos); }
      }
      EXPECT_TRUE(CalledInBracket(model, "DeleteDeviceFromPort", true));
    }
  }
  // With a window the server asks first; declined, nothing is deleted.
  FreshDrive(model);
  control().QueueUiAnswer(drivedb::test::kUiDeleteDevice, {.value = 0});
  CString description;
  EXPECT_EQ(model.DeleteDeviceWithPortValidation(kTreeWorking, 1234, kAdapterPort, description), 0);
  EXPECT_EQ(model.m_bAllowCompositeModuleCommit, 1);
  EXPECT_EQ(PortInstance(model, host_, kAdapterPort), adapter_);
  EXPECT_EQ(control().Calls("DeleteDeviceFromPort").back().inputs.at(3), "1234");
}

#if KPL_HAVE_LIBXML2
TEST(PortValidationTexts, TheTextsSentAreWellFormedXml) {
  for (const char* text : {kSafetyCardList, kCustomDescription}) {
    xmlDocPtr document = xmlReadMemory(text, static_cast<int>(std::char_traits<char>::length(text)), "text.xml",
                                       nullptr, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    EXPECT_NE(document, nullptr) << text;
    xmlFreeDoc(document);
  }
}
#endif

}  // namespace
