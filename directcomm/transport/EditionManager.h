// The edition manager: keeps the processes of one user that use the layer agreed on one edition of the
// communication server, through the shared edition map and the user's edition file, and can ask the user
// whether to change the edition.
#pragma once
#include <functional>
#include <mutex>
#include <string>

#include "kpl/base/types.h"
#include "transport/EditionMap.h"
#include "transport/EditionState.h"

// Edition source bits of the client library binding (the binding keeps the word).
inline constexpr DWORD kEditionSourceDefault = kSourceDefault;
inline constexpr DWORD kEditionSourceFile = kSourceEditionFile;
inline constexpr DWORD kEditionSourceRuntime = kSourceRuntime;
inline constexpr DWORD kEditionSourceViaMemoryMap = kSourceViaMemoryMap;

// What the manager asks of the client library binding and the edition detection: by default the binding's
// current edition and source flags and the detection's installation probe; tests and second processes put
// their own in place.
struct EditionEnvironment {
  std::function<DWORD()> currentEdition;      // 1 Classic, 2 Enterprise, 0 none
  std::function<bool()> classicInstalled;
  std::function<bool()> enterpriseUsable;     // installed and supported
  std::function<void(DWORD bit)> setSourceBit;  // kEditionSourceViaMemoryMap adds; the others replace
  std::function<DWORD()> sourceFlags;
};
// Installs the environment (a part left empty answers from the binding); an empty one restores all.
void SetEditionEnvironment(EditionEnvironment environment);

class NetwickClassicEnterpriseManager {
 public:
  explicit NetwickClassicEnterpriseManager(const char* applicationName);
  ~NetwickClassicEnterpriseManager();
  NetwickClassicEnterpriseManager(const NetwickClassicEnterpriseManager&) = delete;
  NetwickClassicEnterpriseManager& operator=(const NetwickClassicEnterpriseManager&) = delete;

  // 1 or 2 when an edition is installed and the map configures it; else 3.
  DWORD GetConfiguredEdition();
  // Builds the dump text into the process-wide buffer and answers a copy.
  std::string BuildEditionManagerDump();
  // The edition change prompt.
  void PromptEditionChange();

  bool hasMap() const { return view_ != nullptr; }
  int entryIndex() const { return entryIndex_; }
  DWORD creationError() const { return creationError_; }
  const std::string& clientName() const { return clientName_; }
  const std::string& processName() const { return processName_; }

 private:
  friend class EditionMapLock;
  void Initialize();
  void AttachProcess(edition::MapView& map, bool creator);
  // At the last release: the map's detach records, then the dump text.
  void DetachProcess();
  void DetachFrom(edition::MapView& map);
  void ProbeInstallation(edition::MapView& map, const EditionEnvironment& environment);
  // Drops the map: the manager then works as one without a map.
  void ForgetMap(const char* why);
  bool IsHostProcess() const;
  friend int ReleaseEditionManager();

  std::string clientName_;
  std::string processName_;
  HANDLE mapping_ = nullptr;
  BYTE* view_ = nullptr;
  DWORD creationError_ = 0;
  DWORD viewError_ = 0;
  int entryIndex_ = -1;
  bool lockingInhibited_ = false;
};

// The process's manager: made with the name on the first call (one reference), else one reference more
// (with `ask` and no name, the change prompt once). Null when it cannot be made.
NetwickClassicEnterpriseManager* GetEditionManager(const char* applicationName, bool ask);
// Drops a reference; the last one detaches and frees the manager. Answers the references left.
int ReleaseEditionManager();
// The last dump text built (at a release, or by BuildEditionManagerDump); `valid` tells whether the last
// release marked it so.
std::string LastEditionManagerDump(bool* valid);
