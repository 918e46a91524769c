// The registration of the XML document classes. The classes are always served (they are built into the
// platform, in the system library "msxml4.dll"); the registry entries are what an installation of that
// library leaves behind, and what code reads to learn which XML library version is installed.
#pragma once
#include "kpl/base/types.h"

namespace kpl::xml {

// The server path written for every document class.
inline constexpr char16_t kXmlServerPath[] = u"C:\\Windows\\System32\\msxml4.dll";

// Writes HKEY_CLASSES_ROOT\CLSID\{class} (default value: the class's description) with its subkey
// InprocServer32 (default value: kXmlServerPath, "ThreadingModel" = "Both") for both document classes.
// ERROR_SUCCESS, or the code of the first registry call that failed.
KPL_API LSTATUS RegisterXmlClasses();

}  // namespace kpl::xml
