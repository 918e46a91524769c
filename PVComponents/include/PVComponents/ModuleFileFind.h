// The host's module-specific file finder, as the panel's help reaches it: created by class id, it resolves a
// help file name of the host's catalogue to the file's full path.
#pragma once
#include "kpl/com.h"

namespace pvpanel {

struct IModuleFileFind : IUnknown {
  // The full path of `file` into *resolved (a new string for the caller); a failure when it cannot be found.
  STDMETHOD(FindFile)(BSTR file, BSTR* resolved) PURE;
};

inline constexpr CLSID CLSID_ModuleSpecificFileFind = kpl::com::GuidLiteral("{FC7F01C4-5B25-42A1-A1D8-312149CDED4C}");
inline constexpr IID IID_IModuleFileFind = kpl::com::GuidLiteral("{429B9861-0DAD-4E45-817E-AE018E15DA03}");

}  // namespace pvpanel
