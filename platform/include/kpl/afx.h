// Umbrella header of the MFC subset. For now: CString and CStringA.
#pragma once
#include "kpl/win32.h"
#include "kpl/text/cstring.h"
