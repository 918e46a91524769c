// Bytes as hexadecimal trace lines.
#pragma once
#include <cstddef>

#include "kpl/base/types.h"

// Each run of 25 bytes as a new trace line, "%02x " per byte.
void as_OutputHexBytes(const BYTE* bytes, size_t count);
