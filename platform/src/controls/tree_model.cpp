/*
 * Keeps the items of a tree as a map from id to node, with the display order held apart in id
 * lists: one for the roots and one in each node for its children. Insert and Remove change the map
 * and those lists together, so an id found in a list also has a node; Walk follows the lists
 * without a check because of that. Walk goes through the items in display order, and the visible
 * list, the steps between visible items and the state dump are built on it. LayoutItem then turns
 * an item's level and its row among the visible items into rectangles.
 */
#include "controls/tree_model.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>

#include "kpl/gfx/gdi.h"
#include "controls/control_util.h"

namespace kpl::ui::controls {
namespace {

// Item handles are unique in the process, so that a handle of another tree or a deleted item is refused.
std::atomic<uint32_t> g_nextItem{0x60000000};

bool IsSpecial(HTREEITEM item) {
  return item == TVI_ROOT || item == TVI_FIRST || item == TVI_LAST || item == TVI_SORT;
}

// Red comes first, as in a web colour: RGB(255, 128, 0) gives FF8000, although the COLORREF itself
// holds red in its lowest byte.
std::u16string Hex6(COLORREF color) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%02X%02X%02X", static_cast<unsigned>(GetRValue(color)),
                static_cast<unsigned>(GetGValue(color)), static_cast<unsigned>(GetBValue(color)));
  return std::u16string(buffer, buffer + 6);
}

}  // namespace

TreeNode* TreeModel::Find(uint32_t id) {
  auto it = nodes.find(id);
  return it == nodes.end() ? nullptr : &it->second;
}

const TreeNode* TreeModel::Find(uint32_t id) const {
  auto it = nodes.find(id);
  return it == nodes.end() ? nullptr : &it->second;
}

// Id 0 and an unknown id both give the root list, so a caller that has to refuse an unknown parent
// must check it beforehand, as Insert does.
std::vector<uint32_t>& TreeModel::SiblingsOf(uint32_t parent) {
  TreeNode* node = parent ? Find(parent) : nullptr;
  return node ? node->children : roots;
}

// Both refusals come before the id counter, the map or a list is touched, so a failed insert
// leaves the model as it was.
uint32_t TreeModel::Insert(HTREEITEM parentHandle, HTREEITEM after, TreeNode node) {
  uint32_t parent = 0;
  if (parentHandle && parentHandle != TVI_ROOT) {
    if (IsSpecial(parentHandle) || !Find(ItemId(parentHandle))) return 0;
    parent = ItemId(parentHandle);
  }
  std::vector<uint32_t>& siblings = SiblingsOf(parent);
  size_t at = siblings.size();
  if (after == TVI_FIRST) {
    at = 0;
  } else if (after == TVI_SORT) {
    // Steps past equal texts, so a new "b" among a, b, b, c goes to index 3, after its equals. The
    // comparison is by UTF-16 code unit, so case counts, and the place is right only while the
    // siblings are already in order.
    at = 0;
    while (at < siblings.size() && Find(siblings[at])->text <= node.text) ++at;
  } else if (after && after != TVI_LAST && after != TVI_ROOT) {
    // The insertion point must be a child of this same parent; an item from elsewhere in the tree
    // is refused.
    auto it = std::find(siblings.begin(), siblings.end(), ItemId(after));
    if (it == siblings.end()) return 0;
    at = static_cast<size_t>(it - siblings.begin()) + 1;
  }
  const uint32_t id = g_nextItem++;
  // The caller's node may carry links or a selected bit of its own. They are replaced here,
  // because the lists hold the structure and `selected` alone tells which item is selected.
  node.parent = parent;
  node.children.clear();
  node.state &= ~static_cast<UINT>(TVIS_SELECTED);
  // `siblings` may refer to the children list inside another node. It stays valid across this call
  // because inserting into a std::map does not move existing elements.
  nodes.emplace(id, std::move(node));
  siblings.insert(siblings.begin() + static_cast<std::ptrdiff_t>(at), id);
  return id;
}

std::vector<uint32_t> TreeModel::Subtree(uint32_t id) const {
  std::vector<uint32_t> order;
  // Children are added before their parent: for item 1 with children 2 and 3, where 2 has child 4,
  // the order is 4, 2, 3, 1. An unknown id still comes back as the only entry.
  std::function<void(uint32_t)> visit = [&](uint32_t item) {
    if (const TreeNode* node = Find(item))
      for (uint32_t child : node->children) visit(child);
    order.push_back(item);
  };
  visit(id);
  return order;
}

void TreeModel::Remove(uint32_t id) {
  const TreeNode* node = Find(id);
  if (!node) return;
  auto& siblings = SiblingsOf(node->parent);
  siblings.erase(std::remove(siblings.begin(), siblings.end(), id), siblings.end());
  // The id list is complete before the first erase, since the traversal reads children lists that
  // the erases destroy. `node` must not be used once its own entry is gone.
  for (uint32_t item : Subtree(id)) {
    if (item == selected) selected = 0;
    nodes.erase(item);
  }
}

int TreeModel::Level(uint32_t id) const {
  int level = 0;
  // Counts the steps up to a root, so a root has level 0, and so does an unknown id.
  for (const TreeNode* node = Find(id); node && node->parent; node = Find(node->parent)) ++level;
  return level;
}

bool TreeModel::Expanded(uint32_t id) const {
  const TreeNode* node = Find(id);
  return node && (node->state & TVIS_EXPANDED) != 0;
}

bool TreeModel::HasChildren(uint32_t id) const {
  const TreeNode* node = Find(id);
  return node && (!node->children.empty() || node->childrenHint > 0);
}

void TreeModel::Walk(const std::function<void(uint32_t, int, bool)>& visit) const {
  std::function<void(const std::vector<uint32_t>&, int, bool)> walk = [&](const std::vector<uint32_t>& items,
                                                                           int depth, bool visible) {
    for (uint32_t id : items) {
      visit(id, depth, visible);
      // One collapsed ancestor makes everything below it not visible, yet those items are still
      // visited. The loops run over the live lists, so `visit` must not insert or remove items.
      walk(Find(id)->children, depth + 1, visible && Expanded(id));
    }
  };
  walk(roots, 0, true);
}

std::vector<uint32_t> TreeModel::VisibleItems() const {
  std::vector<uint32_t> visible;
  Walk([&](uint32_t id, int, bool shown) {
    if (shown) visible.push_back(id);
  });
  return visible;
}

uint32_t TreeModel::NextOf(uint32_t id, UINT code) const {
  const TreeNode* node = Find(id);
  auto neighbour = [&](int step) -> uint32_t {
    if (!node) return 0;
    const auto& siblings = node->parent ? Find(node->parent)->children : roots;
    auto it = std::find(siblings.begin(), siblings.end(), id);
    const auto index = (it - siblings.begin()) + step;
    return index >= 0 && index < static_cast<std::ptrdiff_t>(siblings.size()) ? siblings[static_cast<size_t>(index)] : 0;
  };
  // An item under a collapsed ancestor is not in the visible list and so has no visible neighbour:
  // the answer is 0, as it is past either end.
  auto visibleStep = [&](int step) -> uint32_t {
    const auto visible = VisibleItems();
    auto it = std::find(visible.begin(), visible.end(), id);
    if (it == visible.end()) return 0;
    const auto index = (it - visible.begin()) + step;
    return index >= 0 && index < static_cast<std::ptrdiff_t>(visible.size()) ? visible[static_cast<size_t>(index)] : 0;
  };
  switch (code) {
    case TVGN_ROOT: return roots.empty() ? 0 : roots.front();
    case TVGN_NEXT: return neighbour(1);
    case TVGN_PREVIOUS: return neighbour(-1);
    case TVGN_PARENT: return node ? node->parent : 0;
    case TVGN_CHILD:
      if (!id) return roots.empty() ? 0 : roots.front();
      return node && !node->children.empty() ? node->children.front() : 0;
    case TVGN_FIRSTVISIBLE: return roots.empty() ? 0 : roots.front();
    case TVGN_NEXTVISIBLE: return visibleStep(1);
    case TVGN_PREVIOUSVISIBLE: return visibleStep(-1);
    case TVGN_CARET: return selected;
    case TVGN_LASTVISIBLE: {
      const auto visible = VisibleItems();
      return visible.empty() ? 0 : visible.back();
    }
    default: return 0;
  }
}

void TreeModel::DumpState(std::u16string& line) const {
  line += u" items=" + Decimal(static_cast<int64_t>(nodes.size()));
  Walk([&](uint32_t id, int depth, bool visible) {
    const TreeNode& node = nodes.at(id);
    line += u" [" + Decimal(depth) + u" \"" + node.text + u"\" img=" + Decimal(node.image);
    // The state image index sits in bits 12 to 15 of the state, so 0x2000 gives 2. Index 0 means
    // no state image and is left out.
    if (const UINT stateImage = (node.state & TVIS_STATEIMAGEMASK) >> 12) line += u" state=" + Decimal(stateImage);
    if (node.state & TVIS_EXPANDED) line += u" expanded";
    if (id == selected) line += u" selected";
    if (!visible) line += u" hidden";
    if (node.drawnText != CLR_INVALID) line += u" fg=" + Hex6(node.drawnText);
    if (node.drawnBackground != CLR_INVALID) line += u" bk=" + Hex6(node.drawnBackground);
    line += u"]";
  });
}

TreeGeometry LayoutItem(const TreeModel& model, DWORD style, uint32_t id, int visibleIndex, int textWidth) {
  TreeGeometry g;
  const int top = visibleIndex * model.itemHeight;
  const int bottom = top + model.itemHeight;
  // With an indent of 19, an item at level 2 starts at 38, or at 57 with TVS_LINESATROOT; its
  // button then covers 38 to 57. A root without that style starts at 0 and gets no button
  // rectangle.
  const int x0 = model.indent * (model.Level(id) + ((style & TVS_LINESATROOT) ? 1 : 0));
  g.row = RECT{0, top, 0x7FFF, bottom};
  if (x0 >= model.indent) g.button = RECT{x0 - model.indent, top, x0, bottom};
  int x = x0;
  const TreeNode* node = model.Find(id);
  int cx = 0, cy = 0;
  // The 2 pixel gap is kept with or without a state image. From x0 = 57, a state image 16 wide
  // takes 59 to 75, a normal image 16 wide 75 to 91, and the label starts at 91.
  if (model.stateImages && node && (node->state & TVIS_STATEIMAGEMASK) &&
      ImageList_GetIconSize(model.stateImages, &cx, &cy)) {
    g.stateIcon = RECT{x + 2, top, x + 2 + cx, bottom};
    x = g.stateIcon.right;
  } else {
    x += 2;
  }
  if (model.normalImages && ImageList_GetIconSize(model.normalImages, &cx, &cy)) {
    g.icon = RECT{x, top, x + cx, bottom};
    x = g.icon.right;
  }
  g.label = RECT{x, top, x + textWidth + 4, bottom};
  return g;
}

}  // namespace kpl::ui::controls
