// The test page deliverable PanelProbe.dll: one page class built on CPVPanelEnum with two controls, shared by
// the deliverable and the tests that host it.
#pragma once
#include "kpl/com.h"

namespace panelprobe {

inline constexpr CLSID kPageClass = kpl::com::GuidLiteral("{7A3C5E10-2B4D-4F6A-8C9E-0D1F2A3B4C5D}");
inline constexpr char16_t kPageClassText[] = u"{7A3C5E10-2B4D-4F6A-8C9E-0D1F2A3B4C5D}";
inline constexpr UINT kPageTemplate = 101;
inline constexpr int kSpeedEdit = 1001;
inline constexpr int kEnabledCheck = 1002;

// Exports of the deliverable.
using CallsFn = const char* (*)();  // what the page's controls were told, one line each
using ClearFn = void (*)();
using CountFn = LONG (*)();         // living pages

}  // namespace panelprobe
