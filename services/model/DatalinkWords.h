// The reading of the drive database's datalink and static-assembly list texts: decimal parameter numbers
// separated by commas ("300,301,"), each read as _wtoi reads it. A list fills a fixed layout of words (two
// per datalink, sixteen for a communication module, twenty-one for a static assembly); numbers beyond the
// layout are not taken, and words the text does not fill keep what they held.
#pragma once
#include <string_view>
#include <vector>

namespace drive_model {

// The numbers of the text in order, at most `nMaxNumbers`. A field is the text between two commas; the
// empty remainder after a final comma is no field, an empty field between commas reads as 0.
std::vector<int> ReadListNumbers(std::u16string_view text, int nMaxNumbers);

// Fills pnWords[0 .. nWordCount - 1] from the text, first word first; returns how many words it filled.
int FillListWords(std::u16string_view text, int* pnWords, int nWordCount);

}  // namespace drive_model
