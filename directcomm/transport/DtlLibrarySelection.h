// Switching the bound edition, the load report, the stop of the binding, and the edition and flag queries
// of the rest of the layer.
#pragma once
#include <string>

#include "kpl/base/types.h"

// The answer of a selection when no edition can be selected.
inline constexpr DWORD kNoEditionSelectable = 0x0BADBEEF;

// Switch to the edition's library: the missing-entry count (0 when complete), or 86 when no edition is
// installed. Selecting the bound edition again reports "Already " and keeps the count.
DWORD SelectClassicLibrary(bool explicitInit, bool fromInitRecord);
DWORD SelectEnterpriseLibrary(bool explicitInit, bool fromInitRecord);
// Code 1 or 2 with (explicit, !explicit); 0x0BADBEEF for other codes.
DWORD SelectLibraryByEdition(DWORD edition, bool explicitInit);

// The load report into the buffer when the text is shorter than *length (the buffer zeroed first); *length
// becomes the text's length in any case.
void CopyLoadReport(char* buffer, DWORD* length);
std::string GetLoadReportText();

// The per-call stop has nothing of the binding to release.
void ShutdownCLibraryWrapperManager();
// The layer's stop: unloads and deletes the manager (the library stays mapped), with its console text.
void ShutdownWrapperManager();

bool IsClassicEdition();
bool IsEnterpriseEdition();
// "Netwick Enterprise" under the Enterprise edition, else "Netwick API".
const char* GetEditionServerName();

// Flag queries: 0 while no manager exists.
BOOL IsEditionExplicitlyInitialized();
BOOL IsEditionFromInitInfo();
BOOL IsEditionFromRuntimeConfiguration();
BOOL IsEditionViaMemoryMap();
// Flag setters: a source bit (clearing the other source bits, keeping 0x20), or only 0x20.
void SetEditionSourceDefault();
void SetEditionSourceEditionFile();
void SetEditionSourceRuntime();
void SetEditionViaMemoryMap();
