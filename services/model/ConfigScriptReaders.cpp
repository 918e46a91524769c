// Reading a port's configuration script back: the load of one port into the drive database server, the reader
// of each script, and the automatic device configuration signature. Scripts come from the project file and are
// taken as outside input: every size is checked before a byte is used.
#include "PVComponents/TraceLog.h"
#include "model/ConfigScriptBytes.h"
#include "model/ConfigScriptHost.h"
#include "model/DriveInterface.h"

using namespace config_script;

namespace {

constexpr LONG kAttributeChannels = 506;
constexpr LONG kGenericConfigObjectWrite = 3019;  // + 1 for the second of two channels
constexpr LONG kGenericSingleMessagesWrite = 3043;
constexpr size_t kSingleMessagePathSize = 8;

// The first message of a single-value script, which must carry immediate data; 1/0.
int ReadFirstValueMessage(IConfigScript* pScript, LONG nId, const char* pszOperation, std::vector<BYTE>* pData) {
  std::vector<ScriptMessageBytes> messages;
  if (ReadScriptMessages(pScript, nId, pszOperation, true, false, &messages) != ScriptRead::kRead) return 0;
  if (messages.empty()) {
    TRACE_DUMP(1, OperationTag(pszOperation, 8), "ERROR: script %d holds no message", static_cast<int>(nId));
    return 0;
  }
  if (!messages.front().bImmediate) {
    TRACE_DUMP(1, OperationTag(pszOperation, 5), "ERROR: QueryInterface failed: %08X", E_NOINTERFACE);
    ClearMessages(messages);
    return 0;
  }
  *pData = std::move(messages.front().data);
  ClearMessages(messages);
  return 1;
}

// A single-byte value read from the first message of a script; 1/0 with the value 0 on failure.
int ReadByteValue(IConfigScript* pScript, LONG nId, const char* pszOperation, int* pnValue) {
  *pnValue = 0;
  std::vector<BYTE> data;
  if (!ReadFirstValueMessage(pScript, nId, pszOperation, &data) || data.size() != 1) return 0;
  *pnValue = data[0];
  return 1;
}

}  // namespace

int CDriveInterface::LoadConfigObjectFromConfigScript(IConfigScript* pScript, int nChannel, CString& csText) {
  csText.Empty();
  std::vector<ScriptMessageBytes> messages;
  if (ReadScriptMessages(pScript, kScriptConfigObject + (nChannel == 1 ? 1 : 0), "LoadConfigObjectFromConfigScript",
                         false, false, &messages) != ScriptRead::kRead)
    return 0;
  std::vector<BYTE> bytes;
  for (const ScriptMessageBytes& message : messages)
    if (message.bImmediate) bytes.insert(bytes.end(), message.data.begin(), message.data.end());
  csText = TextOfBytes(bytes);
  return 1;
}

int CDriveInterface::LoadSingleMessagesFromConfigScript(IConfigScript* pScript, int nChannel, CString& csText) {
  static constexpr char kOperation[] = "LoadSingleMessagesFromConfigScript";
  csText.Empty();
  std::vector<ScriptMessageBytes> messages;
  if (ReadScriptMessages(pScript, kScriptSingleMessages + (nChannel == 1 ? 1 : 0), kOperation, false, true,
                         &messages) != ScriptRead::kRead)
    return 0;
  std::vector<BYTE> stream;
  for (const ScriptMessageBytes& message : messages) {
    if (!message.bImmediate) continue;
    if (message.path.size() != kSingleMessagePathSize) {
      TRACE_DUMP(1, OperationTag(kOperation, 9), "ERROR: path size for single message was not 8. It was: %d",
                 static_cast<int>(message.path.size()));
      return 0;
    }
    const std::vector<BYTE>& path = message.path;
    stream.push_back(static_cast<BYTE>(GetScriptObjectType(path[1])));
    stream.push_back(path[4]);
    stream.push_back(path[5]);
    stream.push_back(path[7]);
    stream.push_back(static_cast<BYTE>(message.data.size()));
    stream.insert(stream.end(), message.data.begin(), message.data.end());
  }
  // The closing 0 is carried only where it fills the last code unit: a stream that ends on a whole code unit
  // ends at its length, and a 0 padded out to a code unit of its own would read as two stray bytes.
  if (stream.size() % 2 == 1) stream.push_back(0);
  csText = TextOfBytes(stream);
  return 1;
}

int CDriveInterface::LoadSetPasswordFromConfigScript(IConfigScript* pScript, int* pnValue) {
  *pnValue = 0;
  std::vector<BYTE> data;
  if (!ReadFirstValueMessage(pScript, kScriptSetPassword, "LoadSetPasswordFromConfigScript", &data)) return 0;
  const bool whole = data.size() == 4;
  if (whole) {
    const ULONG value = static_cast<ULONG>(data[0]) | static_cast<ULONG>(data[1]) << 8 |
                        static_cast<ULONG>(data[2]) << 16 | static_cast<ULONG>(data[3]) << 24;
    *pnValue = static_cast<int>(value);
  }
  ClearSecret(data);
  return whole ? 1 : 0;
}

int CDriveInterface::LoadSetSemaphoreFromConfigScript(IConfigScript* pScript, int* pnValue) {
  *pnValue = 0;
  std::vector<BYTE> data;
  if (!ReadFirstValueMessage(pScript, kScriptSemaphore, "LoadSetSemaphoreFromConfigScript", &data) ||
      data.size() != 2)
    return 0;
  *pnValue = data[0] * 256 + data[1];
  return 1;
}

int CDriveInterface::LoadClearFaultCommandFromConfigScript(IConfigScript* pScript, int* pnValue) {
  return ReadByteValue(pScript, kScriptClearFault, "LoadClearFaultCommandFromConfigScript", pnValue);
}

int CDriveInterface::LoadResetCommandFromConfigScript(IConfigScript* pScript, int* pnValue) {
  return ReadByteValue(pScript, kScriptReset, "LoadResetCommandFromConfigScript", pnValue);
}

int CDriveInterface::LoadDeviceDataFromConfigScript(int nPort) {
  static constexpr char kOperation[] = "LoadDeviceDataFromConfigScript";
  if (!IsConfigScriptSupported()) return 0;
  if (nPort < 0 || nPort >= kModelPortCount) {
    TRACE_DUMP(1, OperationTag(kOperation, 1), "ERROR: invalid port %d", nPort);
    return 0;
  }
  CComPtr<IModule5> holder;
  if (!GetModule5Port(&holder, nPort, 0)) return 0;
  if (holder == nullptr) return 1;
  CComPtr<IConfigScript> script;
  HRESULT hr = holder->get_ConfigScript(&script);
  if (FAILED(hr) || script == nullptr) {
    TRACE_DUMP(1, OperationTag(kOperation, 1), "ERROR: Create pIConfigScript: %08X ", hr);
    return 0;
  }
  return LoadDeviceDataFromScriptObject(script, nPort);
}

int CDriveInterface::LoadNotLoadedPortDataAgain() {
  int stillNotLoaded = 0;
  for (int port = 0; port < kModelPortCount; ++port) {
    if (!m_bPortStoredDataNotLoaded[port]) continue;
    // A load that stops part of the way leaves the mark, so that the saves still keep what the project stores.
    if (!IsConfigScriptSupported() || GetPortSchemaInstance(port, kTreeWorking) == 0 ||
        !LoadDeviceDataFromConfigScript(port))
      m_bPortStoredDataNotLoaded[port] = 1;
    if (m_bPortStoredDataNotLoaded[port]) stillNotLoaded |= 1 << port;
  }
  return stillNotLoaded;
}

int CDriveInterface::LoadDeviceDataFromScriptObject(IConfigScript* pScript, int nPort) {
  static constexpr char kOperation[] = "LoadDeviceDataFromConfigScript";
  if (pScript == nullptr || nPort < 0 || nPort >= kModelPortCount) return 0;
  IConfigScript* script = pScript;
  const int schemaInstance = GetPortSchemaInstance(nPort, kTreeWorking);
  LONG channels = 0;
  HRESULT hr = m_pIQXDriveSchemaManager != nullptr
           ? m_pIQXDriveSchemaManager->GetDeviceAttribute(schemaInstance, kAttributeChannels, &channels)
           : E_POINTER;
  if (FAILED(hr)) {
    TRACE_DUMP(1, OperationTag(kOperation, 1), "ERROR: Calling GetDeviceAttribute: %08X ", hr);
    return 0;
  }

  m_bLoadingConfigScript = 1;
  const bool deletionsAllowed = !m_bPostInitInProgress || IsImportingOrConverting();
  // Deletes one script of the channel and lets the host commit the deletion; 0 when that commit failed.
  auto deleteScript = [&](LONG nId) -> int {
    if (!deletionsAllowed) return 1;
    const HRESULT deleted = script->DeleteScript(nId);
    if (FAILED(deleted)) {
      TRACE_DUMP(1, OperationTag(kOperation, 4), "ERROR: call to DeleteScript: %08X ", deleted);
      return 1;
    }
    if (deleted != S_OK || IsNewModule() || IsImportingOrConverting() || m_bAllowCompositeModuleCommit != 1) return 1;
    if (CompositeModuleCommit()) return 1;
    TRACE_DUMP(1, OperationTag(kOperation, 5), "ERROR: CompositeModuleCommit failed: %08X", E_FAIL);
    return 0;
  };
  // Writes a loaded text into the channel's generic data; 0 after its trace.
  auto writeGeneric = [&](LONG nFirstChannelId, int nChannel, const CString& csText) -> int {
    const LONG id = channels == 3 && nChannel == 1 ? nFirstChannelId + 1 : nFirstChannelId;
    CComBSTR text(csText.GetLength(), csText.GetString());  // the bytes may hold zero code units
    LONG status = 0;
    m_nWritingSchemaInstance = schemaInstance;
    const HRESULT written = m_pIQXDriveSchemaManager->SetGenericData(schemaInstance, id, text, 0, &status);
    m_nWritingSchemaInstance = 0;
    if (FAILED(written)) {
      TRACE_DUMP(1, OperationTag(kOperation, 3), "ERROR: Calling SetGenericData: %08X ", written);
      return 0;
    }
    return 1;
  };

  bool keptUnread = false;
  for (int channel = 0; channel < 2; ++channel) {
    const LONG configObjectId = kScriptConfigObject + channel;
    const LONG singleMessagesId = kScriptSingleMessages + channel;
    CString text;
    int deletedOk = 1;
    if (LoadConfigObjectFromConfigScript(script, channel, text)) {
      if (!writeGeneric(kGenericConfigObjectWrite, channel, text)) {
        m_bLoadingConfigScript = 0;
        return 0;
      }
      deletedOk = deleteScript(singleMessagesId);
    } else if (LoadSingleMessagesFromConfigScript(script, channel, text)) {
      if (!writeGeneric(kGenericSingleMessagesWrite, channel, text)) {
        m_bLoadingConfigScript = 0;
        return 0;
      }
      deletedOk = deleteScript(configObjectId);
    } else {
      // Neither script could be read. Only a script the host does not have is given up; one that exists
      // but could not be read is stored configuration and stays.
      for (const LONG id : {configObjectId, singleMessagesId}) {
        CComPtr<IUnknown> existing;
        const HRESULT found = script->GetScript(id, &existing);
        if (found == E_NOINTERFACE) {
          deletedOk &= deleteScript(id);
        } else {
          TRACE_DUMP(1, OperationTag(kOperation, 6), "ERROR: script %d could not be read and is kept: %08X",
                     static_cast<int>(id), found);
          keptUnread = true;
        }
      }
    }
    if (!deletedOk) {
      m_bLoadingConfigScript = 0;
      return 0;
    }
  }

  int password = 0;
  LoadSetPasswordFromConfigScript(script, &password);
  m_lPortSafetyPassword[nPort] = static_cast<ULONG>(password);
  ClearSecret(&password, sizeof(password));
  m_bLoadingConfigScript = 0;
  // The instance then holds its defaults where the kept script holds the device's configuration.
  m_bPortStoredDataNotLoaded[nPort] = keptUnread ? 1 : 0;
  return 1;
}

int CDriveInterface::LoadADCSignatureFromConfigScript(int nPort, CString& csSignature) {
  static constexpr char kOperation[] = "LoadADCSignatureFromConfigScript";
  csSignature.Empty();
  CComPtr<IModule5> holder;
  if (!GetModule5Port(&holder, nPort, 0) || holder == nullptr) return 0;
  CComPtr<IConfigScript> script;
  HRESULT hr = holder->get_ConfigScript(&script);
  if (FAILED(hr) || script == nullptr) {
    TRACE_DUMP(1, OperationTag(kOperation, 1), "ERROR: Create pIConfigScript: %08X ", hr);
    return 0;
  }
  return LoadADCSignatureFromScriptObject(script, csSignature);
}

int CDriveInterface::LoadADCSignatureFromScriptObject(IConfigScript* pScript, CString& csSignature) {
  static constexpr char kOperation[] = "LoadADCSignatureFromConfigScript";
  csSignature.Empty();
  if (pScript == nullptr) return 0;
  IConfigScript* script = pScript;
  LONG bits = 0;
  ULONG size = 0;
  BYTE* bytes = nullptr;
  HRESULT hr = script->GetSignature(kSignatureId, &bits, &size, &bytes);
  if (FAILED(hr)) {
    if (bytes != nullptr) CoTaskMemFree(bytes);
    TRACE_DUMP(1, OperationTag(kOperation, 2), "ERROR: call to GetSignature: %08X ", hr);
    return 0;
  }
  int result = 0;
  if (bits != kSignatureBits || size < kSignatureBytes || bytes == nullptr) {
    TRACE_DUMP(1, OperationTag(kOperation, 3), "ERROR: unexpected signature size.  Expected: 128.  Actual: %d.",
               static_cast<int>(bits));
  } else {
    for (size_t i = 0; i < kSignatureBytes; ++i) {
      CString number;
      number.Format("%d,", static_cast<int>(bytes[i]));
      csSignature += number;
    }
    result = 1;
  }
  if (bytes != nullptr) CoTaskMemFree(bytes);
  return result;
}
