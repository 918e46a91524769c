// The online side through COM: trees built from the simulated drives (the default network's Drive1 and
// networks a test loads), unreachable drives and missing databases, the binding of offline hosts, the refresh
// of a host from its drive, network paths, reads that follow the device and writes that reach it.
#include <filesystem>
#include <fstream>
#include <functional>

#include "devicesim/Network.h"
#include "devicesim/NetworkLoader.h"
#include "devicesim/PathKey.h"
#include "kpl/test/clock.h"
#include "server_fixture.h"

namespace drivedb::testing {
namespace {

class OnlineTest : public ServerTest {
 protected:
  void SetUp() override {
    ServerTest::SetUp();
    schema_ = Make<IQXDriveSchemaManager>(CLSID_QXDriveSchemaManager);
    parameters_ = Make<IQXDriveParameter>(CLSID_QXDriveParameter);
    peer_ = Make<IQXDrivePeerCommunication01>(CLSID_QXDrivePeerCommunication01);
    ASSERT_TRUE(schema_ && parameters_ && peer_);
    const std::optional<std::string> path = network().PathOfName(devicesim::kDefaultDriveName);
    ASSERT_TRUE(path);
    drivePath_ = *path;
    adapterPath_ = devicesim::PortDevicePath(drivePath_, 5);
    // Drive1 in use since the project was made: parameter 1 at 500, the adapter running with enables 0x03 and
    // its address in use only in the template's diagnostic items.
    ASSERT_EQ(network().Modify(drivePath_, [](devicesim::Device& d) { d.parameters[1] = 500; }),
              devicesim::Status::Ok);
    ASSERT_EQ(network().Modify(adapterPath_,
                               [](devicesim::Device& d) {
                                 d.enables.configured = 0x03;
                                 d.enables.active = 0x03;
                                 d.diagnosticItems.clear();
                               }),
              devicesim::Status::Ok);
  }
  void TearDown() override {
    schema_.Release();
    parameters_.Release();
    peer_.Release();
    ServerTest::TearDown();
  }

  devicesim::Network& network() { return control().SimulatedNetwork(); }

  HRESULT CreateOnline(const std::string& path, LONG mode, LONG* si, LONG* existed, LONG hwnd = 0) {
    CComBSTR source(kpl::Utf16FromUtf8(path).c_str());
    BSTR aux = SysAllocString(u"");
    const HRESULT hr = schema_->CreateSchemaInstance(3, source, &aux, mode, si, existed, hwnd);
    SysFreeString(aux);
    return hr;
  }
  LONG Online(const std::string& path) {
    LONG si = 0, existed = -1;
    EXPECT_EQ(CreateOnline(path, 1, &si, &existed), S_OK);
    return si;
  }
  LONG Attribute(LONG si, LONG id) {
    LONG value = -99;
    EXPECT_EQ(schema_->GetDeviceAttribute(si, id, &value), S_OK) << "attribute " << id;
    return value;
  }
  LONG Flag(LONG si, LONG id) {
    LONG value = -99;
    EXPECT_EQ(schema_->GetDeviceAttributeFlag(si, id, &value), S_OK) << "flag " << id;
    return value;
  }
  std::string TextAttribute(LONG si, LONG id) {
    BSTR text = nullptr;
    EXPECT_EQ(schema_->GetDeviceTextAttribute(si, id, &text), S_OK) << "text " << id;
    return Text(text);
  }
  std::string Generic(LONG si, LONG type, LONG* value = nullptr) {
    BSTR text = SysAllocString(u"");
    LONG number = 0, status = -1;
    EXPECT_EQ(schema_->GetGenericData(si, type, &text, &number, &status), S_OK) << "generic " << type;
    if (value != nullptr) *value = number;
    return Text(text);
  }
  std::string Path(LONG si) {
    BSTR path = nullptr;
    EXPECT_EQ(schema_->GetPath(si, 1, &path), S_OK);
    return Text(path);
  }
  LONG Port(LONG host, LONG port) {
    LONG si = -1;
    EXPECT_EQ(schema_->GetPortSchemaInstance(host, port, &si), S_OK);
    return si;
  }
  LONG Value(LONG si, LONG parameter, LONG mode) {
    LONG value = -99;
    EXPECT_EQ(parameters_->GetParameterValue(si, parameter, mode, &value), S_OK) << "parameter " << parameter;
    return value;
  }
  int32_t DeviceValue(const std::string& path, int parameter) {
    int32_t value = -99;
    EXPECT_EQ(network().ReadParameter(path, parameter, value), devicesim::Status::Ok);
    return value;
  }
  LONG Valid(LONG si) {
    LONG valid = -1;
    EXPECT_EQ(schema_->IsValidSchemaInstance(si, &valid), S_OK);
    return valid;
  }
  // An offline tree of Drive1's identity: the drive and its adapter at port 5.
  LONG OfflineTree() {
    LONG host = 0, adapter = 0;
    EXPECT_EQ(schema_->ExternalCreateSchemaInstance(1, 0, 20, 1, 0, 3, 1, &host), S_OK);
    EXPECT_EQ(schema_->ExternalCreateSchemaInstanceV2(1, 0, 0, 32, 0, 2, 2, host, &adapter), S_OK);
    EXPECT_EQ(schema_->AddAdapterPort(host, 5, adapter, nullptr), S_OK);
    return host;
  }
  HRESULT Connect(LONG host, const std::string& path, LONG* was) {
    CComBSTR text(kpl::Utf16FromUtf8(path).c_str());
    return schema_->Connect(host, text, empty_, was);
  }

  CComPtr<IQXDriveSchemaManager> schema_;
  CComPtr<IQXDriveParameter> parameters_;
  CComPtr<IQXDrivePeerCommunication01> peer_;
  CComBSTR empty_{u""};
  std::string drivePath_, adapterPath_;
};

// Drive1 of the default network: its host and its adapter at port 5, with the identities, paths and values
// of the devices; a second creation by its alias hands the same tree out again.
TEST_F(OnlineTest, KindThreeBuildsTheDrivesTreeAndHandsItOutAgain) {
  LONG host = 0, existed = -1;
  ASSERT_EQ(CreateOnline(drivePath_, 1, &host, &existed), S_OK);
  EXPECT_EQ(existed, 0);
  const LONG adapter = Port(host, 5);
  ASSERT_GT(adapter, 0);
  BSTR list = nullptr;
  ASSERT_EQ(schema_->GetAdapterPortList(host, &list), S_OK);
  EXPECT_EQ(Text(list), "5," + std::to_string(adapter) + ",");
  const std::pair<LONG, LONG> hostIdentity[] = {{1, 20}, {2, 0}, {3, 1}, {4, 1}, {11, 3}, {12, 1}, {14, 0}, {101, 0}};
  for (const auto& [id, value] : hostIdentity) EXPECT_EQ(Attribute(host, id), value) << "attribute " << id;
  const std::pair<LONG, LONG> adapterIdentity[] = {{1, 0}, {3, 32}, {11, 2}, {12, 2}, {14, 5}};
  for (const auto& [id, value] : adapterIdentity) EXPECT_EQ(Attribute(adapter, id), value) << "attribute " << id;
  EXPECT_EQ(Attribute(host, 202), 5);  // the comm module's port, as the drive reports it
  EXPECT_EQ(Path(host), drivePath_);
  EXPECT_EQ(Path(adapter), drivePath_ + "#5");
  EXPECT_EQ(Value(host, 1, 0), 500);  // the drive's value, copied into the instance
  LONG a = 0, b = 0, c = 0, d = 0;
  ASSERT_EQ(peer_->GetDataLinkEnables(adapter, &a, &b, &c, &d), S_OK);
  EXPECT_EQ(std::make_tuple(a, b, c, d), std::make_tuple(1, 0, 0, 0));  // configured 0x03
  EXPECT_NE(control().DumpInstances().find("bound="), std::string::npos);

  // The same drive by its alias, with another load type: the same tree, marked as kept by the server.
  const std::string alias = "  " + std::string(devicesim::kShortCipPathPrefix) +
                            drivePath_.substr(devicesim::kCipPathPrefix.size()) + " ";
  LONG again = 0;
  ASSERT_EQ(CreateOnline(alias, 3, &again, &existed), S_OK);
  EXPECT_EQ(again, host);
  EXPECT_EQ(existed, 1);
  EXPECT_EQ(Attribute(host, 101), 1);
  // Once the tree is deleted, the next creation builds a new one.
  LONG status = 0;
  ASSERT_EQ(schema_->SetGenericData(host, 1051, empty_, 0, &status), S_OK);
  EXPECT_EQ(Valid(adapter), 0);
  ASSERT_EQ(CreateOnline(drivePath_, 2, &again, &existed, 77), S_OK);
  EXPECT_NE(again, host);
  EXPECT_EQ(existed, 0);
  const auto calls = control().Calls("CreateSchemaInstance");
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[2].inputs[3], "2");  // the mode is logged
}

// A drive that does not answer: no tree, and a tree made before fails every device read and write the same
// way until the drive answers again; what the instance holds itself still answers.
TEST_F(OnlineTest, UnreachableDrivesFailWithTheCommunicationError) {
  LONG si = 0, existed = 0;
  EXPECT_EQ(CreateOnline("!!!CIPPATH!!!TCP-1!12 0c 31 39 32 2e 31 36 38 2e 31 2e 39 39", 1, &si, &existed),
            DDB_E_COMM);
  EXPECT_EQ(CreateOnline(drivePath_ + "#5", 1, &si, &existed), E_INVALIDARG);  // a port device is no drive
  const LONG host = Online(drivePath_);
  const LONG adapter = Port(host, 5);
  ASSERT_EQ(network().MakeUnreachable(drivePath_), devicesim::Status::Ok);
  EXPECT_EQ(CreateOnline(drivePath_, 1, &si, &existed), DDB_E_COMM);
  EXPECT_EQ(si, 0);
  LONG value = -5;
  EXPECT_EQ(schema_->GetDeviceAttribute(host, 107, &value), DDB_E_COMM);
  EXPECT_EQ(schema_->GetDeviceAttributeFlag(adapter, 3, &value), DDB_E_COMM);
  EXPECT_EQ(parameters_->GetParameterValue(host, 1, 1, &value), DDB_E_COMM);
  EXPECT_EQ(parameters_->SetParameterValue(host, 1, 42), DDB_E_COMM);
  EXPECT_EQ(peer_->SetDataLinkEnables(adapter, 1, 1, 1, 1), DDB_E_COMM);
  EXPECT_EQ(value, -5);
  EXPECT_EQ(Value(host, 1, 0), 500);  // the failed write changed nothing
  EXPECT_EQ(Attribute(host, 1), 20);
  LONG newHost = 0;
  EXPECT_EQ(schema_->RefreshNodeData(host, 0, &newHost, nullptr), DDB_E_COMM);
  ASSERT_EQ(network().MakeReachable(drivePath_), devicesim::Status::Ok);
  EXPECT_EQ(Attribute(host, 107), 0);
  ASSERT_EQ(CreateOnline(drivePath_, 1, &si, &existed), S_OK);
  EXPECT_EQ(si, host);
}

// Drives whose databases are missing: no host database in the drive's language fails the creation, with or
// without a window; a port device without a database gets no instance and its port stays empty.
TEST_F(OnlineTest, MissingDatabasesFailTheHostAndLeaveAPortEmpty) {
  std::string error;
  EXPECT_FALSE(control().LoadNetworkText(u"<DeviceNetwork version='1'><Drive/></DeviceNetwork>", &error));
  EXPECT_NE(error, "");
  EXPECT_TRUE(network().PathOfName(devicesim::kDefaultDriveName));  // the network held before stays
  ASSERT_TRUE(control().LoadNetworkText(
      u"<DeviceNetwork version='1'>"
      u" <Drive name='French' path='sim:french' family='20' config='1' rev='3.1' lang='1' languages='0 1'/>"
      u" <Drive name='German' path='sim:german' family='20' config='1' rev='3.1' lang='4' languages='0 4'>"
      u"  <Port n='2' family='0' config='3' rev='2.2' lang='4'/>"
      u"  <Port n='5' family='0' config='32' rev='2.2' lang='4'/>"
      u" </Drive>"
      u"</DeviceNetwork>",
      &error))
      << error;
  LONG si = 0, existed = 0;
  EXPECT_EQ(CreateOnline("sim:french", 1, &si, &existed), DDB_E_NO_DATABASE);
  EXPECT_EQ(CreateOnline("sim:french", 2, &si, &existed, 77), DDB_E_NO_DATABASE);
  EXPECT_EQ(CreateOnline(drivePath_, 1, &si, &existed), DDB_E_COMM);  // not on this network
  const LONG host = Online("sim:german");
  EXPECT_EQ(Attribute(host, 2), 4);
  EXPECT_EQ(Port(host, 2), 0);  // the node adapter has no German database at 2.2
  EXPECT_GT(Port(host, 5), 0);
  EXPECT_EQ(Attribute(Port(host, 5), 2), 4);
}

// Connect binds an offline host and its devices by port number: writes then reach the drive and reads follow
// it; Disconnect unbinds the host and what is attached below it.
TEST_F(OnlineTest, ConnectBindsAnOfflineHostAndDisconnectUnbindsIt) {
  const LONG host = OfflineTree();
  const LONG adapter = Port(host, 5);
  BSTR path = nullptr;
  EXPECT_EQ(schema_->GetPath(host, 1, &path), E_FAIL);  // offline: no network path yet
  ASSERT_EQ(parameters_->SetParameterValue(host, 1, 123), S_OK);
  EXPECT_EQ(DeviceValue(drivePath_, 1), 500);

  LONG was = -1;
  EXPECT_EQ(Connect(host, "sim:nowhere", &was), DDB_E_COMM);
  EXPECT_EQ(Connect(98765, drivePath_, &was), E_INVALIDARG);
  ASSERT_EQ(Connect(host, drivePath_, &was), S_OK);
  EXPECT_EQ(was, 0);
  ASSERT_EQ(Connect(host, drivePath_, &was), S_OK);
  EXPECT_EQ(was, 1);
  EXPECT_EQ(Path(host), drivePath_);
  EXPECT_EQ(Path(adapter), drivePath_ + "#5");
  ASSERT_EQ(parameters_->SetParameterValue(host, 1, 321), S_OK);
  EXPECT_EQ(DeviceValue(drivePath_, 1), 321);
  ASSERT_EQ(peer_->SetDataLinkEnables(adapter, 1, 1, 0, 0), S_OK);
  devicesim::DatalinkEnables enables;
  ASSERT_EQ(network().ReadEnables(adapterPath_, enables), devicesim::Status::Ok);
  EXPECT_EQ(enables.configured, 0x07);  // with command/reference, on in an adapter as its database gives it
  ASSERT_EQ(network().ScriptStatusWord(drivePath_, 0x20000), devicesim::Status::Ok);
  EXPECT_EQ(Attribute(host, 107), 0x20000);

  // An online instance stays with its own drive.
  const LONG online = Online(drivePath_);
  ASSERT_TRUE(control().LoadNetworkText(u"<DeviceNetwork version='1'><Drive name='D' path='sim:other'/>"
                                        u"</DeviceNetwork>",
                                        nullptr));
  EXPECT_EQ(Connect(online, "sim:other", &was), E_FAIL);

  LONG wasBound = -1;
  ASSERT_EQ(schema_->Disconnect(host, &wasBound), S_OK);
  EXPECT_EQ(wasBound, 1);
  ASSERT_EQ(schema_->Disconnect(adapter, &wasBound), S_OK);
  EXPECT_EQ(wasBound, 0);  // unbound with its host
  EXPECT_EQ(schema_->Disconnect(98765, nullptr), E_INVALIDARG);
}

// RefreshNodeData builds a new host (with new port instances) from the drive as it is now; the old tree stays
// valid. A language set with 1054 is written into the drive and its adapter (their configuration-change values
// stay: no configuration value moved) and builds the new host in that language; a language the drive lacks is refused. The drive's
// online tree is the refreshed one from then on, and a host built from the drive again speaks its new language.
TEST_F(OnlineTest, RefreshNodeDataMirrorsTheDriveInANewHost) {
  const LONG host = Online(drivePath_);
  const LONG adapter = Port(host, 5);
  ASSERT_EQ(network().ScriptParameter(drivePath_, 1, 777), devicesim::Status::Ok);
  LONG fresh = 0, flag = -1;
  ASSERT_EQ(schema_->RefreshNodeData(host, 0, &fresh, &flag), S_OK);
  EXPECT_EQ(flag, 0);
  EXPECT_NE(fresh, host);
  EXPECT_EQ(Valid(host), 1);
  EXPECT_EQ(Valid(adapter), 1);
  EXPECT_NE(Port(fresh, 5), adapter);
  EXPECT_GT(Port(fresh, 5), 0);
  EXPECT_EQ(Value(fresh, 1, 0), 777);
  EXPECT_EQ(Value(host, 1, 0), 500);  // the old host keeps its copy

  LONG status = 0;
  const LONG configurationChange = Attribute(fresh, 24);
  EXPECT_EQ(schema_->SetGenericData(fresh, 1054, empty_, 1, &status), E_INVALIDARG);  // no French on the drive
  ASSERT_EQ(schema_->SetGenericData(fresh, 1054, empty_, 4, &status), S_OK);
  LONG german = 0;
  ASSERT_EQ(schema_->RefreshNodeData(fresh, 0, &german, nullptr), S_OK);
  EXPECT_EQ(Attribute(german, 2), 4);
  EXPECT_EQ(TextAttribute(german, 24), "German");
  EXPECT_EQ(TextAttribute(fresh, 24), "English");  // the language that instance was built in
  EXPECT_EQ(Attribute(Port(german, 5), 2), 4);
  EXPECT_EQ(Generic(german, 1055), ",0,4,");
  EXPECT_EQ(Attribute(german, 24), configurationChange);
  for (const std::string& path : {drivePath_, adapterPath_})
    network().Inspect(path, [&](const devicesim::Device& d) { EXPECT_EQ(d.identity.language, 4) << path; });
  LONG si = 0, existed = 0;
  ASSERT_EQ(CreateOnline(drivePath_, 1, &si, &existed), S_OK);
  EXPECT_EQ(si, german);
  EXPECT_EQ(existed, 1);
  LONG again = 0;
  ASSERT_EQ(schema_->RefreshNodeData(german, 0, &again, nullptr), S_OK);
  EXPECT_EQ(Attribute(again, 2), 4);
  EXPECT_EQ(Attribute(Port(again, 5), 2), 4);

  // Only a bound host refreshes; an offline one has no drive.
  const LONG offline = OfflineTree();
  EXPECT_EQ(schema_->RefreshNodeData(offline, 0, &si, nullptr), E_FAIL);
  EXPECT_EQ(schema_->SetGenericData(offline, 1054, empty_, 4, &status), E_FAIL);
  EXPECT_EQ(schema_->RefreshNodeData(host, 0, nullptr, nullptr), E_POINTER);
}

// Reads of an online instance answer the device as it is at that moment: each row changes the device and
// the next read shows it, on the drive and on its adapter.
TEST_F(OnlineTest, ReadsFollowTheDevice) {
  const LONG host = Online(drivePath_);
  const LONG adapter = Port(host, 5);
  const std::string& drive = drivePath_;
  struct Case {
    const char* what;
    std::function<void()> change;
    std::function<void()> check;
  };
  const Case cases[] = {
      {"status word", [&] { network().ScriptStatusWord(drive, 0x40002); },
       [&] { EXPECT_EQ(Attribute(host, 107), 0x40002); }},
      {"security mask and CCV values",
       [&] {
         network().Modify(drive, [](devicesim::Device& d) {
           d.attributes[503] = 0x22, d.attributes[23] = 7, d.attributes[24] = 8, d.attributes[25] = 9;
           d.attributes[202] = 4;
         });
       },
       [&] {
         EXPECT_EQ(Attribute(host, 503), 0x22);
         EXPECT_EQ(Attribute(host, 23) * 100 + Attribute(host, 24) * 10 + Attribute(host, 25), 789);
         EXPECT_EQ(Attribute(host, 202), 4);
       }},
      {"state flags",
       [&] {
         for (int id : {3, 25, 2013, 2023, 2026}) network().ScriptFlag(drive, id, true);
         for (int id : {17, 120}) network().ScriptFlag(drive, id, false);  // the database says 1
       },
       [&] {
         for (LONG id : {3, 25, 2013, 2023, 2026}) EXPECT_EQ(Flag(host, id), 1) << id;
         for (LONG id : {17, 120}) EXPECT_EQ(Flag(host, id), 0) << id;
       }},
      {"adapter flag", [&] { network().ScriptFlag(adapterPath_, 2023, true); },
       [&] { EXPECT_EQ(Flag(adapter, 2023), 1); }},
      {"status text", [&] { network().ScriptText(drive, 16, u"Faulted"); },
       [&] { EXPECT_EQ(TextAttribute(host, 16), "Faulted"); }},
      {"languages", [&] { network().ScriptLanguages(drive, {0}); }, [&] { EXPECT_EQ(Generic(host, 1055), ",0,"); }},
      {"CCV words and text",
       [&] {
         network().Modify(drive, [](devicesim::Device& d) { d.attributes[1058] = 0x2, d.texts[1060] = u"1,2,3,16"; });
       },
       [&] {
         LONG word = 0;
         Generic(host, 1058, &word);
         EXPECT_EQ(word, 0x2);
         EXPECT_EQ(Generic(host, 1060), "1,2,3,16");
       }},
  };
  EXPECT_EQ(Attribute(host, 107), 0);
  EXPECT_EQ(Flag(host, 3), 0);
  EXPECT_EQ(Flag(host, 17), 1);
  EXPECT_EQ(Flag(host, 120), 1);
  EXPECT_EQ(TextAttribute(host, 16), "Stopped");
  EXPECT_EQ(Generic(host, 1055), ",0,4,");
  LONG word = 0;
  Generic(host, 1058, &word);
  EXPECT_EQ(word, 6);  // the database's value while the drive reports none
  for (const Case& each : cases) {
    SCOPED_TRACE(each.what);
    each.change();
    each.check();
  }
  // While communication is lost, the status word says so and the other device data does not answer.
  ASSERT_EQ(network().LoseCommunicationFor(drive, 60000), devicesim::Status::Ok);
  EXPECT_EQ(Attribute(host, 107), 0x40002 | 0x10000);
  BSTR text = nullptr;
  EXPECT_EQ(schema_->GetDeviceTextAttribute(host, 16, &text), DDB_E_COMM);
}

// Writes of an online instance reach the device at once: parameters, datalinks, enables and the user text;
// mode-1 reads take the device's value (the database default for one it holds none of).
TEST_F(OnlineTest, WritesReachTheDeviceAndModeOneReadsIt) {
  const LONG host = Online(drivePath_);
  const LONG adapter = Port(host, 5);
  ASSERT_EQ(parameters_->SetParameterValue(host, 1, 250), S_OK);
  EXPECT_EQ(DeviceValue(drivePath_, 1), 250);
  EXPECT_EQ(parameters_->SetParameterValue(host, 1, 99999), E_INVALIDARG);
  EXPECT_EQ(DeviceValue(drivePath_, 1), 250);

  CComBSTR links(u"11,12,");
  ASSERT_EQ(peer_->SetDataLinksList(host, 10, 2, links), S_OK);
  std::vector<int32_t> values;
  ASSERT_EQ(network().ReadDatalinkList(drivePath_, 10, values), devicesim::Status::Ok);
  EXPECT_EQ(values, (std::vector<int32_t>{11, 12}));

  ASSERT_EQ(peer_->SetDataLinkEnables(adapter, 1, 0, 1, 0), S_OK);
  ASSERT_EQ(peer_->SetDataLinkEnableItem(adapter, 100, 0), S_OK);
  devicesim::DatalinkEnables enables;
  ASSERT_EQ(network().ReadEnables(adapterPath_, enables), devicesim::Status::Ok);
  EXPECT_EQ(enables.configured, 0x0A);
  EXPECT_EQ(enables.active, 0x03);  // taken over only by an adapter reset
  EXPECT_EQ(Value(adapter, 24, 0), 0x03);
  // Mode 1 reads the active enables the device runs with now.
  ASSERT_EQ(network().ScriptEnables(adapterPath_, {0x0A, 0x13}), devicesim::Status::Ok);
  EXPECT_EQ(Value(adapter, 24, 1), 0x13);
  EXPECT_EQ(Value(adapter, 24, 0), 0x13);

  CComBSTR user(u"Pump 7");
  ASSERT_EQ(schema_->SetDeviceTextAttribute(host, 14, user), S_OK);
  std::u16string held;
  network().Inspect(drivePath_, [&](const devicesim::Device& d) { held = d.texts.at(14); });
  EXPECT_EQ(held, u"Pump 7");

  ASSERT_EQ(network().ScriptParameter(drivePath_, 2, 42), devicesim::Status::Ok);
  EXPECT_EQ(Value(host, 2, 0), 0);   // the instance's copy
  EXPECT_EQ(Value(host, 2, 1), 42);  // read from the drive
  EXPECT_EQ(Value(host, 2, 0), 42);  // and kept
  ASSERT_EQ(parameters_->SetParameterValue(host, 3, 9), S_OK);
  network().Modify(drivePath_, [](devicesim::Device& d) { d.parameters.erase(3); });
  EXPECT_EQ(Value(host, 3, 1), 0);  // the drive holds no value: it runs with the default
  ASSERT_EQ(network().ScriptParameter(drivePath_, 1, 600), devicesim::Status::Ok);
  BSTR text = nullptr;
  ASSERT_EQ(parameters_->GetParameterEngValue_1(host, 1, 1, &text), S_OK);
  EXPECT_EQ(Text(text), "60.0 Hz");
}

// A configured-enable parameter written on a bound adapter configures the device's enables (the active ones
// change only with an adapter reset): the enables, the parameter read from the device and a project that takes
// the adapter's configuration all read what was written.
TEST_F(OnlineTest, AConfiguredEnableParameterWrittenOnlineConfiguresTheDevicesEnables) {
  const LONG adapter = Port(Online(drivePath_), 5);  // one enable parameter per datalink, 41-44
  struct Case {
    LONG parameter, value;
    uint8_t configured;  // the device's configured enables after the write
    std::vector<LONG> enables;
  };
  const Case cases[] = {{43, 1, 0x0B, {1, 0, 1, 0}}, {44, 1, 0x1B, {1, 0, 1, 1}}, {41, 0, 0x19, {0, 0, 1, 1}}};
  auto enables = [&](LONG si) {
    LONG a = 0, b = 0, c = 0, d = 0;
    EXPECT_EQ(peer_->GetDataLinkEnables(si, &a, &b, &c, &d), S_OK);
    return std::vector<LONG>{a, b, c, d};
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.parameter);
    ASSERT_EQ(parameters_->SetParameterValue(adapter, c.parameter, c.value), S_OK);
    devicesim::DatalinkEnables held;
    ASSERT_EQ(network().ReadEnables(adapterPath_, held), devicesim::Status::Ok);
    EXPECT_EQ(held.configured, c.configured);
    EXPECT_EQ(held.active, 0x03);
    EXPECT_EQ(enables(adapter), c.enables);
    EXPECT_EQ(Value(adapter, c.parameter, 1), c.value);
    const LONG project = Port(OfflineTree(), 5);
    CComBSTR container(kpl::Utf16FromUtf8(Generic(adapter, 3011)).c_str());
    LONG status = -1;
    ASSERT_EQ(schema_->SetGenericData(project, 3012, container, static_cast<LONG>(container.Length()), &status),
              S_OK);
    EXPECT_EQ(enables(project), c.enables);
    EXPECT_EQ(Value(project, c.parameter, 0), c.value);
  }
  EXPECT_EQ(parameters_->SetParameterValue(adapter, 42, 2), E_INVALIDARG);
  EXPECT_EQ(enables(adapter), cases[2].enables);
}

// The static assembly of a drive with an embedded controller: the online tree takes the drive's number and
// links, writes of a bound instance reach the drive first, a refresh takes the drive's links and 1052 its
// number; an offline instance keeps its own.
TEST_F(OnlineTest, TheStaticAssemblyFollowsTheDrive) {
  std::string error;
  ASSERT_TRUE(control().LoadNetworkText(
      u"<DeviceNetwork version='1'><Drive name='EC' path='sim:ec' template='FNK60' family='60' rev='2.1'"
      u" deviceType='125' productCode='60'><StaticAssembly active='17'><Links number='17' out='10,11' in='20'/>"
      u"</StaticAssembly></Drive></DeviceNetwork>",
      &error))
      << error;
  auto sa = [&](LONG si) {
    LONG number = -1;
    EXPECT_EQ(peer_->GetActiveSANumber(si, &number), S_OK);
    return number;
  };
  auto links = [&](LONG si, LONG list) {
    LONG count = 0;
    BSTR text = nullptr;
    EXPECT_EQ(peer_->GetSALinkList(si, list, &count, &text), S_OK);
    EXPECT_EQ(count, 21);
    return Text(text);
  };
  auto device = [&] {
    devicesim::StaticAssembly assembly;
    EXPECT_EQ(network().ReadStaticAssembly("sim:ec", assembly), devicesim::Status::Ok);
    return assembly;
  };
  const std::string zeros19 = "0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,";
  const LONG host = Online("sim:ec");
  EXPECT_EQ(sa(host), 17);
  EXPECT_EQ(links(host, 5), "10,11," + zeros19);
  EXPECT_EQ(links(host, 6), "20,0," + zeros19);

  ASSERT_EQ(peer_->SetActiveSANumber(host, 16), S_OK);
  EXPECT_EQ(device().active, 16);
  CComBSTR written(u"7,8,");
  ASSERT_EQ(peer_->SetSALinkList(host, 6, 21, written), S_OK);
  EXPECT_EQ(device().links.at(16).inputs[1], 8);
  EXPECT_EQ(peer_->SetActiveSANumber(host, 20), E_INVALIDARG);
  EXPECT_EQ(device().active, 16);

  // The drive changes on its own: a refresh takes its links, 1052 its number.
  network().Modify("sim:ec", [](devicesim::Device& d) {
    d.staticAssembly.active = 19;
    d.staticAssembly.links[19].outputs[0] = 5;
  });
  EXPECT_EQ(sa(host), 16);
  ASSERT_EQ(schema_->UploadHWND(host, 2, 0), S_OK);
  EXPECT_EQ(sa(host), 16);
  LONG status = 0;
  ASSERT_EQ(schema_->SetGenericData(host, 1052, empty_, 0, &status), S_OK);
  EXPECT_EQ(sa(host), 19);
  EXPECT_EQ(links(host, 5), "5,0," + zeros19);

  // Offline nothing reaches the drive; an unreachable drive refuses the writes and keeps the instance as it was.
  LONG offline = 0;
  ASSERT_EQ(schema_->ExternalCreateSchemaInstance(1, 0, 60, 0, 0, 2, 1, &offline), S_OK);
  ASSERT_EQ(peer_->SetActiveSANumber(offline, 32), S_OK);
  EXPECT_EQ(device().active, 19);
  network().MakeUnreachable("sim:ec");
  EXPECT_NE(peer_->SetActiveSANumber(host, 17), S_OK);
  EXPECT_NE(peer_->SetSALinkList(host, 5, 21, written), S_OK);
  EXPECT_NE(schema_->SetGenericData(host, 1052, empty_, 0, &status), S_OK);
  EXPECT_EQ(sa(host), 19);
  EXPECT_EQ(links(host, 5), "5,0," + zeros19);
}

// A network file beside the server, in place of the default network; a broken one breaks the installation
// as broken device data does.
TEST_F(OnlineTest, TheServersNetworkFileReplacesTheDefaultNetwork) {
  std::filesystem::create_directories(folder_ / "DriveDBData" / "Network");
  const std::filesystem::path file = folder_ / "DriveDBData" / "Network" / "Network.xml";
  {
    std::ofstream out(file);
    out << "<DeviceNetwork version='1'><Drive name='Local' path='sim:local' family='20' config='0' rev='2.3'/>"
           "</DeviceNetwork>";
  }
  control().Reset();
  EXPECT_FALSE(network().PathOfName(devicesim::kDefaultDriveName));
  const LONG host = Online("sim:local");
  EXPECT_EQ(Attribute(host, 3), 0);
  EXPECT_EQ(Attribute(host, 11), 2);
  {
    std::ofstream out(file);
    out << "<DeviceNetwork version='1'><Drive/>";
  }
  control().Reset();
  EXPECT_NE(control().DataError().find("Network.xml"), std::string::npos);
  std::filesystem::remove(file);
  control().Reset();
  EXPECT_EQ(control().DataError(), "");
  EXPECT_TRUE(network().PathOfName(devicesim::kDefaultDriveName));
}

// Diagnostic items: the template's values offline and with online flag 0; with online flag 1 a bound instance
// reports its device's item (the template's value when the device does not report that item).
TEST_F(OnlineTest, DiagnosticItemsComeFromTheTemplateOrTheBoundDevice) {
  CComPtr<IQXDriveDiagnosticItem> items = Make<IQXDriveDiagnosticItem>(CLSID_QXDriveDiagnosticItem);
  const LONG host = OfflineTree();
  const LONG adapter = Port(host, 5);  // adapter 0/32: items 37-48
  auto item = [&](LONG number, LONG online) {
    LONG value = -99;
    EXPECT_EQ(items->GetDiagnosticItemValue(adapter, number, online, &value), S_OK) << number;
    return value;
  };
  EXPECT_EQ(item(37, 1), 192);  // not bound: the template's value
  LONG value = 0;
  EXPECT_EQ(items->GetDiagnosticItemValue(adapter, 36, 0, &value), E_INVALIDARG);
  EXPECT_EQ(items->GetDiagnosticItemValue(98765, 37, 0, &value), E_INVALIDARG);
  EXPECT_EQ(items->GetDiagnosticItemValue(adapter, 37, 0, nullptr), E_POINTER);

  ASSERT_EQ(network().Modify(adapterPath_, [](devicesim::Device& d) { d.diagnosticItems[40] = 77; }),
            devicesim::Status::Ok);
  LONG was = -1;
  ASSERT_EQ(Connect(host, drivePath_, &was), S_OK);
  EXPECT_EQ(item(40, 1), 77);
  EXPECT_EQ(item(40, 0), 20);   // flag 0: the instance's own value
  EXPECT_EQ(item(41, 1), 255);  // the device does not report it
  ASSERT_EQ(network().MakeUnreachable(drivePath_), devicesim::Status::Ok);
  EXPECT_EQ(items->GetDiagnosticItemValue(adapter, 40, 1, &value), DDB_E_COMM);
}

// The adapter reset: the drive holding the adapter answers with its communication lost for the scripted time
// of the platform clock (or for good), and the adapter then runs with its configured enables.
TEST_F(OnlineTest, AnAdapterResetLosesTheDrivesCommunicationForAWhileAndTakesTheConfiguredEnables) {
  kpl::test::Clock::useManual(1'000'000);
  struct Case {
    const char* name;
    int64_t lossMs;  // 0: the default
  };
  const Case cases[] = {{"default", 0}, {"scripted", 5000}, {"never back", test::Control::kAdapterNeverBack}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    control().Reset();
    if (c.lossMs != 0) control().ScriptAdapterReset(c.lossMs);
    const LONG host = Online(drivePath_);
    const LONG adapter = Port(host, 5);
    ASSERT_EQ(network().ScriptEnables(adapterPath_, {0x0B, 0x03}), devicesim::Status::Ok);
    LONG status = 7;
    ASSERT_EQ(peer_->SetGenericData(adapter, 2002, nullptr, 0, &status), S_OK);
    EXPECT_EQ(status, 0);
    EXPECT_NE(Attribute(host, 107) & 0x10000, 0);
    LONG value = 0;
    EXPECT_EQ(parameters_->GetParameterValue(adapter, 24, 1, &value), DDB_E_COMM);
    const int64_t loss = c.lossMs == 0 ? 20000 : c.lossMs == test::Control::kAdapterNeverBack ? 3'600'000 : c.lossMs;
    kpl::test::Clock::advance(loss - 1);
    EXPECT_NE(Attribute(host, 107) & 0x10000, 0);
    kpl::test::Clock::advance(1);
    if (c.lossMs == test::Control::kAdapterNeverBack) {
      EXPECT_NE(Attribute(host, 107) & 0x10000, 0);
      continue;
    }
    EXPECT_EQ(Attribute(host, 107) & 0x10000, 0);
    EXPECT_EQ(Value(adapter, 24, 1), 0x0B);
  }
  kpl::test::Clock::useReal();
}

TEST_F(OnlineTest, AnAdapterResetNeedsAnOnlineAdapterAndOnlyDataTwoThousandTwoOrdersIt) {
  const LONG host = Online(drivePath_);
  const LONG adapter = Port(host, 5);
  LONG status = 0;
  EXPECT_EQ(peer_->SetGenericData(adapter, 2003, nullptr, 0, &status), E_INVALIDARG);
  EXPECT_EQ(peer_->SetGenericData(OfflineTree(), 2002, nullptr, 0, &status), E_INVALIDARG);
  EXPECT_EQ(peer_->SetGenericData(99999, 2002, nullptr, 0, &status), E_INVALIDARG);
  ASSERT_EQ(network().MakeUnreachable(drivePath_), devicesim::Status::Ok);
  EXPECT_EQ(peer_->SetGenericData(adapter, 2002, nullptr, 0, &status), DDB_E_COMM);
  // A failing order is scripted like any other failure.
  ASSERT_EQ(network().MakeReachable(drivePath_), devicesim::Status::Ok);
  test::FaultRule rule;
  rule.objectClass = "IQXDrivePeerCommunication01";
  rule.operation = "SetGenericData";
  rule.hr = E_FAIL;
  control().AddFault(rule);
  EXPECT_EQ(peer_->SetGenericData(adapter, 2002, nullptr, 0, &status), E_FAIL);
  EXPECT_EQ(Attribute(host, 107) & 0x10000, 0);
}

// The refresh mask of an upload: every parameter of a bound instance, its datalink parameters among them, read
// again from the drive, without a window.
TEST_F(OnlineTest, TheRefreshUploadReadsParametersAndDatalinksAgainFromTheDrive) {
  const LONG host = Online(drivePath_);
  LONG n1 = 0, n2 = 0;
  BSTR list = nullptr;
  ASSERT_EQ(peer_->GetDataLinksParameterList(host, 10, &n1, &n2, &list), S_OK);
  const std::string numbers = Text(list);
  const int first = std::stoi(numbers);
  const int second = std::stoi(numbers.substr(numbers.find(',') + 1));
  ASSERT_EQ(network().ScriptParameter(drivePath_, 2, 42, devicesim::Notify::No), devicesim::Status::Ok);
  ASSERT_EQ(network().ScriptParameter(drivePath_, first, 7, devicesim::Notify::No), devicesim::Status::Ok);
  ASSERT_EQ(network().ScriptParameter(drivePath_, second, 8, devicesim::Notify::No), devicesim::Status::Ok);
  EXPECT_EQ(Value(host, 2, 0), 0);
  ASSERT_EQ(schema_->UploadHWND(host, 2, 0), S_OK);
  EXPECT_EQ(Value(host, 2, 0), 42);
  ASSERT_EQ(peer_->GetDataLinksList(host, 10, &n1, &n2, &list), S_OK);
  EXPECT_EQ(Text(list), "7,8,");

  const LONG offline = OfflineTree();
  EXPECT_EQ(schema_->UploadHWND(offline, 2, 0), S_OK);
  EXPECT_EQ(schema_->UploadHWND(99999, 2, 0), E_INVALIDARG);
  ASSERT_EQ(network().MakeUnreachable(drivePath_), devicesim::Status::Ok);
  EXPECT_EQ(schema_->UploadHWND(host, 2, 0), DDB_E_COMM);
}

// A project's instance that takes the drive's configuration over (3011 of the bound host written as 3012) takes
// the drive's values, and keeps the widths it wrote with its datalink lists: the device keeps none, so its copy
// names none. A configuration that names a width (another project's instance that wrote one other than the list's
// own) gives it; a list written with its own width names none.
TEST_F(OnlineTest, TakingTheDrivesConfigurationKeepsTheWidthsTheProjectWroteWithItsDatalinks) {
  const LONG project = OfflineTree();
  CComBSTR one(u"3,"), two(u"0,0,");
  ASSERT_EQ(peer_->SetDataLinksList(project, 10, 1, one), S_OK);
  ASSERT_EQ(peer_->SetDataLinksList(project, 11, 2, two), S_OK);
  const auto width = [&](LONG si, LONG list) {
    LONG n1 = 0, n2 = -1;
    BSTR text = nullptr;
    EXPECT_EQ(peer_->GetDataLinksList(si, list, &n1, &n2, &text), S_OK);
    SysFreeString(text);
    return n2;
  };
  const auto copy = [&](LONG from, LONG into) {
    CComBSTR container(kpl::Utf16FromUtf8(Generic(from, 3011)).c_str());
    LONG status = -1;
    ASSERT_EQ(schema_->SetGenericData(into, 3012, container, static_cast<LONG>(container.Length()), &status), S_OK);
    EXPECT_TRUE(status == 0 || status == 1) << status;
  };

  copy(Online(drivePath_), project);
  EXPECT_EQ(Value(project, 1, 0), 500);  // the drive's value came with it
  EXPECT_EQ(width(project, 10), 1);
  EXPECT_EQ(width(project, 11), 2);
  EXPECT_EQ(width(project, 12), 2);  // none written: the list's own width

  const LONG other = OfflineTree();
  ASSERT_EQ(peer_->SetDataLinksList(other, 10, 3, two), S_OK);
  ASSERT_EQ(peer_->SetDataLinksList(other, 11, 2, two), S_OK);
  ASSERT_EQ(peer_->SetDataLinksList(project, 11, 1, one), S_OK);
  copy(other, project);
  EXPECT_EQ(width(project, 10), 3);
  EXPECT_EQ(width(project, 11), 1);
}

// What an adapter reports of its own state (the enables it runs with) is no part of its configuration: a project's
// adapter that takes the drive's adapter's configuration takes its configured enables and shows them as the ones
// it runs with, as an adapter offline does, whatever the drive's adapter runs with until its next reset.
TEST_F(OnlineTest, TakingAnAdaptersConfigurationTakesNoValueOfItsState) {
  const LONG online = Port(Online(drivePath_), 5);
  struct Case {
    uint8_t configured, active;  // the drive's adapter's enables
  };
  for (const Case& c : {Case{0x0B, 0x03}, Case{0x03, 0x0B}}) {
    SCOPED_TRACE(static_cast<int>(c.configured));
    ASSERT_EQ(network().ScriptEnables(adapterPath_, {c.configured, c.active}), devicesim::Status::Ok);
    ASSERT_EQ(Value(online, 24, 1), LONG{c.active});
    const LONG project = Port(OfflineTree(), 5);
    CComBSTR container(kpl::Utf16FromUtf8(Generic(online, 3011)).c_str());
    LONG status = -1;
    ASSERT_EQ(schema_->SetGenericData(project, 3012, container, static_cast<LONG>(container.Length()), &status),
              S_OK);
    EXPECT_TRUE(status == 0 || status == 1) << status;
    EXPECT_EQ(Value(project, 24, 0), LONG{c.configured});
    EXPECT_EQ(Value(project, 41, 0), 1);  // the configured enable A came with the configuration
  }
}

// The two upload masks (with and without the configuration object) refresh a bound instance as the refresh
// mask does; an instance bound to no drive cannot be uploaded from, and a scripted fault answers instead.
TEST_F(OnlineTest, TheUploadMasksRefreshABoundInstanceAndRefuseAnUnboundOne) {
  const LONG host = Online(drivePath_);
  const LONG offline = OfflineTree();
  LONG value = 40;
  for (LONG mask : {LONG{7}, LONG{0x2000}}) {
    SCOPED_TRACE(mask);
    ASSERT_EQ(network().ScriptParameter(drivePath_, 2, ++value, devicesim::Notify::No), devicesim::Status::Ok);
    ASSERT_EQ(schema_->UploadHWND(host, mask, 0), S_OK);
    EXPECT_EQ(Value(host, 2, 0), value);
    EXPECT_EQ(schema_->UploadHWND(offline, mask, 0), DDB_E_COMM);
  }
  test::FaultRule rule;
  rule.operation = "UploadHWND";
  rule.hr = E_FAIL;
  control().AddFault(rule);
  EXPECT_EQ(schema_->UploadHWND(host, 7, 0), E_FAIL);
}

}  // namespace
}  // namespace drivedb::testing

// The synchronisation's upload: a bound instance read again from its drive, completed unless the transfer's
// reply was scripted; the third argument changes nothing.
namespace drivedb::testing {
namespace {

TEST_F(OnlineTest, AClientControlledUploadRefreshesFromTheDriveAndAnswersItsReply) {
  const LONG host = Online(drivePath_);
  ASSERT_EQ(network().ScriptParameter(drivePath_, 2, 42, devicesim::Notify::No), devicesim::Status::Ok);
  LONG reply = 0;
  BSTR text = nullptr;
  ASSERT_EQ(schema_->ClientControlledUpload(host, 7, 5, 0, &reply, &text), S_OK);
  SysFreeString(text);
  EXPECT_EQ(reply, 4);
  EXPECT_EQ(Value(host, 2, 0), 42);
  for (LONG scripted : {0x10, 0x2, 0x400000}) {
    control().QueueUiAnswer(test::kUiTransfer, {.value = scripted});
    ASSERT_EQ(schema_->ClientControlledUpload(host, 0x2000 | 0x1000, 20, 0, &reply, &text), S_OK);
    SysFreeString(text);
    EXPECT_EQ(reply, scripted);
  }
  control().QueueUiAnswer(test::kUiTransfer, {.hr = E_FAIL});
  EXPECT_EQ(schema_->ClientControlledUpload(host, 7, 5, 0, &reply, &text), E_FAIL);
  EXPECT_EQ(schema_->ClientControlledUpload(host, 7, 5, 0, nullptr, &text), E_POINTER);
  EXPECT_EQ(schema_->ClientControlledUpload(99999, 7, 5, 0, &reply, &text), E_INVALIDARG);
  ASSERT_EQ(network().MakeUnreachable(drivePath_), devicesim::Status::Ok);
  EXPECT_EQ(schema_->ClientControlledUpload(host, 7, 5, 0, &reply, &text), DDB_E_COMM);
}

// UploadHWND answers the transfer's queue as the synchronisation's upload does: a scripted failure or failed
// reply fails it, a cancel copies nothing; otherwise the values come over.
TEST_F(OnlineTest, AnUploadAnswersTheTransfersScriptedReply) {
  const LONG host = Online(drivePath_);
  struct Case {
    const char* name;
    test::UiAnswer answer;
    HRESULT hr;
    bool copied;
  };
  const Case cases[] = {
      {"completed", {.value = 4}, S_OK, true},
      {"cancelled", {.value = 0x10}, S_OK, false},
      {"failed", {.value = 0x2}, E_FAIL, false},
      {"aborted", {.value = 0x400000}, E_FAIL, false},
      {"failure", {.hr = E_ACCESSDENIED}, E_ACCESSDENIED, false},
  };
  LONG value = 60;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const LONG before = Value(host, 2, 0);
    ASSERT_EQ(network().ScriptParameter(drivePath_, 2, ++value, devicesim::Notify::No), devicesim::Status::Ok);
    control().QueueUiAnswer(test::kUiTransfer, c.answer);
    EXPECT_EQ(schema_->UploadHWND(host, 2, 0), c.hr);
    EXPECT_EQ(Value(host, 2, 0), c.copied ? value : before);
  }
}

// A download needs a network path; it writes the instance's values into that device (a cancelled one writes
// nothing) and refreshes every instance bound to it. A configuration object goes along only when asked for and
// the device's channel-1 support word allows it.
TEST_F(OnlineTest, ADownloadWritesTheInstanceIntoItsDeviceAndRefreshesTheBoundInstances) {
  const LONG online = Online(drivePath_);
  const LONG project = OfflineTree();
  LONG reply = 0;
  BSTR text = nullptr;
  EXPECT_EQ(schema_->DownloadHWND(project, 7, 20, 0, &reply, &text), E_FAIL);  // no network path yet
  CComBSTR path(kpl::Utf16FromUtf8(drivePath_).c_str());
  ASSERT_EQ(schema_->SetPath(project, 1, path), S_OK);

  struct Case {
    LONG value;        // written into the project first
    HRESULT scriptedHr;
    LONG scripted;     // -1: not scripted
    LONG flags;
    HRESULT hr;
    LONG reply;
    bool written;
    const char* configObject;
  };
  const Case cases[] = {
      {701, S_OK, -1, 7, S_OK, 4, true, "no config object"},
      {702, S_OK, -1, 0x2000, S_OK, 4, true, "config object"},
      {703, S_OK, 0x10, 0x2000, S_OK, 0x10, false, "no config object"},
      {704, S_OK, 0x10000000, 0x3000, S_OK, 0x10000004, true, "config object"},
      {705, E_FAIL, 0, 7, E_FAIL, 0, false, nullptr},
  };
  LONG expected = DeviceValue(drivePath_, 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    ASSERT_EQ(parameters_->SetParameterValue(project, 1, c.value), S_OK);
    if (c.scripted >= 0) control().QueueUiAnswer(test::kUiDownload, {.hr = c.scriptedHr, .value = c.scripted});
    control().ClearCalls();
    EXPECT_EQ(schema_->DownloadHWND(project, c.flags, 20, 0, &reply, &text), c.hr);
    SysFreeString(text);
    text = nullptr;
    if (c.written) expected = c.value;
    EXPECT_EQ(DeviceValue(drivePath_, 1), expected);
    if (c.written) { EXPECT_EQ(Value(online, 1, 0), c.value); }
    if (FAILED(c.hr)) continue;
    EXPECT_EQ(reply, c.reply);
    const auto calls = control().Calls("DownloadHWND");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].outputs.at(2), c.configObject);
  }
  // A device that reports a support word without the allowing bit takes no configuration object.
  ASSERT_EQ(network().Modify(drivePath_, [](devicesim::Device& device) { device.attributes[1058] = 0x2; }),
            devicesim::Status::Ok);
  control().ClearCalls();
  ASSERT_EQ(schema_->DownloadHWND(project, 0x2000, 20, 0, &reply, &text), S_OK);
  SysFreeString(text);
  EXPECT_EQ(control().Calls("DownloadHWND").at(0).outputs.at(2), "no config object");
  EXPECT_EQ(schema_->DownloadHWND(project, 7, 20, 0, nullptr, &text), E_POINTER);
  ASSERT_EQ(network().MakeUnreachable(drivePath_), devicesim::Status::Ok);
  EXPECT_EQ(schema_->DownloadHWND(project, 7, 20, 0, &reply, &text), DDB_E_COMM);
}

// A download takes the configuration-change value the instance keeps (its stored record's first channel, when
// read from a device that supports it) into the device: attribute 24 while the channel is enabled, else 23. The
// device already holds the instance's values (a first download gave them), so nothing else changes it.
TEST_F(OnlineTest, ADownloadGivesTheDeviceTheStoredConfigurationChangeValue) {
  const LONG project = OfflineTree();
  CComBSTR path(kpl::Utf16FromUtf8(drivePath_).c_str());
  ASSERT_EQ(schema_->SetPath(project, 1, path), S_OK);
  {
    LONG reply = 0;
    BSTR text = nullptr;
    ASSERT_EQ(schema_->DownloadHWND(project, 7, 20, 0, &reply, &text), S_OK);
    SysFreeString(text);
  }
  struct Case {
    const char16_t* record;
    int32_t attribute23, attribute24;  // afterwards; -1: the device holds none of its own
  };
  const Case cases[] = {
      {u"1,1,1,1,5,0,0,0,0,", -1, 5},
      {u"1,1,1,0,7,0,0,0,0,", 7, 5},
      {u"1,0,0,0,9,0,0,0,0,", 7, 5},         // never read: nothing to give
      {u"1,1,0,1,9,0,0,0,0,", 7, 5},         // unsupported
      {u"1,1,1,1,x,0,0,0,0,", 7, 5},         // not a record
      {u"1,1,1,1", 7, 5},                    // cut short
      {u"1,1,1,1,99999999999,", 7, 5},       // beyond the value's range
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(kpl::Utf8FromUtf16(c.record));
    LONG status = 0;
    CComBSTR record(c.record);
    ASSERT_EQ(schema_->SetGenericData(project, 3039, record, 0, &status), S_OK);
    LONG reply = 0;
    BSTR text = nullptr;
    ASSERT_EQ(schema_->DownloadHWND(project, 7, 20, 0, &reply, &text), S_OK);
    SysFreeString(text);
    for (const auto& [attribute, expected] : {std::pair{23, c.attribute23}, std::pair{24, c.attribute24}}) {
      int32_t value = -1;
      const devicesim::Status read = network().ReadAttribute(drivePath_, attribute, value);
      EXPECT_EQ(read, expected < 0 ? devicesim::Status::NoValue : devicesim::Status::Ok) << attribute;
      if (expected >= 0) { EXPECT_EQ(value, expected) << attribute; }
    }
  }
}

// A download that changes the device's configuration moves its configuration-change value on past the one the
// instance kept and every one the device reported, so that no project saved before it still reads in sync; one
// that changes nothing leaves the kept one. An
// adapter's download gives it the configured datalink enables, and moves the adapter's own value on.
TEST_F(OnlineTest, ADownloadThatChangesTheConfigurationMovesItsValueOnAndWritesTheEnables) {
  LONG host = 0, adapter = 0;
  ASSERT_EQ(schema_->ExternalCreateSchemaInstance(1, 0, 20, 1, 0, 3, 1, &host), S_OK);
  ASSERT_EQ(schema_->ExternalCreateSchemaInstanceV2(1, 0, 0, 32, 0, 2, 2, host, &adapter), S_OK);
  ASSERT_EQ(schema_->AddAdapterPort(host, 5, adapter, nullptr), S_OK);
  CComBSTR drivePath(kpl::Utf16FromUtf8(drivePath_).c_str()), adapterPath(kpl::Utf16FromUtf8(adapterPath_).c_str());
  ASSERT_EQ(schema_->SetPath(host, 1, drivePath), S_OK);
  ASSERT_EQ(schema_->SetPath(adapter, 1, adapterPath), S_OK);
  const auto download = [&](LONG si, const char16_t* record) {
    LONG status = 0, reply = 0;
    CComBSTR kept(record);
    ASSERT_EQ(schema_->SetGenericData(si, 3039, kept, 0, &status), S_OK);
    BSTR text = nullptr;
    ASSERT_EQ(schema_->DownloadHWND(si, 7, 20, 0, &reply, &text), S_OK);
    SysFreeString(text);
  };
  const auto attribute = [&](const std::string& path, int id) {
    int32_t value = -1;
    EXPECT_EQ(network().ReadAttribute(path, id, value), devicesim::Status::Ok) << id;
    return value;
  };
  // The drive reports its database's 24 until then: parameter 1 going from 500 to the project's 0 moves it past
  // that and past the kept 5.
  ASSERT_NO_FATAL_FAILURE(download(host, u"1,1,1,1,5,0,0,0,0,"));
  EXPECT_EQ(attribute(drivePath_, 24), 25);
  ASSERT_NO_FATAL_FAILURE(download(host, u"1,1,1,1,5,0,0,0,0,"));
  EXPECT_EQ(attribute(drivePath_, 24), 5) << "nothing changed: the kept value stands";
  ASSERT_EQ(parameters_->SetParameterValue(host, 2, 77), S_OK);
  ASSERT_NO_FATAL_FAILURE(download(host, u"1,1,1,1,5,0,0,0,0,"));
  EXPECT_EQ(attribute(drivePath_, 24), 26) << "past every value the drive reported";
  EXPECT_EQ(DeviceValue(drivePath_, 2), 77);

  // The adapter (configured 0x03 on the device, command and status alone in the project, as its database gives
  // it) holds its value while not enabled.
  const int32_t before = attribute(adapterPath_, 23);
  ASSERT_NO_FATAL_FAILURE(download(adapter, u"1,0,0,0,0,0,0,0,0,"));
  devicesim::DatalinkEnables enables;
  ASSERT_EQ(network().ReadEnables(adapterPath_, enables), devicesim::Status::Ok);
  EXPECT_EQ(enables.configured, 0x01);
  EXPECT_EQ(enables.active, 0x03) << "the adapter takes its configured enables over at its next reset";
  EXPECT_NE(attribute(adapterPath_, 23), before);
}

// The instance form of the compare report answers 1 unless scripted, may copy the project's differing values
// into the other instance first, and logs the values it showed; the list form answers nothing and logs each
// difference by name.
TEST_F(OnlineTest, TheCompareReportsShowTheDifferingValuesAndMayCopyThem) {
  CComPtr<IQXDriveCompare> compare = Make<IQXDriveCompare>(CLSID_QXDriveCompare);
  ASSERT_TRUE(compare);
  const LONG a = OfflineTree();
  const LONG b = OfflineTree();
  ASSERT_EQ(parameters_->SetParameterValue(a, 1, 111), S_OK);
  ASSERT_EQ(parameters_->SetParameterValue(b, 1, 222), S_OK);
  CComBSTR t1(u"Project"), t2(u"Drive"), caption(u"Line3"), source(u"path");
  LONG result = -1;
  ASSERT_EQ(compare->ShowCompareReport(a, b, 1, 1, 0, t1, t2, caption, source, 0x21000, &result), S_OK);
  EXPECT_EQ(result, 1);
  auto shown = control().Calls("ShowCompareReport");
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].outputs.at(1), std::to_string(a) + "/" + std::to_string(b) + ": 1=111/222");
  EXPECT_EQ(Value(b, 1, 0), 222);

  control().QueueUiAnswer(test::kUiCompareReport, {.value = 0, .text = u"copy"});
  ASSERT_EQ(compare->ShowCompareReport(a, b, 1, 1, 0, t1, t2, caption, source, 0x21000, &result), S_OK);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(Value(b, 1, 0), 111);
  LONG differs = 1;
  ASSERT_EQ(compare->CompareDevices(a, b, 1, 1, 0, 0x21000, 0, &differs), S_OK);
  EXPECT_EQ(differs, 0);
  EXPECT_EQ(compare->ShowCompareReport(a, 99999, 1, 1, 0, t1, t2, caption, source, 0x21000, &result), E_INVALIDARG);

  ASSERT_EQ(parameters_->SetParameterValue(b, 1, 5), S_OK);
  CComBSTR offline((u";" + kpl::Utf16FromUtf8(std::to_string(a)) + u";x").c_str());
  CComBSTR onlineList((u";" + kpl::Utf16FromUtf8(std::to_string(b))).c_str());
  control().ClearCalls();
  ASSERT_EQ(compare->ShowCompareReportList(offline, onlineList, a, 1, 0, t1, t2, caption, source, 0x21000), S_OK);
  const std::vector<std::string> listed = control().Calls("ShowCompareReportList").at(0).outputs;
  EXPECT_EQ(listed.at(0), std::to_string(a) + "/" + std::to_string(b) + ": 1=111/5");
  // Then each difference as a user reads it: the parameter's name and both engineering texts.
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[1], std::to_string(a) + "/" + std::to_string(b) + "\tOutput Frequency\t11.1 Hz\t0.5 Hz");
}

}  // namespace
}  // namespace drivedb::testing
