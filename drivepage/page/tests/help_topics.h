// The plug-in's help as a user meets it: the help the platform opened (its journal), and the topics of a help
// file as the plug-in ships it, each dialog's by its help context with its title.
#pragma once
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <string>
#include <vector>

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
  static const std::regex topic(R"re(data-help-context="0x([0-9A-Fa-f]+)"><h2>([^<]*)</h2>)re");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), topic); it != std::sregex_iterator(); ++it)
    topics[std::stoul((*it)[1].str(), nullptr, 16)] = (*it)[2].str();
  return topics;
}

// The help context a dialog built from template `id` opens its topic with.
inline unsigned long DialogHelpContext(unsigned id) { return 0x20000UL + id; }

}  // namespace tarnwick_test
