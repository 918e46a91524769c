// Windows-1252, the 8-bit code page of the system (D-9), for the C runtime's 8-bit text streams and
// narrow file names.
// Integrator: the text module's code-page functions replace these once it is merged.
#pragma once
#include <string>
#include <string_view>

namespace kpl::fs {

char16_t WidenCp1252(unsigned char byte);
// The byte for a character, or -1 when 1252 has none.
int NarrowCp1252(char16_t c);
std::u16string WidenCp1252(std::string_view text);

}  // namespace kpl::fs
