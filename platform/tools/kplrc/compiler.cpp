// kplrc source format: the readable form of a module's resources (see also FORMAT.md).
//
// A source is UTF-8 text read line by line. Tokens are separated by blanks: numbers (decimal or 0x hex,
// optionally negative), words (names, keywords), quoted texts ("..." with the escapes \n \r \t \\ \" \uXXXX),
// and '|' joining style names. '#' starts a comment that runs to the end of the line. Each line is one
// statement; a block statement takes the lines up to its "end". A <name> is a number 1..65535, an
// identifier, or a quoted text. File names are relative to the source's folder.
//
//   language <langid>                        language of the resources that follow in this file (default 0)
//   string <id> "<text>"                     string table entry, id 0..65535
//   dialog <name> <x> <y> <cx> <cy>          DLGTEMPLATE; "dialogex" for DLGTEMPLATEEX; lines up to "end":
//     style <flags>  exstyle <flags>  caption "<text>"  menu <name>  class <number|"text">
//     font <points> "<face>" [weight <n>] [italic] [charset <n>]   (sets DS_SETFONT; the rest: dialogex only)
//     helpid <n>                                                    (dialogex only)
//     control <class> <id> <title> <x> <y> <cx> <cy> [style <flags>] [exstyle <flags>] [helpid <n>]
//             [data "<hex digits>"]
//       class: BUTTON EDIT STATIC LISTBOX SCROLLBAR COMBOBOX, a number (ordinal) or "class name";
//       title: "text" or a number (an ordinal, e.g. an icon id); style defaults to WS_CHILD|WS_VISIBLE.
//   menu <name>                              lines up to "end": item <id> "<text>" [flags], separator,
//                                            popup "<text>" [flags] ... end; flags: grayed disabled checked
//                                            menubreak menubarbreak help
//   toolbar <name> <width> <height>          lines up to "end": bitmap <image>, button <id>, separator
//   bitmap <name> <image>                    <image>: "<file.bmp>" or solid <width> <height> <rgb>
//   icon <name> "<file.ico>" | icon <name> solid <side> <rgb>
//   avi <name> "<file.avi>" | avi <name> frames <count> <width> <height>
//   version [<name>]                         (name 1 by default) lines up to "end":
//     fileversion <a.b.c.d>  productversion <a.b.c.d>  fileflagsmask/fileflags/fileos/filetype/filesubtype <n>
//     block "<langcp>" ... end  with lines  value "<key>" "<text>"
//     translation <langid> <codepage>        (default: one per block, from the block's name)
//   registry <name> "<file>"                 type "REGISTRY", the file's bytes as they are
//   typelib <name> "<file>"                  type "TYPELIB", the file's bytes as they are
#include "compiler.h"

#include <fstream>
#include <iterator>

#include "kpl/base/utf.h"
#include "kpl/res/strings.h"

namespace kplrc {

using kpl::res::ResName;

void Compiler::CompileFile(const std::string& path) {
  SourceFile file(path);
  inputs_.insert(path);
  language_ = 0;
  Line line;
  while (file.Next(&line)) {
    const std::string keyword = line.Word("a statement");
    if (keyword == "language") {
      language_ = static_cast<LANGID>(line.Number("language", 0, 0xFFFF));
      line.ExpectEnd();
    } else if (keyword == "string") {
      String(line);
    } else if (keyword == "dialog" || keyword == "dialogex") {
      Dialog(line, file, keyword == "dialogex");
    } else if (keyword == "menu") {
      Menu(line, file);
    } else if (keyword == "toolbar") {
      ToolBar(line, file);
    } else if (keyword == "bitmap") {
      Bitmap(line, file);
    } else if (keyword == "icon") {
      Icon(line, file);
    } else if (keyword == "avi") {
      Avi(line, file);
    } else if (keyword == "version") {
      Version(line, file);
    } else if (keyword == "registry") {
      RawFile(line, file, u"REGISTRY");
    } else if (keyword == "typelib") {
      RawFile(line, file, u"TYPELIB");
    } else {
      line.Fail("unknown statement '" + keyword + "'");
    }
  }
}

void Compiler::String(Line& line) {
  const auto id = static_cast<uint16_t>(line.Number("string id", 0, 0xFFFF));
  std::u16string text = line.String("string text");
  line.ExpectEnd();
  auto& table = strings_[language_];
  auto it = table.find(id);
  if (it != table.end()) line.Fail("string " + std::to_string(id) + " already defined at " + it->second.second.Text());
  table.emplace(id, std::make_pair(std::move(text), line.Where()));
}

namespace {
// "dialog 101", "REGISTRY 101", for messages.
std::string Describe(const ResName& type, const ResName& name) {
  static const std::map<uint16_t, const char*> kinds = {{2, "bitmap"}, {3, "icon image"}, {4, "menu"},
                                                        {5, "dialog"}, {14, "icon"},      {16, "version"},
                                                        {241, "tool bar"}};
  auto it = type.IsId() ? kinds.find(type.Id()) : kinds.end();
  const std::string kind = it != kinds.end() ? it->second : "resource of type " + type.Describe();
  return kind + " " + name.Describe();
}
}  // namespace

void Compiler::Add(const Line& line, const ResName& type, const ResName& name, std::vector<uint8_t> data) {
  for (const Defined& d : defined_)
    if (d.language == language_ && d.type == type && d.name == name)
      line.Fail(Describe(type, name) + " already defined at " + d.where.Text());
  if (!writer_.Add(type, name, language_, std::move(data))) line.Fail("resource " + name.Describe() + " not valid");
  defined_.push_back({type, name, language_, line.Where()});
}

std::vector<uint8_t> Compiler::ReadInput(const Line& line, const SourceFile& file, const std::u16string& name) {
  if (name.empty()) line.Fail("empty file name");
  const std::string utf8 = kpl::Utf8FromUtf16(name);
  const std::string path = utf8[0] == '/' ? utf8 : file.Folder() + "/" + utf8;
  std::ifstream in(path, std::ios::binary);
  if (!in) line.Fail("cannot read '" + utf8 + "'");
  inputs_.insert(path);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void Compiler::RawFile(Line& line, const SourceFile& file, const char16_t* type) {
  const ResName name = line.Name("resource name");
  const std::u16string fileName = line.String("file name");
  line.ExpectEnd();
  Add(line, ResName(type), name, ReadInput(line, file, fileName));
}

std::vector<uint8_t> Compiler::Image() {
  for (const auto& [language, table] : strings_) {
    std::map<uint16_t, std::u16string> texts;
    for (const auto& [id, entry] : table) texts.emplace(id, entry.first);
    std::string error;
    auto blocks = kpl::res::BuildStringBlocks(texts, &error);
    if (blocks.empty() && !texts.empty()) {
      const Location& where = table.begin()->second.second;
      throw CompileError(where, "string table: " + error);
    }
    for (auto& [blockId, bytes] : blocks) writer_.Add(ResName(6), ResName(blockId), language, std::move(bytes));
  }
  strings_.clear();
  return writer_.Image();
}

}  // namespace kplrc
