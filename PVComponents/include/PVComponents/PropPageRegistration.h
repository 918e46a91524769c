// The registration list of a page or panel deliverable: each class that the host may create by class id
// registers itself with a static CPVPropPageRegistration object, and the deliverable's COM exports
// (PVComponents/PropPageComExports.h) walk the list to hand out class factories and to write and remove the
// class keys. Each deliverable links its own copy of this library, so the list, its flags and the module lock
// count belong to that deliverable.
#pragma once
#include "kpl/com.h"
#include "kpl/reg/registry.h"

#ifndef ERROR_INVALID_DATA
#define ERROR_INVALID_DATA 13L
#endif

// Whether a class id belongs to a registered class.
typedef BOOL (*PFNPVPROPPAGEMATCH)(REFCLSID clsid);
// Makes the class factory of a registered class (reference count 0) for the class id; E_OUTOFMEMORY when it
// cannot be made.
typedef HRESULT (*PFNPVPROPPAGECREATE)(REFCLSID clsid, IClassFactory** factory);

// One record of the list.
class CPVPropPageRegData {
 public:
  // Keeps copies of both texts (which must not be null); throws std::bad_alloc when memory runs out.
  CPVPropPageRegData(LPCWSTR clsid, LPCWSTR description, PFNPVPROPPAGEMATCH match, PFNPVPROPPAGECREATE create);
  virtual ~CPVPropPageRegData();
  CPVPropPageRegData(const CPVPropPageRegData&) = delete;
  CPVPropPageRegData& operator=(const CPVPropPageRegData&) = delete;

  LPWSTR m_pszClsid;        // the braced class id text, the name of its registry key
  LPWSTR m_pszDescription;  // the default value of the class key
  PFNPVPROPPAGEMATCH m_pfnMatch;
  PFNPVPROPPAGECREATE m_pfnCreate;
  CPVPropPageRegData* m_pNext;  // null at the end
};

// A registration object. The registering constructor adds one record; the default constructor only keeps the
// list alive (the exports make one for the length of a call). The last registration object to go deletes
// every record.
class CPVPropPageRegistration {
 public:
  CPVPropPageRegistration();
  // Pushes a record at the front of the list, so the class registered last is found first. Once the list is
  // no longer valid (a record could not be allocated, a registry change failed) it adds nothing; a failed
  // allocation makes it invalid.
  CPVPropPageRegistration(PFNPVPROPPAGEMATCH match, PFNPVPROPPAGECREATE create, LPCWSTR description,
                          LPCWSTR clsid);
  virtual ~CPVPropPageRegistration();
  CPVPropPageRegistration(const CPVPropPageRegistration&) = delete;
  CPVPropPageRegistration& operator=(const CPVPropPageRegistration&) = delete;

  // Whether the match callback of some record accepts the class id.
  BOOL IsClassRegistered(REFCLSID clsid);
  // The factory (reference count 0) from the create callback of the first record that accepts the class id;
  // CLASS_E_CLASSNOTAVAILABLE when none does. *factory is null unless the callback stores one.
  HRESULT GetClassObject(REFCLSID clsid, IClassFactory** factory);
  // Writes HKCR "CLSID\{class id}" (default value: the description) and its subkey "InProcServer32" (default
  // value: this deliverable's full file name) for every record. E_FAIL when the list is invalid, the file name
  // cannot be had, or a registry call fails; a failed registry call invalidates the list.
  HRESULT RegisterServer();
  // Deletes the class key of every record with everything below it; a key that does not exist counts as
  // removed. E_FAIL when the list is invalid or a registry call fails (which invalidates the list).
  HRESULT UnregisterServer();
  // S_OK when the module lock count is 0, else S_FALSE.
  static HRESULT CanUnloadNow();

  static CPVPropPageRegData* s_pHead;
  static LONG s_nRegistrations;  // living registration objects
  static BOOL s_bValid;          // only ever goes from TRUE to FALSE
  static LPWSTR s_pszModulePath;  // MAX_PATH characters, filled by the first RegisterServer

 private:
  // Turns the list invalid and answers E_FAIL.
  static HRESULT Invalidate();
};

// The module lock count: living class factories and panels and server locks (interlocked).
void LockModule();
void UnlockModule();

// Writes the braced upper-case form "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" and its terminator; returns the
// characters written without the terminator (38), or 0, writing nothing, when the buffer is null or holds
// fewer than 39 characters.
int FormatGuidString(REFCLSID clsid, LPWSTR buffer, int length);
// TRUE when the class id, formatted as above, equals the text ignoring case: the body of a match callback.
BOOL ClsidMatchesText(REFCLSID clsid, LPCWSTR text);
// A braced class id text in any letter case, or a registered ProgID, as the system's CLSIDFromString reads
// it; a text of 64 characters or more is no class id (CO_E_CLASSSTRING).
HRESULT ClsidFromText(LPCWSTR text, CLSID* clsid);

// Registry helpers; each answers the registry's error code, ERROR_SUCCESS (0) on success.
// Creates or opens a subkey (with full access) of HKEY_CLASSES_ROOT or of `parent`.
LONG CreateClassesRootKey(LPCWSTR subKey, HKEY* key);
LONG CreateRegKey(HKEY parent, LPCWSTR subKey, HKEY* key);
// Opens a subkey of HKEY_CLASSES_ROOT or of `parent` for reading.
LONG OpenClassesRootKey(LPCWSTR subKey, HKEY* key);
LONG OpenRegKey(HKEY parent, LPCWSTR subKey, HKEY* key);
// The name of the subkey at `index` into a buffer of `nameLength` characters (ERROR_MORE_DATA when it does
// not fit with its terminator, ERROR_NO_MORE_ITEMS past the last).
LONG EnumRegSubKey(HKEY key, DWORD index, LPWSTR name, DWORD nameLength);
// The key's default value, a text, into a buffer of `length` characters, always terminated;
// ERROR_MORE_DATA when it does not fit, ERROR_INVALID_DATA when the value is no text.
LONG QueryRegDefaultValue(HKEY key, LPWSTR buffer, DWORD length);
// Writes a REG_SZ value with its terminator (a null name: the default value).
LONG SetRegStringValue(HKEY key, LPCWSTR name, LPCWSTR text);
// Deletes `subKey` of `parent` with all its subkeys, depth first. Subkey names are read into a buffer of 128
// characters: a subkey with a longer name cannot be descended into, so the key holding it stays (and the
// deletion of that key fails, since a key with subkeys cannot be deleted).
LONG DeleteRegKeyTree(HKEY parent, LPCWSTR subKey);
