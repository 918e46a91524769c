// Floating-point values as display text that reads back to exactly the same bits, found by the layer's
// precision search (the fixed form with up to three fewer fraction digits than its magnitude allows, the
// exponent form with four precisions), in a fixed form ("1.5", "0.1", "996776576") or an exponent form with
// a fixed mantissa width and a three-digit exponent ("1.00000000e+020"), and the spellings of infinities and NaNs the layer's logs have always shown
// ("1.#QNAN", "1.$"). The text never depends on the process locale.
#pragma once
#include <string>

#include "kpl/base/types.h"

// Flags of the value format word that only the floating-point formatter reads.
inline constexpr WORD kFloatExponentForm = 0x4000;   // always the exponent form
inline constexpr WORD kFloatFullPrecision = 0x8000;  // the fixed form keeps its zeros up to the full precision

// The text of the value at `value`, read in the width of the format word's size code: 1 and 2 are shown as
// raw bits ("8 Bit Float Value %02x"), 3 is a 32-bit float, 4 and 14 a 64-bit float. Empty for any other
// size code.
std::string FormatFloatText(const void* value, WORD formatWord);
