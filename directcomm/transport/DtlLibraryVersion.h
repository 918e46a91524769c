// The client library's version as the library reports it, and the version of the static part the layer
// would link.
#pragma once
#include <string>

#include "kpl/base/types.h"

// "Netwick Unknown" and four zeros until read. E_INVALIDARG without outs, 0x80042533 while the layer is not
// started, E_FAIL when DTL_VERSION fails. The text's first line break becomes a blank; the numbers are read
// from its first digit on, up to four, split at '.' or ' '.
HRESULT GetDtlLibraryVersion(std::string* text, DWORD numbers[4]);
// Under Classic, the library's version must read first; then "ostrandCE.VC140.lib : 1.10.2016.159".
HRESULT GetStaticDtlLibraryVersion(std::string* text, DWORD numbers[4]);

// Up to four numbers from the first digit of the text on, split at '.' or ' ' (the rest 0).
void ReadVersionNumbers(const std::string& text, DWORD numbers[4]);
