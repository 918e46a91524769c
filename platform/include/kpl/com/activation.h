// Apartments, creating objects by class id, task memory, class ids as text and ProgIDs, and UUIDs.
#pragma once
#include "kpl/base/types.h"
#include "kpl/com/unknown.h"

// ---- apartments ----------------------------------------------------------------------------------------------
// Each thread that uses COM enters an apartment first. Apartments are counted per thread: a second entry
// answers S_FALSE and needs its own CoUninitialize. The threading model is recorded, but objects are never
// marshalled between apartments (the Global Interface Table hands out proxies where they are needed).
#define COINIT_MULTITHREADED 0x0
#define COINIT_APARTMENTTHREADED 0x2
#define COINIT_DISABLE_OLE1DDE 0x4
#define COINIT_SPEED_OVER_MEMORY 0x8

extern "C" {
// Enters a single-threaded apartment.
KPL_API HRESULT CoInitialize(LPVOID reserved);
// S_OK for the thread's first entry, S_FALSE for a further one; RPC_E_CHANGED_MODE when the thread is
// already in an apartment of the other threading model; E_INVALIDARG for a non-null `reserved`.
KPL_API HRESULT CoInitializeEx(LPVOID reserved, DWORD coInit);
// Leaves one level of the thread's apartment (nothing on a thread outside any). When the last apartment of
// the process ends, every library loaded for COM is freed.
KPL_API void CoUninitialize();
// CoInitializeEx(NULL, COINIT_APARTMENTTHREADED) and CoUninitialize under their OLE names.
KPL_API HRESULT OleInitialize(LPVOID reserved);
KPL_API void OleUninitialize();

// ---- activation ------------------------------------------------------------------------------------------------
// The server of a class is the library named by the default value of HKCR\CLSID\{clsid}\InprocServer32.
// The library is loaded once (LoadLibraryW) and its DllGetClassObject bound by name; it stays loaded until
// CoFreeUnusedLibraries finds that its DllCanUnloadNow answers S_OK, or the last apartment ends.
// Results: CO_E_NOTINITIALIZED on a thread outside any apartment; REGDB_E_CLASSNOTREG for a class that is not
// registered or a context without CLSCTX_INPROC_SERVER; the LoadLibraryW failure as an HRESULT (e.g.
// HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND)); CO_E_ERRORINDLL when the library lacks DllGetClassObject;
// otherwise what DllGetClassObject and the class factory answer. *object is NULL on failure.
KPL_API HRESULT CoCreateInstance(REFCLSID clsid, LPUNKNOWN outer, DWORD context, REFIID iid, LPVOID* object);
// `serverInfo` (remote servers) is not used.
KPL_API HRESULT CoGetClassObject(REFCLSID clsid, DWORD context, LPVOID serverInfo, REFIID iid, LPVOID* object);
// Frees each library loaded for COM whose DllCanUnloadNow answers S_OK (a library without that export
// stays until the last apartment ends).
KPL_API void CoFreeUnusedLibraries();
KPL_API void CoFreeUnusedLibrariesEx(DWORD unloadDelay, DWORD reserved);
// Nothing to start for in-process objects: S_OK.
KPL_API HRESULT OleRun(LPUNKNOWN object);

// ---- task memory ---------------------------------------------------------------------------------------------
// The allocator of memory handed between caller and callee (texts of ProgIDFromCLSID, StringFromCLSID).
KPL_API LPVOID CoTaskMemAlloc(SIZE_T bytes);
// A size of 0 frees the block and answers NULL.
KPL_API LPVOID CoTaskMemRealloc(LPVOID memory, SIZE_T bytes);
KPL_API void CoTaskMemFree(LPVOID memory);

// ---- class ids as text ------------------------------------------------------------------------------------------
// The braced upper-case form in task memory.
KPL_API HRESULT StringFromCLSID(REFCLSID clsid, LPOLESTR* text);
KPL_API HRESULT StringFromIID(REFIID iid, LPOLESTR* text);
// The class id of a ProgID: the default value of HKCR\<ProgID>\CLSID. CO_E_CLASSSTRING when the ProgID is
// not registered (or holds a '\', which no ProgID does).
KPL_API HRESULT CLSIDFromProgID(LPCOLESTR progId, LPCLSID clsid);
KPL_API HRESULT CLSIDFromProgIDEx(LPCOLESTR progId, LPCLSID clsid);
// The ProgID of a class: the default value of HKCR\CLSID\{clsid}\ProgID, in task memory.
// REGDB_E_CLASSNOTREG when the class or its ProgID is not registered.
KPL_API HRESULT ProgIDFromCLSID(REFCLSID clsid, LPOLESTR* progId);
// (CLSIDFromString, which also takes a ProgID, is declared with the GUID texts in kpl/text/guid.h.)
}

// ---- UUIDs -------------------------------------------------------------------------------------------------------
typedef GUID UUID;
typedef LONG RPC_STATUS;
#define RPC_S_OK 0
#define RPC_S_INVALID_ARG 87
#define RPC_S_UUID_LOCAL_ONLY 1824
#define RPC_S_UUID_NO_ADDRESS 1739

extern "C" {
// A time-based (version 1) UUID: the platform clock in 100-ns steps since 15 October 1582, a clock sequence
// and a node id chosen at random once per process (marked as not being a network address). Never the same
// value twice in a process, also when the clock stands still or goes back. RPC_S_OK.
KPL_API RPC_STATUS UuidCreateSequential(UUID* uuid);
// A random (version 4) UUID. RPC_S_OK.
KPL_API RPC_STATUS UuidCreate(UUID* uuid);
}
