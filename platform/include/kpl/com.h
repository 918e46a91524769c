// Umbrella header of the COM runtime: interfaces and identifiers, BSTR, VARIANT, SAFEARRAY, IDispatch, error
// information, apartments and activation, the ATL smart pointers and the compiler-support wrappers.
#pragma once
#include "kpl/win32.h"
#include "kpl/com/unknown.h"
#include "kpl/com/bstr.h"
#include "kpl/com/safearray.h"
#include "kpl/com/dispatch.h"
#include "kpl/com/variant.h"
#include "kpl/com/errorinfo.h"
#include "kpl/com/stream.h"
#include "kpl/com/activation.h"
#include "kpl/com/ccomptr.h"
#include "kpl/com/comutil.h"
#include "kpl/com/comerror.h"
#include "kpl/com/comptr.h"
#include "kpl/com/msgfilter.h"
#include "kpl/com/git.h"
