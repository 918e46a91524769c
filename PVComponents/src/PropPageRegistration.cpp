// The registration list, its class keys and the module lock count.
#include "PVComponents/PropPageRegistration.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <new>
#include <string>

#include "PVComponents/PropPageClassFactory.h"
#include "kpl/sys/dl.h"
#include "kpl/sys/interlocked.h"
#include "kpl/text/guid.h"
#include "kpl/text/wcs.h"
#include "kpl/ui/exception.h"
#include "kpl/ui/module_state.h"

namespace {

// Counts module locks only. It is independent of s_nRegistrations, which decides how long the
// records live.
LONG g_nModuleLockCount = 0;

// A heap copy of the text with its terminator, in a buffer of exactly that length.
std::unique_ptr<WCHAR[]> CopyText(LPCWSTR text) {
  const size_t length = wcslen(text) + 1;
  auto copy = std::make_unique_for_overwrite<WCHAR[]>(length);
  std::copy(text, text + length, copy.get());
  return copy;
}

}  // namespace

// ---- records -------------------------------------------------------------------------------------------------

CPVPropPageRegData::CPVPropPageRegData(LPCWSTR clsid, LPCWSTR description, PFNPVPROPPAGEMATCH match,
                                       PFNPVPROPPAGECREATE create)
    : m_pszClsid(nullptr), m_pszDescription(nullptr), m_pfnMatch(match), m_pfnCreate(create), m_pNext(nullptr) {
  // The first copy stays in a smart pointer until the second has succeeded. The destructor does
  // not run for a constructor that throws, so a raw pointer would leak here.
  std::unique_ptr<WCHAR[]> clsidCopy = CopyText(clsid);
  m_pszDescription = CopyText(description).release();
  m_pszClsid = clsidCopy.release();
}

CPVPropPageRegData::~CPVPropPageRegData() {
  delete[] m_pszClsid;
  delete[] m_pszDescription;
}

// ---- the list --------------------------------------------------------------------------------------------------

CPVPropPageRegData* CPVPropPageRegistration::s_pHead = nullptr;
LONG CPVPropPageRegistration::s_nRegistrations = 0;
// Once FALSE, this is not set back: no more records are added, and registering and unregistering
// both fail. Class lookups do not check it.
BOOL CPVPropPageRegistration::s_bValid = TRUE;
// Filled by the first RegisterServer that gets a complete path, reused by later calls, and freed
// with the last registration object.
LPWSTR CPVPropPageRegistration::s_pszModulePath = nullptr;

// Adds no record; such an object only keeps the existing list alive for as long as it lives.
CPVPropPageRegistration::CPVPropPageRegistration() { InterlockedIncrement(&s_nRegistrations); }

// Every registration object counts, also one that could add nothing, so that the count always matches the
// destructors still to come and the records go only with the last object.
CPVPropPageRegistration::CPVPropPageRegistration(PFNPVPROPPAGEMATCH match, PFNPVPROPPAGECREATE create,
                                                 LPCWSTR description, LPCWSTR clsid) {
  InterlockedIncrement(&s_nRegistrations);
  if (!s_bValid) return;
  try {
    // The record is complete before it is linked, so a failed allocation leaves the list as it
    // was. New records go to the front and are therefore searched first.
    auto* record = new CPVPropPageRegData(clsid, description, match, create);
    record->m_pNext = s_pHead;
    s_pHead = record;
  } catch (const std::bad_alloc&) {
    s_bValid = FALSE;
  }
}

// Only the object that brings the count to 0 frees the records and the path; the others leave them
// for those still alive.
CPVPropPageRegistration::~CPVPropPageRegistration() {
  if (InterlockedDecrement(&s_nRegistrations) != 0) return;
  while (s_pHead != nullptr) {
    CPVPropPageRegData* next = s_pHead->m_pNext;
    delete s_pHead;
    s_pHead = next;
  }
  delete[] s_pszModulePath;
  s_pszModulePath = nullptr;
}

BOOL CPVPropPageRegistration::IsClassRegistered(REFCLSID clsid) {
  for (CPVPropPageRegData* record = s_pHead; record != nullptr; record = record->m_pNext)
    if (record->m_pfnMatch(clsid)) return TRUE;
  return FALSE;
}

// The first record that matches decides, and the result of its create function is returned as it
// is. With no match the caller's pointer is null.
HRESULT CPVPropPageRegistration::GetClassObject(REFCLSID clsid, IClassFactory** factory) {
  if (factory == nullptr) return E_POINTER;
  *factory = nullptr;
  for (CPVPropPageRegData* record = s_pHead; record != nullptr; record = record->m_pNext)
    if (record->m_pfnMatch(clsid)) return record->m_pfnCreate(clsid, factory);
  return CLASS_E_CLASSNOTAVAILABLE;
}

// Returns E_FAIL so that a failed step can leave in one statement. Keys already written or deleted
// for earlier records are not restored, and later calls are refused.
HRESULT CPVPropPageRegistration::Invalidate() {
  s_bValid = FALSE;
  return E_FAIL;
}

// For each record this writes CLSID\<class id> with the description as its default value, and
// below it InProcServer32 with the module path. At least one registration object must be alive,
// since the last one takes the list with it.
HRESULT CPVPropPageRegistration::RegisterServer() {
  if (!s_bValid || s_nRegistrations == 0) return E_FAIL;
  if (s_pszModulePath == nullptr) {
    // The static module state makes AfxGetInstanceHandle name this deliverable and not the host
    // program. The previous state returns at the end of the block.
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    auto path = std::make_unique<WCHAR[]>(MAX_PATH);
    // A path that does not fit returns the buffer size itself, so 259 characters is the longest
    // accepted. This failure leaves s_bValid alone, and a later call can try again.
    const DWORD length = GetModuleFileNameW(AfxGetInstanceHandle(), path.get(), MAX_PATH);
    // No name, or a cut one, would register a server that does not exist.
    if (length == 0 || length >= MAX_PATH) return E_FAIL;
    s_pszModulePath = path.release();
  }
  for (CPVPropPageRegData* record = s_pHead; record != nullptr; record = record->m_pNext) {
    const std::u16string classPath = std::u16string(u"CLSID\\") + record->m_pszClsid;
    HKEY classKey = nullptr;
    if (CreateClassesRootKey(classPath.c_str(), &classKey) != ERROR_SUCCESS) return Invalidate();
    if (SetRegStringValue(classKey, nullptr, record->m_pszDescription) != ERROR_SUCCESS) {
      RegCloseKey(classKey);
      return Invalidate();
    }
    HKEY serverKey = nullptr;
    const LONG created = CreateRegKey(classKey, u"InProcServer32", &serverKey);
    // The class key is closed before either result is looked at, so no way out leaves it open. The
    // server key below is handled in the same way.
    const LONG classClosed = RegCloseKey(classKey);
    if (created != ERROR_SUCCESS) return Invalidate();
    if (classClosed != ERROR_SUCCESS) {
      RegCloseKey(serverKey);
      return Invalidate();
    }
    const LONG written = SetRegStringValue(serverKey, nullptr, s_pszModulePath);
    const LONG serverClosed = RegCloseKey(serverKey);
    if (written != ERROR_SUCCESS || serverClosed != ERROR_SUCCESS) return Invalidate();
  }
  return s_bValid ? S_OK : E_FAIL;
}

// Stops at the first record that fails. Running it twice succeeds, because keys that are already
// gone count as removed.
HRESULT CPVPropPageRegistration::UnregisterServer() {
  if (!s_bValid || s_nRegistrations == 0) return E_FAIL;
  for (CPVPropPageRegData* record = s_pHead; record != nullptr; record = record->m_pNext) {
    HKEY classesKey = nullptr;
    if (OpenClassesRootKey(u"CLSID", &classesKey) != ERROR_SUCCESS) return Invalidate();
    // The plain deletion fails while the key has its server subkey; then the whole tree goes. A key that is
    // not there is already removed, but one that stays is a failure.
    LONG deleted = RegDeleteKeyW(classesKey, record->m_pszClsid);
    if (deleted != ERROR_SUCCESS) deleted = DeleteRegKeyTree(classesKey, record->m_pszClsid);
    const LONG closed = RegCloseKey(classesKey);
    if (closed != ERROR_SUCCESS || (deleted != ERROR_SUCCESS && deleted != ERROR_FILE_NOT_FOUND))
      return Invalidate();
  }
  return s_bValid ? S_OK : E_FAIL;
}

HRESULT CPVPropPageRegistration::CanUnloadNow() {
  // Adding 0 reads the count atomically. S_FALSE tells COM to keep the module loaded.
  return InterlockedExchangeAdd(&g_nModuleLockCount, 0) == 0 ? S_OK : S_FALSE;
}

// ---- module lock count -----------------------------------------------------------------------------------------

void LockModule() { InterlockedIncrement(&g_nModuleLockCount); }
// Must be called once for each LockModule; a missing call keeps the module loaded, and an extra
// one could let it go while still in use.
void UnlockModule() { InterlockedDecrement(&g_nModuleLockCount); }

// ---- class id texts ------------------------------------------------------------------------------------------

int FormatGuidString(REFCLSID clsid, LPWSTR buffer, int length) {
  // StringFromGUID2 counts the terminator: a class id returns 39, which becomes a length of 38. A
  // buffer that is too small gives 0.
  const int written = StringFromGUID2(clsid, buffer, length);
  return written > 0 ? written - 1 : 0;
}

// The text must have the braces and hyphens that the formatting produces; only upper and lower
// case may differ.
BOOL ClsidMatchesText(REFCLSID clsid, LPCWSTR text) {
  WCHAR formatted[128];
  FormatGuidString(clsid, formatted, 128);
  return text != nullptr && _wcsicmp(formatted, text) == 0;
}

HRESULT ClsidFromText(LPCWSTR text, CLSID* clsid) {
  // No class id text or ProgID comes near this length.
  constexpr size_t kTextLimit = 64;
  // The scan looks at no more than 64 characters, so a text without a terminator is not read
  // further. 63 characters pass and 64 give CO_E_CLASSSTRING. Null goes straight to
  // CLSIDFromString.
  if (text != nullptr) {
    size_t length = 0;
    while (length < kTextLimit && text[length] != 0) ++length;
    if (length == kTextLimit) return CO_E_CLASSSTRING;
  }
  return CLSIDFromString(text, clsid);
}

// ---- exceptions ------------------------------------------------------------------------------------------------

HRESULT HResultFromCaughtException() noexcept {
  // Throwing again finds the type of the exception being handled, so this may only be called from
  // inside a catch block; elsewhere the program would terminate.
  try {
    throw;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (CMemoryException* e) {
    // MFC exceptions are thrown as pointers and must be deleted by whoever catches them. This
    // handler has to come before the one for CException, its base class, or running out of memory
    // would be reported as E_FAIL.
    e->Delete();
    return E_OUTOFMEMORY;
  } catch (CException* e) {
    e->Delete();
    return E_FAIL;
  } catch (...) {
    return E_FAIL;
  }
}
