// The scripts a port's save writes into the host, byte for byte: each writer's messages, the rules that pick
// the scripts and the reset delay, the refusal of streams and config objects that would go out cut, a save
// right after a load that changes nothing, and the signature that marks every change.
#include <functional>

#include "config_script_fixture.h"
#include "drivedb/DriveDbTesting.h"

namespace {

using config_script_test::Bytes;
using config_script_test::Delay;
using config_script_test::Immediate;
using config_script_test::SetSignature;

// Service 0x10 is CIP's Set Attribute Single, so the paths sent with it end in an attribute
// segment. Those sent with kCommand stop at the instance.
constexpr BYTE kModelConfigScriptWriterSet = 0x10;
constexpr BYTE kCommand = 0x4B;

// Byte i is i times step, cut to eight bits: with step 3, byte 66 is 198 and byte 86 wraps from
// 258 to 2. Neighbouring bytes differ, so a piece cut at the wrong offset or sent twice does not
// compare equal.
Bytes Sequence(size_t size, BYTE step) {
  Bytes bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<BYTE>(i * step);
  return bytes;
}

// Copies size bytes from offset on. Nothing is checked, so offset plus size must not pass the end
// of bytes.
Bytes Slice(const Bytes& bytes, size_t offset, size_t size) {
  return Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(offset),
               bytes.begin() + static_cast<std::ptrdiff_t>(offset + size));
}

class ConfigScriptWriterTest : public config_script_test::ConfigScriptFixture {};

TEST_F(ConfigScriptWriterTest, EachWriterAppendsItsMessagesByteForByte) {
  CDriveInterface& model = Model();
  const LONG drive = DeviceAt(1, 20, 0, 3, 1);
  const LONG adapter = DeviceAt(2, 0, 9, 2, 2);
  const LONG dual = DeviceAt(3, 160, 128, 1, 1);
  // Two pieces of 66 bytes, the size in which a config object goes out, so each script must hold
  // two messages.
  const Bytes configObject = Sequence(132, 3);
  SetGenericBytes(drive, 3019, configObject);
  // Two records of 7 and 6 bytes and a closing 0, which makes 14 bytes, an even number as a text
  // needs. The first instance is 0x1234, so swapped instance bytes would show.
  SetGenericBytes(adapter, 3043, {1, 0x34, 0x12, 7, 2, 0xAA, 0xBB, 17, 1, 0, 3, 1, 0xCC, 0});
  // The second record's instance bytes 0, 1 mean 0x0100, and both types are ones that take another
  // class on the second channel.
  SetGenericBytes(dual, 3044, {3, 5, 0, 1, 1, 0x01, 30, 0, 1, 2, 2, 0x10, 0x20, 0});
  model.m_lPortSafetyPassword[4] = 0x12345678;

  // The entries of ids and messages belong together by index. One writer may fill several scripts,
  // as the reset does with 61 and 62.
  struct Case {
    const char* name;
    std::function<int(int* written)> write;
    std::vector<LONG> ids;
    std::vector<std::vector<host::ScriptMessage>> messages;
  };
  IConfigScript* script = Script();
  const Bytes channel1 = {0x20, 0x9E, 0x24, 0x01, 0x30, 0x05};
  const Bytes channel2 = {0x20, 0xA0, 0x24, 0x01, 0x30, 0x05};
  // Class 0x97 (151), instance 0 in the two-byte form with its pad byte, attribute 3. Clear faults
  // and reset share this path and differ only in the data, 1 against 3.
  const Bytes command = {0x20, 0x97, 0x25, 0x00, 0x00, 0x00, 0x30, 0x03};
  // The cases run in this order on one script object and do not force the write: each finds its
  // script missing and has to make it. The checks after the loop build on the scripts left here.
  const std::vector<Case> cases = {
      {"config object, first channel",
       [&](int* w) { return model.WriteConfigObjectToConfigScript(script, 1, 1, 0, 0, w); },
       {10},
       {{Immediate(kModelConfigScriptWriterSet, channel1, Slice(configObject, 0, 66)), Immediate(kModelConfigScriptWriterSet, channel1, Slice(configObject, 66, 66))}}},
      {"config object of a device with the second channel alone",
       [&](int* w) { return model.WriteConfigObjectToConfigScript(script, 1, 2, 1, 0, w); },
       {11},
       {{Immediate(kModelConfigScriptWriterSet, channel2, Slice(configObject, 0, 66)), Immediate(kModelConfigScriptWriterSet, channel2, Slice(configObject, 66, 66))}}},
      {"single messages, first channel",
       [&](int* w) { return model.WriteSingleMessagesToConfigScript(script, 2, 1, 0, 0, w); },
       {20},
       {{Immediate(kModelConfigScriptWriterSet, {0x20, 146, 0x25, 0x00, 0x34, 0x12, 0x30, 7}, {0xAA, 0xBB}),
         Immediate(kModelConfigScriptWriterSet, {0x20, 148, 0x25, 0x00, 0x01, 0x00, 0x30, 3}, {0xCC})}}},
      {"single messages, second of two channels",
       [&](int* w) { return model.WriteSingleMessagesToConfigScript(script, 3, 3, 1, 0, w); },
       {21},
       {{Immediate(kModelConfigScriptWriterSet, {0x20, 159, 0x25, 0x00, 0x05, 0x00, 0x30, 1}, {0x01}),
         Immediate(kModelConfigScriptWriterSet, {0x20, 160, 0x25, 0x00, 0x00, 0x01, 0x30, 2}, {0x10, 0x20})}}},
      {"safety password",
       [&](int* w) { return model.WriteSetPasswordToConfigScript(script, 4, 0, w); },
       {50},
       {{Immediate(kModelConfigScriptWriterSet, {0x20, 0x93, 0x25, 0x00, 0x0D, 0x00, 0x30, 0x09}, {0x78, 0x56, 0x34, 0x12}),
         Immediate(kModelConfigScriptWriterSet, {0x20, 0x93, 0x25, 0x00, 0x11, 0x00, 0x30, 0x09}, {0x01})}}},
      {"clear faults",
       [&](int* w) { return model.WriteClearFaultCommandToConfigScript(script, 2, 0, w); },
       {60},
       {{Immediate(kModelConfigScriptWriterSet, command, {0x01})}}},
      {"reset of a communication adapter, and its host fault cleared",
       [&](int* w) { return model.WriteResetDelayClearHostFaultToConfigScript(script, 2, 0, w); },
       {61, 62},
       {{Immediate(kModelConfigScriptWriterSet, command, {0x03}), Delay(15000)}, {Immediate(kCommand, {0x20, 0x97, 0x24, 0x00}, {})}}},
      {"semaphore",
       [&](int* w) { return model.WriteSetSemaphoreToConfigScript(script, w); },
       {150},
       {{Immediate(kCommand, {0x20, 0x92, 0x24, 0x00}, {0xFF, 0xFF})}}},
      {"set signature",
       [&](int* w) {
         *w = 1;
         // This writer has no written output, so the case sets the flag itself to suit the common
         // check in the loop.
         return model.WriteSignatureToConfigScript(script, 1);
       },
       {101},
       {{SetSignature(kModelConfigScriptWriterSet, {0x20, 0x92, 0x24, 0x00, 0x30, 0x26}, Bytes(16, 0), 0)}}},
  };
  for (const Case& c : cases) {
    int written = 0;
    EXPECT_EQ(c.write(&written), 1) << c.name;
    EXPECT_EQ(written, 1) << c.name;
    for (size_t i = 0; i < c.ids.size(); ++i) {
      ASSERT_TRUE(HasScript(c.ids[i])) << c.name;
      EXPECT_EQ(Stored().scripts.at(c.ids[i]).kind, 8) << c.name;
      EXPECT_EQ(Messages(c.ids[i]), c.messages[i]) << c.name << ", script " << c.ids[i];
    }
  }
  // The signature is stored under 100, apart from script 101, which holds the message that sends
  // it.
  ASSERT_EQ(Stored().signatures.count(100), 1u);
  EXPECT_EQ(Stored().signatures.at(100).bits, 128);
  EXPECT_EQ(Stored().signatures.at(100).bytes.size(), 16u);

  // Unchanged content is not written again; forced, it is, its script deleted before it is made anew.
  host::Runtime().log.Clear();
  // Starts at 1, so the writers have to clear it themselves when they leave a script alone.
  int written = 1;
  EXPECT_EQ(model.WriteConfigObjectToConfigScript(script, 1, 1, 0, 0, &written), 1);
  EXPECT_EQ(written, 0);
  EXPECT_EQ(model.WriteSetSemaphoreToConfigScript(script, &written), 1);
  EXPECT_EQ(written, 0);
  EXPECT_EQ(model.WriteSetPasswordToConfigScript(script, 4, 0, &written), 1);
  EXPECT_EQ(written, 0);
  // The log was emptied after the first round, so a count of 0 covers exactly the three unforced
  // writes above.
  EXPECT_EQ(HostCalls("CreateScript"), 0u);
  EXPECT_EQ(model.WriteConfigObjectToConfigScript(script, 1, 1, 0, 1, &written), 1);
  EXPECT_EQ(written, 1);
  // The order matters: a script is made anew rather than changed, so the old one has to go before
  // messages are appended to its successor.
  EXPECT_TRUE(host::Runtime().log.HasSubsequence({"IConfigScript.DeleteScript", "IConfigScript.CreateScript",
                                                  "IConfigScriptMessageList.AppendImmediateData"}));
  // A channel the device lacks is not the writer's to touch.
  EXPECT_EQ(model.WriteConfigObjectToConfigScript(script, 1, 1, 1, 1, &written), 1);
  EXPECT_EQ(written, 0);
  // The third argument holds the device's channels as bits and the fourth the channel to write.
  // Channels 2 with channel 0 asks for one that is not there, so the writer returns success with
  // nothing written, even when forced.
  EXPECT_EQ(model.WriteSingleMessagesToConfigScript(script, 2, 2, 0, 1, &written), 1);
  EXPECT_EQ(written, 0);
}

TEST_F(ConfigScriptWriterTest, RefusedStreamsAndConfigObjectsLeaveTheScriptsAsTheyWere) {
  CDriveInterface& model = Model();
  const LONG drive = DeviceAt(1, 20, 0, 3, 1);
  const LONG adapter = DeviceAt(2, 0, 9, 2, 2);
  // Valid content goes out first, so that there are scripts a refused write could damage.
  SetGenericBytes(drive, 3019, Sequence(66, 1));
  SetGenericBytes(adapter, 3043, {1, 1, 0, 1, 2, 0x42, 0x43, 0});
  int written = 0;
  ASSERT_EQ(model.WriteConfigObjectToConfigScript(Script(), 1, 1, 0, 1, &written), 1);
  ASSERT_EQ(model.WriteSingleMessagesToConfigScript(Script(), 2, 1, 0, 1, &written), 1);
  // A full copy of the host's script data, compared after each refusal.
  const host::ConfigScriptData before = Stored();

  struct Case {
    const char* name;
    LONG si;
    LONG id;
    Bytes content;
    bool configObject;
  };
  // Streams of whole code units: a text carries an even number of bytes.
  const std::vector<Case> cases = {
      {"one stray byte", adapter, 3043, {1, 1, 0, 1, 2, 0x42, 0x43, 7}, false},
      {"two zero bytes", adapter, 3043, {1, 1, 0, 1, 1, 0x42, 0, 0}, false},
      {"five stray bytes", adapter, 3043, {1, 1, 0, 1, 2, 0x42, 0x43, 1, 2, 3, 4, 5}, false},
      {"a record running past the end", adapter, 3043, {1, 1, 0, 1, 2, 0x42, 0x43, 3, 1, 0, 2, 40, 0xEE, 0xEE, 0},
       false},
      {"a record whose last byte is missing", adapter, 3043, {3, 1, 0, 2, 4, 1, 2, 3}, false},
      {"config object of 70 bytes", drive, 3019, Sequence(70, 1), true},
      {"config object of 2 bytes", drive, 3019, {1, 2}, true},
      {"config object a piece and 2 bytes", drive, 3019, Sequence(134, 1), true},
  };
  // Config objects must be whole pieces of 66 bytes: 70 leaves 4 over, 134 leaves 2 over after two
  // pieces, and 2 is less than one. Among the streams, length 40 with three bytes left and length
  // 4 with three bytes left are overruns by much and by one.
  for (const Case& c : cases) {
    SetGenericBytes(c.si, c.id, c.content);
    host::Runtime().log.Clear();
    written = 0;
    // Forced, so a result without host calls comes from the refusal and not from the content being
    // unchanged.
    const int result = c.configObject ? model.WriteConfigObjectToConfigScript(Script(), 1, 1, 0, 1, &written)
                                      : model.WriteSingleMessagesToConfigScript(Script(), 2, 1, 0, 1, &written);
    EXPECT_EQ(result, 0) << c.name;
    EXPECT_EQ(written, 0) << c.name;
    // The check has to come before the first host call. Since a rewrite starts by deleting, a
    // refusal halfway would already have cost the old script.
    EXPECT_EQ(HostCalls("DeleteScript") + HostCalls("CreateScript") + HostCalls("AppendImmediateData"), 0u)
        << c.name;
    EXPECT_TRUE(Stored() == before) << c.name;
  }
}

// Guards against endless rewriting: if a load changed even one byte of the content, each save
// after it would write again and give the port a new signature.
TEST_F(ConfigScriptWriterTest, ASaveRightAfterAnUnchangedLoadWritesNothing) {
  struct Case {
    const char* name;
    LONG family;
    LONG config;
    LONG major;
    LONG minor;
    LONG writeId;
    Bytes content;
    std::vector<LONG> scripts;  // among those the first save writes
  };
  // The all-zero object makes sure that zero bytes count as content and not as an empty object.
  // The streams come with a closing 0 (7 + 1 bytes) and without one (7 + 7 bytes), and both forms
  // must come back exactly as they were.
  const std::vector<Case> cases = {
      {"config object", 20, 0, 3, 1, 3019, Sequence(132, 5), {150, 10, 101}},
      {"config object holding zero bytes", 20, 0, 3, 1, 3019, Bytes(66, 0), {150, 10, 101}},
      {"single messages", 0, 9, 2, 2, 3043, {1, 2, 0, 3, 2, 0x77, 0x76, 0}, {150, 20, 101}},
      {"single messages ending at a whole record", 0, 9, 2, 2, 3043,
       {1, 2, 0, 3, 2, 0x77, 0x78, 1, 2, 0, 4, 2, 0x79, 0x7A}, {150, 20, 101}},
      {"both channels", 160, 128, 1, 1, 3043, {1, 2, 0, 3, 2, 0x77, 0x76, 0}, {150, 20, 21, 101}},
  };
  for (const Case& c : cases) {
    CDriveInterface& model = Model();
    const LONG si = DeviceAt(5, c.family, c.config, c.major, c.minor);
    SetGenericBytes(si, c.writeId, c.content);
    int written = 0;
    EXPECT_EQ(model.SaveDeviceDataToScriptObject(Script(), &written, 5, 0), 1) << c.name;
    EXPECT_EQ(written, 1) << c.name;
    for (LONG id : c.scripts) EXPECT_TRUE(HasScript(id)) << c.name << ", script " << id;
    // Taken as a copy, since it is compared both after the save that must keep the signature and
    // after the one that must replace it.
    const host::SignatureData signature = Stored().signatures.at(100);

    ASSERT_EQ(model.LoadDeviceDataFromScriptObject(Script(), 5), 1) << c.name;
    // Were the flag still set, the save below could write nothing for that reason alone, and the
    // test would prove nothing about the content.
    EXPECT_EQ(model.m_bLoadingConfigScript, 0);
    host::Runtime().log.Clear();
    written = 1;
    EXPECT_EQ(model.SaveDeviceDataToScriptObject(Script(), &written, 5, 0), 1) << c.name;
    EXPECT_EQ(written, 0) << c.name;
    for (const char* method : {"DeleteScript", "CreateScript", "CreateSignature"})
      EXPECT_EQ(HostCalls(method), 0u) << c.name << ": " << method;
    EXPECT_TRUE(Stored().signatures.at(100) == signature) << c.name;

    // A change goes out with a new signature.
    Bytes changed = c.content;
    // In a stream, byte 5 is the first data byte behind the header, so 0x77 becomes 0x76 and the
    // record stays well formed. Changing a length byte instead could get the stream refused.
    changed[5] ^= 0x01;
    SetGenericBytes(si, c.writeId, changed);
    EXPECT_EQ(model.SaveDeviceDataToScriptObject(Script(), &written, 5, 0), 1) << c.name;
    EXPECT_EQ(written, 1) << c.name;
    EXPECT_FALSE(Stored().signatures.at(100) == signature) << c.name;
    // Model and script interface are let go before the project closes, and the new project starts
    // the next case without scripts or signature.
    model_.reset();
    script_.Release();
    project_->Close();
    project_ = std::make_unique<host::Project>();
  }
}

TEST_F(ConfigScriptWriterTest, ADeviceWithTheSecondChannelAloneUsesTheFirstChannelsData) {
  // Both templates give attribute 506 the value 2, the second channel alone. They differ in item
  // 1059, which is 2 for the device with a config object and 0 for the one with single messages.
  ASSERT_TRUE(control().LoadData(R"(<?xml version="1.0" encoding="utf-8"?>
<DriveDBStandIn version="1">
  <Server firstSI="1001" locale="1033"/>
  <Template id="OBJ" family="0" name="Second Channel Adapter">
    <Config code="200" text="Config objects"/>
    <Attr id="506" value="2"/>
    <Generic id="1059" value="2"/>
  </Template>
  <Database template="OBJ" config="200" languages="0" revisions="1.1"/>
  <Template id="MSG" family="0" name="Second Channel Messages">
    <Config code="201" text="Single messages"/>
    <Attr id="506" value="2"/>
    <Generic id="1059" value="0"/>
  </Template>
  <Database template="MSG" config="201" languages="0" revisions="1.1"/>
</DriveDBStandIn>)",
                                 nullptr));
  CDriveInterface& model = Model();
  const LONG objects = DeviceAt(1, 0, 200, 1, 1);
  const LONG messages = DeviceAt(2, 0, 201, 1, 1);
  const Bytes configObject = Sequence(66, 7);
  // Type 3 is chosen because its class depends on the channel: class 159 below proves that the
  // second channel's mapping was used, where the first would give 147.
  const Bytes stream = {3, 9, 0, 4, 2, 0x5A, 0x5B, 0};
  SetGenericBytes(objects, 3019, configObject);
  SetGenericBytes(messages, 3043, stream);

  // Each port has a script object of its own: the two devices take their turns with the module's.
  int written = 0;
  ASSERT_EQ(model.SaveDeviceDataToScriptObject(Script(), &written, 1, 0), 1);
  // The content was set under the first channel's id, yet script 10 must not appear: the data goes
  // to script 11 with class 0xA0 (160).
  EXPECT_FALSE(HasScript(10));
  EXPECT_EQ(Messages(11), (std::vector<host::ScriptMessage>{
                              Immediate(kModelConfigScriptWriterSet, {0x20, 0xA0, 0x24, 0x01, 0x30, 0x05}, configObject)}));
  // Overwritten with other bytes, so the load has to fetch the original content from script 11.
  SetGenericBytes(objects, 3019, Sequence(66, 1));
  ASSERT_EQ(model.LoadDeviceDataFromScriptObject(Script(), 1), 1);
  EXPECT_EQ(GenericBytes(objects, 3017), configObject);

  // Empties the shared script object, so that scripts of the first device cannot pass for those of
  // the second.
  drive_->working.script = {};
  ASSERT_EQ(model.SaveDeviceDataToScriptObject(Script(), &written, 2, 0), 1);
  EXPECT_FALSE(HasScript(20));
  EXPECT_EQ(Messages(21), (std::vector<host::ScriptMessage>{
                              Immediate(kModelConfigScriptWriterSet, {0x20, 159, 0x25, 0x00, 0x09, 0x00, 0x30, 0x04}, {0x5A, 0x5B})}));
  // The stream is emptied before the load. What comes back is rebuilt from script 21: seven bytes
  // for the record and the closing 0 that fills the last code unit.
  SetGenericBytes(messages, 3043, {});
  ASSERT_EQ(model.LoadDeviceDataFromScriptObject(Script(), 2), 1);
  EXPECT_EQ(GenericBytes(messages, 3041), stream);
}

TEST_F(ConfigScriptWriterTest, TheResetDelayAndTheHostFaultScriptFollowTheDevice) {
  struct Case {
    const char* name;
    LONG family;
    LONG config;
    LONG major;
    LONG minor;
    bool commModulePort;
    bool channelsReadFails;
    LONG delay;
    bool clearsHostFault;
  };
  // The delay is 45000 for the drive and the two-channel built-in adapter, 15000 for the others.
  // Only a communication adapter away from the comm-module port gets its host fault cleared. If
  // the channels cannot be read, the built-in adapter is handled like a plain one: 15000, with the
  // fault cleared.
  const std::vector<Case> cases = {
      {"drive", 20, 0, 3, 1, false, false, 45000, false},
      {"communication adapter", 0, 9, 2, 2, false, false, 15000, true},
      {"communication adapter at the comm-module port", 0, 9, 2, 2, true, false, 15000, false},
      {"converter", 255, 1, 1, 1, false, false, 15000, false},
      {"built-in adapter with two channels", 160, 128, 1, 1, false, false, 45000, false},
      {"built-in adapter whose channels cannot be read", 160, 128, 1, 1, false, true, 15000, true},
  };
  for (const Case& c : cases) {
    CDriveInterface& model = Model();
    DeviceAt(6, c.family, c.config, c.major, c.minor);
    // Delay and fault script follow from the device's identity, so a device that was not read
    // would make the results below meaningless.
    ASSERT_EQ(model.GetDeviceFamilyCode(kTreeWorking, 6), c.family) << c.name << ": the device's identity is not read";
    // Port 6 is the device's own port, and -1 matches no port.
    model.m_nConnectedCommModulePort = c.commModulePort ? 6 : -1;
    // Script 62 is there beforehand, so a device that must not clear the host fault has to have it
    // removed, not merely left unwritten.
    PutScript(62, {Immediate(kCommand, {0x20, 0x97, 0x24, 0x00}, {})});
    if (c.channelsReadFails)
      control().AddFault({.operation = "GetDeviceAttribute", .argEquals = {{1, "506"}}, .hr = E_FAIL});
    int written = 0;
    EXPECT_EQ(model.WriteResetDelayClearHostFaultToConfigScript(Script(), 6, 0, &written), 1) << c.name;
    control().ClearFaults();
    const std::vector<host::ScriptMessage> reset = Messages(61);
    // The command comes first and the wait behind it, so the delay is message 1.
    ASSERT_EQ(reset.size(), 2u) << c.name;
    EXPECT_EQ(reset[1], Delay(c.delay)) << c.name;
    EXPECT_EQ(HasScript(62), c.clearsHostFault) << c.name;
    model_.reset();
    script_.Release();
    project_->Close();
    project_ = std::make_unique<host::Project>();
  }
}

TEST_F(ConfigScriptWriterTest, TheSaveWritesTheScriptsTheDeviceCallsFor) {
  struct Case {
    const char* name;
    LONG family;
    LONG config;
    LONG major;
    LONG minor;
    std::vector<LONG> written;
    std::vector<LONG> absent;
  };
  // All three get the semaphore, the signature and their own configuration. The safety device adds
  // the password but no reset, the drive a reset alone, the communication adapter a reset and the
  // cleared host fault. Script 60 is absent everywhere, so a plain save does not clear faults.
  const std::vector<Case> cases = {
      {"drive", 20, 0, 3, 1, {150, 10, 101, 61}, {11, 20, 50, 60, 62}},
      {"safety device", 160, 65, 1, 1, {150, 20, 50, 101}, {10, 60, 61, 62}},
      {"communication adapter", 0, 9, 2, 2, {150, 20, 101, 61, 62}, {10, 50, 60}},
  };
  for (const Case& c : cases) {
    CDriveInterface& model = Model();
    DeviceAt(7, c.family, c.config, c.major, c.minor);
    ASSERT_EQ(model.GetDeviceFamilyCode(kTreeWorking, 7), c.family) << c.name << ": the device's identity is not read";
    // Set for each device, so the missing script 50 of the drive and the adapter comes from the
    // kind of device and not from an empty password.
    model.m_lPortSafetyPassword[7] = 4711;
    int written = 0;
    EXPECT_EQ(model.SaveDeviceDataToScriptObject(Script(), &written, 7, 0), 1) << c.name;
    // The writers share this one flag, which has to be 1 once any of them has written.
    EXPECT_EQ(written, 1) << c.name;
    for (LONG id : c.written) EXPECT_TRUE(HasScript(id)) << c.name << ", script " << id;
    for (LONG id : c.absent) EXPECT_FALSE(HasScript(id)) << c.name << ", script " << id;
    model_.reset();
    script_.Release();
    project_->Close();
    project_ = std::make_unique<host::Project>();
  }
}

TEST_F(ConfigScriptWriterTest, HostFailuresEndTheWriterWithItsTrace) {
  struct Case {
    const char* iface;
    const char* method;
    bool signature;  // the signature writer, else the reset writer
    const char* trace;
  };
  // The first three break the signature writer at successive steps: making the script, making the
  // signature, appending the message that sends it. The other two break the reset writer at its
  // command and at the delay behind it.
  const std::vector<Case> cases = {
      {"IConfigScript", "CreateScript", true, "ERROR: call to CreateScript: 80004005 "},
      {"IConfigScript", "CreateSignature", true, "ERROR: call to CreateSignature: 80004005 "},
      {"IConfigScriptMessageList", "AppendSetSignature", true, "ERROR: call to AppendSetSignature: 80004005 "},
      {"IConfigScriptMessageList", "AppendImmediateData", false, "ERROR: call to AppendImmediateData: 80004005 "},
      {"IConfigScriptMessageList", "AppendDelay", false, "ERROR: call to AppendDelay: 80004005 "},
  };
  CDriveInterface& model = Model();
  DeviceAt(2, 0, 9, 2, 2);
  TraceToFile(1);
  for (const Case& c : cases) {
    FailHostCall(c.iface, c.method, "");
    int written = 0;
    // The reset is forced, so an unchanged script cannot end the writer before it reaches the
    // failing call.
    const int result = c.signature ? model.WriteSignatureToConfigScript(Script(), 2)
                                   : model.WriteResetDelayClearHostFaultToConfigScript(Script(), 2, 1, &written);
    EXPECT_EQ(result, 0) << c.method;
    // One model and one script object serve all the cases, so a fault left standing would make the
    // next case fail at the wrong call.
    host::Runtime().faults.Clear();
  }
  // Read once at the end, because the traces of all the cases gather in one file. Each text names
  // its method, so a missing one still points to its case.
  const std::string trace = TraceText();
  for (const Case& c : cases) EXPECT_NE(trace.find(c.trace), std::string::npos) << c.trace << "\n" << trace;
}

}  // namespace
