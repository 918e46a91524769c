// Texts of the page-driven comparison in the plug-in's language resources (besides the comparison thread's).
#pragma once
#include "kpl/win32.h"

inline constexpr UINT kMsgModuleNotReady = 191;
inline constexpr UINT kCaptionInitializing = 197;
inline constexpr UINT kCaptionVerifyingConfiguration = 198;
inline constexpr UINT kMsgUserCancelled = 208;
// A question of the run that no page could show.
inline constexpr UINT kMsgQuestionNotShown = 8961;
