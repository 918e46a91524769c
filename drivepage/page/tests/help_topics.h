// The plug-in's help as a user meets it: the help the platform opened (its journal), and the topics of a help
// file as the plug-in ships it, each dialog's by its help context with its title.
#pragma once
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "TextScan.h"
#include "kpl/kpltest.h"

namespace tarnwick_test {

// The help the platform opened since the journal was cleared, as "HtmlHelpW: <file> command=0x.. data=..".
inline std::vector<std::string> HelpOpened() {
  std::vector<std::string> opened;
  for (const kpl::test::JournalEntry& entry : kpl::test::journal())
    if (entry.category == "help") opened.push_back(entry.api + ": " + kpl::Utf8FromUtf16(entry.text));
  return opened;
}

// The topics of the help file at `path` (the file system's path): help context -> the topic's title.
inline std::map<unsigned long, std::string> HelpTopics(const std::string& path) {
  std::ifstream in(path);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::map<unsigned long, std::string> topics;
  // Each topic: data-help-context="0x<hex digits>"><h2><title></h2>
  static constexpr std::string_view kContext = "data-help-context=\"0x";
  for (size_t at = text.find(kContext); at != std::string::npos; at = text.find(kContext, at + 1)) {
    text_scan::Cursor cursor(text, at + kContext.size());
    const std::string_view context = cursor.TakeWhile(text_scan::IsHexDigit);
    std::string_view title;
    if (context.empty() || !cursor.Take("\"><h2>") || !cursor.TakeUpTo('<', &title) || !cursor.Take("/h2>"))
      continue;
    topics[std::stoul(std::string(context), nullptr, 16)] = std::string(title);
    at = cursor.at() - 1;
  }
  return topics;
}

// The help context a dialog built from template `id` opens its topic with.
inline unsigned long DialogHelpContext(unsigned id) { return 0x20000UL + id; }

}  // namespace tarnwick_test
