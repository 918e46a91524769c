// SAFEARRAY: a described array of automation values with per-dimension bounds (lower bounds may be any
// value). Element types: VT_I1, VT_I2, VT_I4, VT_I8, VT_UI1, VT_UI2, VT_UI4, VT_UI8, VT_INT, VT_UINT, VT_R4,
// VT_R8, VT_CY, VT_DATE, VT_BOOL, VT_ERROR, VT_BSTR, VT_UNKNOWN, VT_DISPATCH and VT_VARIANT.
//
// As on Windows, the descriptor keeps its bounds in reverse order of creation: rgsabound[0] is the last
// dimension given to SafeArrayCreate, and rgIndices[i] of the element calls indexes rgsabound[i] (index 0 is
// the fastest-varying one). For the one-dimensional arrays the deliverables use this makes no difference.
#pragma once
#include "kpl/base/types.h"
#include "kpl/com/unknown.h"

typedef unsigned short VARTYPE;

typedef struct tagSAFEARRAYBOUND {
  ULONG cElements;
  LONG lLbound;
} SAFEARRAYBOUND, *LPSAFEARRAYBOUND;

typedef struct tagSAFEARRAY {
  USHORT cDims;
  USHORT fFeatures;
  ULONG cbElements;
  ULONG cLocks;
  PVOID pvData;
  SAFEARRAYBOUND rgsabound[1];  // cDims entries
} SAFEARRAY, *LPSAFEARRAY;

// fFeatures
#define FADF_AUTO 0x0001
#define FADF_STATIC 0x0002
#define FADF_EMBEDDED 0x0004
#define FADF_FIXEDSIZE 0x0010
#define FADF_RECORD 0x0020
#define FADF_HAVEIID 0x0040
#define FADF_HAVEVARTYPE 0x0080
#define FADF_BSTR 0x0100
#define FADF_UNKNOWN 0x0200
#define FADF_DISPATCH 0x0400
#define FADF_VARIANT 0x0800

extern "C" {
// Zero-filled elements; NULL for an unsupported element type, no dimensions, a null bound list or a size
// beyond 2^31 bytes.
KPL_API SAFEARRAY* SafeArrayCreate(VARTYPE vt, UINT dims, SAFEARRAYBOUND* bounds);
KPL_API SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, LONG lowerBound, ULONG elements);
// Frees every element (SysFreeString, Release, VariantClear) and the array; NULL is allowed.
// DISP_E_ARRAYISLOCKED while the data is accessed.
KPL_API HRESULT SafeArrayDestroy(SAFEARRAY* array);
// A deep copy (BSTR copies, added references, copied variants); a NULL array copies as NULL.
KPL_API HRESULT SafeArrayCopy(SAFEARRAY* array, SAFEARRAY** copy);

KPL_API UINT SafeArrayGetDim(SAFEARRAY* array);
KPL_API UINT SafeArrayGetElemsize(SAFEARRAY* array);
// `dim` counts from 1 (the first dimension given at creation); DISP_E_BADINDEX outside 1..dims.
KPL_API HRESULT SafeArrayGetLBound(SAFEARRAY* array, UINT dim, LONG* bound);
KPL_API HRESULT SafeArrayGetUBound(SAFEARRAY* array, UINT dim, LONG* bound);
// DISP_E_BADVARTYPE when the array does not know its type.
KPL_API HRESULT SafeArrayGetVartype(SAFEARRAY* array, VARTYPE* vt);

// Copies one element out: a BSTR element gives a new copy, an interface an added reference, a VARIANT a
// copy into an uninitialised VARIANT. DISP_E_BADINDEX for an index outside the bounds.
KPL_API HRESULT SafeArrayGetElement(SAFEARRAY* array, LONG* indices, void* value);
// Stores a copy of one element, freeing the one it replaces. `value` is the BSTR itself for VT_BSTR arrays,
// the interface pointer itself for VT_UNKNOWN/VT_DISPATCH, and points to the value otherwise.
KPL_API HRESULT SafeArrayPutElement(SAFEARRAY* array, LONG* indices, void* value);

// Locks the array (it cannot be destroyed meanwhile) and hands out its data.
KPL_API HRESULT SafeArrayAccessData(SAFEARRAY* array, void** data);
// E_UNEXPECTED when the array is not locked.
KPL_API HRESULT SafeArrayUnaccessData(SAFEARRAY* array);
KPL_API HRESULT SafeArrayLock(SAFEARRAY* array);
KPL_API HRESULT SafeArrayUnlock(SAFEARRAY* array);
}
