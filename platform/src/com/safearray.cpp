// SAFEARRAY descriptors and their elements.
#include "kpl/com/safearray.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "kpl/com/bstr.h"
#include "kpl/com/variant.h"
#include "com/varianttypes.h"

namespace {

// Arrays made here carry their element type (and, for interface arrays, the interface) just before the
// descriptor, where SafeArrayGetVartype looks for it.
struct Block {
  // CreateArray sets this from the element type; SafeArrayCopy then replaces it with the source's
  // id, or with GUID_NULL when the source has no FADF_HAVEIID.
  IID iid;
  // Read back only when FADF_HAVEVARTYPE is set, so a descriptor without this header in front of
  // it must not carry that flag.
  VARTYPE vt;
  SAFEARRAY array;  // followed by the further bounds
};
// Distance from the start of the allocation to the pointer callers hold. With 8-byte pointers it
// is 24: 16 bytes of IID, 2 of VARTYPE and 6 of padding.
constexpr size_t kDescriptorAt = offsetof(Block, array);
// Data of one array stays below 2 GiB.
constexpr uint64_t kMaxDataBytes = 0x7FFFFFFFu;

// Who owns what an element refers to: a BSTR is duplicated and freed, an interface pointer is
// counted, a VARIANT goes through the variant functions, and plain bytes own nothing.
enum class Kind { Plain, Text, Interface, Variant };

// Goes by the feature flags and not by the stored VARTYPE, so it also works for descriptors that
// have no Block in front.
Kind KindOf(const SAFEARRAY* array) {
  if (array->fFeatures & FADF_BSTR) return Kind::Text;
  if (array->fFeatures & (FADF_UNKNOWN | FADF_DISPATCH)) return Kind::Interface;
  if (array->fFeatures & FADF_VARIANT) return Kind::Variant;
  return Kind::Plain;
}

// Element size of a supported type, 0 for any other.
ULONG ElementSize(VARTYPE vt) {
  if (vt == VT_VARIANT) return sizeof(VARIANT);
  if (kpl::com::IsOwnedPointer(vt)) return sizeof(void*);
  return static_cast<ULONG>(kpl::com::ScalarSize(vt));
}

// KindOf later reads these flags to choose how elements are copied and cleared; a type without an
// ownership flag is treated as plain bytes.
USHORT FeaturesOf(VARTYPE vt) {
  switch (vt) {
    case VT_BSTR:
      return FADF_HAVEVARTYPE | FADF_BSTR;
    case VT_UNKNOWN:
      return FADF_HAVEVARTYPE | FADF_HAVEIID | FADF_UNKNOWN;
    case VT_DISPATCH:
      return FADF_HAVEVARTYPE | FADF_HAVEIID | FADF_DISPATCH;
    case VT_VARIANT:
      return FADF_HAVEVARTYPE | FADF_VARIANT;
    default:
      return FADF_HAVEVARTYPE;
  }
}

// Valid only for a descriptor made by CreateArray; for one in a caller's own storage the result
// would point before that storage.
Block* BlockOf(SAFEARRAY* array) { return reinterpret_cast<Block*>(reinterpret_cast<char*>(array) - kDescriptorAt); }

// Elements in all dimensions; false when the data would exceed the size limit.
bool CountElements(UINT dims, const SAFEARRAYBOUND* bounds, ULONG elementSize, uint64_t& count) {
  count = 1;
  for (UINT i = 0; i < dims; ++i) {
    count *= bounds[i].cElements;  // stays below 2^63: it was at most 2^31 before
    // The first test keeps the next multiplication in range, the second limits the bytes: with
    // 8-byte elements 268435455 of them pass and one more fails.
    if (count > kMaxDataBytes || count * elementSize > kMaxDataBytes) return false;
  }
  return true;
}

// One empty dimension makes the product 0, so loops over the elements do nothing.
uint64_t ElementCount(const SAFEARRAY* array) {
  uint64_t count = 1;
  for (USHORT i = 0; i < array->cDims; ++i) count *= array->rgsabound[i].cElements;
  return count;
}

// A zero-filled array; `bounds` are in descriptor order (already reversed).
SAFEARRAY* CreateArray(VARTYPE vt, UINT dims, const SAFEARRAYBOUND* bounds, ULONG elementSize, USHORT features) {
  uint64_t count;
  // cDims is a USHORT, hence the upper limit; an element size of 0 is how ElementSize reports an
  // unsupported type.
  if (dims == 0 || dims > 0xFFFF || elementSize == 0 || !CountElements(dims, bounds, elementSize, count))
    return nullptr;
  // SAFEARRAY already holds one bound, so only the further ones are added: three dimensions take 2
  // * 8 = 16 more bytes.
  const size_t descriptorSize = kDescriptorAt + sizeof(SAFEARRAY) + (dims - 1) * sizeof(SAFEARRAYBOUND);
  auto* block = static_cast<Block*>(std::calloc(1, descriptorSize));
  if (block == nullptr) return nullptr;
  void* data = nullptr;
  // An array without elements keeps pvData null. Nothing is read through it, because ElementAt
  // refuses every index of an empty dimension.
  if (count > 0) {
    // The zero fill matters: a null BSTR, a null interface pointer and an empty VARIANT can all be
    // cleared, so a partly filled array can be destroyed.
    data = std::calloc(static_cast<size_t>(count), elementSize);
    if (data == nullptr) {
      std::free(block);
      return nullptr;
    }
  }
  block->vt = vt;
  block->iid = vt == VT_DISPATCH ? IID_IDispatch : vt == VT_UNKNOWN ? IID_IUnknown : GUID_NULL;
  SAFEARRAY* array = &block->array;
  array->cDims = static_cast<USHORT>(dims);
  array->fFeatures = features;
  array->cbElements = elementSize;
  array->pvData = data;
  for (UINT i = 0; i < dims; ++i) array->rgsabound[i] = bounds[i];
  return array;
}

// The address of an element; null when an index is outside its bounds.
void* ElementAt(SAFEARRAY* array, const LONG* indices) {
  // The first index varies fastest. With bounds of 3 and 2 elements, both starting at 0, indices
  // {2, 1} give 2 * 1 + 1 * 3 = 5, the last of the six elements.
  uint64_t offset = 0;
  uint64_t stride = 1;
  for (USHORT i = 0; i < array->cDims; ++i) {
    const SAFEARRAYBOUND& bound = array->rgsabound[i];
    // Done in 64 bits because the difference may not fit a LONG: index 2147483647 with lower bound
    // -1 gives 2147483648.
    const int64_t at = int64_t{indices[i]} - bound.lLbound;
    if (at < 0 || at >= int64_t{bound.cElements}) return nullptr;
    offset += static_cast<uint64_t>(at) * stride;
    stride *= bound.cElements;
  }
  return static_cast<char*>(array->pvData) + offset * array->cbElements;
}

// Frees what one element owns and zeroes it.
void ClearElement(Kind kind, void* element) {
  switch (kind) {
    case Kind::Text: {
      BSTR& text = *static_cast<BSTR*>(element);
      SysFreeString(text);
      text = nullptr;
      break;
    }
    case Kind::Interface: {
      IUnknown*& object = *static_cast<IUnknown**>(element);
      if (object != nullptr) object->Release();
      object = nullptr;
      break;
    }
    case Kind::Variant:
      VariantClear(static_cast<VARIANT*>(element));
      break;
    case Kind::Plain:
      break;
  }
}

// Copies one element into zeroed or uninitialised storage of the same kind.
HRESULT CopyElement(Kind kind, const void* from, void* to, ULONG size) {
  switch (kind) {
    case Kind::Text: {
      bool ok = true;
      *static_cast<BSTR*>(to) = kpl::com::CopyBstr(*static_cast<BSTR const*>(from), &ok);
      return ok ? S_OK : E_OUTOFMEMORY;
    }
    case Kind::Interface: {
      IUnknown* object = *static_cast<IUnknown* const*>(from);
      if (object != nullptr) object->AddRef();
      *static_cast<IUnknown**>(to) = object;
      return S_OK;
    }
    case Kind::Variant:
      // VariantCopy clears its destination before writing, so uninitialised storage must become an
      // empty VARIANT first.
      VariantInit(static_cast<VARIANT*>(to));
      return VariantCopy(static_cast<VARIANT*>(to), static_cast<const VARIANT*>(from));
    case Kind::Plain:
      std::memcpy(to, from, size);
      return S_OK;
  }
  return E_UNEXPECTED;
}

// Walks the data as one flat run, whatever the number of dimensions.
void ClearAll(SAFEARRAY* array) {
  const Kind kind = KindOf(array);
  if (kind == Kind::Plain || array->pvData == nullptr) return;
  const uint64_t count = ElementCount(array);
  for (uint64_t i = 0; i < count; ++i) ClearElement(kind, static_cast<char*>(array->pvData) + i * array->cbElements);
}

// Arrays whose storage the caller provides are cleared but not freed.
bool OwnsStorage(const SAFEARRAY* array) {
  return (array->fFeatures & (FADF_AUTO | FADF_STATIC | FADF_EMBEDDED)) == 0;
}

}  // namespace

extern "C" {

SAFEARRAY* SafeArrayCreate(VARTYPE vt, UINT dims, SAFEARRAYBOUND* bounds) {
  SAFEARRAYBOUND reversed[64];  // far more dimensions than any use; keeps the copy on the stack
  if (bounds == nullptr || dims == 0 || dims > 64) return nullptr;
  // The descriptor keeps the last dimension first: element counts {2, 3} are stored as {3, 2}, and
  // SafeArrayGetLBound finds dimension 1 at index 2 - 1 = 1.
  for (UINT i = 0; i < dims; ++i) reversed[i] = bounds[dims - 1 - i];
  return CreateArray(vt, dims, reversed, ElementSize(vt), FeaturesOf(vt));
}

SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, LONG lowerBound, ULONG elements) {
  SAFEARRAYBOUND bound{elements, lowerBound};
  return CreateArray(vt, 1, &bound, ElementSize(vt), FeaturesOf(vt));
}

HRESULT SafeArrayDestroy(SAFEARRAY* array) {
  if (array == nullptr) return S_OK;
  // Refused before any element is touched, so the holder of the lock keeps valid data.
  if (array->cLocks > 0) return DISP_E_ARRAYISLOCKED;
  ClearAll(array);
  if (OwnsStorage(array)) {
    std::free(array->pvData);
    std::free(BlockOf(array));
  }
  return S_OK;
}

HRESULT SafeArrayCopy(SAFEARRAY* array, SAFEARRAY** copy) {
  if (copy == nullptr) return E_INVALIDARG;
  *copy = nullptr;
  if (array == nullptr) return S_OK;
  if (array->cDims == 0) return E_INVALIDARG;
  VARTYPE vt = VT_EMPTY;
  if (FAILED(SafeArrayGetVartype(array, &vt))) vt = VT_EMPTY;  // an untyped array copies by element size
  // The copy gets its own heap blocks. If it kept a flag for caller-provided storage,
  // SafeArrayDestroy would not free them.
  const USHORT features = static_cast<USHORT>(array->fFeatures & ~(FADF_AUTO | FADF_STATIC | FADF_EMBEDDED));
  // The source's bounds are already in descriptor order and are passed on without reversing.
  SAFEARRAY* result = CreateArray(vt, array->cDims, array->rgsabound, array->cbElements, features);
  if (result == nullptr) return E_OUTOFMEMORY;
  BlockOf(result)->iid = (array->fFeatures & FADF_HAVEIID) ? BlockOf(array)->iid : GUID_NULL;
  const Kind kind = KindOf(array);
  const uint64_t count = ElementCount(array);
  for (uint64_t i = 0; i < count; ++i) {
    const size_t at = static_cast<size_t>(i * array->cbElements);
    HRESULT hr = CopyElement(kind, static_cast<char*>(array->pvData) + at, static_cast<char*>(result->pvData) + at,
                             array->cbElements);
    if (FAILED(hr)) {
      // Elements not reached yet are still zero, so destroying the partial copy releases just what
      // was copied.
      SafeArrayDestroy(result);
      return hr;
    }
  }
  *copy = result;
  return S_OK;
}

UINT SafeArrayGetDim(SAFEARRAY* array) { return array == nullptr ? 0 : array->cDims; }

UINT SafeArrayGetElemsize(SAFEARRAY* array) { return array == nullptr ? 0 : array->cbElements; }

HRESULT SafeArrayGetLBound(SAFEARRAY* array, UINT dim, LONG* bound) {
  if (array == nullptr || bound == nullptr) return E_INVALIDARG;
  if (dim == 0 || dim > array->cDims) return DISP_E_BADINDEX;
  *bound = array->rgsabound[array->cDims - dim].lLbound;
  return S_OK;
}

HRESULT SafeArrayGetUBound(SAFEARRAY* array, UINT dim, LONG* bound) {
  if (array == nullptr || bound == nullptr) return E_INVALIDARG;
  if (dim == 0 || dim > array->cDims) return DISP_E_BADINDEX;
  // The upper bound is inclusive: lower bound 1 with 5 elements gives 5, and an empty dimension
  // starting at 0 gives -1.
  const SAFEARRAYBOUND& b = array->rgsabound[array->cDims - dim];
  *bound = static_cast<LONG>(int64_t{b.lLbound} + int64_t{b.cElements} - 1);
  return S_OK;
}

HRESULT SafeArrayGetVartype(SAFEARRAY* array, VARTYPE* vt) {
  if (array == nullptr || vt == nullptr) return E_INVALIDARG;
  if (array->fFeatures & FADF_HAVEVARTYPE) *vt = BlockOf(array)->vt;
  else if (array->fFeatures & FADF_BSTR) *vt = VT_BSTR;
  else if (array->fFeatures & FADF_DISPATCH) *vt = VT_DISPATCH;
  else if (array->fFeatures & FADF_UNKNOWN) *vt = VT_UNKNOWN;
  else if (array->fFeatures & FADF_VARIANT) *vt = VT_VARIANT;
  else return DISP_E_BADVARTYPE;
  return S_OK;
}

// The caller gets its own copy to free. `value` is overwritten without being cleared, so it must
// not hold anything that still needs freeing.
HRESULT SafeArrayGetElement(SAFEARRAY* array, LONG* indices, void* value) {
  if (array == nullptr || indices == nullptr || value == nullptr) return E_INVALIDARG;
  void* element = ElementAt(array, indices);
  if (element == nullptr) return DISP_E_BADINDEX;
  ++array->cLocks;
  HRESULT hr = CopyElement(KindOf(array), element, value, array->cbElements);
  --array->cLocks;
  return hr;
}

HRESULT SafeArrayPutElement(SAFEARRAY* array, LONG* indices, void* value) {
  if (array == nullptr || indices == nullptr) return E_INVALIDARG;
  const Kind kind = KindOf(array);
  // For strings and interfaces `value` is the BSTR or interface pointer itself, not its address,
  // so null is a legal element there. The other kinds are read through the pointer.
  if (value == nullptr && kind != Kind::Text && kind != Kind::Interface) return E_INVALIDARG;
  void* element = ElementAt(array, indices);
  if (element == nullptr) return DISP_E_BADINDEX;
  // Releasing the old element can run an object's own code; while the count is raised,
  // SafeArrayDestroy refuses the array.
  ++array->cLocks;
  HRESULT hr = S_OK;
  switch (kind) {
    case Kind::Text: {
      bool ok = true;
      // Copied before the old string is freed, so a failure leaves the element as it was and an
      // element's own string can be stored back into it.
      BSTR copy = kpl::com::CopyBstr(static_cast<BSTR>(value), &ok);
      if (!ok) {
        hr = E_OUTOFMEMORY;
        break;
      }
      ClearElement(kind, element);
      *static_cast<BSTR*>(element) = copy;
      break;
    }
    case Kind::Interface: {
      auto* object = static_cast<IUnknown*>(value);
      // The new reference is taken before the old one is dropped, so storing the same object again
      // cannot destroy it in between.
      if (object != nullptr) object->AddRef();
      ClearElement(kind, element);
      *static_cast<IUnknown**>(element) = object;
      break;
    }
    case Kind::Variant:
      hr = VariantCopy(static_cast<VARIANT*>(element), static_cast<const VARIANT*>(value));
      break;
    case Kind::Plain:
      std::memcpy(element, value, array->cbElements);
      break;
  }
  --array->cLocks;
  return hr;
}

HRESULT SafeArrayLock(SAFEARRAY* array) {
  if (array == nullptr) return E_INVALIDARG;
  // Wrapping round to 0 would make a locked array look free to destroy.
  if (array->cLocks == 0xFFFFFFFFu) return E_UNEXPECTED;
  ++array->cLocks;
  return S_OK;
}

HRESULT SafeArrayUnlock(SAFEARRAY* array) {
  if (array == nullptr) return E_INVALIDARG;
  if (array->cLocks == 0) return E_UNEXPECTED;
  --array->cLocks;
  return S_OK;
}

// On success the array stays locked until SafeArrayUnaccessData, and `data` receives null for an
// array without elements. On failure `data` is left alone.
HRESULT SafeArrayAccessData(SAFEARRAY* array, void** data) {
  if (array == nullptr || data == nullptr) return E_INVALIDARG;
  HRESULT hr = SafeArrayLock(array);
  if (SUCCEEDED(hr)) *data = array->pvData;
  return hr;
}

HRESULT SafeArrayUnaccessData(SAFEARRAY* array) { return SafeArrayUnlock(array); }

}  // extern "C"
