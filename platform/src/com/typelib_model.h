// The contents of a type library as read from its text, and the ITypeLib object that presents them.
#pragma once
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "kpl/com/typelib.h"

namespace kpl::com::tlb {

// A type as written: an element type, perhaps in a SAFEARRAY, behind zero or more references. For IUnknown and
// IDispatch the reference that makes them interface pointers is part of the element type.
struct TypeRef {
  VARTYPE base = VT_EMPTY;  // VT_I2, VT_INT, VT_I4, ..., VT_UNKNOWN, VT_DISPATCH, VT_USERDEFINED, VT_HRESULT, VT_VOID
  int userType = -1;        // VT_USERDEFINED: the index of the type in the library
  bool array = false;       // SAFEARRAY(base)
  int references = 0;       // VT_PTR levels around it
};

struct Param {
  std::u16string name;
  TypeRef type;
  USHORT flags = PARAMFLAG_NONE;
};

struct Function {
  INVOKEKIND kind = INVOKE_FUNC;
  DISPID id = 0;
  std::u16string name;
  std::u16string help;
  std::vector<Param> params;
};

struct Field {
  std::u16string name;
  TypeRef type;
};

struct Implemented {
  int type = -1;  // index in the library
  INT flags = 0;  // IMPLTYPEFLAG_
};

struct TypeEntry {
  TYPEKIND kind = TKIND_INTERFACE;
  std::u16string name;
  GUID guid{};
  std::u16string help;
  WORD flags = 0;           // TYPEFLAG_
  bool dispatchBase = false;  // a dual interface: IDispatch's four functions follow IUnknown's three
  int base = -1;            // the base interface in the library
  std::vector<Function> functions;
  std::vector<Field> fields;
  std::vector<Implemented> implemented;
};

struct Library {
  std::u16string name;
  GUID libid{};
  WORD major = 0;
  WORD minor = 0;
  LCID lcid = 0;
  std::u16string help;
  std::u16string helpFile;
  DWORD helpContext = 0;
  std::vector<std::u16string> imports;
  std::vector<TypeEntry> types;

  // The functions of the interface's base interfaces in the library, which come before its own in the vtable.
  int InheritedFunctionCount(int type) const;
  // The first vtable slot of the interface's own functions.
  int FirstOwnSlot(int type) const;
};

// False with "line N: ..." for a malformed text.
bool ParseLibrary(std::string_view text, Library& library, std::string& error);

// A new ITypeLib over the library, with one reference.
ITypeLib* NewTypeLibObject(std::shared_ptr<const Library> library);

}  // namespace kpl::com::tlb
