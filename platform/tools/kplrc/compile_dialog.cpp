// dialog and dialogex statements: DLGTEMPLATE and DLGTEMPLATEEX resources.
#include <map>
#include <optional>

#include "compiler.h"
#include "kpl/base/utf.h"
#include "kpl/res/dlgtemplate.h"
#include "styles.h"

namespace kplrc {
namespace {

using kpl::res::DialogItem;
using kpl::res::DialogTemplate;
using kpl::res::SzOrOrd;

constexpr uint32_t kDefaultControlStyle = 0x50000000;  // WS_CHILD | WS_VISIBLE

// The bounds are those of int16_t, so the cast keeps the value.
int16_t Coordinate(Line& line, const char* what) { return static_cast<int16_t>(line.Number(what, -32768, 32767)); }

// The kind of token decides the meaning: a number is an ordinal, a quoted string is a class name
// taken literally, and a bare word must be one of the six predefined classes. Quoted "BUTTON"
// therefore stays text, while bare BUTTON becomes its ordinal.
SzOrOrd ClassField(Line& line) {
  static const std::map<std::string, uint16_t> predefined = {
      {"BUTTON", kpl::res::kButtonClass},       {"EDIT", kpl::res::kEditClass},
      {"STATIC", kpl::res::kStaticClass},       {"LISTBOX", kpl::res::kListBoxClass},
      {"SCROLLBAR", kpl::res::kScrollBarClass}, {"COMBOBOX", kpl::res::kComboBoxClass}};
  // Peek leaves the token in place, so the Number, String or Word call that follows still reads
  // it.
  const Token& t = line.Peek();
  if (t.kind == TokenKind::Number) return SzOrOrd::Ordinal(static_cast<uint16_t>(line.Number("class", 1, 0xFFFF)));
  if (t.kind == TokenKind::String) {
    std::u16string name = line.String("class name");
    if (name.empty()) line.Fail("empty class name");
    return SzOrOrd::Text(std::move(name));
  }
  const std::string word = line.Word("control class");
  auto it = predefined.find(word);
  if (it == predefined.end()) line.Fail("unknown control class '" + word + "' (quote a class name)");
  return SzOrOrd::Ordinal(it->second);
}

// "text" (empty: none) or a number (an ordinal).
SzOrOrd TitleField(Line& line, const char* what) {
  if (line.Peek().kind == TokenKind::Number) return SzOrOrd::Ordinal(static_cast<uint16_t>(line.Number(what, 0, 0xFFFF)));
  std::u16string text = line.String(what);
  // In a dialog template a leading 0xFFFF announces an ordinal, so a text starting with it would
  // be read back as a number.
  if (!text.empty() && text[0] == 0xFFFF) line.Fail(std::string(what) + " cannot start with \\uFFFF");
  return SzOrOrd::Text(std::move(text));
}

// Two digits make one byte, high digit first: "0aFF" gives 0x0A, 0xFF. An empty string gives no
// bytes.
std::vector<uint8_t> HexBytes(Line& line) {
  const std::string text = kpl::Utf8FromUtf16(line.String("creation data"));
  auto digit = [&](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    // Fail must not return here, because the lambda has no value for other characters.
    line.Fail("creation data must be hexadecimal digits");
  };
  // The even length is what keeps text[i + 1] inside the string in the loop below.
  if (text.size() % 2 != 0) line.Fail("creation data needs an even number of hexadecimal digits");
  std::vector<uint8_t> bytes;
  for (size_t i = 0; i < text.size(); i += 2) bytes.push_back(static_cast<uint8_t>(digit(text[i]) * 16 + digit(text[i + 1])));
  // The template stores the size of the creation data in 16 bits.
  if (bytes.size() > 0xFFFF) line.Fail("creation data longer than 65535 bytes");
  return bytes;
}

// Class, id, title and the four coordinates come in fixed order. The keywords after them are
// optional, may come in any order, and a repeated one replaces the earlier value.
DialogItem Control(Line& line, bool extended) {
  DialogItem item;
  item.windowClass = ClassField(line);
  // Control ids have 32 bits in the extended template and 16 in the plain one.
  item.id = static_cast<uint32_t>(line.Number("control id", 0, extended ? 0xFFFFFFFFLL : 0xFFFF));
  item.title = TitleField(line, "control title");
  item.x = Coordinate(line, "x");
  item.y = Coordinate(line, "y");
  item.cx = Coordinate(line, "width");
  item.cy = Coordinate(line, "height");
  // Set before the keywords are read, so that a style keyword replaces the default as a whole. A
  // control with its own style has to name WS_CHILD and WS_VISIBLE itself if it wants them.
  item.style = kDefaultControlStyle;
  while (!line.AtEnd()) {
    if (line.Take("style")) {
      item.style = line.Flags("style", StyleValue);
    } else if (line.Take("exstyle")) {
      item.exStyle = line.Flags("extended style", ExStyleValue);
    } else if (line.Take("helpid")) {
      if (!extended) line.Fail("helpid needs a dialogex");
      item.helpId = static_cast<uint32_t>(line.Number("help id", 0, 0xFFFFFFFFLL));
    } else if (line.Take("data")) {
      item.creationData = HexBytes(line);
    } else {
      line.Fail("unexpected '" + line.Peek().text + "' in a control");
    }
  }
  return item;
}

// Reads the size and face, then optional extras up to the end of the line. Weight, italic and
// character set exist only in the extended template, so a plain dialog refuses them.
kpl::res::DialogFont Font(Line& line, bool extended) {
  kpl::res::DialogFont font;
  font.pointSize = static_cast<uint16_t>(line.Number("point size", 1, 0xFFFF));
  font.face = line.String("font face");
  if (font.face.empty()) line.Fail("empty font face");
  while (!line.AtEnd()) {
    // Tested before Take consumes the word, so that the message can still name it.
    const bool extra = line.Peek().text == "weight" || line.Peek().text == "italic" || line.Peek().text == "charset";
    if (extra && !extended) line.Fail(line.Peek().text + " needs a dialogex");
    if (line.Take("weight"))
      font.weight = static_cast<uint16_t>(line.Number("weight", 0, 1000));
    else if (line.Take("italic"))
      font.italic = 1;
    else if (line.Take("charset"))
      font.charset = static_cast<uint8_t>(line.Number("character set", 0, 255));
    else
      line.Fail("unexpected '" + line.Peek().text + "' in a font");
  }
  return font;
}

}  // namespace

// The header line gives the name and position, and the block lines fill the template in any order.
// Checks that need the whole block, such as the font against DS_SETFONT, wait until it has been
// read.
void Compiler::Dialog(Line& line, SourceFile& file, bool extended) {
  const kpl::res::ResName name = line.Name("dialog name");
  DialogTemplate d;
  d.extended = extended;
  d.x = Coordinate(line, "x");
  d.y = Coordinate(line, "y");
  d.cx = Coordinate(line, "width");
  d.cy = Coordinate(line, "height");
  line.ExpectEnd();
  // Serves twice: it reveals a second style line, and it gives the place to report when DS_SETFONT
  // turns out to have no font.
  std::optional<Location> styleLine;
  ReadBlock(file, line, [&](Line& l) {
    const std::string keyword = l.Word("a dialog line");
    if (keyword == "style") {
      if (styleLine) l.Fail("second style line");
      d.style = l.Flags("style", StyleValue);
      styleLine = l.Where();
    } else if (keyword == "exstyle") {
      d.exStyle = l.Flags("extended style", ExStyleValue);
    } else if (keyword == "helpid") {
      if (!extended) l.Fail("helpid needs a dialogex");
      d.helpId = static_cast<uint32_t>(l.Number("help id", 0, 0xFFFFFFFFLL));
    } else if (keyword == "caption") {
      d.title = l.String("caption");
    } else if (keyword == "font") {
      if (d.font) l.Fail("second font line");
      d.font = Font(l, extended);
    } else if (keyword == "menu") {
      // A numeric menu name is stored as an ordinal, any other as text.
      const kpl::res::ResName menu = l.Name("menu name");
      d.menu = menu.IsId() ? SzOrOrd::Ordinal(menu.Id()) : SzOrOrd::Text(menu.Text());
    } else if (keyword == "class") {
      // Unlike a control, a dialog takes no bare predefined class word here, only a number or a
      // quoted name.
      d.windowClass = l.Peek().kind == TokenKind::Number
                          ? SzOrOrd::Ordinal(static_cast<uint16_t>(l.Number("class", 1, 0xFFFF)))
                          : SzOrOrd::Text(l.String("class name"));
    } else if (keyword == "control") {
      // The template counts its controls in 16 bits, so the check comes before the push that would
      // make 65536.
      if (d.items.size() == 0xFFFF) l.Fail("more than 65535 controls");
      d.items.push_back(Control(l, extended));
    } else {
      l.Fail("unknown dialog line '" + keyword + "'");
    }
    l.ExpectEnd();
  });
  // The font fields are present in a template only when DS_SETFONT is set, so a font line sets the
  // bit itself. The other branch may dereference styleLine only as long as a style line is the
  // sole way for the bit to get into d.style.
  if (d.font) d.style |= DS_SETFONT;
  else if (d.style & DS_SETFONT) throw CompileError(*styleLine, "DS_SETFONT without a font line");
  std::string error;
  std::vector<uint8_t> bytes = kpl::res::BuildDialogTemplate(d, &error);
  // An empty result is how the builder reports failure, with the reason in error.
  if (bytes.empty()) line.Fail("dialog " + name.Describe() + ": " + error);
  // Type 5 is RT_DIALOG, for both the plain and the extended form.
  Add(line, kpl::res::ResName(5), name, std::move(bytes));
}

}  // namespace kplrc
