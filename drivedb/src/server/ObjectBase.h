// The base of every server object: one interface, created by class id through the standard class factory,
// registered by the server's class script, thread-safe (the server lock), its life logged.
#pragma once
#include "drivedb/DriveDb.h"
#include "kpl/atl.h"
#include "server/Call.h"

namespace drivedb {

// Writes or removes the class key of `clsid` (description, in-process server, threading model "Both").
HRESULT UpdateClassRegistration(const CLSID& clsid, const char16_t* description, BOOL registering);
// Adds a class to the server's object map (at load time, from each object's file).
struct ObjectRegistration {
  explicit ObjectRegistration(const _ATL_OBJMAP_ENTRY& entry);
};
// The object map: every registered class, ended by the null entry.
_ATL_OBJMAP_ENTRY* ObjectMap();

// Builds a BSTR for an out argument (null for the empty text is never answered: always a string).
BSTR NewBstr(std::u16string_view text);
// The text of an in BSTR (null = "").
std::u16string_view View(BSTR text);

template <class T, const CLSID* pclsid, class Interface>
class ATL_NO_VTABLE CServerObject : public CComObjectRootEx<CComMultiThreadModel>,
                                    public CComCoClass<T, pclsid>,
                                    public Interface,
                                    public ObjectState {
 public:
  DECLARE_NOT_AGGREGATABLE(T)

  static HRESULT WINAPI UpdateRegistry(BOOL registering) {
    return UpdateClassRegistration(*pclsid, T::kDescription, registering);
  }

  BEGIN_COM_MAP(CServerObject)
    COM_INTERFACE_ENTRY(Interface)
  END_COM_MAP()

  HRESULT FinalConstruct() { return Server::Instance().OnCreate(*this, *pclsid, T::kInterfaceName); }
  void FinalRelease() {
    if (created) Server::Instance().OnRelease(*this);
  }
};

}  // namespace drivedb

// Puts class `cls` of class id `clsid` on the object map.
#define DDB_REGISTER_OBJECT(clsid, cls)                                                 \
  namespace {                                                                           \
  _ATL_OBJMAP_ENTRY cls##Entry[] = {OBJECT_ENTRY(clsid, cls)};                         \
  const ::drivedb::ObjectRegistration cls##Registration(cls##Entry[0]);                 \
  }

// Declares the identity of a server object class.
#define DDB_OBJECT(name, description)                          \
 public:                                                       \
  static constexpr const char* kInterfaceName = name;          \
  static constexpr const char16_t* kDescription = description;
