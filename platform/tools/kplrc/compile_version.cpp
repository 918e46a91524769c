// version statements: the RT_VERSION resource (VS_VERSIONINFO).
#include "compiler.h"
#include "kpl/base/utf.h"
#include "kpl/res/version.h"

namespace kplrc {
namespace {

// "4.11.2.0" (one to four parts, missing ones 0) into the most and least significant double words.
void VersionNumbers(Line& line, const char* what, DWORD* ms, DWORD* ls) {
  // A version of one part may arrive as a number token and a dotted one as a word. The number is
  // turned back into text so that both go through the same loop.
  const std::string text = line.Peek().kind == TokenKind::Number ? std::to_string(line.Number(what, 0, 0xFFFF))
                                                                 : line.Word(what);
  uint32_t parts[4] = {0, 0, 0, 0};
  size_t part = 0, digits = 0;
  for (char c : text) {
    if (c == '.') {
      // No digits before a dot means a leading or doubled dot, as in "1..2". The increment refuses
      // a fifth part before parts[4] could be written.
      if (digits == 0 || ++part == 4) line.Fail(std::string("bad ") + what + " '" + text + "'");
      digits = 0;
    } else if (c >= '0' && c <= '9') {
      parts[part] = parts[part] * 10 + static_cast<uint32_t>(c - '0');
      // At most five digits keep the value below 100000, so the multiplication cannot overflow.
      // "70000" fails by its value, "000001" by its length.
      if (++digits > 5 || parts[part] > 0xFFFF) line.Fail(std::string(what) + " part out of range in '" + text + "'");
    } else {
      line.Fail(std::string("bad ") + what + " '" + text + "'");
    }
  }
  // Catches an empty text and a trailing dot, as in "4.".
  if (digits == 0) line.Fail(std::string("bad ") + what + " '" + text + "'");
  *ms = parts[0] << 16 | parts[1];
  *ls = parts[2] << 16 | parts[3];
}

// The language and code page a block name such as "040904b0" stands for.
bool BlockTranslation(const std::u16string& key, uint32_t* pair) {
  // Eight hexadecimal digits fill the 32 bits of value exactly, so the shifts below lose nothing.
  if (key.size() != 8) return false;
  uint32_t value = 0;
  for (char16_t c : key) {
    int digit = -1;
    if (c >= u'0' && c <= u'9') digit = c - u'0';
    if (c >= u'a' && c <= u'f') digit = c - u'a' + 10;
    if (c >= u'A' && c <= u'F') digit = c - u'A' + 10;
    // Leaves before pair is written, so the caller's value changes only on success.
    if (digit < 0) return false;
    // "040904b0" builds 0x040904B0; swapping the halves then gives 0x04B00409.
    value = value << 4 | static_cast<uint32_t>(digit);
  }
  *pair = value >> 16 | (value & 0xFFFF) << 16;  // language in the low word, code page in the high word
  return true;
}

}  // namespace

// A statement without a name gets the usual id VS_VERSION_INFO. Block lines fill the fixed part,
// the translations and the string tables in any order; a repeated fixed field overwrites the
// earlier one, while translations add up.
void Compiler::Version(Line& line, SourceFile& file) {
  const kpl::res::ResName name = line.AtEnd() ? kpl::res::ResName(VS_VERSION_INFO) : line.Name("version name");
  line.ExpectEnd();
  kpl::res::VersionInfo info;
  // One translation for each string block, kept apart until it is known whether the statement has
  // translation lines of its own.
  std::vector<uint32_t> derived;
  ReadBlock(file, line, [&](Line& l) {
    const std::string keyword = l.Word("a version line");
    VS_FIXEDFILEINFO& f = info.fixed;
    auto number = [&](const char* what) { return static_cast<DWORD>(l.Number(what, 0, 0xFFFFFFFFLL)); };
    if (keyword == "fileversion") {
      VersionNumbers(l, "file version", &f.dwFileVersionMS, &f.dwFileVersionLS);
    } else if (keyword == "productversion") {
      VersionNumbers(l, "product version", &f.dwProductVersionMS, &f.dwProductVersionLS);
    } else if (keyword == "fileflagsmask") {
      f.dwFileFlagsMask = number("file flags mask");
    } else if (keyword == "fileflags") {
      f.dwFileFlags = number("file flags");
    } else if (keyword == "fileos") {
      f.dwFileOS = number("file OS");
    } else if (keyword == "filetype") {
      f.dwFileType = number("file type");
    } else if (keyword == "filesubtype") {
      f.dwFileSubtype = number("file subtype");
    } else if (keyword == "translation") {
      const auto language = static_cast<uint32_t>(l.Number("language", 0, 0xFFFF));
      // Packed in the same way as BlockTranslation does it: language 0x0409 with code page 1200
      // gives 0x04B00409.
      info.translations.push_back(language | static_cast<uint32_t>(l.Number("code page", 0, 0xFFFF)) << 16);
    } else if (keyword == "block") {
      kpl::res::VersionStringTable table;
      table.key = l.String("block name");
      uint32_t pair = 0;
      if (!BlockTranslation(table.key, &pair))
        l.Fail("block name must be a language and code page in 8 hexadecimal digits, like \"040904b0\"");
      for (const auto& other : info.stringTables)
        if (other.key == table.key) l.Fail("second block \"" + kpl::Utf8FromUtf16(table.key) + "\"");
      // The rest of the block's own line is checked before the nested lines are read.
      l.ExpectEnd();
      // Each nested line is value, name, text. The name must be present and unique within its
      // block, while the text may be empty.
      ReadBlock(file, l, [&](Line& v) {
        if (!v.Take("value")) v.Fail("expected 'value' in a block");
        std::u16string key = v.String("value name");
        if (key.empty()) v.Fail("empty value name");
        for (const auto& [existing, text] : table.values)
          if (existing == key) v.Fail("second value \"" + kpl::Utf8FromUtf16(key) + "\"");
        table.values.emplace_back(std::move(key), v.String("value text"));
        v.ExpectEnd();
      });
      // Added only once the nested block has been read, in step with stringTables, so both lists
      // have the same order.
      derived.push_back(pair);
      info.stringTables.push_back(std::move(table));
    } else {
      l.Fail("unknown version line '" + keyword + "'");
    }
    l.ExpectEnd();
  });
  // Explicit translation lines replace the derived list as a whole; the two are not merged. With
  // neither lines nor blocks the list stays empty.
  if (info.translations.empty()) info.translations = derived;
  std::string error;
  std::vector<uint8_t> bytes = kpl::res::BuildVersionBlock(info, &error);
  // As with the other builders, an empty result means failure and error holds the reason.
  if (bytes.empty()) line.Fail("version: " + error);
  Add(line, kpl::res::ResName(16), name, std::move(bytes));
}

}  // namespace kplrc
