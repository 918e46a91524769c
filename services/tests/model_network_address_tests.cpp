// The module's network address against the host stand-in's drive module and the drive database server stand-in:
// the adapter's address parameters with their status codes, the project's address, its copy into the adapter,
// and the unicast option kept in step with the adapter's firmware.
#include <array>

#include "ccv_test_support.h"
#include "host_bound_model_fixture.h"

namespace {

// Fixture that puts an adapter straight into the model's fields, so a test can pick family,
// configuration code and port without a real connection. The helpers read and write the adapter
// through the same parameter interface that the tests watch, so a test that counts writes has to
// clear the recorded calls after its own setup.
class NetworkAddressTest : public model_test::HostBoundModelTest {
 protected:
  // An adapter instance of the family/config at `port` of the working tree (and of the online tree).
  LONG UseAdapter(CDriveInterface& model, int family, int config, int port = 5) {
    // Family 160 instances are created at revision 1.1 and those of other families at 2.2.
    const LONG major = family == 160 ? 1 : 2, minor = family == 160 ? 1 : 2;
    LONG si = 0;
    EXPECT_EQ(model.m_pIQXDriveSchemaManager->ExternalCreateSchemaInstance(1, 0, family, config, 0, major, minor, &si),
              S_OK);
    // The model finds the adapter in two steps, from the connected port to that port's schema
    // instance. Without either one the operations end with status 1, as the "no adapter port" and
    // "no instance at the port" cases show.
    model.m_nConnectedCommModuleFamilyCode = family;
    model.m_nConnectedCommModuleConfigCode = config;
    model.m_nConnectedCommModulePort = port;
    model.m_nOnlineConnectedCommModulePort = port;
    // Both trees share one instance, so a value written through the working tree is also seen
    // through the online tree. A test that has to tell the trees apart must replace one of the
    // entries afterwards.
    model.m_nPortSchemaInstance[port] = si;
    model.m_nOnlinePortSchemaInstance[port] = si;
    return si;
  }
  void SetParameter(CDriveInterface& model, LONG si, LONG parameter, LONG value) {
    // A failed ASSERT leaves only this helper; the calling test runs on.
    ASSERT_EQ(model.m_pIQXDriveParameter->SetParameterValue(si, parameter, value), S_OK);
  }
  LONG Parameter(CDriveInterface& model, LONG si, LONG parameter) {
    // The function returns a value, so it can't use ASSERT; EXPECT records the failure and the -1
    // keeps an unwritten output from passing for a real 0.
    LONG value = -1;
    EXPECT_EQ(model.m_pIQXDriveParameter->GetParameterValue(si, parameter, 0, &value), S_OK);
    return value;
  }
  void SetProjectAddress(const char16_t* address) { drive_->working.address = address; }
};

// Statuses of every single-parameter operation over the adapter rows: 0 success, 2 no such setting.
TEST_F(NetworkAddressTest, EachOperationOverTheAdapterRows) {
  // Each column is the status expected from one group of operations, with a setter and its getter
  // sharing a column. Row 0/43, for example, expects success everywhere except for the source,
  // which ends with 2.
  struct Case {
    int family, config;
    int bootp, selection, source, ip, active;
  } cases[] = {
      {0, 3, 2, 2, 2, 2, 2},     {0, 9, 0, 2, 2, 0, 0},     {0, 26, 2, 2, 2, 2, 2},
      {0, 32, 0, 2, 2, 0, 0},    {0, 43, 0, 0, 2, 0, 0},    {0, 133, 0, 2, 2, 0, 0},
      {0, 139, 2, 2, 2, 2, 2},   {160, 128, 0, 2, 0, 0, 0}, {160, 225, 0, 0, 0, 0, 0},
      {160, 228, 2, 2, 2, 2, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.family << "/" << c.config);
    control().Reset();
    CDriveInterface& model = HostBoundModel();
    UseAdapter(model, c.family, c.config);
    int code = -1, value = 0, a[4] = {};
    LONG bootp = 0;
    // The return value is expected to be 1 exactly when the status is 0. For 0/3 the column holds
    // 2, so the call must return 0 and leave 2 in code.
    EXPECT_EQ(model.SetBootp(kTreeWorking, 1, &code), c.bootp == 0);
    EXPECT_EQ(code, c.bootp);
    EXPECT_EQ(model.GetBootp(kTreeWorking, &bootp, &code), c.bootp == 0);
    EXPECT_EQ(code, c.bootp);
    // The value read back means something only where the adapter has the setting.
    if (c.bootp == 0) { EXPECT_EQ(bootp, 1); }
    EXPECT_EQ(model.SetNetAddrSel(kTreeWorking, 1, &code), c.selection == 0);
    EXPECT_EQ(code, c.selection);
    EXPECT_EQ(model.GetNetAddrSel(kTreeWorking, &value, &code), c.selection == 0);
    EXPECT_EQ(code, c.selection);
    EXPECT_EQ(model.GetNetAddrSrc(kTreeWorking, &value, &code), c.source == 0);
    EXPECT_EQ(code, c.source);
    EXPECT_EQ(model.SetENetIPAddress(kTreeWorking, 1, 10, 1, 2, 3, &code), c.ip == 0);
    EXPECT_EQ(code, c.ip);
    EXPECT_EQ(model.GetENetIPAddress(kTreeWorking, 1, &a[0], &a[1], &a[2], &a[3], &code), c.ip == 0);
    EXPECT_EQ(code, c.ip);
    if (c.ip == 0) { EXPECT_EQ((std::vector<int>{a[0], a[1], a[2], a[3]}), (std::vector<int>{10, 1, 2, 3})); }
    // Reading through the online tree works because UseAdapter filled the online port entry too.
    EXPECT_EQ(model.GetENetIPAddress(kTreeOnline, 5, &a[0], &a[1], &a[2], &a[3], &code), c.active == 0);
    EXPECT_EQ(code, c.active);
    model_.reset();
  }
}

TEST_F(NetworkAddressTest, StatusesOfTheTreeTheProductAndTheServer) {
  enum Setup { kProduct125, kNoPort, kNoInstance, kReadFails, kWriteFails, kTypeOutOfRange };
  struct Case {
    const char* name;
    Setup setup;
    // Expected statuses: 4 for product type 125, 1 when no adapter is found, 5 for a failed read
    // and 6 for a failed write. The selection stays readable on product type 125, hence its 0
    // there.
    int getBootp, setBootp, getSel, getIp, setIp;
  } cases[] = {
      {"product type 125", kProduct125, 4, 4, 0, 4, 4},
      {"no adapter port", kNoPort, 1, 1, 1, 1, 1},
      {"no instance at the port", kNoInstance, 1, 1, 1, 1, 1},
      {"a failed read", kReadFails, 5, 0, 5, 5, 0},
      {"a failed write", kWriteFails, 0, 6, 0, 0, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    control().Reset();
    CDriveInterface& model = HostBoundModel();
    // Adapter 160/225 has all of these settings, so a status other than 0 comes from the setup of
    // the case and not from a missing setting.
    const LONG si = UseAdapter(model, 160, 225);
    // The setups come after UseAdapter, which would otherwise overwrite the port and instance they
    // change.
    if (c.setup == kProduct125) model.m_nProductType = 125;
    if (c.setup == kNoPort) model.m_nConnectedCommModulePort = -1;
    if (c.setup == kNoInstance) model.m_nPortSchemaInstance[5] = 0;
    // With times at -1 the fault stays for all reads of the case, so the three getters each fail.
    // The setters still succeed, which shows that they don't depend on reading first.
    if (c.setup == kReadFails) control().AddFault({.operation = "GetParameterValue", .hr = E_FAIL, .times = -1});
    if (c.setup == kWriteFails) control().AddFault({.operation = "SetParameterValue", .hr = E_FAIL, .times = -1});
    int code = -1, value = 0, a[4] = {};
    LONG bootp = 0;
    EXPECT_EQ(model.GetBootp(kTreeWorking, &bootp, &code), c.getBootp == 0);
    EXPECT_EQ(code, c.getBootp);
    EXPECT_EQ(model.SetBootp(kTreeWorking, 1, &code), c.setBootp == 0);
    EXPECT_EQ(code, c.setBootp);
    EXPECT_EQ(model.GetNetAddrSel(kTreeWorking, &value, &code), c.getSel == 0);
    EXPECT_EQ(code, c.getSel);
    EXPECT_EQ(model.GetENetIPAddress(kTreeWorking, 1, &a[0], &a[1], &a[2], &a[3], &code), c.getIp == 0);
    EXPECT_EQ(code, c.getIp);
    EXPECT_EQ(model.SetENetIPAddress(kTreeWorking, 1, 1, 2, 3, 4, &code), c.setIp == 0);
    EXPECT_EQ(code, c.setIp);
    (void)si;
    model_.reset();
  }
  CDriveInterface& model = HostBoundModel();
  UseAdapter(model, 160, 225);
  int code = -1, a[4] = {};
  EXPECT_EQ(model.SetENetIPAddress(kTreeWorking, 5, 1, 2, 3, 4, &code), 0);  // active values are read only
  EXPECT_EQ(code, 3);
  // An address choice of 8 is refused with status 0, so a caller has to look at the return value
  // as well as the status.
  EXPECT_EQ(model.GetENetIPAddress(kTreeWorking, 8, &a[0], &a[1], &a[2], &a[3], &code), 0);
  EXPECT_EQ(code, 0);
}

TEST_F(NetworkAddressTest, BootpIsWrittenToTheWorkingTreesAdapterWhateverTreeIsNamed) {
  CDriveInterface& model = HostBoundModel();
  // UseAdapter enters this instance in both trees; a second instance then takes over the online
  // entry, so that the two reads at the end show which one was written.
  const LONG working = UseAdapter(model, 0, 32);
  LONG online = 0;
  ASSERT_EQ(model.m_pIQXDriveSchemaManager->ExternalCreateSchemaInstance(1, 0, 0, 32, 0, 2, 2, &online), S_OK);
  model.m_nOnlinePortSchemaInstance[5] = online;
  int code = -1;
  // The online tree is named, yet parameter 3 changes to 1 in the working instance and stays 0 in
  // the online one.
  EXPECT_EQ(model.SetBootp(kTreeOnline, 1, &code), 1);
  EXPECT_EQ(Parameter(model, working, 3), 1);
  EXPECT_EQ(Parameter(model, online, 3), 0);
}

TEST_F(NetworkAddressTest, ActiveValuesAreParametersOrDiagnosticItems) {
  CDriveInterface& model = HostBoundModel();
  const LONG si = UseAdapter(model, 0, 9);
  // Each parameter holds its own number, so the values returned name the parameters that were
  // read: choice 6 gives 19 to 22.
  for (LONG p = 15; p <= 26; ++p) SetParameter(model, si, p, p);
  int code = -1, a[4] = {};
  EXPECT_EQ(model.GetENetIPAddress(kTreeWorking, 6, &a[0], &a[1], &a[2], &a[3], &code), 1);
  EXPECT_EQ((std::vector<int>{a[0], a[1], a[2], a[3]}), (std::vector<int>{19, 20, 21, 22}));
  EXPECT_EQ(code, 0);

  model_.reset();
  control().Reset();
  CDriveInterface& other = HostBoundModel();
  // Adapter 0/133 takes its active values from diagnostic items instead of parameters.
  UseAdapter(other, 0, 133);
  EXPECT_EQ(other.GetENetIPAddress(kTreeWorking, 6, &a[0], &a[1], &a[2], &a[3], &code), 1);
  EXPECT_EQ((std::vector<int>{a[0], a[1], a[2], a[3]}), (std::vector<int>{255, 255, 0, 0}));
  const auto reads = control().Calls("GetDiagnosticItemValue");
  ASSERT_EQ(reads.size(), 4u);
  // The second recorded input is the item number. The four bytes must come from items 38, 39, 40
  // and 41, in that order.
  for (size_t i = 0; i < reads.size(); ++i) EXPECT_EQ(reads[i].inputs.at(1), std::to_string(38 + i));

  // A failed item read leaves the outputs as they were.
  control().AddFault({.operation = "GetDiagnosticItemValue", .nth = 3, .hr = E_FAIL});
  // The fault is aimed at the third of four reads. All four outputs must keep their 7, so the
  // bytes may be handed over only after every read has succeeded.
  a[0] = a[1] = a[2] = a[3] = 7;
  EXPECT_EQ(other.GetENetIPAddress(kTreeWorking, 5, &a[0], &a[1], &a[2], &a[3], &code), 0);
  EXPECT_EQ(code, 5);
  EXPECT_EQ((std::vector<int>{a[0], a[1], a[2], a[3]}), (std::vector<int>{7, 7, 7, 7}));
}

TEST_F(NetworkAddressTest, TheProjectsAddressOfTheModule) {
  struct Case {
    const char* name;
    const char16_t* address;
    bool newModule;
    int result;
    std::vector<int> bytes;
  } cases[] = {
      {"a valid address", u"192.168.1.20", false, 1, {192, 168, 1, 20}},
      {"a new module without address", u"", true, 1, {0, 0, 0, 0}},
      {"a stored module without address", u"", false, 0, {9, 9, 9, 9}},
      {"an invalid address", u"192.168.1", false, 0, {9, 9, 9, 9}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CDriveInterface& model = HostBoundModel();
    UseAdapter(model, 0, 32);
    SetProjectAddress(c.address);
    model.m_bNewModule = c.newModule ? 1 : 0;
    // The nines show whether a failing call touched its outputs.
    int code = -1, a[4] = {9, 9, 9, 9};
    EXPECT_EQ(model.GetENetIPAddress(kTreeWorking, 4, &a[0], &a[1], &a[2], &a[3], &code), c.result);
    // The status is 0 even in the two failing cases, so only the return value tells them from
    // success.
    EXPECT_EQ(code, 0);
    EXPECT_EQ((std::vector<int>{a[0], a[1], a[2], a[3]}), c.bytes);
    model_.reset();
  }
  CDriveInterface& model = HostBoundModel();
  UseAdapter(model, 0, 26);
  // Address text isn't limited to dotted form: a bare node number is returned as it stands.
  SetProjectAddress(u"17");
  CString text;
  EXPECT_EQ(model.GetAddressText(text), 1);
  EXPECT_EQ(model_test::Utf8(text), "17");
  // Product type 125 yields no address text, even though the project still holds one.
  model.m_nProductType = 125;
  EXPECT_EQ(model.GetAddressText(text), 0);
}

TEST_F(NetworkAddressTest, SelectionMaximumAndNodeNumbers) {
  CDriveInterface& model = HostBoundModel();
  UseAdapter(model, 0, 43);
  int code = -1, maximum = 0;
  EXPECT_EQ(model.GetNetAddrSelMaxValue(kTreeWorking, &maximum, &code), 1);
  // Success comes with status 1 here, unlike the other operations, where it comes with 0. The
  // failed attribute read below gives the reverse, a return of 0 with status 0.
  EXPECT_EQ(code, 1);
  EXPECT_EQ(maximum, 1);
  control().AddFault({.operation = "GetParameterAttributesFull", .hr = E_FAIL});
  EXPECT_EQ(model.GetNetAddrSelMaxValue(kTreeWorking, &maximum, &code), 0);
  EXPECT_EQ(code, 0);
  // Only the configuration code changes, while the port keeps the instance made for 43. Status 2
  // therefore follows from the code and not from the instance.
  model.m_nConnectedCommModuleConfigCode = 32;
  EXPECT_EQ(model.GetNetAddrSelMaxValue(kTreeWorking, &maximum, &code), 0);
  EXPECT_EQ(code, 2);

  model_.reset();
  CDriveInterface& node = HostBoundModel();
  const LONG si = UseAdapter(node, 0, 3);
  SetParameter(node, si, 2, 17);
  int value = 0, hasParameter = 1;
  // Choice 0 succeeds with -1 and ignores the 17 in parameter 2, which choice 1 returns.
  EXPECT_EQ(node.GetCNETAddress(kTreeWorking, 0, &value, &code), 1);
  EXPECT_EQ(value, -1);
  EXPECT_EQ(node.GetCNETAddress(kTreeWorking, 1, &value, &code), 1);
  EXPECT_EQ(value, 17);
  EXPECT_EQ(node.GetCNetNodeAddress(&value, &hasParameter), 1);
  EXPECT_EQ(hasParameter, 0);
  // SetParameter above was recorded as a write as well, so the calls are cleared before checking
  // that none follows.
  control().ClearCalls();
  // The adapter has no parameter for this, as hasParameter showed, so the call reports success
  // without writing anything.
  EXPECT_EQ(node.SetCNetNodeAddress(30), 1);
  EXPECT_TRUE(control().Calls("SetParameterValue").empty());

  node.m_nConnectedCommModuleConfigCode = 32;  // no node parameters: failure without a status
  // Starting from -1 proves that the 0 expected below is set by the call.
  code = -1;
  EXPECT_EQ(node.GetCNETAddress(kTreeWorking, 1, &value, &code), 0);
  EXPECT_EQ(code, 0);
}

TEST_F(NetworkAddressTest, TheEleventhOwnWriteIsNotRecorded) {
  CDriveInterface& model = HostBoundModel();
  const LONG si = UseAdapter(model, 0, 32);
  int code = 0;
  // The values alternate from 0, so the tenth write leaves 1 and the eleventh 0. Reading 0 at the
  // end proves that the last write reached the adapter although it found no free row.
  for (int i = 0; i < 11; ++i) EXPECT_EQ(model.SetBootp(kTreeWorking, i % 2, &code), 1);
  for (int row = 0; row < 10; ++row) {
    // Each of the ten rows holds the instance and parameter 3 in its first column; the second
    // column stays 0.
    EXPECT_EQ(model.m_nPendingWriteSI[row][0], si);
    EXPECT_EQ(model.m_nPendingWriteParameter[row][0], 3);
    EXPECT_EQ(model.m_nPendingWriteSI[row][1], 0);
  }
  // The write itself still happened.
  EXPECT_EQ(Parameter(model, si, 3), 0);
  EXPECT_EQ(control().Calls("SetParameterValue").size(), 11u);
}

TEST_F(NetworkAddressTest, TheProjectsAddressCopiedIntoTheAdapter) {
  enum Setup { kEqual, kDifferent, kNat, kNodeZero, kNodeDifferent };
  struct Case {
    const char* name;
    Setup setup;
    int result;
    // A changed address costs one write per byte, four in all, even when only the last byte
    // differs; a node number costs one. Node number 0 in the project is a failure and nothing is
    // written.
    int changed;
    size_t writes;
  } cases[] = {
      {"equal addresses", kEqual, 1, 0, 0},
      {"different addresses", kDifferent, 1, 1, 4},
      {"address translation", kNat, 1, 0, 0},
      {"node number 0", kNodeZero, 0, 0, 0},
      {"another node number", kNodeDifferent, 1, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    control().Reset();
    CDriveInterface& model = HostBoundModel();
    const bool node = c.setup == kNodeZero || c.setup == kNodeDifferent;
    // Configuration 26 keeps a node number in parameter 3, and 32 keeps the four bytes of an IP
    // address in parameters 4 to 7.
    const LONG si = UseAdapter(model, 0, node ? 26 : 32);
    if (node) {
      SetProjectAddress(c.setup == kNodeZero ? u"0" : u"12");
      SetParameter(model, si, 3, 40);
    } else {
      SetProjectAddress(u"192.168.1.20");
      // Only the equal case gets 20 as its last byte. The address translation case also starts
      // from 21, so its lack of writes is due to the flag and not to matching addresses.
      const LONG bytes[4] = {192, 168, 1, c.setup == kEqual ? 20 : 21};
      for (int i = 0; i < 4; ++i) SetParameter(model, si, 4 + i, bytes[i]);
    }
    model.m_bUsingNAT = c.setup == kNat ? 1 : 0;
    // Both texts start filled so that the checks can tell a copy, which empties them, from a call
    // that changed nothing.
    model.m_csSollenthPath = u"Working text";
    model.m_csCacheSollenthPath = u"Cache text";
    // The adapter's configuration-change record as a comparison left it.
    const CcvInfo compared = ccv_test::ChannelOneValue(41);
    ASSERT_EQ(model.SetPortCcvInfo(5, compared, kTreeWorking), 1);
    // The setup wrote parameters too; only the writes of the call under test may be counted.
    control().ClearCalls();
    int changed = -1;
    EXPECT_EQ(model.SyncHostAddressToDrive(&changed), c.result);
    EXPECT_EQ(changed, c.changed);
    // A copy leaves the adapter's record empty, so that the next comparison looks at its values again rather than
    // trust an equal value.
    CcvInfo adapterRecord;
    model.GetPortCcvInfo(5, adapterRecord, kTreeWorking);
    EXPECT_TRUE(adapterRecord == (c.changed ? CcvInfo() : compared)) << "the adapter's record";
    EXPECT_EQ(control().Calls("SetParameterValue").size(), c.writes);
    EXPECT_EQ(model_test::Utf8(model.m_csSollenthPath), c.changed ? "" : "Working text");
    EXPECT_EQ(model_test::Utf8(model.m_csCacheSollenthPath), c.changed ? "" : "Cache text");
    EXPECT_EQ(model.m_nWritingSchemaInstance, 0);  // set only around the writes
    if (c.setup == kDifferent) { EXPECT_EQ(Parameter(model, si, 7), 20); }
    if (c.setup == kNodeDifferent) { EXPECT_EQ(Parameter(model, si, 3), 12); }
    model_.reset();
  }
}

// The project's address written into the adapter as it is, whatever the adapter holds; the drive with the
// embedded controller keeps its own.
TEST_F(NetworkAddressTest, TheProjectsAddressWrittenIntoTheAdapterWithoutComparing) {
  struct Case {
    const char* name;
    LONG productType;
    int config;             // of the adapter: 26 node-numbered, 32 IP-addressed
    const char16_t* project;
    LONG adapterLast;       // the adapter's node number, or the last byte of its IP address
    bool refuseWrites;
    int result;
    size_t writes;
    LONG adapterLastAfter;
  } cases[] = {
      {"another IP address", 123, 32, u"192.168.1.20", 21, false, 1, 4, 20},
      {"the same IP address, written again", 123, 32, u"192.168.1.20", 20, false, 1, 4, 20},
      {"another node number", 123, 26, u"12", 40, false, 1, 1, 12},
      {"a refused write", 123, 32, u"192.168.1.20", 21, true, 0, 1, 21},
      {"the drive with the embedded controller", 125, 32, u"192.168.1.20", 21, false, 1, 0, 21},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    control().Reset();
    CDriveInterface& model = HostBoundModel(c.productType);
    const LONG si = UseAdapter(model, 0, c.config);
    SetProjectAddress(c.project);
    // The parameter that tells the outcome: the node number, or the last byte of the IP address.
    const LONG addressParameter = c.config == 26 ? 3 : 7;
    if (c.config == 32)
      for (int i = 0; i < 3; ++i) SetParameter(model, si, 4 + i, std::array<LONG, 3>{192, 168, 1}[i]);
    SetParameter(model, si, addressParameter, c.adapterLast);
    control().ClearCalls();
    // The fault is added after the setup, which uses the same operation. One recorded write in
    // this case shows that the first refusal stops the remaining three bytes.
    if (c.refuseWrites) control().AddFault({.operation = "SetParameterValue", .hr = E_FAIL, .times = -1});
    // Product type 125 reports success with no write at all, so a result of 1 doesn't prove that
    // the adapter now holds the project's address.
    EXPECT_EQ(model.WriteProjectAddressToDrive(), c.result);
    EXPECT_EQ(control().Calls("SetParameterValue").size(), c.writes);
    control().ClearFaults();
    EXPECT_EQ(Parameter(model, si, addressParameter), c.adapterLastAfter);
    model_.reset();
  }
}

TEST_F(NetworkAddressTest, UnicastFollowsTheAdaptersFirmware) {
  enum Setup { kNoThreshold, kNotCapable, kNotCapableNoConnection };
  struct Case {
    const char* name;
    LONG productType;
    Setup setup;
    bool connectionUnicastAfter;
  } cases[] = {
      {"a product type without threshold", 120, kNoThreshold, true},
      {"127 with adapter firmware 1.7", 127, kNotCapable, false},
      {"127 without a connection", 127, kNotCapableNoConnection, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case's drive alone in the project: two multi-drive modules at port address 5 of the same (no) parent
    // share an address, which the host refuses.
    project_->Close();
    CDriveInterface& model = HostBoundModel(c.productType);
    model.m_nConnectedCommModuleMajorRev = 1;
    model.m_nConnectedCommModuleMinorRev = 7;
    // The flag starts as false and the connection's unicast as true, the opposite of what the call
    // may set, so each change is visible.
    drive_->working.unicastUnavailable = false;
    if (!drive_->working.connections.empty()) drive_->working.connections[0].unicast = true;
    drive_->RebuildConnectionObjects();
    // Failing this host call makes the module appear to have no connection. The module's flag must
    // still be set, while the connection's own unicast option stays true.
    if (c.setup == kNotCapableNoConnection) {
      host::FaultRule rule;
      rule.iface = "IModule";
      rule.method = "get_ConnectionInterface";
      rule.times = 0;
      host::Runtime().faults.Add(rule);
    }
    // Cleared just before the call, so that the modified mark checked below can only come from the
    // update.
    model.ClearModified(kTreeWorking);
    EXPECT_EQ(model.UpdateUnicastBasedOnCommModuleRev(), 1);
    EXPECT_TRUE(drive_->working.unicastUnavailable);
    EXPECT_EQ(model.IsModified(kTreeWorking), 1);
    if (!drive_->working.connections.empty())
      EXPECT_EQ(drive_->working.connections[0].unicast, c.connectionUnicastAfter);
    // These faults belong to the host runtime and not to control(), so they are cleared here to
    // keep the rule from outliving its case.
    host::Runtime().faults.Clear();
    model_.reset();
  }
}

}  // namespace
