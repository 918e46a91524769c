/*
 * Walks the line once, with `quoted` for an open quote and `any` for a word that has begun. `any`
 * is separate from the word's text so that `""` still yields a word, while a run of blanks yields
 * none.
 */
#include "ScriptWords.h"

namespace host::drivehost {

std::vector<std::string> ScriptWords(std::string_view line, std::string* problem) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  std::vector<std::string> words;
  std::string word;
  bool quoted = false, any = false;
  for (char c : line) {
    // `a#b` stays one word, since `any` is already set at the '#'.
    if (c == '#' && !quoted && !any) break;
    if (c == '\0') {
      if (problem != nullptr) *problem = "a NUL character, which no name or word holds";
      return {};
    }
    if (c == '"') {
      quoted = !quoted;
      any = true;
    } else if ((c == ' ' || c == '\t') && !quoted) {
      if (any) words.push_back(word);
      word.clear();
      any = false;
    } else {
      word += c;
      any = true;
    }
  }
  if (quoted) {
    if (problem != nullptr) *problem = "a quote without its closing quote";
    return {};
  }
  if (any) words.push_back(word);
  return words;
}

}  // namespace host::drivehost
