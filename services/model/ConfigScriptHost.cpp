/*
 * Moves script messages between the host's COM objects and plain byte vectors, and keeps two small
 * memories for the drive model. Reading goes from a script id to its message list, then element by
 * element into ScriptMessageBytes, which ReadScriptContent flattens into one comparable byte
 * string for SignedContents. Writing starts with RecreateScript, whose empty list the append
 * functions then fill in order. SaveScope objects form a per-thread chain that
 * TypeDefinitionConfigId searches before asking the host.
 */
#include "model/ConfigScriptHost.h"

#include <algorithm>

#include "PVComponents/TraceLog.h"

namespace config_script {

// Operation "Load" with step 5 gives "  --CDriveInterface::Load 05". The %hs is needed because the
// name is narrow while the format is wide.
CString OperationTag(const char* pszOperation, int nStep) {
  CString tag;
  tag.Format(u"  --CDriveInterface::%hs %02d", pszOperation, nStep);
  return tag;
}

namespace {

// The bytes of a buffer the host allocated, the buffer cleared and freed.
std::vector<BYTE> TakeHostBytes(BYTE* pBytes, BYTE nSize) {
  // Ownership of the buffer passes to this function, so the caller must not use or free it
  // afterwards. A null buffer gives an empty vector.
  std::vector<BYTE> bytes;
  if (pBytes == nullptr) return bytes;
  bytes.assign(pBytes, pBytes + nSize);
  // The copy is made first, since clearing wipes the source.
  ClearSecret(pBytes, nSize);
  CoTaskMemFree(pBytes);
  return bytes;
}

// One element of the host's message array read into `message`; 1/0 with its trace.
int ReadMessage(IUnknown* pElement, const char* pszOperation, bool bWithPath, ScriptMessageBytes* pMessage) {
  // The kind of a message is found by asking for its interfaces: immediate data first, then a
  // control message. An element that offers neither fails the read.
  CComPtr<IScriptImmediateData> immediate;
  HRESULT hr = pElement->QueryInterface(IID_IScriptImmediateData, reinterpret_cast<void**>(&immediate));
  if (FAILED(hr) || immediate == nullptr) {
    CComPtr<IScriptControlMessage> other;
    hr = pElement->QueryInterface(IID_IScriptControlMessage, reinterpret_cast<void**>(&other));
    if (FAILED(hr) || other == nullptr) {
      TRACE_DUMP(1, OperationTag(pszOperation, 5), "ERROR: QueryInterface failed: %08X", hr);
      return 0;
    }
    // A control message is a successful read with empty path and data, so readers must check
    // bImmediate before using them.
    pMessage->bImmediate = false;
    return 1;
  }
  pMessage->bImmediate = true;
  if (bWithPath) {
    BYTE size = 0;
    BYTE* bytes = nullptr;
    hr = immediate->get_Path(&size, &bytes);
    // Taken before hr is tested, so that a buffer handed out along with a failure code is still
    // cleared and freed.
    pMessage->path = TakeHostBytes(bytes, size);
    if (FAILED(hr)) {
      TRACE_DUMP(1, OperationTag(pszOperation, 6), "ERROR: get_Path failed: %08X", hr);
      return 0;
    }
  }
  BYTE size = 0;
  BYTE* bytes = nullptr;
  hr = immediate->get_Data(&size, &bytes);
  pMessage->data = TakeHostBytes(bytes, size);
  if (FAILED(hr)) {
    TRACE_DUMP(1, OperationTag(pszOperation, 7), "ERROR: get_Data failed: %08X", hr);
    return 0;
  }
  return 1;
}

}  // namespace

// Trace steps 1 to 4 belong to this function and 5 to 7 to ReadMessage, so a step number tells
// which host call failed. Whatever the result, earlier content of pMessages is dropped.
ScriptRead ReadScriptMessages(IConfigScript* pScript, LONG nId, const char* pszOperation, bool bFirstOnly,
                              bool bWithPath, std::vector<ScriptMessageBytes>* pMessages) {
  pMessages->clear();
  if (pScript == nullptr) return ScriptRead::kFailed;
  CComPtr<IUnknown> script;
  HRESULT hr = pScript->GetScript(nId, &script);
  // Has to come before the general failure test, because E_NOINTERFACE is itself a failure code
  // and would be traced as an error.
  if (hr == E_NOINTERFACE) return ScriptRead::kMissing;
  if (FAILED(hr) || script == nullptr) {
    TRACE_DUMP(1, OperationTag(pszOperation, 1), "ERROR: call to GetScript: %08X ", hr);
    return ScriptRead::kFailed;
  }
  CComPtr<IConfigScriptMessageList> list;
  hr = script->QueryInterface(IID_IConfigScriptMessageList, reinterpret_cast<void**>(&list));
  if (FAILED(hr) || list == nullptr) {
    TRACE_DUMP(1, OperationTag(pszOperation, 2), "ERROR: call to QueryInterface: %08X ", hr);
    return ScriptRead::kFailed;
  }
  SAFEARRAY* array = nullptr;
  hr = list->EnumerateScript(&array);
  if (FAILED(hr) || array == nullptr) {
    TRACE_DUMP(1, OperationTag(pszOperation, 3), "ERROR: call to EnumerateScript: %08X ", hr);
    return ScriptRead::kFailed;
  }
  LONG lower = 0;
  // Starting at -1, below the lower bound, lets the loop make no pass for an empty array.
  LONG upper = -1;
  SafeArrayGetLBound(array, 1, &lower);
  SafeArrayGetUBound(array, 1, &upper);
  ScriptRead result = ScriptRead::kRead;
  for (LONG index = lower; index <= upper; ++index) {
    IUnknown* element = nullptr;
    hr = SafeArrayGetElement(array, &index, &element);
    if (FAILED(hr) || element == nullptr) {
      TRACE_DUMP(1, OperationTag(pszOperation, 4), "ERROR: SafeArrayGetElement: %08X ", hr);
      result = ScriptRead::kFailed;
      break;
    }
    ScriptMessageBytes message;
    const int read = ReadMessage(element, pszOperation, bWithPath, &message);
    // SafeArrayGetElement adds a reference to the interface it returns; it is given back before
    // the result is tested, so the failing path releases it too.
    element->Release();
    if (!read) {
      result = ScriptRead::kFailed;
      break;
    }
    pMessages->push_back(std::move(message));
    if (bFirstOnly) break;
  }
  // Errors inside the loop break instead of returning so that the array is destroyed here on each
  // path.
  SafeArrayDestroy(array);
  // A failure partway leaves no partial list: messages already read are wiped and removed.
  if (result != ScriptRead::kRead) ClearMessages(*pMessages);
  return result;
}

// For each script the bytes are its id, then for each message a kind byte, the path and the data,
// both preceded by their sizes. Scripts follow in the order the host lists their ids.
int ReadScriptContent(IConfigScript* pScript, const char* pszOperation, std::vector<BYTE>* pContent) {
  pContent->clear();
  if (pScript == nullptr) return 0;
  SAFEARRAY* ids = nullptr;
  if (FAILED(pScript->GetScriptIds(&ids)) || ids == nullptr) return 0;
  LONG lower = 0, upper = -1;
  SafeArrayGetLBound(ids, 1, &lower);
  SafeArrayGetUBound(ids, 1, &upper);
  // The size goes in front as four bytes, low byte first, so 8 becomes 08 00 00 00. Without it a
  // path byte and a data byte could trade places across the boundary and two different messages
  // would compare equal.
  auto appendSized = [pContent](const std::vector<BYTE>& bytes) {
    const size_t size = bytes.size();
    for (int shift = 0; shift < 32; shift += 8) pContent->push_back(static_cast<BYTE>(size >> shift));
    pContent->insert(pContent->end(), bytes.begin(), bytes.end());
  };
  int ok = 1;
  for (LONG index = lower; ok && index <= upper; ++index) {
    LONG id = 0;
    if (FAILED(SafeArrayGetElement(ids, &index, &id))) {
      ok = 0;
      break;
    }
    std::vector<ScriptMessageBytes> messages;
    // An id the host listed but has no script for counts as a failure as well, because the content
    // would be incomplete.
    if (ReadScriptMessages(pScript, id, pszOperation, false, true, &messages) != ScriptRead::kRead) {
      ok = 0;
      break;
    }
    for (int shift = 0; shift < 32; shift += 8) pContent->push_back(static_cast<BYTE>(static_cast<ULONG>(id) >> shift));
    for (const ScriptMessageBytes& message : messages) {
      pContent->push_back(message.bImmediate ? 1 : 0);
      appendSized(message.path);
      appendSized(message.data);
    }
    ClearMessages(messages);
  }
  SafeArrayDestroy(ids);
  // The bytes gathered so far may include the password, so they are overwritten and the caller
  // gets an empty vector.
  if (!ok) ClearSecret(*pContent);
  return ok;
}

SignedContents::~SignedContents() {
  for (Signed& signedContent : m_signed) ClearSecret(signedContent.content);
}

void SignedContents::Remember(int nPort, const std::vector<BYTE>& content, const std::vector<BYTE>& signature) {
  // Keeps one entry for each pair of port and content, and with it the first signature.
  if (SignatureOf(nPort, content) != nullptr) return;
  m_signed.push_back({nPort, content, signature});
}

// Compares the whole content, so a single differing byte or another port is a miss. The pointer
// refers into m_signed: use or copy it before the next Remember, which may move the entries.
const std::vector<BYTE>* SignedContents::SignatureOf(int nPort, const std::vector<BYTE>& content) const {
  const auto found = std::find_if(m_signed.begin(), m_signed.end(), [&](const Signed& signedContent) {
    return signedContent.port == nPort && signedContent.content == content;
  });
  return found != m_signed.end() ? &found->signature : nullptr;
}

// Overwrites the data alone; the paths are simply released.
void ClearMessages(std::vector<ScriptMessageBytes>& messages) {
  for (ScriptMessageBytes& message : messages) ClearSecret(message.data);
  messages.clear();
}

// On success the caller owns a reference to the list and must release it. Failure after the
// deletion leaves the old script gone, since nothing here restores it.
int RecreateScript(IConfigScript* pScript, LONG nId, const char* pszOperation,
                   IConfigScriptMessageList** ppList) {
  *ppList = nullptr;
  HRESULT hr = pScript->DeleteScript(nId);
  if (FAILED(hr)) {
    TRACE_DUMP(1, OperationTag(pszOperation, 10), "ERROR: call to DeleteScript: %08X ", hr);
    return 0;
  }
  CComPtr<IUnknown> script;
  hr = pScript->CreateScript(kConfigScriptKindMessages, nId, &script);
  if (FAILED(hr) || script == nullptr) {
    TRACE_DUMP(1, OperationTag(pszOperation, 11), "ERROR: call to CreateScript: %08X ", hr);
    return 0;
  }
  hr = script->QueryInterface(IID_IConfigScriptMessageList, reinterpret_cast<void**>(ppList));
  if (FAILED(hr) || *ppList == nullptr) {
    TRACE_DUMP(1, OperationTag(pszOperation, 12), "ERROR: call to QueryInterface: %08X ", hr);
    return 0;
  }
  return 1;
}

// Both sizes are passed to the host as one byte, so path and data may each hold at most 255 bytes.
// Config object pieces of 66 bytes fit.
int AppendImmediate(IConfigScriptMessageList* pList, BYTE nService, const Path& path, const BYTE* pData,
                    size_t nDataSize, const char* pszOperation) {
  const HRESULT hr = pList->AppendImmediateData(nService, static_cast<BYTE>(path.size()), path.data(),
                                                static_cast<BYTE>(nDataSize), pData);
  if (FAILED(hr)) {
    TRACE_DUMP(1, OperationTag(pszOperation, 13), "ERROR: call to AppendImmediateData: %08X ", hr);
    return 0;
  }
  return 1;
}

// The delay becomes an entry of the list like a message, so its place depends on when this is
// called among the other appends.
int AppendDelay(IConfigScriptMessageList* pList, LONG nMilliseconds, const char* pszOperation) {
  const HRESULT hr = pList->AppendDelay(nMilliseconds);
  if (FAILED(hr)) {
    TRACE_DUMP(1, OperationTag(pszOperation, 14), "ERROR: call to AppendDelay: %08X ", hr);
    return 0;
  }
  return 1;
}

namespace {

// Head of the chain of open scopes, one for each thread, so no lock is needed.
thread_local SaveScope* t_innermostSaveScope = nullptr;

LONG ReadTypeDefinitionConfigId(IModule* pModule, const char* pszOperation);

}  // namespace

// Holds the module without adding a reference, so the module must outlive the scope.
SaveScope::SaveScope(IModule* pModule) : m_pModule(pModule), m_pOuter(t_innermostSaveScope) {
  t_innermostSaveScope = this;
}

// Restores the outer scope, which is correct only if scopes end in reverse order on the thread
// that opened them, as local variables do.
SaveScope::~SaveScope() { t_innermostSaveScope = m_pOuter; }

// Searches from the innermost scope outwards and passes over scopes of other modules. Of two
// nested scopes for the same module the inner one answers, with a read of its own.
LONG TypeDefinitionConfigId(IModule* pModule, const char* pszOperation) {
  for (SaveScope* scope = t_innermostSaveScope; scope != nullptr; scope = scope->m_pOuter) {
    if (scope->m_pModule != pModule) continue;
    // A separate flag is needed because 0 is also a possible answer: a failed read is remembered
    // too and not repeated within the scope.
    if (!scope->m_bKnown) {
      scope->m_nConfigId = ReadTypeDefinitionConfigId(pModule, pszOperation);
      scope->m_bKnown = true;
    }
    return scope->m_nConfigId;
  }
  return ReadTypeDefinitionConfigId(pModule, pszOperation);
}

namespace {

// Does the actual host calls and caches nothing. A null module gives 0 without a trace, whereas a
// failing host call is traced as step 20 or 21.
LONG ReadTypeDefinitionConfigId(IModule* pModule, const char* pszOperation) {
  if (pModule == nullptr) return 0;
  CComPtr<ITypeDefinition> definition;
  HRESULT hr = pModule->get_TypeDefinitionInterface(&definition);
  if (FAILED(hr) || definition == nullptr) {
    TRACE_DUMP(1, OperationTag(pszOperation, 20), "ERROR: Failed calling get_TypeDefinitionInterface(): %08X",
               hr);
    return 0;
  }
  LONG configId = 0;
  hr = definition->get_ConfigID(&configId);
  if (FAILED(hr)) {
    TRACE_DUMP(1, OperationTag(pszOperation, 21), "ERROR: Failed calling get_ConfigID(): %08X", hr);
    return 0;
  }
  return configId;
}

}  // namespace

}  // namespace config_script
