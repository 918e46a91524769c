// menu and toolbar statements: RT_MENU templates and RT_TOOLBAR resources with their bitmaps.
#include "compiler.h"
#include "kpl/res/menu.h"
#include "kpl/res/toolbar.h"

namespace kplrc {
namespace {

using kpl::res::MenuItemTemplate;

// Reads up to the end of the line, so callers need no end check of their own after it. Flags
// combine in any order: "grayed checked" gives 0x1 | 0x8 = 0x9.
uint16_t ItemFlags(Line& line) {
  uint16_t flags = 0;
  while (!line.AtEnd()) {
    const std::string word = line.Word("a menu flag");
    if (word == "grayed") flags |= MF_GRAYED;
    else if (word == "disabled") flags |= MF_DISABLED;
    else if (word == "checked") flags |= MF_CHECKED;
    else if (word == "menubreak") flags |= MF_MENUBREAK;
    else if (word == "menubarbreak") flags |= MF_MENUBARBREAK;
    else if (word == "help") flags |= MF_HELP;
    else line.Fail("unknown menu flag '" + word + "'");
  }
  return flags;
}

// Reads the block that belongs to opener and appends its entries in source order. A pop-up calls
// this again for its own block, so its children are complete before it is appended itself.
void MenuItems(SourceFile& file, const Line& opener, std::vector<MenuItemTemplate>* items, int depth) {
  ReadBlock(file, opener, [&](Line& l) {
    const std::string keyword = l.Word("a menu line");
    MenuItemTemplate item;
    if (keyword == "item") {
      // Ids start at 1, so 0 is refused as a command.
      item.id = static_cast<uint16_t>(l.Number("command id", 1, 0xFFFF));
      item.text = l.String("item text");
      item.flags = ItemFlags(l);
    } else if (keyword == "separator") {
      // Nothing is filled in: a separator is an item left in its default state, and
      // BuildMenuTemplate has to recognise it by that.
      l.ExpectEnd();
    } else if (keyword == "popup") {
      // Depth 0 is the menu itself. Testing before the recursive call bounds both the nesting and
      // the stack used here.
      if (depth >= kpl::res::kMaxMenuDepth) l.Fail("pop-ups nested too deep");
      item.text = l.String("pop-up text");
      item.flags = ItemFlags(l) | MF_POPUP;
      // The children go into the local item, which is moved into the list only after this call has
      // returned.
      MenuItems(file, l, &item.children, depth + 1);
      if (item.children.empty()) l.Fail("empty pop-up");
    } else {
      l.Fail("unknown menu line '" + keyword + "'");
    }
    items->push_back(std::move(item));
  });
}

}  // namespace

// The header line holds only the name. Errors found while building the template are reported at
// that line, since they concern the menu as a whole.
void Compiler::Menu(Line& line, SourceFile& file) {
  const kpl::res::ResName name = line.Name("menu name");
  line.ExpectEnd();
  std::vector<MenuItemTemplate> items;
  MenuItems(file, line, &items, 0);
  std::string error;
  std::vector<uint8_t> bytes = kpl::res::BuildMenuTemplate(items, &error);
  if (bytes.empty()) line.Fail("menu " + name.Describe() + ": " + error);
  Add(line, kpl::res::ResName(4), name, std::move(bytes));
}

// Produces two resources under the same name, the RT_TOOLBAR list of buttons and the RT_BITMAP
// with their images, so the name must not also be used by a bitmap statement.
void Compiler::ToolBar(Line& line, SourceFile& file) {
  const kpl::res::ResName name = line.Name("tool bar name");
  kpl::res::ToolBarTemplate toolBar;
  toolBar.buttonWidth = static_cast<uint16_t>(line.Number("button width", 1, 0xFFFF));
  toolBar.buttonHeight = static_cast<uint16_t>(line.Number("button height", 1, 0xFFFF));
  line.ExpectEnd();
  std::vector<uint8_t> bitmap;
  ReadBlock(file, line, [&](Line& l) {
    const std::string keyword = l.Word("a tool bar line");
    if (keyword == "button") {
      toolBar.items.push_back(static_cast<uint16_t>(l.Number("command id", 1, 0xFFFF)));
    } else if (keyword == "separator") {
      // A 0 in the list marks a separator, which is why button ids start at 1. Button 100,
      // separator, button 101 becomes 100, 0, 101.
      toolBar.items.push_back(0);
    } else if (keyword == "bitmap") {
      // An empty vector doubles as the sign that no bitmap line has been read yet.
      if (!bitmap.empty()) l.Fail("second bitmap line");
      bitmap = BitmapData(l, file);
    } else {
      l.Fail("unknown tool bar line '" + keyword + "'");
    }
    l.ExpectEnd();
  });
  if (bitmap.empty()) line.Fail("tool bar " + name.Describe() + " without a bitmap line");
  // Separators count as items too, and the limit is that of a 16-bit count.
  if (toolBar.items.size() > 0xFFFF) line.Fail("tool bar with more than 65535 items");
  // Nothing is added until the whole block has passed its checks.
  Add(line, kpl::res::ResName(241), name, kpl::res::BuildToolBarTemplate(toolBar));
  Add(line, kpl::res::ResName(2), name, std::move(bitmap));
}

}  // namespace kplrc
