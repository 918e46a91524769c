// The test interfaces and classes of the stand-in page deliverable PropPageProbe.dll, shared by the
// deliverable and the tests that load it.
#pragma once
#include "kpl/com.h"

namespace probe {
struct IProbePanel;
struct IProbeExtra;
}  // namespace probe
KPL_DECLARE_UUID(probe::IProbePanel, "{3D5E7F90-A1B2-4C3D-8E4F-5A6B7C8D9E01}");
KPL_DECLARE_UUID(probe::IProbeExtra, "{3D5E7F90-A1B2-4C3D-8E4F-5A6B7C8D9E02}");

namespace probe {

// Answers which class the object is.
struct IProbePanel : IUnknown {
  STDMETHOD(GetKind)(LONG* kind) PURE;
};
// A second interface, answered only by the dual panel.
struct IProbeExtra : IUnknown {
  STDMETHOD(Twice)(LONG value, LONG* result) PURE;
};

// The panel answers IProbePanel; its registration spells the class id in lower case.
inline constexpr CLSID kPanelClass = kpl::com::GuidLiteral("{6F0D2B4A-1C3E-4A5B-8D7F-9E0A1B2C3D4E}");
inline constexpr char16_t kPanelClassText[] = u"{6f0d2b4a-1c3e-4a5b-8d7f-9e0a1b2c3d4e}";
inline constexpr char16_t kPanelDescription[] = u"Probe Panel";
inline constexpr LONG kPanelKind = 1;

// The dual panel answers IProbePanel and IProbeExtra; its registration spells the class id in upper case.
inline constexpr CLSID kDualPanelClass = kpl::com::GuidLiteral("{6F0D2B4A-1C3E-4A5B-8D7F-9E0A1B2C3D4F}");
inline constexpr char16_t kDualPanelClassText[] = u"{6F0D2B4A-1C3E-4A5B-8D7F-9E0A1B2C3D4F}";
inline constexpr char16_t kDualPanelDescription[] = u"Probe Dual Panel";
inline constexpr LONG kDualPanelKind = 2;

}  // namespace probe
