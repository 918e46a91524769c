// Umbrella header of the Windows subset: base types, errors, text, kernel, registry, files, time.
#pragma once
#include "kpl/base/types.h"
#include "kpl/base/errors.h"
#include "kpl/base/ids.h"
#include "kpl/base/kernel.h"
#include "kpl/base/journal.h"
#include "kpl/base/utf.h"
#include "kpl/base/journal.h"
#if __has_include("kpl/text/text.h")
#include "kpl/text/text.h"
#endif
#if __has_include("kpl/sys/sys.h")
#include "kpl/sys/sys.h"
#endif
#if __has_include("kpl/fs/fs.h")
#include "kpl/fs/fs.h"
#endif
#if __has_include("kpl/reg/reg.h")
#include "kpl/reg/reg.h"
#endif
#if __has_include("kpl/res/res.h")
#include "kpl/res/res.h"
#endif
