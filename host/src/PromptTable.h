// The host's prompt texts, read from the data file beside the host library (HostPrompts.txt, UTF-8):
//
//   # comment
//   [1033]                                   the prompts of a locale follow (its id, decimal or 0x hex)
//   3 "%1 is not a valid value." "HostPrompts.chm" 1003
//   2 "The value is empty."                  without help: no help file, context 0
//
// One prompt a line: its id, its text, then optionally the help file (a name in the library's folder) and the
// help context. Texts are in double quotes with the escapes \" \\ \n \t and \uXXXX.
#pragma once
#include <map>
#include <string>
#include <string_view>

#include "kpl/base/types.h"

namespace host {

struct Prompt {
  std::u16string text;
  std::u16string helpFile;  // as written (a file name), empty when there is none
  LONG helpContext = 0;
};

class PromptTable {
 public:
  static constexpr LCID kFallbackLocale = 1033;

  // Reads the text of a data file. False with "line N: ..." for a malformed one (the table is then empty).
  bool Parse(std::string_view text, std::string* error = nullptr);
  // Reads the file (a Windows-form path): ERROR_SUCCESS, the error of opening it, or ERROR_INVALID_DATA for a file
  // that cannot be read whole or is malformed (`error` says why).
  DWORD Load(const std::u16string& path, std::string* error = nullptr);

  // The prompt in the locale, else in English; null when neither has it.
  const Prompt* Find(LCID locale, LONG id) const;
  bool empty() const { return locales_.empty(); }

 private:
  std::map<LCID, std::map<LONG, Prompt>> locales_;
};

}  // namespace host
