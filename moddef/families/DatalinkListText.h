// The datalink list texts of the drive database ("p1,p2,"): one list per datalink and direction, the first word's
// parameter then the second's; and the 21-word static-assembly link lists of the embedded-controller drive. The reader keeps two numbers and counts the rest, so that a longer text is
// noticed (and traced by the caller) instead of spilling into another datalink.
#pragma once
#include <array>
#include <string_view>

namespace std_drive {

struct DatalinkListWords {
  std::array<int, 2> words{};  // 0 where the text holds no number
  int numbersRead = 0;         // pieces taken into `words` (0 to 2)
  int numbersIgnored = 0;      // pieces after the second
};

// Splits at commas; each piece is read as a decimal number from its leading digits (an optional sign, then
// digits; anything else reads as 0; values beyond the int range are clamped). An empty piece after the last
// comma is no number. Reads nothing past the text.
DatalinkListWords ReadDatalinkListText(std::u16string_view text);
// The same reading into `numbers`, at most `capacity` of them: how many were read; the pieces beyond are counted
// in `ignored` (when given).
int ReadDatalinkListNumbers(std::u16string_view text, int* numbers, int capacity, int* ignored);

// The text a list is written with: "%d,%d,".
std::u16string FormatDatalinkListText(int first, int second);

// The static-assembly link lists of the embedded-controller drive: one number per word, 21 words a direction.
inline constexpr int kStaticAssemblyWords = 21;
struct StaticAssemblyListWords {
  std::array<int, kStaticAssemblyWords> words{};  // 0 where the text holds no number
  int numbersRead = 0;                            // pieces taken into `words` (0 to 21)
  int numbersIgnored = 0;                         // pieces after the 21st
};

// Read as ReadDatalinkListText does, keeping 21 numbers.
StaticAssemblyListWords ReadStaticAssemblyListText(std::u16string_view text);

// "%d," for each of the 21 words in order.
std::u16string FormatStaticAssemblyListText(const std::array<int, kStaticAssemblyWords>& words);

// Orders choice texts without regard to case: both texts lower-cased character by character (ASCII letters),
// then compared by character code.
struct CaseBlindLess {
  bool operator()(std::u16string_view left, std::u16string_view right) const;
};

}  // namespace std_drive
