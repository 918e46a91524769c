// Tool bar resources (the layout is described in kpl/res/toolbar.h). Used by the platform and by kplrc.
#include "kpl/res/toolbar.h"

#include "res/bytes.h"

namespace kpl::res {

// Writes and reads tool bar resources: four 16-bit words for version, button width, button height
// and item count, then one word per item. Both functions depend on the same field order, so a
// change to one needs the same change in the other.
std::vector<uint8_t> BuildToolBarTemplate(const ToolBarTemplate& toolBar) {
  ByteWriter w;
  w.U16(1);
  w.U16(toolBar.buttonWidth);
  w.U16(toolBar.buttonHeight);
  w.U16(static_cast<uint16_t>(toolBar.items.size()));
  for (uint16_t id : toolBar.items) w.U16(id);
  return w.Take();
}

std::optional<ToolBarTemplate> ParseToolBarTemplate(const void* data, size_t size, std::string* error) {
  using Result = std::optional<ToolBarTemplate>;
  ByteReader r(data, size);
  const uint16_t version = r.U16();
  ToolBarTemplate toolBar;
  toolBar.buttonWidth = r.U16();
  toolBar.buttonHeight = r.U16();
  const uint16_t count = r.U16();
  if (r.Failed()) return Refuse<Result>(error, "tool bar header truncated");
  if (version != 1) return Refuse<Result>(error, "unsupported tool bar version");
  // Checked before the loop, so a count beyond the data adds no items: a count of 3 needs 6 bytes
  // left.
  if (size_t{count} * 2 > r.Remaining()) return Refuse<Result>(error, "tool bar items truncated");
  for (uint16_t i = 0; i < count; ++i) toolBar.items.push_back(r.U16());
  return toolBar;
}

}  // namespace kpl::res
