// Menu templates (RT_MENU) in the standard binary layout: a header of two u16 zeros (version and header size),
// then the items of the menu bar: flags u16; for plain items the command id u16; the NUL-terminated UTF-16 text.
// A pop-up (MF_POPUP) has no id and is followed by its own items; MF_END marks the last item of each level.
// A separator is a plain item with flags 0, id 0 and an empty text.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "kpl/base/types.h"

#ifndef MF_GRAYED
#define MF_GRAYED 0x0001L
#endif
#ifndef MF_DISABLED
#define MF_DISABLED 0x0002L
#endif
#ifndef MF_CHECKED
#define MF_CHECKED 0x0008L
#endif
#ifndef MF_POPUP
#define MF_POPUP 0x0010L
#endif
#ifndef MF_MENUBARBREAK
#define MF_MENUBARBREAK 0x0020L
#endif
#ifndef MF_MENUBREAK
#define MF_MENUBREAK 0x0040L
#endif
#ifndef MF_END
#define MF_END 0x0080L
#endif
#ifndef MF_HELP
#define MF_HELP 0x4000L
#endif

namespace kpl::res {

struct MenuItemTemplate {
  uint16_t flags = 0;  // MF_GRAYED, MF_CHECKED, ...; MF_POPUP for pop-ups (MF_END is managed by the layout)
  uint16_t id = 0;     // plain items only
  std::u16string text;
  std::vector<MenuItemTemplate> children;  // pop-ups only
  bool IsPopup() const { return (flags & MF_POPUP) != 0; }
  bool IsSeparator() const { return !IsPopup() && id == 0 && text.empty(); }
  bool operator==(const MenuItemTemplate&) const = default;
};

// Pop-ups nest at most this deep.
inline constexpr int kMaxMenuDepth = 16;

// Empty, with the reason in `error`, for an empty menu or pop-up, a text with a NUL character, or nesting
// deeper than kMaxMenuDepth.
KPL_API std::vector<uint8_t> BuildMenuTemplate(const std::vector<MenuItemTemplate>& items, std::string* error = nullptr);
// Outside input: nothing, with the reason in `error`, for a truncated or malformed template.
KPL_API std::optional<std::vector<MenuItemTemplate>> ParseMenuTemplate(const void* data, size_t size,
                                                                      std::string* error = nullptr);

}  // namespace kpl::res
