// Two layer-wide words set during a start and read elsewhere: the display-option word (bit 0: show
// compressed string values) and the session flag.
#pragma once
#include "kpl/base/types.h"

inline constexpr DWORD kDisplayCompressedString = 0x01;

void ClearCompressedStringDisplay();
void SetCompressedStringDisplay();
DWORD GetDisplayOptions();
// Stores the value as the session flag and answers the one before.
WORD ExchangeSessionFlag(WORD value);
