// The error information a COM object left for one of its interfaces, when the object says that interface
// reports some.
#pragma once
#include "kpl/atl.h"

// Clears *ppErrorInfo; then S_OK with the thread's error information, E_NOINTERFACE when the object does not
// report error information for `iid`, E_FAIL when there is none, or the first failing call's result.
HRESULT GetSupportedErrorInfo(IUnknown* pObject, REFIID iid, IErrorInfo** ppErrorInfo);
