// The items of a tree view and their layout (see kpl/controls/treectrl.h for the rules): the model behind the
// window procedure of src/controls/tree.cpp, free of messages.
#pragma once
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "kpl/controls/treectrl.h"
#include "ui/control_state.h"

namespace kpl::ui::controls {

struct TreeNode {
  uint32_t parent = 0;  // 0: at the root
  std::vector<uint32_t> children;
  std::u16string text;
  int image = 0;
  int selectedImage = 0;
  UINT state = 0;
  LPARAM data = 0;
  int childrenHint = 0;  // TVIF_CHILDREN: 1 shows a button without children
  // The colours the last drawing pass drew the item with, where they differ from the defaults (else CLR_INVALID).
  COLORREF drawnText = CLR_INVALID;
  COLORREF drawnBackground = CLR_INVALID;
};

struct TreeModel final : ControlState {
  std::map<uint32_t, TreeNode> nodes;
  std::vector<uint32_t> roots;
  uint32_t selected = 0;
  HIMAGELIST normalImages = nullptr;
  HIMAGELIST stateImages = nullptr;
  int indent = 19;
  int itemHeight = 16;
  COLORREF background = CLR_INVALID;  // -1: COLOR_WINDOW
  COLORREF textColor = CLR_INVALID;   // -1: COLOR_WINDOWTEXT

  TreeNode* Find(uint32_t id);
  const TreeNode* Find(uint32_t id) const;
  // The siblings list an item belongs to.
  std::vector<uint32_t>& SiblingsOf(uint32_t parent);
  // The new item's id, or 0 when the parent or the insertion point is unknown.
  uint32_t Insert(HTREEITEM parent, HTREEITEM after, TreeNode node);
  // The item and its descendants, deepest first (the order they are deleted in).
  std::vector<uint32_t> Subtree(uint32_t id) const;
  void Remove(uint32_t id);
  int Level(uint32_t id) const;
  bool Expanded(uint32_t id) const;
  bool HasChildren(uint32_t id) const;
  // Items whose ancestors are all expanded, in display order.
  std::vector<uint32_t> VisibleItems() const;
  // Every item in display order with its depth.
  void Walk(const std::function<void(uint32_t id, int depth, bool visible)>& visit) const;
  uint32_t NextOf(uint32_t id, UINT code) const;

  void DumpState(std::u16string& line) const override;
};

// The geometry of one item, by the layout rules.
struct TreeGeometry {
  RECT row{};
  RECT button{};     // the last indent step before x0 (a button only when it has children and TVS_HASBUTTONS)
  RECT stateIcon{};  // empty when no state image shows
  RECT icon{};       // empty without normal images
  RECT label{};
};

// `visibleIndex` is the item's row; `textWidth` its label's text width in the tree's font.
TreeGeometry LayoutItem(const TreeModel& model, DWORD style, uint32_t id, int visibleIndex, int textWidth);

inline uint32_t ItemId(HTREEITEM item) { return IdFromHandle(item); }
inline HTREEITEM ItemHandle(uint32_t id) { return id ? reinterpret_cast<HTREEITEM>(HandleFromId(id)) : nullptr; }

}  // namespace kpl::ui::controls
