// CObject and run-time class information: the class of an object at run time, its bases, creation by class
// and by class name.
//
// A class with DECLARE_DYNAMIC / IMPLEMENT_DYNAMIC answers GetRuntimeClass and IsKindOf; DECLARE_DYNCREATE /
// IMPLEMENT_DYNCREATE add CreateObject. Classes are identified by their CRuntimeClass object: a class that a
// static library brings into two deliverables is two classes, one in each. IMPLEMENT_DYNAMIC registers the
// class with the module it is compiled into (kpl/ui/module_state.h), so that CRuntimeClass::FromName finds
// it while that module's state is current.
#pragma once
#include "kpl/base/types.h"

class CObject;
class CArchive;
class CDumpContext;
struct AFX_MODULE_STATE;

struct KPL_API CRuntimeClass {
  LPCSTR m_lpszClassName;
  int m_nObjectSize;
  UINT m_wSchema;                      // 0xFFFF: not serialisable
  CObject* (*m_pfnCreateObject)();     // null: the class cannot be created by class
  CRuntimeClass* m_pBaseClass;         // null for CObject
  CRuntimeClass* m_pNextClass;         // the module's list of classes

  // A new object of the class, or null when it cannot be created by class or memory runs out.
  CObject* CreateObject() const;
  // This class or one of its bases is `base`.
  BOOL IsDerivedFrom(const CRuntimeClass* base) const;
  // The class of that name among the classes of the current module, then those of the platform; null when
  // none has it. Names are compared exactly.
  static CRuntimeClass* FromName(LPCSTR className);
  static CRuntimeClass* FromName(LPCWSTR className);
};

class KPL_API CObject {
 public:
  virtual ~CObject() = default;
  virtual CRuntimeClass* GetRuntimeClass() const;
  BOOL IsKindOf(const CRuntimeClass* cls) const;
  // Empty slots that derived classes may fill.
  virtual void Serialize(CArchive& archive);
  virtual void AssertValid() const;
  virtual void Dump(CDumpContext& context) const;

  static CRuntimeClass classCObject;
  static CRuntimeClass* GetThisClass() { return &classCObject; }

 protected:
  CObject() = default;
  // Copying belongs to derived classes that choose to be copyable.
  CObject(const CObject&) = default;
  CObject& operator=(const CObject&) = default;
};

// The object as `cls`, or null when it is null or not of that class.
KPL_API CObject* AfxDynamicDownCast(CRuntimeClass* cls, CObject* object);

// Registers a class with the module that compiles IMPLEMENT_DYNAMIC (kpl_module's static state).
AFX_MODULE_STATE* AfxGetStaticModuleState();
KPL_API void AfxClassInit(CRuntimeClass* cls, AFX_MODULE_STATE* state);
struct AFX_CLASSINIT {
  explicit AFX_CLASSINIT(CRuntimeClass* cls) { AfxClassInit(cls, AfxGetStaticModuleState()); }
};

#define RUNTIME_CLASS(class_name) (class_name::GetThisClass())
#define DYNAMIC_DOWNCAST(class_name, object) \
  (static_cast<class_name*>(AfxDynamicDownCast(RUNTIME_CLASS(class_name), (object))))

#define DECLARE_DYNAMIC(class_name)                                    \
 public:                                                              \
  static CRuntimeClass class##class_name;                             \
  static CRuntimeClass* GetThisClass() { return &class##class_name; } \
  CRuntimeClass* GetRuntimeClass() const override;

#define DECLARE_DYNCREATE(class_name) \
  DECLARE_DYNAMIC(class_name)         \
  static CObject* CreateObject();

// The class object and GetRuntimeClass, without registering the class with a module (the platform's own
// classes are known to every module).
#define KPL_IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, create)                                \
  CRuntimeClass class_name::class##class_name = {#class_name,                                          \
                                                 static_cast<int>(sizeof(class_name)),                 \
                                                 0xFFFF,                                               \
                                                 create,                                               \
                                                 &base_class_name::class##base_class_name,             \
                                                 nullptr};                                             \
  CRuntimeClass* class_name::GetRuntimeClass() const { return &class_name::class##class_name; }

#define IMPLEMENT_DYNAMIC(class_name, base_class_name)             \
  KPL_IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, nullptr) \
  static const AFX_CLASSINIT kplClassInit_##class_name(&class_name::class##class_name);

#define IMPLEMENT_DYNCREATE(class_name, base_class_name)                              \
  CObject* class_name::CreateObject() { return new class_name; }                      \
  KPL_IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, &class_name::CreateObject) \
  static const AFX_CLASSINIT kplClassInit_##class_name(&class_name::class##class_name);
