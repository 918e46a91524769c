// The binding of the communication server's client library: the process-wide wrapper manager that loads one
// edition's library and binds its set of entry points into the table of DtlEntryPoints.h.
//
// The library is loaded only by its absolute path in the system folder (never through the loader's search
// order, so that a file of that name beside the host or the deliverables is not run). A library once loaded
// stays mapped until the layer itself unloads: its threads may still deliver completions of requests that
// timed out after the layer stopped; a later selection binds the mapped library again.
//
// Binding, switching and unloading hold the binding lock exclusively; forwarders read the entry table
// atomically, taking the lock shared only to see whether the manager exists.
#pragma once
#include <shared_mutex>
#include <string>

#include "kpl/base/types.h"
#include "kpl/sys/dl.h"
#include "transport/DtlEntryPoints.h"

class DtlWrapperManager {
 public:
  DWORD MissingCount() const { return missing_; }
  HMODULE Module() const { return module_; }

  void LoadClassicLibrary();
  void LoadEnterpriseLibrary();
  // Clears the entry table, forgets the singleton, puts the current edition back to the detected one and
  // the flags to the default source; the caller deletes the object.
  void Unload();
  // "%sLoaded %s Wrapper Manager from %s" with "Already " when `already`, then the missing count or "\n".
  std::string GetLoadReport(bool already) const;

 private:
  void Load(DWORD edition);

  DWORD missing_ = 0;
  HMODULE module_ = nullptr;
};

std::shared_mutex& DtlBindingLock();

// The singleton; made on first use, which loads the current edition's library. Takes the binding lock.
DtlWrapperManager* GetDtlWrapperManager();
// The same for a caller that holds the binding lock exclusively.
DtlWrapperManager* GetDtlWrapperManagerLocked();
// The singleton when it exists (binding lock held by the caller), else null.
DtlWrapperManager* ExistingDtlWrapperManager();
// Unloads and deletes the singleton when it exists (binding lock held exclusively).
void DeleteDtlWrapperManagerLocked();
// The bound address of an entry point for a forwarder: makes the manager first when there is none.
FARPROC BoundDtlEntryPoint(DtlName name);

// Frees the libraries kept mapped; what the layer's own unload does (tests call it to stand for that). The
// binding must be stopped first (ShutdownWrapperManager).
void ReleaseDtlLibrariesAtLayerUnload();

// The library's file name of an edition ("ostrand32.dll", "ostrande.dll"; empty for others) and the
// absolute path it is loaded from: %SystemRoot% (else "C:\Windows") + "\System32\" + the file name.
const char16_t* DtlLibraryFileName(DWORD edition);
std::u16string SystemFolder();
std::u16string DtlLibraryPath(DWORD edition);

// Whether the INFO texts of the binding go to the console: the installed query's low 16 bits.
using ConsoleEchoQuery = WORD (*)();
// Installs the query when none is installed; null removes it.
void SetConsoleEchoQuery(ConsoleEchoQuery query);
bool IsConsoleEchoRequested();
