// The ITypeLib and ITypeInfo objects over a library read from its text. They never change after creation;
// each type info keeps its library alive, the library makes type infos on request.
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "com/own_object.h"
#include "com/typelib_model.h"
#include "kpl/com/activation.h"
#include "kpl/text/cstring.h"

// Answers type library queries from a shared, constant Library model. NewTypeLibObject wraps the
// model, and the library object makes type infos that each stand for one index into its list of
// types. That index also serves as HREFTYPE, so a reference read from a description or an
// implemented interface goes back through GetRefTypeInfo to reach its type. Attributes and
// descriptions are allocated afresh for each request and belong to the caller until passed to the
// matching Release method.
#define TYPE_E_WRONGTYPEKIND KPL_HR(0x8002802A)

namespace kpl::com::tlb {
namespace {

// Fields get ids counted from here, so field 2 has id 0x40000002. GetNames and GetDocumentation
// test this range before looking for functions, so a function id inside it would be hidden by a
// field.
constexpr MEMBERID kFirstFieldId = 0x40000000;

BSTR Alloc(const std::u16string& text) { return SysAllocStringLen(text.data(), static_cast<UINT>(text.size())); }

// Sets an optional text output.
void Put(BSTR* out, const std::u16string& text) {
  if (out != nullptr) *out = Alloc(text);
}

// Rounds up to a multiple of the alignment: 10 with alignment 8 gives 17 / 8 * 8 = 16.
size_t AlignUp(size_t size, size_t alignment) { return (size + alignment - 1) / alignment * alignment; }

// Type descriptions live in the same block as the description that points to them.
size_t NodeCount(const TypeRef& type) { return 1 + (type.array ? 1 : 0) + static_cast<size_t>(type.references); }

// Writes the nodes of a type into `nodes` (NodeCount of them) and answers the outermost by value.
TYPEDESC BuildTypeDesc(const TypeRef& type, TYPEDESC* nodes) {
  const size_t n = NodeCount(type);
  // The chain is filled from the back, innermost type last. A reference to an array of BSTR has 3
  // nodes: nodes[2] is VT_BSTR, nodes[1] is VT_SAFEARRAY pointing to it, and nodes[0] is VT_PTR
  // pointing to nodes[1].
  TYPEDESC* inner = &nodes[n - 1];  // zeroed by the allocation
  inner->vt = type.base;
  // The reference is an index that GetRefTypeInfo can resolve.
  if (type.base == VT_USERDEFINED) inner->hreftype = static_cast<HREFTYPE>(type.userType);
  size_t at = n - 1;
  if (type.array) {
    --at;
    nodes[at].vt = VT_SAFEARRAY;
    nodes[at].lptdesc = &nodes[at + 1];
  }
  for (int i = 0; i < type.references; ++i) {
    --at;
    nodes[at].vt = VT_PTR;
    nodes[at].lptdesc = &nodes[at + 1];
  }
  // The returned copy still points into `nodes`, so it is valid only as long as the block that
  // holds them.
  return nodes[0];
}

// Lays out a T, then the ELEMDESCs, then the TYPEDESCs in one zeroed allocation, each part aligned
// for its type. One ::operator delete on the T therefore frees the whole description, and fields
// that are not set stay 0. Null when memory runs out, with `elems` and `nodes` untouched.
template <class T>
T* AllocateBlock(size_t nodeCount, size_t elemCount, ELEMDESC** elems, TYPEDESC** nodes) {
  const size_t elemOffset = AlignUp(sizeof(T), alignof(ELEMDESC));
  const size_t nodeOffset = AlignUp(elemOffset + elemCount * sizeof(ELEMDESC), alignof(TYPEDESC));
  const size_t size = nodeOffset + nodeCount * sizeof(TYPEDESC);
  auto* bytes = static_cast<unsigned char*>(::operator new(size, std::nothrow));
  if (bytes == nullptr) return nullptr;
  std::memset(bytes, 0, size);
  *elems = reinterpret_cast<ELEMDESC*>(bytes + elemOffset);
  *nodes = reinterpret_cast<TYPEDESC*>(bytes + nodeOffset);
  return reinterpret_cast<T*>(bytes);
}

// A name given by a caller ("" for null).
std::u16string_view NameOf(const OLECHAR* name) {
  return name == nullptr ? std::u16string_view() : std::u16string_view(name);
}

class TypeInfoObject final : public OwnObject<ITypeInfo> {
 public:
  // `index` must be valid for the library's types; both places that create type infos check it
  // first, and Type() does not check again.
  TypeInfoObject(ITypeLib* owner, std::shared_ptr<const Library> library, int index)
      : owner_(owner), library_(std::move(library)), index_(index) {
    owner_->AddRef();
  }

  STDMETHODIMP GetTypeAttr(TYPEATTR** attributes) override {
    if (attributes == nullptr) return E_INVALIDARG;
    auto* a = new (std::nothrow) TYPEATTR{};
    if (a == nullptr) return E_OUTOFMEMORY;
    const TypeEntry& t = Type();
    a->guid = t.guid;
    a->lcid = library_->lcid;
    a->memidConstructor = MEMBERID_NIL;
    a->memidDestructor = MEMBERID_NIL;
    a->typekind = t.kind;
    a->cFuncs = static_cast<WORD>(t.functions.size());
    a->cVars = static_cast<WORD>(t.fields.size());
    // A coclass counts the interfaces it lists. Other kinds count their base, if it is in the
    // library.
    a->cImplTypes = static_cast<WORD>(t.kind == TKIND_COCLASS ? t.implemented.size() : t.base >= 0 ? 1 : 0);
    // The table size covers the inherited slots too: with 7 slots before its own and 3 functions,
    // an interface has 10 slots, or 80 bytes with 8-byte pointers.
    if (t.kind == TKIND_INTERFACE)
      a->cbSizeVft = static_cast<WORD>((library_->FirstOwnSlot(index_) + t.functions.size()) * sizeof(void*));
    else if (t.kind == TKIND_DISPATCH)
      a->cbSizeVft = static_cast<WORD>(7 * sizeof(void*));
    a->cbSizeInstance = t.kind == TKIND_RECORD ? 0 : sizeof(void*);
    a->cbAlignment = alignof(void*);
    a->wTypeFlags = t.flags;
    a->wMajorVerNum = library_->major;
    a->wMinorVerNum = library_->minor;
    *attributes = a;
    return S_OK;
  }
  STDMETHODIMP_(void) ReleaseTypeAttr(TYPEATTR* attributes) override { delete attributes; }

  STDMETHODIMP GetTypeComp(ITypeComp** comp) override {
    if (comp != nullptr) *comp = nullptr;
    return E_NOTIMPL;
  }

  // `index` counts the type's own functions only; inherited ones are reached through the base
  // type's info.
  STDMETHODIMP GetFuncDesc(UINT index, FUNCDESC** description) override {
    if (description == nullptr) return E_INVALIDARG;
    *description = nullptr;
    const TypeEntry& t = Type();
    if (index >= t.functions.size()) return TYPE_E_ELEMENTNOTFOUND;
    const Function& f = t.functions[index];
    size_t nodes = 0;
    // The nodes of all parameters are counted first because they share the one block with the
    // description.
    for (const Param& p : f.params) nodes += NodeCount(p.type);
    ELEMDESC* elems = nullptr;
    TYPEDESC* nodeArray = nullptr;
    FUNCDESC* d = AllocateBlock<FUNCDESC>(nodes, f.params.size(), &elems, &nodeArray);
    if (d == nullptr) return E_OUTOFMEMORY;
    d->memid = f.id;
    d->lprgelemdescParam = f.params.empty() ? nullptr : elems;
    d->funckind = t.kind == TKIND_DISPATCH ? FUNC_DISPATCH : FUNC_PUREVIRTUAL;
    d->invkind = f.kind;
    d->callconv = CC_STDCALL;
    d->cParams = static_cast<SHORT>(f.params.size());
    // Byte offset into the function table: with 7 inherited slots, function 2 is at (7 + 2) * 8 =
    // 72 with 8-byte pointers. Functions of a dispinterface have no slot of their own.
    d->oVft = t.kind == TKIND_DISPATCH
                  ? 0
                  : static_cast<SHORT>((library_->FirstOwnSlot(index_) + static_cast<int>(index)) * sizeof(void*));
    d->elemdescFunc.tdesc.vt = t.kind == TKIND_DISPATCH ? VT_VOID : VT_HRESULT;
    size_t used = 0;
    for (size_t i = 0; i < f.params.size(); ++i) {
      // Each parameter takes the next run of nodes; `used` must advance by the same NodeCount that
      // sized the block, or the chains would overlap.
      elems[i].tdesc = BuildTypeDesc(f.params[i].type, nodeArray + used);
      elems[i].paramdesc.wParamFlags = f.params[i].flags;
      used += NodeCount(f.params[i].type);
    }
    *description = d;
    return S_OK;
  }
  // Pairs with the ::operator new in AllocateBlock. Parameters and type nodes go with the
  // description, so callers must not keep pointers into it.
  STDMETHODIMP_(void) ReleaseFuncDesc(FUNCDESC* description) override { ::operator delete(description); }

  STDMETHODIMP GetVarDesc(UINT index, VARDESC** description) override {
    if (description == nullptr) return E_INVALIDARG;
    *description = nullptr;
    const TypeEntry& t = Type();
    if (index >= t.fields.size()) return TYPE_E_ELEMENTNOTFOUND;
    ELEMDESC* unused = nullptr;
    TYPEDESC* nodes = nullptr;
    // A field needs no ELEMDESC array, since VARDESC holds its own; only the type nodes follow it.
    VARDESC* d = AllocateBlock<VARDESC>(NodeCount(t.fields[index].type), 0, &unused, &nodes);
    if (d == nullptr) return E_OUTOFMEMORY;
    d->memid = kFirstFieldId + static_cast<MEMBERID>(index);
    d->elemdescVar.tdesc = BuildTypeDesc(t.fields[index].type, nodes);
    d->varkind = VAR_PERINSTANCE;
    *description = d;
    return S_OK;
  }
  STDMETHODIMP_(void) ReleaseVarDesc(VARDESC* description) override { ::operator delete(description); }

  // Puts the member's name first and then its parameter names in order, stopping at `maxNames`. A
  // field yields its name alone. The caller frees the `count` strings returned.
  STDMETHODIMP GetNames(MEMBERID id, BSTR* names, UINT maxNames, UINT* count) override {
    if (names == nullptr || count == nullptr) return E_INVALIDARG;
    *count = 0;
    if (maxNames == 0) return S_OK;
    const TypeEntry& t = Type();
    if (id >= kFirstFieldId && static_cast<size_t>(id - kFirstFieldId) < t.fields.size()) {
      names[0] = Alloc(t.fields[id - kFirstFieldId].name);
      *count = 1;
      return S_OK;
    }
    const Function* f = FindFunction(id);
    if (f == nullptr) return TYPE_E_ELEMENTNOTFOUND;
    names[(*count)++] = Alloc(f->name);
    for (size_t i = 0; i < f->params.size() && *count < maxNames; ++i) names[(*count)++] = Alloc(f->params[i].name);
    return S_OK;
  }

  STDMETHODIMP GetRefTypeOfImplType(UINT index, HREFTYPE* reference) override {
    if (reference == nullptr) return E_INVALIDARG;
    const TypeEntry& t = Type();
    if (t.kind == TKIND_COCLASS && index < t.implemented.size()) {
      *reference = static_cast<HREFTYPE>(t.implemented[index].type);
      return S_OK;
    }
    // An interface has at most one base, at index 0. When the base is not in this library (a
    // negative index) there is nothing to refer to.
    if (t.kind == TKIND_INTERFACE && t.base >= 0 && index == 0) {
      *reference = static_cast<HREFTYPE>(t.base);
      return S_OK;
    }
    return TYPE_E_ELEMENTNOTFOUND;
  }

  STDMETHODIMP GetImplTypeFlags(UINT index, INT* flags) override {
    if (flags == nullptr) return E_INVALIDARG;
    const TypeEntry& t = Type();
    if (t.kind == TKIND_COCLASS && index < t.implemented.size()) {
      *flags = t.implemented[index].flags;
      return S_OK;
    }
    if (t.kind == TKIND_INTERFACE && t.base >= 0 && index == 0) {
      *flags = 0;
      return S_OK;
    }
    return TYPE_E_ELEMENTNOTFOUND;
  }

  // The first name selects a function, own or inherited, and the others select its parameters by
  // position. For a function with parameters x and y, the names {function, y} give {its id, 1}. An
  // unknown parameter keeps MEMBERID_NIL and makes the result DISP_E_UNKNOWNNAME, but the
  // remaining names are still resolved.
  STDMETHODIMP GetIDsOfNames(LPOLESTR* names, UINT count, MEMBERID* ids) override {
    if (names == nullptr || ids == nullptr || count == 0) return E_INVALIDARG;
    for (UINT i = 0; i < count; ++i) ids[i] = MEMBERID_NIL;
    const Function* f = FindFunction(NameOf(names[0]));
    if (f == nullptr) return DISP_E_UNKNOWNNAME;
    ids[0] = f->id;
    HRESULT hr = S_OK;
    for (UINT i = 1; i < count; ++i) {
      const std::u16string_view wanted = NameOf(names[i]);
      for (size_t p = 0; p < f->params.size(); ++p)
        if (kpl::text::CompareNoCase(f->params[p].name, wanted) == 0) ids[i] = static_cast<MEMBERID>(p);
      if (ids[i] == MEMBERID_NIL) hr = DISP_E_UNKNOWNNAME;
    }
    return hr;
  }

  STDMETHODIMP Invoke(PVOID, MEMBERID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override { return E_NOTIMPL; }

  STDMETHODIMP GetDocumentation(MEMBERID id, BSTR* name, BSTR* docString, DWORD* helpContext, BSTR* helpFile) override {
    const TypeEntry& t = Type();
    const std::u16string* itemName = &t.name;
    const std::u16string* help = &t.help;
    static const std::u16string none;
    // MEMBERID_NIL asks about the type itself; other ids name a field or a function. Fields carry
    // no help text.
    if (id != MEMBERID_NIL) {
      if (id >= kFirstFieldId && static_cast<size_t>(id - kFirstFieldId) < t.fields.size()) {
        itemName = &t.fields[id - kFirstFieldId].name;
        help = &none;
      } else {
        const Function* f = FindFunction(id);
        if (f == nullptr) return TYPE_E_ELEMENTNOTFOUND;
        itemName = &f->name;
        help = &f->help;
      }
    }
    Put(name, *itemName);
    Put(docString, *help);
    if (helpContext != nullptr) *helpContext = 0;
    Put(helpFile, library_->helpFile);
    return S_OK;
  }

  STDMETHODIMP GetDllEntry(MEMBERID, INVOKEKIND, BSTR*, BSTR*, WORD*) override { return E_NOTIMPL; }

  STDMETHODIMP GetRefTypeInfo(HREFTYPE reference, ITypeInfo** info) override {
    if (info == nullptr) return E_INVALIDARG;
    *info = nullptr;
    if (reference >= library_->types.size()) return TYPE_E_ELEMENTNOTFOUND;
    *info = new (std::nothrow) TypeInfoObject(owner_, library_, static_cast<int>(reference));
    return *info == nullptr ? E_OUTOFMEMORY : S_OK;
  }

  STDMETHODIMP AddressOfMember(MEMBERID, INVOKEKIND, PVOID* address) override {
    if (address != nullptr) *address = nullptr;
    return E_NOTIMPL;
  }

  STDMETHODIMP CreateInstance(IUnknown* outer, REFIID iid, PVOID* object) override {
    if (object == nullptr) return E_INVALIDARG;
    *object = nullptr;
    // Only a coclass has a class id to create an object from.
    if (Type().kind != TKIND_COCLASS) return TYPE_E_WRONGTYPEKIND;
    return CoCreateInstance(Type().guid, outer, CLSCTX_SERVER, iid, object);
  }

  STDMETHODIMP GetMops(MEMBERID, BSTR* mops) override {
    if (mops != nullptr) *mops = nullptr;
    return E_NOTIMPL;
  }

  STDMETHODIMP GetContainingTypeLib(ITypeLib** library, UINT* index) override {
    if (library != nullptr) {
      *library = owner_;
      owner_->AddRef();
    }
    if (index != nullptr) *index = static_cast<UINT>(index_);
    return S_OK;
  }

 private:
  // Gives back the reference taken by the constructor.
  ~TypeInfoObject() override { owner_->Release(); }

  const TypeEntry& Type() const { return library_->types[index_]; }

  // Own functions first, then those of the base interfaces in the library.
  template <class Match>
  const Function* Find(Match match) const {
    // Starting with the type itself lets an own function win over an inherited one with the same
    // id or name. The walk ends at the first negative base, so the chain of bases must not contain
    // a cycle. The pointer returned leads into the shared model and stays valid while library_ is
    // held.
    for (int type = index_; type >= 0; type = library_->types[type].base)
      for (const Function& f : library_->types[type].functions)
        if (match(f)) return &f;
    return nullptr;
  }
  const Function* FindFunction(MEMBERID id) const {
    return Find([id](const Function& f) { return f.id == id; });
  }
  const Function* FindFunction(std::u16string_view name) const {
    return Find([name](const Function& f) { return kpl::text::CompareNoCase(f.name, name) == 0; });
  }

  // A counted reference, which is also what GetContainingTypeLib hands out.
  ITypeLib* owner_;
  std::shared_ptr<const Library> library_;
  int index_;
};

class TypeLibObject final : public OwnObject<ITypeLib> {
 public:
  explicit TypeLibObject(std::shared_ptr<const Library> library) : library_(std::move(library)) {}

  STDMETHODIMP_(UINT) GetTypeInfoCount() override { return static_cast<UINT>(library_->types.size()); }

  STDMETHODIMP GetTypeInfo(UINT index, ITypeInfo** info) override {
    if (info == nullptr) return E_INVALIDARG;
    *info = nullptr;
    if (index >= library_->types.size()) return TYPE_E_ELEMENTNOTFOUND;
    *info = new (std::nothrow) TypeInfoObject(this, library_, static_cast<int>(index));
    return *info == nullptr ? E_OUTOFMEMORY : S_OK;
  }

  STDMETHODIMP GetTypeInfoType(UINT index, TYPEKIND* kind) override {
    if (kind == nullptr) return E_INVALIDARG;
    if (index >= library_->types.size()) return TYPE_E_ELEMENTNOTFOUND;
    *kind = library_->types[index].kind;
    return S_OK;
  }

  STDMETHODIMP GetTypeInfoOfGuid(REFGUID guid, ITypeInfo** info) override {
    if (info == nullptr) return E_INVALIDARG;
    *info = nullptr;
    // GUID_NULL never matches, so a type that carries it cannot be found by asking for it. The
    // first type with the id wins.
    for (size_t i = 0; i < library_->types.size(); ++i)
      if (library_->types[i].guid == guid && guid != GUID_NULL) return GetTypeInfo(static_cast<UINT>(i), info);
    return TYPE_E_ELEMENTNOTFOUND;
  }

  STDMETHODIMP GetLibAttr(TLIBATTR** attributes) override {
    if (attributes == nullptr) return E_INVALIDARG;
    auto* a = new (std::nothrow) TLIBATTR{};
    if (a == nullptr) return E_OUTOFMEMORY;
    a->guid = library_->libid;
    a->lcid = library_->lcid;
    a->syskind = SYS_WIN32;
    a->wMajorVerNum = library_->major;
    a->wMinorVerNum = library_->minor;
    *attributes = a;
    return S_OK;
  }
  STDMETHODIMP_(void) ReleaseTLibAttr(TLIBATTR* attributes) override { delete attributes; }

  STDMETHODIMP GetTypeComp(ITypeComp** comp) override {
    if (comp != nullptr) *comp = nullptr;
    return E_NOTIMPL;
  }

  STDMETHODIMP GetDocumentation(INT index, BSTR* name, BSTR* docString, DWORD* helpContext, BSTR* helpFile) override {
    // Index -1 stands for the library itself. The size is cast to the signed type because -1
    // compared as unsigned would be larger than any size.
    if (index < -1 || index >= static_cast<INT>(library_->types.size())) return TYPE_E_ELEMENTNOTFOUND;
    if (index == -1) {
      Put(name, library_->name);
      Put(docString, library_->help);
      if (helpContext != nullptr) *helpContext = library_->helpContext;
    } else {
      Put(name, library_->types[index].name);
      Put(docString, library_->types[index].help);
      if (helpContext != nullptr) *helpContext = 0;
    }
    Put(helpFile, library_->helpFile);
    return S_OK;
  }

  // Looks at the names of types, functions and fields, ignoring case; parameter names are not
  // searched.
  STDMETHODIMP IsName(LPOLESTR name, ULONG, BOOL* found) override {
    if (name == nullptr || found == nullptr) return E_INVALIDARG;
    const std::u16string_view wanted = NameOf(name);
    *found = FALSE;
    for (const TypeEntry& t : library_->types) {
      if (kpl::text::CompareNoCase(t.name, wanted) == 0) *found = TRUE;
      for (const Function& f : t.functions)
        if (kpl::text::CompareNoCase(f.name, wanted) == 0) *found = TRUE;
      for (const Field& field : t.fields)
        if (kpl::text::CompareNoCase(field.name, wanted) == 0) *found = TRUE;
    }
    return S_OK;
  }

  // The types named so, and the types with a function of that name, up to *found of them.
  STDMETHODIMP FindName(LPOLESTR name, ULONG, ITypeInfo** infos, MEMBERID* ids, USHORT* found) override {
    if (name == nullptr || infos == nullptr || ids == nullptr || found == nullptr) return E_INVALIDARG;
    const std::u16string_view wanted = NameOf(name);
    // `found` is both input and output: it brings the room in the two arrays and returns the
    // number filled. With room for 2 and three matching types, the first two are returned.
    const USHORT room = *found;
    USHORT count = 0;
    for (size_t i = 0; i < library_->types.size() && count < room; ++i) {
      const TypeEntry& t = library_->types[i];
      MEMBERID id = MEMBERID_NIL;
      bool match = kpl::text::CompareNoCase(t.name, wanted) == 0;
      for (const Function& f : t.functions)
        if (!match && kpl::text::CompareNoCase(f.name, wanted) == 0) {
          match = true;
          id = f.id;
        }
      if (!match) continue;
      // If an info cannot be made the search stops, and the matches found so far are still
      // reported with S_OK.
      if (FAILED(GetTypeInfo(static_cast<UINT>(i), &infos[count]))) break;
      ids[count++] = id;
    }
    *found = count;
    return S_OK;
  }

 private:
  ~TypeLibObject() override = default;

  std::shared_ptr<const Library> library_;
};

}  // namespace

// `library` must not be null, since the methods use it unchecked. Returns null when the object
// cannot be allocated.
ITypeLib* NewTypeLibObject(std::shared_ptr<const Library> library) {
  return new (std::nothrow) TypeLibObject(std::move(library));
}

}  // namespace kpl::com::tlb
