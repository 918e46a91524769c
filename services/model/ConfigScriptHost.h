// The drive model's calls on a port's configuration script object in the host: reading a script's messages
// back and making a script anew with its messages, each failure traced under the calling operation's tag.
#pragma once
#include <vector>

#include "host/ModuleData.h"
#include "kpl/atl.h"
#include "model/ConfigScriptBytes.h"

namespace config_script {

// The tag of a trace of an operation of the model: "  --CDriveInterface::<operation> <step>".
CString OperationTag(const char* pszOperation, int nStep);

// One message of a script as a reader sees it; the path is read only when asked for.
struct ScriptMessageBytes {
  bool bImmediate = false;  // an immediate-data message; any other kind carries nothing the readers take
  std::vector<BYTE> path;
  std::vector<BYTE> data;
};

enum class ScriptRead {
  kRead,
  kMissing,  // the host has no script of that id (not traced)
  kFailed,   // traced
};

// The messages of script `nId` in their order, or only the first one. A script without messages gives an
// empty list. Every data buffer the host hands out is cleared before it is freed (script 50 carries the
// safety password).
ScriptRead ReadScriptMessages(IConfigScript* pScript, LONG nId, const char* pszOperation, bool bFirstOnly,
                              bool bWithPath, std::vector<ScriptMessageBytes>* pMessages);

// Clears the data of messages that carried a secret.
void ClearMessages(std::vector<ScriptMessageBytes>& messages);

// What a port's scripts hold, every script's messages in id order, its signature left out: two scripts that would
// configure the adapter alike give the same bytes. 1/0 (a script that cannot be read).
int ReadScriptContent(IConfigScript* pScript, const char* pszOperation, std::vector<BYTE>* pContent);

// The script contents a drive model has seen signed, per port, each with its signature. The contents carry the
// safety password where a script holds one: they are cleared when forgotten.
class SignedContents {
 public:
  SignedContents() = default;
  SignedContents(const SignedContents&) = delete;
  SignedContents& operator=(const SignedContents&) = delete;
  ~SignedContents();
  // Remembers `content` of port `nPort` signed with `signature` (the first signature it was seen with stays).
  void Remember(int nPort, const std::vector<BYTE>& content, const std::vector<BYTE>& signature);
  // The signature `content` of port `nPort` was seen with; null when it never was.
  const std::vector<BYTE>* SignatureOf(int nPort, const std::vector<BYTE>& content) const;

 private:
  struct Signed {
    int port;
    std::vector<BYTE> content;
    std::vector<BYTE> signature;
  };
  std::vector<Signed> m_signed;
};

// Script `nId` deleted when it exists and created again empty (kind 8); its message list. 1/0.
int RecreateScript(IConfigScript* pScript, LONG nId, const char* pszOperation,
                   IConfigScriptMessageList** ppList);

// One immediate-data message appended. 1/0.
int AppendImmediate(IConfigScriptMessageList* pList, BYTE nService, const Path& path, const BYTE* pData,
                    size_t nDataSize, const char* pszOperation);

// A delay appended. 1/0.
int AppendDelay(IConfigScriptMessageList* pList, LONG nMilliseconds, const char* pszOperation);

// The configuration id of the module's type definition; 0 when it has none or it cannot be read. Within a
// SaveScope of the module it is read from the host once and answered from then on.
LONG TypeDefinitionConfigId(IModule* pModule, const char* pszOperation);

// A whole save of one module on this thread: its type definition does not change meanwhile, and the save of
// every port asks for its configuration id. Scopes nest; a scope of another module does not count.
class SaveScope {
 public:
  explicit SaveScope(IModule* pModule);
  ~SaveScope();
  SaveScope(const SaveScope&) = delete;
  SaveScope& operator=(const SaveScope&) = delete;

 private:
  friend LONG TypeDefinitionConfigId(IModule* pModule, const char* pszOperation);
  IModule* m_pModule;
  SaveScope* m_pOuter;
  bool m_bKnown = false;
  LONG m_nConfigId = 0;
};

}  // namespace config_script
