// How a session script's line splits into words: blanks, tabs, '#' and quotes in every position, inside quotes
// and outside, as a table; and a property over generated lines: words of any characters a quoted word may hold,
// each quoted, joined by any run of blanks and tabs, split back into the same words.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "ScriptWords.h"

namespace script_words_tests {

using host::drivehost::ScriptWords;
using Words = std::vector<std::string>;

TEST(ScriptWords, QuotesKeepBlanksTabsAndHashesInTheWordAndJoinWhatTheyTouch) {
  struct Case {
    const char* what;
    std::string line;
    Words words;
  };
  const Case cases[] = {
      {"blanks and tabs separate", "add\tp.xml  --name\t \tDrive1", {"add", "p.xml", "--name", "Drive1"}},
      {"a tab inside quotes", "name \"a\tb\" c", {"name", "a\tb", "c"}},
      {"only a tab, quoted", "\t\"\t\"\t", {"\t"}},
      {"a blank inside quotes", "\"My Project.dno\"", {"My Project.dno"}},
      {"a '#' inside quotes begins no comment", "show \"x # y\" z", {"show", "x # y", "z"}},
      {"a quoted word that begins with '#'", "\"#x\" y", {"#x", "y"}},
      {"a '#' inside a word", "fault Drive1#2", {"fault", "Drive1#2"}},
      {"a '#' right after a closing quote", "\"x\"#y", {"x#y"}},
      {"an empty quoted word then '#'", "\"\"#", {"#"}},
      {"a comment after a word", "path p.xml # after its save", {"path", "p.xml"}},
      {"a comment after a tab", "path\t#\tp.xml", {"path"}},
      {"a line that is a comment", "# \"open", {}},
      {"a quote inside a word joins its parts", "a\"b c\"d", {"ab cd"}},
      {"a quote inside quoted words closes and opens", "\"ab\"\"c\td\" e", {"abc\td", "e"}},
      {"a tab, a '#' and a quote in one quoted word", "x \"a\t#\"b\"c d\"", {"x", "a\t#bc d"}},
      {"an empty word", "answer \"\" 1", {"answer", "", "1"}},
      {"a carriage return at the end", "save p.xml\r", {"save", "p.xml"}},
      {"a carriage return inside quotes", "\"a\rb\"", {"a\rb"}},
      {"a blank line", " \t ", {}},
  };
  for (const Case& c : cases) {
    std::string problem;
    EXPECT_EQ(ScriptWords(c.line, &problem), c.words) << c.what;
    EXPECT_EQ(problem, "") << c.what;
  }
}

TEST(ScriptWords, ALineWithAQuoteLeftOpenOrANulHasNoWordsAndSaysWhy) {
  struct Case {
    std::string line;
    const char* problem;
  };
  const Case cases[] = {
      {"add \"p.xml", "a quote without its closing quote"},
      {"\"a\tb\"\"c", "a quote without its closing quote"},
      {"a\"#b", "a quote without its closing quote"},
      {std::string("add p\0.xml", 10), "a NUL character, which no name or word holds"},
      {std::string("\"a\0\"", 4), "a NUL character, which no name or word holds"},
  };
  for (const Case& c : cases) {
    std::string problem;
    EXPECT_EQ(ScriptWords(c.line, &problem), Words{}) << c.problem;
    EXPECT_EQ(problem, c.problem);
  }
}

// Any word without a quote or a NUL, written in quotes, comes back as it was, whatever blanks and tabs separate
// the words and whatever the words hold.
TEST(ScriptWords, GeneratedQuotedWordsSplitBackIntoThemselves) {
  const std::string alphabet = std::string("a#\t \r\\'Z\xC3\xA9") + "-=";
  std::mt19937 random(161);
  for (int round = 0; round < 2000; ++round) {
    Words words(random() % 5);
    std::string line(random() % 3, ' ');
    for (std::string& word : words) {
      const size_t length = random() % 6;
      for (size_t i = 0; i < length; ++i) word += alphabet[random() % alphabet.size()];
      line += "\"" + word + "\"";
      const size_t gap = 1 + random() % 3;
      for (size_t i = 0; i < gap; ++i) line += random() % 2 == 0 ? ' ' : '\t';
    }
    if (random() % 2 == 0) line += "# a comment \"";
    std::string problem;
    ASSERT_EQ(ScriptWords(line, &problem), words) << line;
    EXPECT_EQ(problem, "") << line;
  }
}

}  // namespace script_words_tests
