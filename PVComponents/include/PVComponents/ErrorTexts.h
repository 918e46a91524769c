// Identifiers and error codes as texts and back, rich error information of COM objects, interface pointer
// checks, the controller's online modes, thousandths, and unset 16-bit words.
#pragma once
#include "kpl/afx.h"
#include "kpl/com.h"

// The registry form "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" (upper-case hex digits).
CString GuidToString(REFGUID guid);
// A braced GUID text or a registered ProgID, of at most 63 characters; `guid` is changed only on success.
// E_INVALIDARG for a null or longer text, else the conversion's result (CO_E_CLASSSTRING for an unknown one).
HRESULT StringToGuid(LPCWSTR text, GUID& guid);
// The thread's error information for a failure of `iid` on `object`: S_OK and the error object;
// E_NOINTERFACE when the interface does not report error information; E_FAIL when there is none; the failing
// HRESULT of asking the object for ISupportErrorInfo; E_POINTER for null pointers.
HRESULT GetInterfaceErrorInfo(IUnknown* object, REFIID iid, IErrorInfo** errorInfo);
// The description of the error information the last failed call left on this thread (taken: the thread holds
// none afterwards); empty without one.
CString TakeThreadErrorDescription();
// The system's text for the thread's last error, without trailing line breaks and other control characters;
// "Unknown error 0x<code>" when the system has none. The last error is left as it was.
CString GetLastErrorText();
// "0x" and the code in upper-case hex without leading zeros ("0x80004005").
CString HResultToText(HRESULT hr);
bool IsSucceeded(HRESULT hr);
// True for a pointer; a null pointer is logged ("Error: Interface pointer check failed!") and gives false.
bool InterfaceIsValid(const IUnknown* pointer);
// Controller modes 1 to 6 are online.
bool IsControllerModeOnline(int mode);
float ScaleFromThousandths(int value);
// Truncated toward zero; a value beyond the int range gives the nearest end, NaN gives 0.
int ScaleToThousandths(float value);
// The low 16 bits are all ones (the "not set" value of 16-bit identity fields).
bool IsWordUnset(int value);
