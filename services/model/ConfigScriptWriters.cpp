// Writing a port's device data into the port's configuration script: the save of one port and the writer of
// each script. A writer rewrites its script only when the content changed or when an earlier script of the
// same save was rewritten; whatever was rewritten gets a new signature. Nothing here traces the safety
// password.
#include <array>

#include "PVComponents/TraceLog.h"
#include "model/ConfigScriptBytes.h"
#include "model/ConfigScriptHost.h"
#include "model/DriveInterface.h"
#include "services/DeviceCodes.h"

using namespace config_script;

namespace {

constexpr LONG kConfigScriptWritersAttributeChannels = 506;  // 1 first channel, 2 second channel only, 3 both
constexpr LONG kFlagClearFaultWanted = 2008;
constexpr LONG kFlagDrive = 2020;
constexpr LONG kFlagUsesResetScripts = 155;
constexpr LONG kGenericChannelFlags = 1058;   // + channel
constexpr LONG kChannelFlagConfigObject = 0x2;
constexpr LONG kGenericConfigObject = 3017;   // + 1 for the second of two channels
constexpr LONG kGenericSingleMessages = 3041;
constexpr LONG kAttributeSecondChannelBit = 0x2;

// nChannels is the code read from attribute 506, not a count: with 2, channel 0 is absent and
// channel 1 present. Values outside 1 to 3 give no channel at all, so the save loop then writes no
// channel script.
bool DeviceHasChannel(int nChannels, int nChannel) {
  return nChannel == 0 ? (nChannels == 1 || nChannels == 3) : (nChannels == 2 || nChannels == 3);
}

// The generic data id of a channel: the second channel has ids of its own only on a device with both.
LONG ChannelGenericId(LONG nFirstChannelId, int nChannels, int nChannel) {
  // With base id 3017, code 3 and channel 1 give 3018, but code 2 and channel 1 give 3017, because
  // a lone second channel keeps its data under the first id.
  return nChannels == 3 && nChannel == 1 ? nFirstChannelId + 1 : nFirstChannelId;
}

// The byte-carrying text of a generic data id of a port's instance in the working tree. 1/0.
int ReadPortGenericText(CDriveInterface& model, int nPort, LONG nGenericId, const char* pszOperation,
                        CString& csText) {
  CComBSTR text(u"");
  LONG value = 0;
  LONG status = 0;
  // A null schema manager is turned into E_POINTER so that it takes the same traced failure path
  // as a failed call.
  IQXDriveSchemaManager* schemaManager = model.m_pIQXDriveSchemaManager;
  const HRESULT hr = schemaManager != nullptr
                         ? schemaManager->GetGenericData(model.GetPortSchemaInstance(nPort, kTreeWorking), nGenericId,
                                                         &text, &value, &status)
                         : E_POINTER;
  if (FAILED(hr)) {
    TRACE_DUMP(1, OperationTag(pszOperation, 2), "ERROR: call to GetGenericData: %08X ", hr);
    return 0;
  }
  // The length comes from the BSTR's prefix, not from a terminator. The text carries bytes, so it
  // can contain zero characters that would otherwise cut it short.
  csText = text.m_str != nullptr ? CString(text.m_str, static_cast<int>(SysStringLen(text.m_str))) : CString();
  return 1;
}

template <size_t N>
bool IsOneOf(int nValue, const std::array<int, N>& values) {
  for (int value : values)
    if (value == nValue) return true;
  return false;
}

}  // namespace

int CDriveInterface::GetScriptObjectClass(int nObjectType, int nChannel) const {
  return ScriptObjectClass(m_nProductType, nObjectType, nChannel);
}

int CDriveInterface::GetScriptObjectType(int nClass) const { return ScriptObjectType(m_nProductType, nClass); }

// The return value says whether the save went well, pbWritten whether a script was rewritten.
// Ports that are skipped on purpose return 1, so a caller saving several ports does not take them
// for errors.
int CDriveInterface::SaveDeviceDataToConfigScript(int* pbWritten, int nPort, int bCommit) {
  static constexpr char kOperation[] = "SaveDeviceDataToConfigScript";
  const LONG configId = TypeDefinitionConfigId(m_pNotRefcountedIModule, kOperation);
  if (configId == device_codes::kFormatCardOnly) return 1;
  // The port to skip is searched for in the working tree and must be above 0, so port 0 is not
  // skipped here. With m_bWritingNewDrivesCard set, the port is saved like the others.
  if (device_codes::FormatKeepsNothingOfTheCardPort(configId) && !m_bWritingNewDrivesCard) {
    const int safetyPort = FindFamily160Config66Port(kTreeWorking);
    if (safetyPort > 0 && safetyPort == nPort) return 1;
  }

  if (pbWritten != nullptr) *pbWritten = 0;
  if (!IsConfigScriptSupported()) return 0;
  if (m_bLoadingConfigScript) return 1;
  // A port whose stored data was not loaded keeps its scripts: its instance holds only defaults.
  if (nPort >= 0 && nPort < kModelPortCount && m_bPortStoredDataNotLoaded[nPort]) return 1;

  CComPtr<IModule5> holder;
  // A failed lookup is an error, whereas a successful one that yields no module means there is
  // nothing to write to and counts as success.
  if (!GetModule5Port(&holder, nPort, 0)) return 0;
  if (holder == nullptr) return 1;
  CComPtr<IConfigScript> script;
  HRESULT hr = holder->get_ConfigScript(&script);
  if (FAILED(hr) || script == nullptr) {
    TRACE_DUMP(1, OperationTag(kOperation, 3), "ERROR: Create pIConfigScript: %08X ", hr);
    return 0;
  }
  return SaveDeviceDataToScriptObject(script, pbWritten, nPort, bCommit);
}

// The order of the writers matters: each one reports through wrote, the result is gathered in
// written, and written goes to the next writer as bForce. A failing channel, fault or password
// writer only clears allOk and the save goes on, while a failing semaphore or schema read ends it.
int CDriveInterface::SaveDeviceDataToScriptObject(IConfigScript* pScript, int* pbWritten, int nPort, int bCommit) {
  static constexpr char kOperation[] = "SaveDeviceDataToConfigScript";
  int written = 0;
  int allOk = 1;
  if (pbWritten != nullptr) *pbWritten = 0;
  IConfigScript* script = pScript;
  // This must come before the first writer, because the current signature belongs to the current
  // content only while no script has been touched. SignAsWhenSeen looks the pair up at the end of
  // this or a later save.
  RememberSignedContent(script, nPort);
  int wrote = 0;
  if (!WriteSetSemaphoreToConfigScript(script, &wrote)) return 0;
  written |= wrote;

  const int schemaInstance = GetPortSchemaInstance(nPort, kTreeWorking);
  LONG channels = 0;
  if (m_pIQXDriveSchemaManager == nullptr) return 0;
  HRESULT hr = m_pIQXDriveSchemaManager->GetDeviceAttribute(schemaInstance, kConfigScriptWritersAttributeChannels, &channels);
  if (FAILED(hr)) {
    TRACE_DUMP(1, OperationTag(kOperation, 5), "ERROR: Calling GetDeviceAttribute: %08X ", hr);
    if (pbWritten != nullptr) *pbWritten = written;
    return 0;
  }
  // With code 3, a change in channel 0 sets written and thereby forces channel 1 to be rewritten
  // too. A change in channel 1 alone leaves the script of channel 0 as it is.
  for (int channel = 0; channel < 2; ++channel) {
    if (!DeviceHasChannel(channels, channel)) continue;
    wrote = 0;
    if (SupportsConfigObjectMessages(kTreeWorking, nPort, channel))
      allOk &= WriteConfigObjectToConfigScript(script, nPort, channels, channel, written, &wrote);
    else
      allOk &= WriteSingleMessagesToConfigScript(script, nPort, channels, channel, written, &wrote);
    // wrote is set before a writer recreates its script, so a write that failed halfway still
    // counts here and still leads to a new signature.
    written |= wrote;
  }

  LONG clearFaultWanted = 0;
  LONG drive = 0;
  hr = m_pIQXDriveSchemaManager->GetDeviceAttributeFlag(schemaInstance, kFlagClearFaultWanted, &clearFaultWanted);
  // The second flag is read only if the first read succeeded, so the single check below covers
  // both and hr holds the first failure.
  if (SUCCEEDED(hr)) hr = m_pIQXDriveSchemaManager->GetDeviceAttributeFlag(schemaInstance, kFlagDrive, &drive);
  if (FAILED(hr)) {
    TRACE_DUMP(1, OperationTag(kOperation, 7), "ERROR: Calling GetDeviceAttributeFlag: %08X ", hr);
    if (pbWritten != nullptr) *pbWritten = written;
    return 0;
  }
  const int family = GetDeviceFamilyCode(kTreeWorking, nPort);
  const int usesResetScripts = UsesResetDelayClearHostFault(kTreeWorking, nPort);
  // The clear-fault script and the reset scripts exclude each other: a port with usesResetScripts
  // gets the reset pair after the signature instead.
  if (!usesResetScripts && clearFaultWanted != 0 && (family == 160 || drive != 0)) {
    wrote = 0;
    allOk &= WriteClearFaultCommandToConfigScript(script, nPort, written, &wrote);
    written |= wrote;
  }
  // SupportsConfigObjectMessages returns 0 for this same family and config, so such a port has
  // single-message scripts plus the password script.
  if (family == 160 && GetDeviceConfigCode(kTreeWorking, nPort) == 65) {
    wrote = 0;
    allOk &= WriteSetPasswordToConfigScript(script, nPort, written, &wrote);
    written |= wrote;
  }

  // An unchanged port skips this whole block and keeps its signature. Inside it written is
  // nonzero, so the reset writer is always forced and its own wrote needs no evaluation.
  if (written) {
    allOk &= WriteSignatureToConfigScript(script, nPort);
    if (usesResetScripts) {
      wrote = 0;
      allOk &= WriteResetDelayClearHostFaultToConfigScript(script, nPort, written, &wrote);
    }
    // This has to follow the last script written, since it reads the complete content back and may
    // replace the signature made just above.
    allOk &= SignAsWhenSeen(script, nPort);
    // Callers that want the host to commit what was written allow composite commits around the save.
    if (bCommit && !IsNewModule() && !IsImportingOrConverting() && m_bAllowCompositeModuleCommit == 1 &&
        !CompositeModuleCommit()) {
      TRACE_DUMP(1, OperationTag(kOperation, 10), "ERROR: call to CompositeModuleCommit: %08X ", E_FAIL);
      allOk = 0;
    }
  }
  if (pbWritten != nullptr) *pbWritten = written;
  return allOk;
}

// There is no bForce because this writer runs first. A load that fails is treated like a wrong
// value, and the rewrite that follows forces the later scripts as well.
int CDriveInterface::WriteSetSemaphoreToConfigScript(IConfigScript* pScript, int* pbWritten) {
  static constexpr char kOperation[] = "WriteSetSemaphoreToConfigScript";
  *pbWritten = 0;
  int current = 0;
  if (LoadSetSemaphoreFromConfigScript(pScript, &current) && current == kSemaphoreHeld) return 1;
  *pbWritten = 1;
  CComPtr<IConfigScriptMessageList> list;
  if (!RecreateScript(pScript, kScriptSemaphore, kOperation, &list)) return 0;
  static constexpr BYTE kHeld[] = {0xFF, 0xFF};
  return AppendImmediate(list, kServiceDeviceCommand, SemaphorePath(), kHeld, sizeof(kHeld), kOperation);
}

// The device's object is one long byte string, sent as a run of equally sized messages to the same
// path. The path holds no offset, so the order of the messages is all that places a piece.
int CDriveInterface::WriteConfigObjectToConfigScript(IConfigScript* pScript, int nPort, int nChannels,
                                                     int nChannel, int bForce, int* pbWritten) {
  static constexpr char kOperation[] = "WriteConfigObjectToConfigScript";
  *pbWritten = 0;
  if (!DeviceHasChannel(nChannels, nChannel)) return 1;
  CString text;
  if (!ReadPortGenericText(*this, nPort, ChannelGenericId(kGenericConfigObject, nChannels, nChannel), kOperation, text))
    return 0;
  // An empty text passes the length check, since 0 leaves no remainder. If it is then written, the
  // script is recreated without messages.
  const std::vector<BYTE> bytes = BytesOfText(text);
  if (bytes.size() % kConfigObjectPieceSize != 0) {
    // Cutting the tail off would download a partial configuration to the device.
    TRACE_DUMP(1, OperationTag(kOperation, 3), "ERROR: config object length %d is not a multiple of %d bytes.",
               static_cast<int>(bytes.size()), static_cast<int>(kConfigObjectPieceSize));
    return 0;
  }
  // The comparison is made on the text form, so the loader must yield exactly the form the schema
  // stores. A script that cannot be loaded counts as different.
  if (!bForce) {
    CString current;
    if (LoadConfigObjectFromConfigScript(pScript, nChannel, current) && current == text) return 1;
  }
  *pbWritten = 1;
  // From here on the old script may be gone, which is why *pbWritten is already 1: a failure in
  // the loop leaves fewer pieces than the object has, and the caller must still see the script as
  // changed.
  CComPtr<IConfigScriptMessageList> list;
  if (!RecreateScript(pScript, kScriptConfigObject + nChannel, kOperation, &list)) return 0;
  const Path path = ConfigObjectPath(nChannel);
  for (size_t offset = 0; offset < bytes.size(); offset += kConfigObjectPieceSize) {
    if (!AppendImmediate(list, kServiceSetAttributeSingle, path, bytes.data() + offset, kConfigObjectPieceSize,
                         kOperation))
      return 0;
  }
  return 1;
}

// This is the counterpart of WriteConfigObjectToConfigScript for channels without a config object:
// each record of the stored stream becomes one message with its own path and length.
int CDriveInterface::WriteSingleMessagesToConfigScript(IConfigScript* pScript, int nPort, int nChannels,
                                                       int nChannel, int bForce, int* pbWritten) {
  static constexpr char kOperation[] = "WriteSingleMessagesToConfigScript";
  *pbWritten = 0;
  if (!DeviceHasChannel(nChannels, nChannel)) return 1;
  CString text;
  if (!ReadPortGenericText(*this, nPort, ChannelGenericId(kGenericSingleMessages, nChannels, nChannel), kOperation, text))
    return 0;
  std::vector<SingleMessageRecord> records;
  // The whole stream is split before the script is touched, so a malformed stream returns 0 with
  // the existing script intact and *pbWritten still 0.
  switch (WalkSingleMessageStream(BytesOfText(text), &records)) {
    case StreamVerdict::kComplete: break;
    case StreamVerdict::kLengthIncorrect:
      TRACE_DUMP(1, OperationTag(kOperation, 3), "ERROR: Single message length incorrect.");
      return 0;
    case StreamVerdict::kRecordOverrun:
      TRACE_DUMP(1, OperationTag(kOperation, 3), "ERROR: Single message record runs past the end of the stream.");
      return 0;
  }
  if (!bForce) {
    CString current;
    if (LoadSingleMessagesFromConfigScript(pScript, nChannel, current) && current == text) return 1;
  }
  *pbWritten = 1;
  CComPtr<IConfigScriptMessageList> list;
  if (!RecreateScript(pScript, kScriptSingleMessages + nChannel, kOperation, &list)) return 0;
  for (const SingleMessageRecord& record : records) {
    // A record names an object type, not a class. The class also depends on the product type and
    // the channel, so it is looked up for each message while writing.
    const auto cls = static_cast<BYTE>(GetScriptObjectClass(record.nObjectType, nChannel));
    const Path path = SingleMessagePath(cls, record.nInstanceLow, record.nInstanceHigh, record.nAttribute);
    if (!AppendImmediate(list, kServiceSetAttributeSingle, path, record.data.data(), record.data.size(),
                         kOperation))
      return 0;
  }
  return 1;
}

// The port plays no part, because the message is one fixed byte. The reset script writes to the
// same path, and only the value, kClearFaultValue or kResetValue, tells the two commands apart.
int CDriveInterface::WriteClearFaultCommandToConfigScript(IConfigScript* pScript, int nPort, int bForce,
                                                          int* pbWritten) {
  static constexpr char kOperation[] = "WriteClearFaultCommandToConfigScript";
  (void)nPort;
  *pbWritten = 0;
  if (!bForce) {
    int current = 0;
    if (LoadClearFaultCommandFromConfigScript(pScript, &current) && current == kClearFaultValue) return 1;
  }
  *pbWritten = 1;
  CComPtr<IConfigScriptMessageList> list;
  if (!RecreateScript(pScript, kScriptClearFault, kOperation, &list)) return 0;
  return AppendImmediate(list, kServiceSetAttributeSingle, DeviceCommandPath(), &kClearFaultValue, 1, kOperation);
}

int CDriveInterface::WriteSetPasswordToConfigScript(IConfigScript* pScript, int nPort, int bForce,
                                                    int* pbWritten) {
  static constexpr char kOperation[] = "WriteSetPasswordToConfigScript";
  *pbWritten = 0;
  // The port indexes m_lPortSafetyPassword below, so it has to be checked before the first access.
  if (nPort < 0 || nPort >= kModelPortCount) {
    TRACE_DUMP(1, OperationTag(kOperation, 1), "ERROR: invalid port %d", nPort);
    return 0;
  }
  ULONG password = m_lPortSafetyPassword[nPort];
  if (!bForce) {
    int current = 0;
    // The loaded int is compared as ULONG, so a password with its top bit set still matches: a
    // loaded -1 equals 0xFFFFFFFF.
    const int same = LoadSetPasswordFromConfigScript(pScript, &current) && static_cast<ULONG>(current) == password;
    // The loaded copy is cleared right after the comparison, whatever the result, so the outcome
    // has to be kept in same first.
    ClearSecret(&current, sizeof(current));
    if (same) {
      ClearSecret(&password, sizeof(password));
      return 1;
    }
  }
  *pbWritten = 1;
  CComPtr<IConfigScriptMessageList> list;
  if (!RecreateScript(pScript, kScriptSetPassword, kOperation, &list)) return 0;
  // The value is sent low byte first: 0x01020304 becomes 04 03 02 01.
  BYTE data[4] = {static_cast<BYTE>(password & 0xFF), static_cast<BYTE>((password >> 8) & 0xFF),
                  static_cast<BYTE>((password >> 16) & 0xFF), static_cast<BYTE>((password >> 24) & 0xFF)};
  // The result is kept rather than tested at once, so that both copies of the password are cleared
  // before a failure returns.
  const int appended = AppendImmediate(list, kServiceSetAttributeSingle, SetPasswordPath(), data, sizeof(data),
                                       kOperation);
  ClearSecret(data, sizeof(data));
  ClearSecret(&password, sizeof(password));
  if (!appended) return 0;
  // The password takes two messages, and this second one, to its own path, must stay behind the
  // one that carries the value.
  static constexpr BYTE kApply = 1;
  return AppendImmediate(list, kServiceSetAttributeSingle, ApplyPasswordPath(), &kApply, 1, kOperation);
}

// One call handles two scripts: the reset with its delay, and the clearing of the host fault,
// which only some devices get. If the reset script already fits and bForce is 0, both are left
// alone.
int CDriveInterface::WriteResetDelayClearHostFaultToConfigScript(IConfigScript* pScript, int nPort, int bForce,
                                                                 int* pbWritten) {
  static constexpr char kOperation[] = "WriteResetDelayClearHostFaultToConfigScript";
  *pbWritten = 0;
  if (!bForce) {
    int current = 0;
    if (LoadResetCommandFromConfigScript(pScript, &current) && current == kResetValue) return 1;
  }
  *pbWritten = 1;
  const int family = GetDeviceFamilyCode(kTreeWorking, nPort);
  // A built-in adapter without a second channel starts again quickly; a failed read counts as without.
  bool builtInSingleChannel = false;
  if (family == 160) {
    LONG channels = 0;
    const HRESULT hr =
        m_pIQXDriveSchemaManager != nullptr
            ? m_pIQXDriveSchemaManager->GetDeviceAttribute(GetPortSchemaInstance(nPort, kTreeWorking),
                                                            kConfigScriptWritersAttributeChannels, &channels)
            : E_POINTER;
    // Codes 2 and 3 contain bit 0x2 and code 1 does not, so a family 160 device with code 1 gets
    // the short delay and one with code 3 the long one.
    builtInSingleChannel = FAILED(hr) || (channels & kAttributeSecondChannelBit) == 0;
  }
  const bool quickRestart = family == 0 || family == 255 || builtInSingleChannel;

  CComPtr<IConfigScriptMessageList> list;
  if (!RecreateScript(pScript, kScriptReset, kOperation, &list)) return 0;
  if (!AppendImmediate(list, kServiceSetAttributeSingle, DeviceCommandPath(), &kResetValue, 1, kOperation)) return 0;
  // The delay is appended to the same list after the reset, so the wait begins once the reset has
  // been sent.
  if (!AppendDelay(list, quickRestart ? kResetDelayShortMs : kResetDelayLongMs, kOperation)) return 0;

  // The second script is deleted first and recreated only where it applies. Otherwise a port whose
  // device was exchanged for one that needs none would keep the old script.
  HRESULT hr = pScript->DeleteScript(kScriptClearHostFault);
  if (FAILED(hr)) {
    TRACE_DUMP(1, OperationTag(kOperation, 15), "ERROR: call to DeleteScript: %08X ", hr);
    return 0;
  }
  const bool commModulePort = nPort == GetConnectedCommModulePort(kTreeWorking);
  // Family 255 shares the short delay but gets no clear-host-fault script, and neither does the
  // port of the connected communication module.
  if (commModulePort || !(family == 0 || (family == 160 && builtInSingleChannel))) return 1;
  CComPtr<IConfigScriptMessageList> clearHostFault;
  if (!RecreateScript(pScript, kScriptClearHostFault, kOperation, &clearHostFault)) return 0;
  // This command consists of service and path alone, hence the null data pointer with length 0.
  return AppendImmediate(clearHostFault, kServiceDeviceCommand, ClearHostFaultPath(), nullptr, 0, kOperation);
}

namespace {

// The port's signature as the script holds it; empty when it has none of the model's size.
std::vector<BYTE> ScriptSignature(IConfigScript* pScript) {
  LONG bits = 0;
  ULONG size = 0;
  BYTE* bytes = nullptr;
  const HRESULT hr = pScript->GetSignature(kSignatureId, &bits, &size, &bytes);
  std::vector<BYTE> signature;
  // A signature with another id width or size is treated as none, so callers need to test only for
  // an empty vector.
  if (SUCCEEDED(hr) && bytes != nullptr && bits == kSignatureBits && size == kSignatureBytes)
    signature.assign(bytes, bytes + size);
  // The buffer belongs to the caller and is freed whatever hr says. It starts as null, so a call
  // that never sets it is covered too.
  if (bytes != nullptr) CoTaskMemFree(bytes);
  return signature;
}

}  // namespace

// Without a usable signature there is nothing to reuse later, so the content is not even read. A
// failed read is not reported, as it only costs the chance to restore this signature.
void CDriveInterface::RememberSignedContent(IConfigScript* pScript, int nPort) {
  static constexpr char kOperation[] = "SaveDeviceDataToConfigScript";
  const std::vector<BYTE> signature = ScriptSignature(pScript);
  if (signature.empty()) return;
  std::vector<BYTE> content;
  if (ReadScriptContent(pScript, kOperation, &content)) m_SignedScriptContents.Remember(nPort, content, signature);
  // Script content can include the password message, so this copy is cleared here, as is the one
  // in SignAsWhenSeen.
  ClearSecret(content);
}

// Suppose content A was signed S1 and a save to content B gave S2. When a later save returns to A,
// WriteSignatureToConfigScript first makes S3, and this method then puts S1 back, so equal content
// carries an equal signature.
int CDriveInterface::SignAsWhenSeen(IConfigScript* pScript, int nPort) {
  static constexpr char kOperation[] = "SaveDeviceDataToConfigScript";
  std::vector<BYTE> content;
  // Scripts that cannot be read back keep the new signature: a signature is never reused on a guess.
  if (!ReadScriptContent(pScript, kOperation, &content)) return 1;
  int result = 1;
  if (const std::vector<BYTE>* seen = m_SignedScriptContents.SignatureOf(nPort, content)) {
    const HRESULT hr = pScript->CreateSignature(kSignatureId, kSignatureBits, static_cast<ULONG>(seen->size()),
                                                seen->data());
    if (FAILED(hr)) {
      TRACE_DUMP(1, OperationTag(kOperation, 14), "ERROR: call to CreateSignature: %08X ", hr);
      result = 0;
    }
  } else {
    // For content not seen before, the fresh signature is read back from the script and
    // remembered, so that a later return to this content finds it.
    const std::vector<BYTE> signature = ScriptSignature(pScript);
    if (!signature.empty()) m_SignedScriptContents.Remember(nPort, content, signature);
  }
  ClearSecret(content);
  return result;
}

int CDriveInterface::WriteSignatureToConfigScript(IConfigScript* pScript, int nPort) {
  static constexpr char kOperation[] = "WriteSignatureToConfigScript";
  (void)nPort;
  UUID uuid{};
  const RPC_STATUS status = UuidCreateSequential(&uuid);
  // RPC_S_UUID_LOCAL_ONLY still delivers a UUID, though one guaranteed unique only on this
  // computer, and it is accepted.
  if (status != RPC_S_OK && status != RPC_S_UUID_LOCAL_ONLY) {
    TRACE_DUMP(1, OperationTag(kOperation, 1), "ERROR: call to UuidCreateSequential: %d ", static_cast<int>(status));
    return 0;
  }
  // The UUID's bytes in the order its text shows them.
  BYTE signature[kSignatureBytes] = {
      static_cast<BYTE>(uuid.Data1 >> 24), static_cast<BYTE>(uuid.Data1 >> 16), static_cast<BYTE>(uuid.Data1 >> 8),
      static_cast<BYTE>(uuid.Data1),       static_cast<BYTE>(uuid.Data2 >> 8),  static_cast<BYTE>(uuid.Data2),
      static_cast<BYTE>(uuid.Data3 >> 8),  static_cast<BYTE>(uuid.Data3)};
  // Data1 to Data3 are integers and were split high byte first, so a Data1 of 0x01020304 gives 01
  // 02 03 04. Data4 is a byte array already in text order and is copied as it stands.
  for (size_t i = 0; i < 8; ++i) signature[8 + i] = uuid.Data4[i];
  HRESULT hr = pScript->CreateSignature(kSignatureId, kSignatureBits, sizeof(signature), signature);
  if (FAILED(hr)) {
    TRACE_DUMP(1, OperationTag(kOperation, 2), "ERROR: call to CreateSignature: %08X ", hr);
    return 0;
  }
  // The signature is set on the script object first, and only then is the script with the
  // set-signature message rebuilt. A failure here therefore returns 0 with the new signature
  // already in place.
  CComPtr<IConfigScriptMessageList> list;
  if (!RecreateScript(pScript, kScriptSetSignature, kOperation, &list)) return 0;
  const Path path = SetSignaturePath();
  static constexpr BYTE kZeros[kSignatureBytes] = {};
  hr = list->AppendSetSignature(kServiceSetAttributeSingle, static_cast<BYTE>(path.size()), path.data(),
                                sizeof(kZeros), kZeros, 0);
  if (FAILED(hr)) {
    TRACE_DUMP(1, OperationTag(kOperation, 6), "ERROR: call to AppendSetSignature: %08X ", hr);
    return 0;
  }
  return 1;
}

int CDriveInterface::SupportsConfigObjectMessages(int nModuleType, int nPort, int nChannel) {
  const int family = GetDeviceFamilyCode(nModuleType, nPort);
  const int config = GetDeviceConfigCode(nModuleType, nPort);
  // This pair is decided before the schema is asked, so flags in the schema cannot switch it to
  // config objects.
  if (family == 160 && config == 65) return 0;
  CComBSTR text(u"");
  LONG flags = 0;
  LONG status = 0;
  // Channel 1 uses id 1059 even on a device with a second channel only, unlike ChannelGenericId,
  // which would stay at the first id.
  const HRESULT hr =
      m_pIQXDriveSchemaManager != nullptr
          ? m_pIQXDriveSchemaManager->GetGenericData(GetPortSchemaInstance(nPort, nModuleType),
                                                     kGenericChannelFlags + (nChannel == 1 ? 1 : 0), &text, &flags,
                                                     &status)
          : E_POINTER;
  // A successful call with a nonzero status gives no usable flags and falls through to the fixed
  // lists. With usable flags only bit 0x2 counts: 0x3 gives 1 and 0x1 gives 0.
  if (SUCCEEDED(hr) && status == 0) return (flags & kChannelFlagConfigObject) != 0 ? 1 : 0;
  TRACE_DUMP(1, u"  --CDriveInterface::SupportsConfigObjectMessages 01",
             "ERROR: call to GetGenericData: %08X status: %d", hr, static_cast<int>(status));
  // If the schema gave no answer, the config code decides: family 144 with config 12 gives 1, with
  // config 13 it gives 0. Families other than 144 and 160 get single messages.
  if (family == 144) return IsOneOf(config, std::array<int, 5>{4, 8, 12, 24, 25}) ? 1 : 0;
  if (family == 160) return IsOneOf(config, std::array<int, 2>{129, 228}) ? 1 : 0;
  return 0;
}

// The device's own family and config are tried first. Only if they do not settle it does the
// connected communication module decide through its schema flag.
int CDriveInterface::UsesResetDelayClearHostFault(int nModuleType, int nPort) {
  const int family = GetDeviceFamilyCode(nModuleType, nPort);
  if (family >= 0 && family <= 159) return 1;
  if (family == 160 &&
      IsOneOf(GetDeviceConfigCode(nModuleType, nPort), std::array<int, 6>{128, 224, 225, 226, 228, 230}))
    return 1;
  const int commModulePort = GetConnectedCommModulePort(kTreeWorking);
  // A negative port means that no communication module is connected. It maps to instance 0, which
  // ends in the answer 0 without a schema call.
  const int schemaInstance = commModulePort >= 0 ? GetPortSchemaInstance(commModulePort, kTreeWorking) : 0;
  if (schemaInstance == 0 || m_pIQXDriveSchemaManager == nullptr) return 0;
  LONG uses = 0;
  const HRESULT hr = m_pIQXDriveSchemaManager->GetDeviceAttributeFlag(schemaInstance, kFlagUsesResetScripts, &uses);
  if (FAILED(hr)) {
    TRACE_DUMP(1, u"  --CDriveInterface::UsesResetDelayClearHostFault 01",
               "ERROR: Calling GetDeviceAttributeFlag: %08X ", hr);
    // A failed read counts as no, which leaves the port open to the clear-fault script in
    // SaveDeviceDataToScriptObject.
    return 0;
  }
  return uses != 0 ? 1 : 0;
}

