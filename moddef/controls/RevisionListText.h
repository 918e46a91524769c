// The revision lists the drive database gives the definition dialogs: decimal revisions, each closed by ";"
// ("3;5;12;"), at most 2048 characters, tokens of at most six characters. Characters after the last ";" are
// not a revision.
#pragma once
#include <string_view>
#include <vector>

inline constexpr int kMaxRevisionListLength = 2048;
inline constexpr int kMaxRevisionTokenLength = 6;
inline constexpr int kMaxRevisionsInList = 50;

// A token as a decimal integer: leading white space, one sign, then the digits up to the first other
// character; 0 when there are none. A value beyond the range of int is clamped to it.
int ConvertRevisionToken(std::u16string_view token);

struct RevisionTokens {
  std::vector<int> values;         // the converted tokens, in list order
  std::vector<int> tooLongTokens;  // 0-based positions of tokens longer than six characters (left out)
};

// The tokens of a list closed by ";" (the caller checks the list's length first).
RevisionTokens ReadRevisionTokens(std::u16string_view list);
