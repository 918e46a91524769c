// The edition words of the layer: the detected edition (set once a process, at the layer's first splice), the
// current edition (the one bound, or to be bound), and the edition source flags that say how it was chosen.
// Atomic words: forwarders read the current edition from any thread while a start or stop switches it.
#pragma once
#include "kpl/base/types.h"

// Source flags: exactly one of the five source bits is set; 0x20 is independent.
inline constexpr DWORD kSourceDefault = 0x01;
inline constexpr DWORD kSourceExplicit = 0x02;
inline constexpr DWORD kSourceInitRecord = 0x04;
inline constexpr DWORD kSourceEditionFile = 0x08;
inline constexpr DWORD kSourceRuntime = 0x10;
inline constexpr DWORD kSourceViaMemoryMap = 0x20;

DWORD DetectedEdition();
void SetDetectedEdition(DWORD edition);
DWORD CurrentEdition();
void SetCurrentEdition(DWORD edition);

DWORD EditionFlags();
// Replaces the whole word (switching keeps the caller's flags across an unload with it).
void SetEditionFlags(DWORD flags);
// Sets one source bit, clearing the other four and keeping 0x20.
void SetEditionSource(DWORD sourceBit);
void AddViaMemoryMap();
