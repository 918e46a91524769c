// Reading a port's configuration scripts back as a project file brings them: what each reader takes, the clean
// refusal of what it cannot, the load that keeps the scripts it could not read, the safety password kept out of
// the trace, and the automatic device configuration signature as text.
#include <functional>

#include "config_script_fixture.h"

namespace {

using config_script_test::Bytes;
using config_script_test::Delay;
using config_script_test::Immediate;

constexpr BYTE kSet = 0x10;
// Class 0x9E (158), instance 1 in a one-byte segment and attribute 5: the path of the first
// channel's config object.
const Bytes kChannel1 = {0x20, 0x9E, 0x24, 0x01, 0x30, 0x05};

// Adds nothing to the shared fixture but gives these tests a suite name of their own.
class ConfigScriptReaderTest : public config_script_test::ConfigScriptFixture {};

TEST_F(ConfigScriptReaderTest, ReadersTakeWhatTheScriptsHold) {
  CDriveInterface& model = Model();
  const Bytes piece(66, 0x5C);
  // The leading delay must be passed over, and the two messages of 66 bytes must join into one
  // object of 132.
  PutScript(10, {Delay(5), Immediate(kSet, kChannel1, piece), Immediate(kSet, kChannel1, piece)});
  // Single messages use the two-byte instance form, 0x25 with a pad byte, which makes the path
  // eight bytes long. The second message has a class that no type maps to and no data, and is
  // still read.
  PutScript(21, {Immediate(kSet, {0x20, 159, 0x25, 0x00, 0x02, 0x01, 0x30, 0x07}, {0xAB}),
                 Immediate(kSet, {0x20, 0xEE, 0x25, 0x00, 0x03, 0x00, 0x30, 0x08}, {})});
  // The password lies low byte first in the first message. The second message carries no part of
  // the value.
  PutScript(50, {Immediate(kSet, {}, {0x78, 0x56, 0x34, 0x12}), Immediate(kSet, {}, {0x01})});
  // The semaphore reads the other way round from the password: 0x12, 0x34 gives 0x1234, high byte
  // first.
  PutScript(150, {Immediate(0x4B, {}, {0x12, 0x34})});
  PutScript(60, {Immediate(kSet, {}, {0x01})});
  PutScript(61, {Immediate(kSet, {}, {0x03}), Delay(45000)});

  CString text;
  ASSERT_EQ(model.LoadConfigObjectFromConfigScript(Script(), 0, text), 1);
  Bytes whole = piece;
  whole.insert(whole.end(), piece.begin(), piece.end());
  EXPECT_EQ(config_script::BytesOfText(text), whole);

  // Type of the class, instance, attribute, length and data per message; a closing 0 where the bytes are odd.
  ASSERT_EQ(model.LoadSingleMessagesFromConfigScript(Script(), 1, text), 1);
  // Class 159 turns back into type 3 and instance 0x0102 into 2, 1, which with attribute, length
  // and one data byte makes six bytes. The unknown class becomes type 0 with length 0, five bytes
  // more. Eleven bytes fill six code units, hence the twelfth byte.
  EXPECT_EQ(config_script::BytesOfText(text), (Bytes{3, 2, 1, 7, 1, 0xAB, 0, 3, 0, 8, 0, 0}));

  // Starts at -1, a value none of the scripts holds, so a reader that leaves its output alone is
  // noticed.
  int value = -1;
  EXPECT_EQ(model.LoadSetPasswordFromConfigScript(Script(), &value), 1);
  EXPECT_EQ(static_cast<ULONG>(value), 0x12345678u);
  EXPECT_EQ(model.LoadSetSemaphoreFromConfigScript(Script(), &value), 1);
  EXPECT_EQ(value, 0x1234);
  EXPECT_EQ(model.LoadClearFaultCommandFromConfigScript(Script(), &value), 1);
  EXPECT_EQ(value, 1);
  EXPECT_EQ(model.LoadResetCommandFromConfigScript(Script(), &value), 1);
  EXPECT_EQ(value, 3);
}

TEST_F(ConfigScriptReaderTest, ReadersRefuseWhatTheyCannotTakeWithTheirTrace) {
  using Reader = std::function<int(CDriveInterface&, IConfigScript*)>;
  // The text goes in filled, so finding it empty afterwards proves that the reader clears it on
  // failure and leaves no old configuration behind.
  auto configObject = [](CDriveInterface& m, IConfigScript* s) {
    CString text(u"x");
    const int result = m.LoadConfigObjectFromConfigScript(s, 0, text);
    EXPECT_TRUE(text.IsEmpty());
    return result;
  };
  auto singleMessages = [](CDriveInterface& m, IConfigScript* s) {
    CString text(u"x");
    const int result = m.LoadSingleMessagesFromConfigScript(s, 0, text);
    EXPECT_TRUE(text.IsEmpty());
    return result;
  };
  // Wraps the readers that share one signature, chosen by member pointer. A refusal must also set
  // the value to 0, which -1 beforehand makes visible.
  auto value = [](int (CDriveInterface::*reader)(IConfigScript*, int*)) {
    return [reader](CDriveInterface& m, IConfigScript* s) {
      int v = -1;
      const int result = (m.*reader)(s, &v);
      EXPECT_EQ(v, 0);
      return result;
    };
  };
  struct Case {
    const char* name;
    LONG id;
    std::vector<host::ScriptMessage> messages;  // the script put into the host; none when empty and `put` unset
    bool put;
    const char* failIface;
    const char* failMethod;
    Reader read;
    const char* trace;  // null: nothing traced
  };
  // A well-formed path of eight bytes, so this case gets past the path check and fails at the
  // data.
  const Bytes odd8 = {0x20, 0x92, 0x25, 0x00, 0x01, 0x00, 0x30, 0x01};
  // Host failures show up as 80004005, which is E_FAIL. A delay where immediate data is expected
  // shows up as 80004002, E_NOINTERFACE, because the message does not offer that interface. Paths
  // of 4 and 12 bytes take in both sides of the required 8.
  const std::vector<Case> cases = {
      {"a missing script", 10, {}, false, nullptr, nullptr, configObject, nullptr},
      {"the host failing to give the script", 10, {Immediate(kSet, kChannel1, Bytes(66, 1))}, true, "IConfigScript",
       "GetScript", configObject, "ERROR: call to GetScript: 80004005 "},
      {"the message list failing", 10, {Immediate(kSet, kChannel1, Bytes(66, 1))}, true, "IConfigScriptMessageList",
       "EnumerateScript", configObject, "ERROR: call to EnumerateScript: 80004005 "},
      {"a message's data failing", 20, {Immediate(kSet, odd8, {1})}, true, "IScriptImmediateData", "get_Data",
       singleMessages, "ERROR: get_Data failed: 80004005"},
      {"a single message with a short path", 20, {Immediate(kSet, {0x20, 0x92, 0x24, 0x01}, {1})}, true, nullptr,
       nullptr, singleMessages, "ERROR: path size for single message was not 8. It was: 4"},
      {"a single message with a long path", 20, {Immediate(kSet, Bytes(12, 0x20), {1})}, true, nullptr, nullptr,
       singleMessages, "ERROR: path size for single message was not 8. It was: 12"},
      {"a password of two bytes", 50, {Immediate(kSet, {}, {1, 2})}, true, nullptr, nullptr,
       value(&CDriveInterface::LoadSetPasswordFromConfigScript), nullptr},
      {"a semaphore of three bytes", 150, {Immediate(0x4B, {}, {0xFF, 0xFF, 0xFF})}, true, nullptr, nullptr,
       value(&CDriveInterface::LoadSetSemaphoreFromConfigScript), nullptr},
      {"a semaphore script without messages", 150, {}, true, nullptr, nullptr,
       value(&CDriveInterface::LoadSetSemaphoreFromConfigScript), "ERROR: script 150 holds no message"},
      {"a clear-fault script opening with a delay", 60, {Delay(10), Immediate(kSet, {}, {1})}, true, nullptr, nullptr,
       value(&CDriveInterface::LoadClearFaultCommandFromConfigScript), "ERROR: QueryInterface failed: 80004002"},
      {"a reset of two bytes", 61, {Immediate(kSet, {}, {3, 3})}, true, nullptr, nullptr,
       value(&CDriveInterface::LoadResetCommandFromConfigScript), nullptr},
  };
  for (const Case& c : cases) {
    CDriveInterface& model = Model();
    // The flag tells a script that is missing from one that exists without messages: an empty list
    // alone could mean either.
    if (c.put) PutScript(c.id, c.messages);
    if (c.failIface != nullptr) FailHostCall(c.failIface, c.failMethod, "");
    TraceToFile(1);
    EXPECT_EQ(c.read(model, Script()), 0) << c.name;
    // Faults live in the shared runtime, so they are cleared before anything else calls the host.
    host::Runtime().faults.Clear();
    const std::string trace = TraceText();
    if (c.trace != nullptr)
      EXPECT_NE(trace.find(c.trace), std::string::npos) << c.name << "\n" << trace;
    else
      EXPECT_EQ(trace.find("ERROR: call to GetScript"), std::string::npos) << c.name << "\n" << trace;
    g_bDumpDebugData = 0;
    // The model and the script interface let go of the project before it closes. The new project
    // then keeps this case's scripts out of the next one.
    model_.reset();
    script_.Release();
    project_->Close();
    project_ = std::make_unique<host::Project>();
  }
}

TEST_F(ConfigScriptReaderTest, TheLoadGivesUpOnlyScriptsTheHostDoesNotHave) {
  // A path of four bytes, which the single-message reader refuses.
  const std::vector<host::ScriptMessage> malformed = {Immediate(kSet, {0x20, 0x92, 0x24, 0x01}, {1})};
  const std::vector<host::ScriptMessage> configObject = {Immediate(kSet, kChannel1, Bytes(66, 0x21))};
  struct Case {
    const char* name;
    std::vector<host::ScriptMessage> script10;
    std::vector<host::ScriptMessage> script20;
    bool put10;
    bool put20;
    bool fail10;       // the host cannot give script 10
    bool postInit;     // loaded while the host's post-init runs
    bool keeps10;
    bool keeps20;
    bool configObjectLoaded;
    bool notLoaded;  // the port is marked as holding defaults where a kept script holds its configuration
  };
  // A script that exists but cannot be read stays when no configuration was loaded, since deleting
  // it would lose the port's only copy. Once script 10 has been read, the malformed script 20 is
  // stale and is deleted, except during post-init, where it stays. The port is marked only when a
  // kept script holds configuration that was not loaded, so with neither script it is not.
  const std::vector<Case> cases = {
      {"a malformed single-message script beside no config object", {}, malformed, false, true, false, false, false,
       true, false, true},
      {"a config object the host cannot give beside a malformed script", configObject, malformed, true, true, true,
       false, true, true, false, true},
      {"neither script", {}, {}, false, false, false, false, false, false, false, false},
      {"a config object read, its stale sibling given up", configObject, malformed, true, true, false, false, true,
       false, true, false},
      {"a config object read during post-init", configObject, malformed, true, true, false, true, true, true, true,
       false},
  };
  for (const Case& c : cases) {
    CDriveInterface& model = Model();
    const LONG drive = DeviceAt(1, 20, 0, 3, 1);
    model.m_bNewModule = 1;  // a new module lets its host commit the project itself
    model.m_bPostInitInProgress = c.postInit ? 1 : 0;
    if (c.put10) PutScript(10, c.script10);
    if (c.put20) PutScript(20, c.script20);
    // The fault is tied to script 10, so script 20 is still handed out and fails for its own
    // reason, the short path.
    if (c.fail10) FailHostCall("IConfigScript", "GetScript", "10", 0);
    TraceToFile(1);
    // Set to the opposite of what is expected, so the load has to write the mark itself in both
    // directions.
    model.m_bPortStoredDataNotLoaded[1] = c.notLoaded ? 0 : 1;  // what an earlier load left is not kept
    // The load reports success in every case here, unreadable scripts included. The mark and the
    // trace are what tell that something was not loaded.
    EXPECT_EQ(model.LoadDeviceDataFromScriptObject(Script(), 1), 1) << c.name;
    EXPECT_EQ(model.m_bPortStoredDataNotLoaded[1], c.notLoaded ? 1 : 0) << c.name;
    host::Runtime().faults.Clear();
    EXPECT_EQ(HasScript(10), c.keeps10) << c.name;
    EXPECT_EQ(HasScript(20), c.keeps20) << c.name;
    // Content written under 3019 is read back under 3017.
    EXPECT_EQ(GenericBytes(drive, 3017) == Bytes(66, 0x21), c.configObjectLoaded) << c.name;
    // The message is asked for only where nothing was loaded. In the post-init case script 20 is
    // kept as well, but the configuration came from script 10.
    if (c.put20 && c.keeps20 && !c.configObjectLoaded)
      EXPECT_NE(TraceText().find("ERROR: script 20 could not be read and is kept"), std::string::npos) << c.name;
    // A flag left at 1 would make later saves through the port's host object write nothing while
    // still returning 1.
    EXPECT_EQ(model.m_bLoadingConfigScript, 0) << c.name;
    g_bDumpDebugData = 0;
    model_.reset();
    script_.Release();
    project_->Close();
    project_ = std::make_unique<host::Project>();
  }
}

TEST_F(ConfigScriptReaderTest, TheSafetyPasswordNeverReachesTheTrace) {
  CDriveInterface& model = Model();
  DeviceAt(4, 20, 0, 3, 1);
  TraceToFile(4);
  model.m_lPortSafetyPassword[4] = 0x12345678;
  int written = 0;
  ASSERT_EQ(model.WriteSetPasswordToConfigScript(Script(), 4, 0, &written), 1);
  // Wiped between save and load, so the value checked below can only have come from script 50.
  model.m_lPortSafetyPassword[4] = 0;
  ASSERT_EQ(model.LoadDeviceDataFromScriptObject(Script(), 4), 1);
  EXPECT_EQ(model.m_lPortSafetyPassword[4], 0x12345678u);

  // The failures on the way are traced without it.
  FailHostCall("IConfigScriptMessageList", "AppendImmediateData", "");
  // Forced, because the password has not changed since the first write and the writer would
  // otherwise leave before reaching the failing call.
  EXPECT_EQ(model.WriteSetPasswordToConfigScript(Script(), 4, 1, &written), 0);
  host::Runtime().faults.Clear();
  // Three bytes are one short of a password. The refusal must not put the bytes it did get into
  // the trace.
  PutScript(50, {Immediate(kSet, {}, {0x78, 0x56, 0x34}), Immediate(kSet, {}, {1})});
  int value = 0;
  EXPECT_EQ(model.LoadSetPasswordFromConfigScript(Script(), &value), 0);

  // A safety device's save and load carry the password through the scripts.
  ASSERT_NE(DeviceAt(5, 160, 65, 1, 1), 0);
  // Without the right family the save would not treat the device as a safety device, and the
  // password would never go through the scripts here.
  ASSERT_EQ(model.GetDeviceFamilyCode(kTreeWorking, 5), 160) << "the safety device's identity is not read";
  model.m_lPortSafetyPassword[5] = 0x12345678;
  EXPECT_EQ(model.SaveDeviceDataToScriptObject(Script(), &written, 5, 0), 1);
  EXPECT_EQ(model.LoadDeviceDataFromScriptObject(Script(), 5), 1);

  const std::string trace = TraceText();
  // An empty trace would pass all the searches below, so something must have been written first.
  EXPECT_NE(trace.find("CDriveInterface"), std::string::npos) << "nothing was traced";
  // The forms include decimal 305419896, which is 0x12345678, and the hexadecimal digits in both
  // byte orders, with and without spaces.
  for (const char* form : {"305419896", "12345678", "78563412", "78 56 34 12", "12 34 56 78", "78,86,52,18"})
    EXPECT_EQ(trace.find(form), std::string::npos) << form;
}

TEST_F(ConfigScriptReaderTest, TheAdcSignatureReadsAsDecimalBytes) {
  CDriveInterface& model = Model();
  TraceToFile(1);
  CString text(u"stale");
  // No signature is stored yet. The host answers 80070490, the HRESULT for "not found", and the
  // stale text must be cleared.
  EXPECT_EQ(model.LoadADCSignatureFromScriptObject(Script(), text), 0);
  EXPECT_TRUE(text.IsEmpty());

  ASSERT_EQ(model.WriteSignatureToConfigScript(Script(), 1), 1);
  ASSERT_EQ(model.LoadADCSignatureFromScriptObject(Script(), text), 1);
  std::string expected;
  // A comma follows every byte, the last one too, so 16 bytes give 16 commas. Bytes 7 and 255
  // would read as "7,255,".
  for (BYTE byte : Stored().signatures.at(100).bytes) expected += std::to_string(byte) + ",";
  EXPECT_EQ(model_test::Utf8(text), expected);

  // Eight bytes with a matching size of 64 bits: consistent in itself, but refused because a
  // signature must have 128 bits.
  drive_->working.script.signatures[100] = {64, Bytes(8, 7)};
  EXPECT_EQ(model.LoadADCSignatureFromScriptObject(Script(), text), 0);
  EXPECT_TRUE(text.IsEmpty());

  const std::string trace = TraceText();
  EXPECT_NE(trace.find("ERROR: call to GetSignature: 80070490 "), std::string::npos) << trace;
  EXPECT_NE(trace.find("ERROR: unexpected signature size.  Expected: 128.  Actual: 64."), std::string::npos)
      << trace;
}

}  // namespace
