// The words of a line of a session script, as a person wrote them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace host::drivehost {

// Splits a script line into words at blanks and tabs; double quotes group words (a blank, a tab or a '#' inside
// them is the word's) and are dropped, with no escape: `""` is an empty word, and quoted and unquoted parts that
// touch make one word. A word that begins with '#' outside quotes begins a comment, to the end of the line (a '#'
// inside a word, as in a fault's Drive1#2, is the word's); a line may end in a carriage return, as a script
// written on Windows does. A line that holds a NUL (which would cut a name short) or leaves a quote open has no
// words: `problem` says why.
std::vector<std::string> ScriptWords(std::string_view line, std::string* problem = nullptr);

}  // namespace host::drivehost
