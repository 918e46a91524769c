// Tool bar resources (RT_TOOLBAR 241): version u16 (1), button width u16, button height u16, item count u16,
// then one u16 command id per item, 0 for a separator. The button images are the RT_BITMAP of the same id.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "kpl/base/types.h"

namespace kpl::res {

struct ToolBarTemplate {
  uint16_t buttonWidth = 0;
  uint16_t buttonHeight = 0;
  std::vector<uint16_t> items;  // command ids; 0 is a separator
  bool operator==(const ToolBarTemplate&) const = default;
};

KPL_API std::vector<uint8_t> BuildToolBarTemplate(const ToolBarTemplate& toolBar);
// Outside input: nothing, with the reason in `error`, when truncated or of another version.
KPL_API std::optional<ToolBarTemplate> ParseToolBarTemplate(const void* data, size_t size, std::string* error = nullptr);

}  // namespace kpl::res
