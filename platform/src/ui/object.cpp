// CObject and run-time classes.
#include <cstring>
#include <new>
#include <string>

#include "kpl/base/utf.h"
#include "kpl/ui/app.h"
#include "kpl/ui/exception.h"
#include "kpl/ui/module_state.h"
#include "kpl/ui/object.h"

// Describes classes at run time by linked CRuntimeClass records, so that objects can be tested,
// cast and created by class. Base pointers form the chain that IsDerivedFrom climbs, and IsKindOf
// and AfxDynamicDownCast rest on it. FromName searches the current module's list, which
// AfxClassInit fills, and then a fixed table of platform classes.
CRuntimeClass CObject::classCObject = {"CObject", static_cast<int>(sizeof(CObject)), 0xFFFF, nullptr, nullptr,
                                       nullptr};

// The platform's own classes are found by name from every module.
KPL_IMPLEMENT_RUNTIMECLASS(CCmdTarget, CObject, nullptr)
KPL_IMPLEMENT_RUNTIMECLASS(CWinThread, CCmdTarget, nullptr)
KPL_IMPLEMENT_RUNTIMECLASS(CWinApp, CWinThread, nullptr)
KPL_IMPLEMENT_RUNTIMECLASS(CException, CObject, nullptr)
KPL_IMPLEMENT_RUNTIMECLASS(CMemoryException, CException, nullptr)

namespace {
// FromName sees a platform class through this table, so a new one needs an entry here as well as
// its macro above.
CRuntimeClass* const kPlatformClasses[] = {&CObject::classCObject, &CCmdTarget::classCCmdTarget,
                                           &CWinThread::classCWinThread, &CWinApp::classCWinApp, &CException::classCException,
                                           &CMemoryException::classCMemoryException};
}  // namespace

// Null means no create function or no memory; other exceptions pass through. CMemoryException is
// thrown by pointer, so the catcher must release it with Delete.
CObject* CRuntimeClass::CreateObject() const {
  if (m_pfnCreateObject == nullptr) return nullptr;
  try {
    return m_pfnCreateObject();
  } catch (const std::bad_alloc&) {
    return nullptr;
  } catch (CMemoryException* e) {
    e->Delete();
    return nullptr;
  }
}

// A class counts as derived from itself; a null base matches nothing and gives FALSE.
BOOL CRuntimeClass::IsDerivedFrom(const CRuntimeClass* base) const {
  for (const CRuntimeClass* cls = this; cls != nullptr; cls = cls->m_pBaseClass)
    if (cls == base) return TRUE;
  return FALSE;
}

// Case matters. AfxClassInit adds at the front, so of two classes with one name in a module the
// one registered last is found, and a module's class hides a platform class.
CRuntimeClass* CRuntimeClass::FromName(LPCSTR className) {
  if (className == nullptr) return nullptr;
  for (CRuntimeClass* cls = AfxGetModuleState()->m_pClassInit; cls != nullptr; cls = cls->m_pNextClass)
    if (std::strcmp(cls->m_lpszClassName, className) == 0) return cls;
  for (CRuntimeClass* cls : kPlatformClasses)
    if (std::strcmp(cls->m_lpszClassName, className) == 0) return cls;
  return nullptr;
}

CRuntimeClass* CRuntimeClass::FromName(LPCWSTR className) {
  if (className == nullptr) return nullptr;
  return FromName(kpl::Utf8FromUtf16(className).c_str());
}

CRuntimeClass* CObject::GetRuntimeClass() const { return &classCObject; }

BOOL CObject::IsKindOf(const CRuntimeClass* cls) const { return GetRuntimeClass()->IsDerivedFrom(cls); }

void CObject::Serialize(CArchive&) {}
void CObject::AssertValid() const {}
void CObject::Dump(CDumpContext&) const {}

CObject* AfxDynamicDownCast(CRuntimeClass* cls, CObject* object) {
  return object != nullptr && object->IsKindOf(cls) ? object : nullptr;
}
