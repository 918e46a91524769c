// Type libraries: the description of a server's interfaces (their functions, dispatch ids, parameters and
// help strings), read from a readable text kept as a TYPELIB resource of the server (or a file), and the
// ITypeLib / ITypeInfo objects that present it, as far as dispatch and registration need them.
//
// The text ("kpltypelib" format, UTF-8):
//   kpltypelib 1
//   library OlbrechtLib {60BA0A50-B8AF-11D3-9495-0060B0F8E92E} 1.0 lcid 0x409 helpstring "Olbrecht 1.0 Type Library"
//   importlib "stdole2.tlb"
//   interface IDriveModule {60BA0A51-B8AF-11D3-9495-0060B0F8E92E} dual helpstring "IDriveModule Interface"
//     method 4 DoCommand(in int nModuleType, in int nCommand, out int* pnReturnValue) helpstring "method DoCommand"
//     propget 5 LocaleID(retval long* value)
//     propput 5 LocaleID(in long value)
//   end
//   dispinterface DPSModuleExtensionEvents {1CBE834C-E251-4DF5-8AD7-83291FC0B219}
//     method 11 NewConnection(in long nConnection)
//   end
//   coclass DriveModuleMdlExt {60BA0A52-B8AF-11D3-9495-0060B0F8E92E} helpstring "DriveModuleMdlExt Class"
//     implements IDriveModule default
//   end
//   record ModuleSpecificHelp
//     field BSTR HelpFile
//   end
// - One statement a line; '#' starts a comment; texts are in double quotes with the escapes \n \t \\ \" and
//   \uXXXX. The first statement is "kpltypelib 1", the second the library line (the version is major.minor;
//   lcid, helpstring, helpfile and helpcontext are optional, in any order).
// - interface NAME GUID [dual] [oleautomation] [base NAME] [hidden] [helpstring T]: a dual interface derives
//   from IDispatch (its functions follow the seven of IUnknown and IDispatch), another from IUnknown, or from
//   the interface named by base (declared before it in the same library). dispinterface NAME GUID
//   [helpstring T]: an event or dispatch-only interface. coclass NAME GUID [noncreatable] [helpstring T] with
//   lines "implements NAME [default] [source]". record NAME [GUID] [helpstring T] with lines "field TYPE NAME".
//   Each block ends with "end".
// - Functions: method | propget | propput, the dispatch id, the name, the parameter list, then [helpstring T].
//   A parameter is DIRECTION TYPE NAME with DIRECTION in | out | inout | retval (an out parameter that is the
//   result). Functions of dual and IUnknown interfaces return HRESULT, those of dispinterfaces nothing.
// - Types: short, int, long, ulong, uint, byte, float, double, BSTR, VARIANT, VARIANT_BOOL, HRESULT,
//   IUnknown*, IDispatch*, NAME* for an interface of the library, NAME for a record of the library,
//   SAFEARRAY(TYPE); each further '*' adds one level of reference.
#pragma once
#include <string>
#include <string_view>

#include "kpl/base/types.h"
#include "kpl/com/bstr.h"
#include "kpl/com/dispatch.h"
#include "kpl/com/unknown.h"
#include "kpl/com/variant.h"

// Type library result codes.
#define TYPE_E_ELEMENTNOTFOUND KPL_HR(0x8002802B)
#define TYPE_E_INVDATAREAD KPL_HR(0x80028018)
#define TYPE_E_UNSUPFORMAT KPL_HR(0x80028019)
#define TYPE_E_REGISTRYACCESS KPL_HR(0x8002801C)
#define TYPE_E_CANTLOADLIBRARY KPL_HR(0x80029C4A)

typedef DWORD HREFTYPE;
#define MEMBERID_NIL DISPID_UNKNOWN

typedef enum tagTYPEKIND {
  TKIND_ENUM = 0,
  TKIND_RECORD = 1,
  TKIND_MODULE = 2,
  TKIND_INTERFACE = 3,
  TKIND_DISPATCH = 4,
  TKIND_COCLASS = 5,
  TKIND_ALIAS = 6,
  TKIND_UNION = 7,
  TKIND_MAX = 8
} TYPEKIND;

typedef enum tagSYSKIND { SYS_WIN16 = 0, SYS_WIN32 = 1, SYS_MAC = 2, SYS_WIN64 = 3 } SYSKIND;
typedef enum tagFUNCKIND {
  FUNC_VIRTUAL = 0,
  FUNC_PUREVIRTUAL = 1,
  FUNC_NONVIRTUAL = 2,
  FUNC_STATIC = 3,
  FUNC_DISPATCH = 4
} FUNCKIND;
typedef enum tagINVOKEKIND {
  INVOKE_FUNC = 1,
  INVOKE_PROPERTYGET = 2,
  INVOKE_PROPERTYPUT = 4,
  INVOKE_PROPERTYPUTREF = 8
} INVOKEKIND;
typedef enum tagCALLCONV { CC_FASTCALL = 0, CC_CDECL = 1, CC_PASCAL = 2, CC_STDCALL = 4, CC_SYSCALL = 6 } CALLCONV;
typedef enum tagVARKIND { VAR_PERINSTANCE = 0, VAR_STATIC = 1, VAR_CONST = 2, VAR_DISPATCH = 3 } VARKIND;

#define PARAMFLAG_NONE 0x00
#define PARAMFLAG_FIN 0x01
#define PARAMFLAG_FOUT 0x02
#define PARAMFLAG_FLCID 0x04
#define PARAMFLAG_FRETVAL 0x08
#define PARAMFLAG_FOPT 0x10
#define PARAMFLAG_FHASDEFAULT 0x20

#define TYPEFLAG_FAPPOBJECT 0x1
#define TYPEFLAG_FCANCREATE 0x2
#define TYPEFLAG_FHIDDEN 0x10
#define TYPEFLAG_FDUAL 0x40
#define TYPEFLAG_FNONEXTENSIBLE 0x80
#define TYPEFLAG_FOLEAUTOMATION 0x100
#define TYPEFLAG_FDISPATCHABLE 0x1000

#define IMPLTYPEFLAG_FDEFAULT 0x1
#define IMPLTYPEFLAG_FSOURCE 0x2

#define LIBFLAG_FRESTRICTED 0x1
#define LIBFLAG_FCONTROL 0x2
#define LIBFLAG_FHIDDEN 0x4

// A type: a base VARTYPE, or VT_PTR / VT_SAFEARRAY pointing to the element type, or VT_USERDEFINED with the
// reference of another type of the library (GetRefTypeInfo).
typedef struct tagTYPEDESC {
  union {
    struct tagTYPEDESC* lptdesc;
    HREFTYPE hreftype;
  };
  VARTYPE vt;
} TYPEDESC;

typedef struct tagIDLDESC {
  ULONG_PTR dwReserved;
  USHORT wIDLFlags;
} IDLDESC;

typedef struct tagPARAMDESC {
  void* pparamdescex;
  USHORT wParamFlags;
} PARAMDESC;

typedef struct tagELEMDESC {
  TYPEDESC tdesc;
  union {
    IDLDESC idldesc;
    PARAMDESC paramdesc;
  };
} ELEMDESC;

typedef struct tagTYPEATTR {
  GUID guid;
  LCID lcid;
  DWORD dwReserved;
  MEMBERID memidConstructor;
  MEMBERID memidDestructor;
  LPOLESTR lpstrSchema;
  ULONG cbSizeInstance;
  TYPEKIND typekind;
  WORD cFuncs;
  WORD cVars;
  WORD cImplTypes;
  WORD cbSizeVft;
  WORD cbAlignment;
  WORD wTypeFlags;
  WORD wMajorVerNum;
  WORD wMinorVerNum;
  TYPEDESC tdescAlias;
  IDLDESC idldescType;
} TYPEATTR;

typedef struct tagFUNCDESC {
  MEMBERID memid;
  SCODE* lprgscode;
  ELEMDESC* lprgelemdescParam;
  FUNCKIND funckind;
  INVOKEKIND invkind;
  CALLCONV callconv;
  SHORT cParams;
  SHORT cParamsOpt;
  SHORT oVft;  // the function's byte offset in the vtable (0 for dispinterfaces)
  SHORT cScodes;
  ELEMDESC elemdescFunc;
  WORD wFuncFlags;
} FUNCDESC;

typedef struct tagVARDESC {
  MEMBERID memid;
  LPOLESTR lpstrSchema;
  union {
    ULONG oInst;
    VARIANT* lpvarValue;
  };
  ELEMDESC elemdescVar;
  WORD wVarFlags;
  VARKIND varkind;
} VARDESC;

typedef struct tagTLIBATTR {
  GUID guid;
  LCID lcid;
  SYSKIND syskind;
  WORD wMajorVerNum;
  WORD wMinorVerNum;
  WORD wLibFlags;
} TLIBATTR;

struct ITypeComp;
struct ITypeLib;

struct ITypeInfo;
KPL_DECLARE_UUID(ITypeInfo, "{00020401-0000-0000-C000-000000000046}");
// Operations that are not supported answer E_NOTIMPL (GetTypeComp, Invoke, GetDllEntry, AddressOfMember,
// GetMops).
struct ITypeInfo : IUnknown {
  STDMETHOD(GetTypeAttr)(TYPEATTR** attributes) PURE;
  STDMETHOD(GetTypeComp)(ITypeComp** comp) PURE;
  // The index counts the type's own functions (those of a base interface are the base's).
  STDMETHOD(GetFuncDesc)(UINT index, FUNCDESC** description) PURE;
  STDMETHOD(GetVarDesc)(UINT index, VARDESC** description) PURE;
  // The member's name, then its parameter names; the type's name for MEMBERID_NIL.
  STDMETHOD(GetNames)(MEMBERID id, BSTR* names, UINT maxNames, UINT* count) PURE;
  STDMETHOD(GetRefTypeOfImplType)(UINT index, HREFTYPE* reference) PURE;
  STDMETHOD(GetImplTypeFlags)(UINT index, INT* flags) PURE;
  // The member's id, then the parameters' positions; names match without regard to case. Members of base
  // interfaces of the library are found as well.
  STDMETHOD(GetIDsOfNames)(LPOLESTR* names, UINT count, MEMBERID* ids) PURE;
  STDMETHOD(Invoke)(PVOID instance, MEMBERID id, WORD flags, DISPPARAMS* params, VARIANT* result,
                    EXCEPINFO* exception, UINT* argumentError) PURE;
  // MEMBERID_NIL: the type itself. Each output may be null.
  STDMETHOD(GetDocumentation)(MEMBERID id, BSTR* name, BSTR* docString, DWORD* helpContext, BSTR* helpFile) PURE;
  STDMETHOD(GetDllEntry)(MEMBERID id, INVOKEKIND kind, BSTR* dllName, BSTR* name, WORD* ordinal) PURE;
  STDMETHOD(GetRefTypeInfo)(HREFTYPE reference, ITypeInfo** info) PURE;
  STDMETHOD(AddressOfMember)(MEMBERID id, INVOKEKIND kind, PVOID* address) PURE;
  // A coclass: CoCreateInstance of its class.
  STDMETHOD(CreateInstance)(IUnknown* outer, REFIID iid, PVOID* object) PURE;
  STDMETHOD(GetMops)(MEMBERID id, BSTR* mops) PURE;
  STDMETHOD(GetContainingTypeLib)(ITypeLib** library, UINT* index) PURE;
  STDMETHOD_(void, ReleaseTypeAttr)(TYPEATTR* attributes) PURE;
  STDMETHOD_(void, ReleaseFuncDesc)(FUNCDESC* description) PURE;
  STDMETHOD_(void, ReleaseVarDesc)(VARDESC* description) PURE;
};
typedef ITypeInfo* LPTYPEINFO;

KPL_DECLARE_UUID(ITypeLib, "{00020402-0000-0000-C000-000000000046}");
struct ITypeLib : IUnknown {
  STDMETHOD_(UINT, GetTypeInfoCount)() PURE;
  STDMETHOD(GetTypeInfo)(UINT index, ITypeInfo** info) PURE;
  STDMETHOD(GetTypeInfoType)(UINT index, TYPEKIND* kind) PURE;
  STDMETHOD(GetTypeInfoOfGuid)(REFGUID guid, ITypeInfo** info) PURE;
  STDMETHOD(GetLibAttr)(TLIBATTR** attributes) PURE;
  STDMETHOD(GetTypeComp)(ITypeComp** comp) PURE;
  // Index -1: the library itself.
  STDMETHOD(GetDocumentation)(INT index, BSTR* name, BSTR* docString, DWORD* helpContext, BSTR* helpFile) PURE;
  STDMETHOD(IsName)(LPOLESTR name, ULONG hash, BOOL* found) PURE;
  STDMETHOD(FindName)(LPOLESTR name, ULONG hash, ITypeInfo** infos, MEMBERID* ids, USHORT* found) PURE;
  STDMETHOD_(void, ReleaseTLibAttr)(TLIBATTR* attributes) PURE;
};
typedef ITypeLib* LPTYPELIB;

inline constexpr IID IID_ITypeInfo = KPL_UUIDOF(ITypeInfo);
inline constexpr IID IID_ITypeLib = KPL_UUIDOF(ITypeLib);

extern "C" {
// Reads a type library: a file holding the text, or a module's TYPELIB resource 1 ("path\N": resource N).
// TYPE_E_CANTLOADLIBRARY when there is neither; TYPE_E_INVDATAREAD for a malformed text (journaled under
// "typelib").
KPL_API HRESULT LoadTypeLib(LPCOLESTR path, ITypeLib** library);
// The library registered under HKCR\TypeLib\{libid}: the version major.minor or the highest minor version of
// that major version above it, the locale's key, else its primary language's, else "0", then "win32" there.
// TYPE_E_LIBNOTREGISTERED when none is registered.
KPL_API HRESULT LoadRegTypeLib(REFGUID libid, WORD major, WORD minor, LCID lcid, ITypeLib** library);
// Writes HKCR\TypeLib\{libid}\<major.minor> (the help string; versions in hex), its \0\win32 (the path, under
// the neutral locale whatever the library's own, so that every locale finds it), \FLAGS and \HELPDIR, and
// HKCR\Interface\{iid} for each dual, oleautomation and dispatch interface (its name, ProxyStubClsid,
// ProxyStubClsid32, TypeLib with "Version").
KPL_API HRESULT RegisterTypeLib(ITypeLib* library, LPCOLESTR fullPath, LPCOLESTR helpDir);
// Removes the keys RegisterTypeLib wrote for that version: the locale's key (the neutral one when the locale
// has none of its own), then, when no other locale of the version is left, the interface keys that name the
// library and version and the version key, and the library key when it is empty.
// TYPE_E_REGISTRYACCESS when the library is not registered.
KPL_API HRESULT UnRegisterTypeLib(REFGUID libid, WORD major, WORD minor, LCID lcid, SYSKIND syskind);
// The registered path of a library (as LoadRegTypeLib finds it), as a new BSTR.
KPL_API HRESULT QueryPathOfRegTypeLib(REFGUID libid, WORD major, WORD minor, LCID lcid, BSTR* path);
}

namespace kpl::com {
// TYPELIB resource `index` of a loaded module.
KPL_API HRESULT LoadTypeLibFromModule(HMODULE module, UINT index, ITypeLib** library);
// Reads a type library text without keeping it: S_OK, or TYPE_E_INVDATAREAD with a message ("line N: ...").
KPL_API HRESULT CheckTypeLibText(std::string_view text, std::string* error = nullptr);
// A library from its text (tests and built-in libraries).
KPL_API HRESULT LoadTypeLibFromText(std::string_view text, ITypeLib** library);
// The VARTYPE that a parameter of that type carries in a VARIANT: VT_PTR becomes VT_BYREF, VT_SAFEARRAY
// VT_ARRAY, an interface of the library VT_UNKNOWN or VT_DISPATCH; VT_EMPTY for what a VARIANT cannot carry.
KPL_API VARTYPE VariantTypeOf(ITypeInfo* owner, const TYPEDESC& type);
}  // namespace kpl::com
