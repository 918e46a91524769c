/*
 * Keeps two process-wide words as independent atomics, both zero at first, so threads can change
 * and read either one without a lock.
 */
#include "transport/DisplayOptions.h"

#include <atomic>

namespace {

std::atomic<DWORD> g_displayOptions{0};
std::atomic<WORD> g_sessionFlag{0};

}  // namespace

void ClearCompressedStringDisplay() { g_displayOptions.fetch_and(~kDisplayCompressedString); }
void SetCompressedStringDisplay() { g_displayOptions.fetch_or(kDisplayCompressedString); }
DWORD GetDisplayOptions() { return g_displayOptions.load(); }
WORD ExchangeSessionFlag(WORD value) { return g_sessionFlag.exchange(value); }
