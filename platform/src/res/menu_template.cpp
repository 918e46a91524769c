// Menu templates (the layout is described in kpl/res/menu.h). Used by the platform and by kplrc.
#include "kpl/res/menu.h"

#include "res/bytes.h"

namespace kpl::res {
namespace {

// Converts between a tree of menu items and the flat menu template. The public functions handle
// the two header words and leave the items to WriteLevel and ReadLevel, which call themselves once
// per pop-up and keep its children directly after its text. No item count is stored: MF_END on the
// last item is what closes a level. Both directions stop at kMaxMenuDepth, and a failure at any
// depth gives up the whole result.
bool WriteLevel(ByteWriter& w, const std::vector<MenuItemTemplate>& items, int depth, std::string* error) {
  if (items.empty()) return Refuse(error, "empty menu or pop-up", false);
  if (depth > kMaxMenuDepth) return Refuse(error, "pop-ups nested too deep", false);
  for (size_t i = 0; i < items.size(); ++i) {
    const MenuItemTemplate& item = items[i];
    if (item.text.find(u'\0') != std::u16string::npos) return Refuse(error, "menu text holds a NUL character", false);
    // The end mark comes from the position and not from the caller's flags: a stray MF_END in the
    // middle would make ReadLevel close the level early.
    uint16_t flags = static_cast<uint16_t>(item.flags & ~MF_END);
    if (i + 1 == items.size()) flags |= MF_END;
    w.U16(flags);
    // A pop-up has no id word, and ReadLevel relies on the same rule to find the text.
    if (!item.IsPopup()) w.U16(item.id);
    w.WideZ(item.text);
    if (item.IsPopup() && !WriteLevel(w, item.children, depth + 1, error)) return false;
    if (!item.IsPopup() && !item.children.empty()) return Refuse(error, "a plain item with sub-items", false);
  }
  return true;
}

bool ReadLevel(ByteReader& r, std::vector<MenuItemTemplate>* items, int depth, std::string* error) {
  if (depth > kMaxMenuDepth) return Refuse(error, "pop-ups nested too deep", false);
  while (true) {
    MenuItemTemplate item;
    const uint16_t flags = r.U16();
    item.flags = static_cast<uint16_t>(flags & ~MF_END);
    if (!item.IsPopup()) item.id = r.U16();
    if (r.Failed() || !r.WideZ(&item.text)) return Refuse(error, "menu item truncated", false);
    if (item.IsPopup() && !ReadLevel(r, &item.children, depth + 1, error)) return false;
    items->push_back(std::move(item));
    // Tests the raw flags, as item.flags has lost MF_END. The test comes after the children are
    // read because they follow a pop-up even when it is the last of its level.
    if (flags & MF_END) return true;
  }
}

}  // namespace

std::vector<uint8_t> BuildMenuTemplate(const std::vector<MenuItemTemplate>& items, std::string* error) {
  ByteWriter w;
  w.U16(0);  // version
  w.U16(0);  // header size
  if (!WriteLevel(w, items, 0, error)) return {};
  return w.Take();
}

std::optional<std::vector<MenuItemTemplate>> ParseMenuTemplate(const void* data, size_t size, std::string* error) {
  using Result = std::optional<std::vector<MenuItemTemplate>>;
  ByteReader r(data, size);
  const uint16_t version = r.U16();
  const uint16_t headerSize = r.U16();
  if (r.Failed()) return Refuse<Result>(error, "menu header truncated");
  if (version != 0) return Refuse<Result>(error, "unsupported menu template version");
  // The header size counts extra bytes after the two header words; the items begin behind them.
  if (!r.Skip(headerSize)) return Refuse<Result>(error, "menu header truncated");
  std::vector<MenuItemTemplate> items;
  if (!ReadLevel(r, &items, 0, error)) return std::nullopt;
  return items;
}

}  // namespace kpl::res
