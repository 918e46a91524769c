// Umbrella header of the text module: the wide C runtime, checked formatting, code pages, CString, locales,
// FormatMessage and GUID texts.
#pragma once
#include "kpl/text/wcs.h"
#include "kpl/text/format.h"
#include "kpl/text/wprintf.h"
#include "kpl/text/codepage.h"
#include "kpl/text/cstring.h"
#include "kpl/text/localeinfo.h"
#include "kpl/text/message.h"
#include "kpl/text/guid.h"
