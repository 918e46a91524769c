// Paths travel through the layer in three forms: hexadecimal path text (what the host stores in controller
// properties and what SplicePaths returns: one byte per pair of hexadecimal digits, pairs separated by exactly
// one blank, "01 00 02 1f"), counted bytes (the CIP path bytes with their count), and lists of decoded port
// segments (PathSegList.h).
#pragma once
#include <span>
#include <string>
#include <vector>

#include "kpl/base/errors.h"

// A counted byte array: the path bytes; their count is the vector's size.
using PathBytes = std::vector<BYTE>;

// The conversions work in a fixed area of 1,024 bytes: a 16-bit count and at most 1,022 path bytes.
inline constexpr size_t kPathWorkAreaSize = 1024;
inline constexpr size_t kMaxPathBytes = kPathWorkAreaSize - 2;

// Parses path text. A null text is E_INVALIDARG; a text shorter than two characters, longer than the work area
// holds, or with a pair that is not two hexadecimal digits followed by one blank (or the end; one final blank
// is tolerated) is TzE_COMM_BADPATH, refused before anything is allocated.
HRESULT PathTextToBytes(const char* text, PathBytes& bytes);

// The length of the path text of that many bytes, with its terminator (1 for no bytes).
size_t PathTextLength(size_t byteCount);

// Writes the path text of the bytes (lower-case digits) into text[0 .. length). On TzE_COMM_BUFFERTOOSMALL the
// length becomes the required length; on success it is the length written with the terminator.
HRESULT PathBytesToText(std::span<const BYTE> bytes, char* text, size_t& length);

// The path text of the bytes as a string (for traces).
std::string FormatPathText(std::span<const BYTE> bytes);
