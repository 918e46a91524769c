// The texts of the language choice both comparison engines offer when the drive's language differs from the
// workstation's.
#pragma once
#include "kpl/win32.h"

// The heading: the languages differ, the drive's language is locked, or the drive lacks the workstation's.
inline constexpr UINT kMsgLanguageDiffers = 8214;
inline constexpr UINT kMsgLanguageLocked = 8220;
inline constexpr UINT kMsgLanguageNotInDrive = 8221;
inline constexpr UINT kMsgLanguageChoicesHeading = 8215;
// Choice 1 writes the workstation's language into the drive; choices 2 and 3 keep the drive's language and
// show the device properties from the drive (its language) or from the project (the workstation's).
inline constexpr UINT kMsgWriteLanguageToDrive = 8216;
inline constexpr UINT kMsgKeepLanguageShowIn = 8217;
