// The tree view control's window procedure: items, selection and expansion with their notifications, hit
// tests by the layout of kpl/controls/treectrl.h, mouse and keys, and the custom-draw pass.
//
// Notifications run the parent's code, which may change the tree or destroy it: after each one the model is
// looked up again and every item checked again.
#include <algorithm>

#include "gfx/textmodel.h"
#include "kpl/gfx/dc.h"
#include "kpl/gfx/metrics.h"
#include "kpl/ui/dialog_api.h"
#include "kpl/ui/input.h"
#include "controls/control_util.h"
#include "controls/tree_model.h"

namespace kpl::ui::controls {
namespace {

TreeModel* Model(HWND hwnd) { return GetControlStateAs<TreeModel>(hwnd); }

int TextWidthOf(HWND hwnd, const std::u16string& text) { return kpl::gfx::TextWidth(FontHeightOf(hwnd), text); }

void FillItem(const TreeModel& model, uint32_t id, TVITEMW& item) {
  item = TVITEMW{};
  const TreeNode* node = model.Find(id);
  item.mask = TVIF_HANDLE | TVIF_STATE | TVIF_PARAM | TVIF_IMAGE | TVIF_SELECTEDIMAGE;
  item.hItem = ItemHandle(node ? id : 0);
  if (!node) return;
  item.state = node->state;
  item.stateMask = 0xFFFF;
  item.lParam = node->data;
  item.iImage = node->image;
  item.iSelectedImage = node->selectedImage;
}

LRESULT NotifyTree(HWND hwnd, UINT code, UINT action, uint32_t oldItem, uint32_t newItem) {
  NMTREEVIEWW info{};
  info.action = action;
  if (TreeModel* model = Model(hwnd)) {
    FillItem(*model, oldItem, info.itemOld);
    FillItem(*model, newItem, info.itemNew);
  }
  return NotifyParent(hwnd, info.hdr, code);
}

void ShowAncestors(TreeModel& model, uint32_t id) {
  const TreeNode* node = model.Find(id);
  for (uint32_t parent = node ? node->parent : 0; parent; parent = model.Find(parent)->parent)
    model.Find(parent)->state |= TVIS_EXPANDED | TVIS_EXPANDEDONCE;
}

// Makes `id` (0: none) the selected item with TVN_SELCHANGINGW and TVN_SELCHANGEDW; false when refused or gone.
bool Select(HWND hwnd, uint32_t id, UINT action) {
  TreeModel* model = Model(hwnd);
  if (!model || (id && !model->Find(id))) return false;
  const uint32_t old = model->selected;
  if (old == id) {
    if (id) ShowAncestors(*model, id);
    return true;
  }
  if (NotifyTree(hwnd, TVN_SELCHANGINGW, action, old, id) != 0) return false;
  model = Model(hwnd);
  if (!model || (id && !model->Find(id))) return false;
  if (TreeNode* previous = model->Find(model->selected)) previous->state &= ~static_cast<UINT>(TVIS_SELECTED);
  model->selected = id;
  if (TreeNode* node = model->Find(id)) {
    node->state |= TVIS_SELECTED;
    ShowAncestors(*model, id);
  }
  NotifyTree(hwnd, TVN_SELCHANGEDW, action, old, id);
  return true;
}

// TVM_EXPAND: FALSE for an unknown item or one without children, or when the parent refuses.
BOOL Expand(HWND hwnd, uint32_t id, UINT code) {
  TreeModel* model = Model(hwnd);
  TreeNode* node = model ? model->Find(id) : nullptr;
  if (!node || !model->HasChildren(id)) return FALSE;
  const UINT action = code & 0x3;
  const bool expanded = (node->state & TVIS_EXPANDED) != 0;
  const bool expand = action == TVE_EXPAND || (action == TVE_TOGGLE && !expanded);
  if (action != TVE_EXPAND && action != TVE_COLLAPSE && action != TVE_TOGGLE) return FALSE;
  if (expand == expanded) return TRUE;
  const UINT notifyAction = expand ? TVE_EXPAND : TVE_COLLAPSE;
  if (NotifyTree(hwnd, TVN_ITEMEXPANDINGW, notifyAction, 0, id) != 0) return FALSE;
  model = Model(hwnd);
  node = model ? model->Find(id) : nullptr;
  if (!node) return FALSE;
  if (expand) {
    node->state |= TVIS_EXPANDED | TVIS_EXPANDEDONCE;
  } else {
    node->state &= ~static_cast<UINT>(TVIS_EXPANDED);
    // A selection inside the collapsed part moves up to the collapsed item.
    for (uint32_t up = model->Find(model->selected) ? model->Find(model->selected)->parent : 0; up;
         up = model->Find(up)->parent)
      if (up == id) {
        Select(hwnd, id, TVC_UNKNOWN);
        break;
      }
  }
  NotifyTree(hwnd, TVN_ITEMEXPANDEDW, notifyAction, 0, id);
  return TRUE;
}

// TVM_DELETEITEM: the selection moves to a neighbour (none when the whole tree goes), then TVN_DELETEITEMW
// for each item, deepest first.
BOOL Delete(HWND hwnd, HTREEITEM item) {
  TreeModel* model = Model(hwnd);
  if (!model) return FALSE;
  const bool all = item == nullptr || item == TVI_ROOT;
  const uint32_t id = all ? 0 : ItemId(item);
  if (!all && !model->Find(id)) return FALSE;
  std::vector<uint32_t> doomed;
  if (all) {
    for (uint32_t root : model->roots)
      for (uint32_t each : model->Subtree(root)) doomed.push_back(each);
  } else {
    doomed = model->Subtree(id);
  }
  if (model->selected && std::find(doomed.begin(), doomed.end(), model->selected) != doomed.end()) {
    uint32_t next = 0;
    if (!all) {
      next = model->NextOf(id, TVGN_NEXT);
      if (!next) next = model->NextOf(id, TVGN_PREVIOUS);
      if (!next) next = model->NextOf(id, TVGN_PARENT);
    }
    Select(hwnd, next, TVC_UNKNOWN);
  }
  for (uint32_t each : doomed) {
    model = Model(hwnd);
    if (!model || !model->Find(each)) continue;
    NotifyTree(hwnd, TVN_DELETEITEMW, 0, each, 0);
  }
  model = Model(hwnd);
  if (!model) return FALSE;
  if (all) {
    const std::vector<uint32_t> roots = model->roots;
    for (uint32_t root : roots) model->Remove(root);
  } else {
    model->Remove(id);
  }
  return TRUE;
}

HTREEITEM Insert(HWND hwnd, const TVINSERTSTRUCTW* insert) {
  TreeModel* model = Model(hwnd);
  if (!model || !insert) return nullptr;
  const TVITEMW& item = insert->item;
  TreeNode node;
  if ((item.mask & TVIF_TEXT) && item.pszText && item.pszText != reinterpret_cast<LPWSTR>(-1)) node.text = item.pszText;
  if (item.mask & TVIF_IMAGE) node.image = item.iImage;
  if (item.mask & TVIF_SELECTEDIMAGE) node.selectedImage = item.iSelectedImage;
  if (item.mask & TVIF_STATE) node.state = item.state & item.stateMask;
  if (item.mask & TVIF_PARAM) node.data = item.lParam;
  if (item.mask & TVIF_CHILDREN) node.childrenHint = item.cChildren;
  return ItemHandle(model->Insert(insert->hParent, insert->hInsertAfter, std::move(node)));
}

BOOL GetItem(HWND hwnd, TVITEMW* item) {
  TreeModel* model = Model(hwnd);
  const TreeNode* node = model && item ? model->Find(ItemId(item->hItem)) : nullptr;
  if (!node) return FALSE;
  if (item->mask & TVIF_TEXT) CopyOutBounded(item->pszText, item->cchTextMax, node->text);
  if (item->mask & TVIF_IMAGE) item->iImage = node->image;
  if (item->mask & TVIF_SELECTEDIMAGE) item->iSelectedImage = node->selectedImage;
  if (item->mask & TVIF_STATE) item->state = node->state & item->stateMask;
  if (item->mask & TVIF_PARAM) item->lParam = node->data;
  if (item->mask & TVIF_CHILDREN) item->cChildren = model->HasChildren(ItemId(item->hItem)) ? 1 : 0;
  return TRUE;
}

BOOL SetItem(HWND hwnd, const TVITEMW* item) {
  TreeModel* model = Model(hwnd);
  TreeNode* node = model && item ? model->Find(ItemId(item->hItem)) : nullptr;
  if (!node) return FALSE;
  if ((item->mask & TVIF_TEXT) && item->pszText && item->pszText != reinterpret_cast<LPWSTR>(-1))
    node->text = item->pszText;
  if (item->mask & TVIF_IMAGE) node->image = item->iImage;
  if (item->mask & TVIF_SELECTEDIMAGE) node->selectedImage = item->iSelectedImage;
  if (item->mask & TVIF_PARAM) node->data = item->lParam;
  if (item->mask & TVIF_CHILDREN) node->childrenHint = item->cChildren;
  if (item->mask & TVIF_STATE) {
    // Selection and expansion change only through their own messages.
    const UINT mask = item->stateMask & ~static_cast<UINT>(TVIS_SELECTED);
    node->state = (node->state & ~mask) | (item->state & mask);
  }
  return TRUE;
}

TreeGeometry GeometryOf(HWND hwnd, const TreeModel& model, uint32_t id, int row) {
  return LayoutItem(model, StyleOf(hwnd), id, row, TextWidthOf(hwnd, model.Find(id)->text));
}

bool Inside(const RECT& r, POINT p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }

void HitTest(HWND hwnd, TVHITTESTINFO& info) {
  info.flags = 0;
  info.hItem = nullptr;
  TreeModel* model = Model(hwnd);
  RECT client{};
  GetClientRect(hwnd, &client);
  const POINT p = info.pt;
  if (p.y < 0) info.flags |= TVHT_ABOVE;
  if (p.y >= client.bottom) info.flags |= TVHT_BELOW;
  if (p.x < 0) info.flags |= TVHT_TOLEFT;
  if (p.x >= client.right) info.flags |= TVHT_TORIGHT;
  if (info.flags || !model) return;
  const auto visible = model->VisibleItems();
  const size_t row = static_cast<size_t>(p.y / model->itemHeight);
  if (row >= visible.size()) {
    info.flags = TVHT_NOWHERE;
    return;
  }
  const uint32_t id = visible[row];
  const TreeGeometry g = GeometryOf(hwnd, *model, id, static_cast<int>(row));
  info.hItem = ItemHandle(id);
  if (Inside(g.stateIcon, p))
    info.flags = TVHT_ONITEMSTATEICON;
  else if (Inside(g.icon, p))
    info.flags = TVHT_ONITEMICON;
  else if (Inside(g.label, p))
    info.flags = TVHT_ONITEMLABEL;
  else if (p.x >= g.label.right)
    info.flags = TVHT_ONITEMRIGHT;
  else if (Inside(g.button, p) && (StyleOf(hwnd) & TVS_HASBUTTONS) && model->HasChildren(id))
    info.flags = TVHT_ONITEMBUTTON;
  else
    info.flags = TVHT_ONITEMINDENT;
}

BOOL ItemRect(HWND hwnd, bool textOnly, RECT* rect) {
  TreeModel* model = Model(hwnd);
  if (!model || !rect) return FALSE;
  HTREEITEM item = *reinterpret_cast<HTREEITEM*>(rect);
  const auto visible = model->VisibleItems();
  auto it = std::find(visible.begin(), visible.end(), ItemId(item));
  if (it == visible.end()) return FALSE;
  const TreeGeometry g = GeometryOf(hwnd, *model, *it, static_cast<int>(it - visible.begin()));
  RECT client{};
  GetClientRect(hwnd, &client);
  *rect = textOnly ? g.label : RECT{0, g.row.top, client.right, g.row.bottom};
  return TRUE;
}

COLORREF Effective(COLORREF chosen, int sysColor) { return chosen == CLR_INVALID ? GetSysColor(sysColor) : chosen; }

// The custom-draw pass (see kpl/controls/treectrl.h).
void DrawPass(HWND hwnd) {
  HDC dc = GetDC(hwnd);
  RECT client{};
  GetClientRect(hwnd, &client);
  NMTVCUSTOMDRAW draw{};
  draw.nmcd.dwDrawStage = CDDS_PREPAINT;
  draw.nmcd.hdc = dc;
  draw.nmcd.rc = client;
  const LRESULT answer = NotifyParent(hwnd, draw.nmcd.hdr, NM_CUSTOMDRAW);
  TreeModel* model = Model(hwnd);
  const std::vector<uint32_t> visible = model ? model->VisibleItems() : std::vector<uint32_t>();
  for (size_t row = 0; row < visible.size(); ++row) {
    model = Model(hwnd);
    TreeNode* node = model ? model->Find(visible[row]) : nullptr;
    if (!node) continue;
    const bool selected = model->selected == visible[row];
    const bool highlighted = selected && (GetFocus() == hwnd || (StyleOf(hwnd) & TVS_SHOWSELALWAYS));
    const COLORREF text = highlighted ? GetSysColor(COLOR_HIGHLIGHTTEXT) : Effective(model->textColor, COLOR_WINDOWTEXT);
    const COLORREF background = highlighted ? GetSysColor(COLOR_HIGHLIGHT) : Effective(model->background, COLOR_WINDOW);
    node->drawnText = node->drawnBackground = CLR_INVALID;
    if (!(answer & CDRF_NOTIFYITEMDRAW)) continue;
    draw = NMTVCUSTOMDRAW{};
    draw.nmcd.dwDrawStage = CDDS_ITEMPREPAINT;
    draw.nmcd.hdc = dc;
    draw.nmcd.rc = RECT{0, static_cast<LONG>(row) * model->itemHeight, client.right,
                        static_cast<LONG>(row + 1) * model->itemHeight};
    draw.nmcd.dwItemSpec = reinterpret_cast<DWORD_PTR>(ItemHandle(visible[row]));
    draw.nmcd.uItemState = (selected ? CDIS_SELECTED : 0) | (selected && GetFocus() == hwnd ? CDIS_FOCUS : 0);
    draw.nmcd.lItemlParam = node->data;
    draw.clrText = text;
    draw.clrTextBk = background;
    draw.iLevel = model->Level(visible[row]);
    NotifyParent(hwnd, draw.nmcd.hdr, NM_CUSTOMDRAW);
    model = Model(hwnd);
    node = model ? model->Find(visible[row]) : nullptr;
    if (!node) continue;
    if (draw.clrText != text) node->drawnText = draw.clrText;
    if (draw.clrTextBk != background) node->drawnBackground = draw.clrTextBk;
  }
  if (dc) ReleaseDC(hwnd, dc);
}

void MoveSelection(HWND hwnd, UINT key) {
  TreeModel* model = Model(hwnd);
  if (!model) return;
  const auto visible = model->VisibleItems();
  if (visible.empty()) return;
  auto it = std::find(visible.begin(), visible.end(), model->selected);
  const std::ptrdiff_t at = it == visible.end() ? -1 : it - visible.begin();
  const std::ptrdiff_t last = static_cast<std::ptrdiff_t>(visible.size()) - 1;
  std::ptrdiff_t target = at;
  switch (key) {
    case VK_UP: target = std::max<std::ptrdiff_t>(0, at - 1); break;
    case VK_DOWN: target = std::min(last, at + 1); break;
    case VK_HOME: target = 0; break;
    case VK_END: target = last; break;
    case VK_RIGHT:
      if (at >= 0) Expand(hwnd, visible[static_cast<size_t>(at)], TVE_EXPAND);
      return;
    case VK_LEFT:
      if (at >= 0) Expand(hwnd, visible[static_cast<size_t>(at)], TVE_COLLAPSE);
      return;
    default: return;
  }
  if (target >= 0) Select(hwnd, visible[static_cast<size_t>(target)], TVC_BYKEYBOARD);
}

POINT PointOf(LPARAM lParam) { return POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}; }

LRESULT CALLBACK TreeProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE:
      StateOf<TreeModel>(hwnd);
      break;
    case TVM_INSERTITEMW: return reinterpret_cast<LRESULT>(Insert(hwnd, reinterpret_cast<TVINSERTSTRUCTW*>(lParam)));
    case TVM_DELETEITEM: return Delete(hwnd, reinterpret_cast<HTREEITEM>(lParam));
    case TVM_EXPAND: return Expand(hwnd, ItemId(reinterpret_cast<HTREEITEM>(lParam)), static_cast<UINT>(wParam));
    case TVM_GETITEMRECT: return ItemRect(hwnd, wParam != 0, reinterpret_cast<RECT*>(lParam));
    case TVM_GETCOUNT: return static_cast<LRESULT>(StateOf<TreeModel>(hwnd).nodes.size());
    case TVM_GETINDENT: return StateOf<TreeModel>(hwnd).indent;
    case TVM_SETINDENT: StateOf<TreeModel>(hwnd).indent = std::max(0, static_cast<int>(wParam)); return 0;
    case TVM_GETIMAGELIST: {
      TreeModel& model = StateOf<TreeModel>(hwnd);
      return reinterpret_cast<LRESULT>(wParam == TVSIL_STATE ? model.stateImages : model.normalImages);
    }
    case TVM_SETIMAGELIST: {
      TreeModel& model = StateOf<TreeModel>(hwnd);
      HIMAGELIST& slot = wParam == TVSIL_STATE ? model.stateImages : model.normalImages;
      if (wParam != TVSIL_STATE && wParam != TVSIL_NORMAL) return 0;
      return reinterpret_cast<LRESULT>(std::exchange(slot, reinterpret_cast<HIMAGELIST>(lParam)));
    }
    case TVM_GETNEXTITEM:
      return reinterpret_cast<LRESULT>(ItemHandle(StateOf<TreeModel>(hwnd).NextOf(
          ItemId(reinterpret_cast<HTREEITEM>(lParam)), static_cast<UINT>(wParam))));
    case TVM_SELECTITEM: {
      const uint32_t id = ItemId(reinterpret_cast<HTREEITEM>(lParam));
      if (wParam != TVGN_CARET) return StateOf<TreeModel>(hwnd).Find(id) != nullptr;
      return Select(hwnd, id, TVC_UNKNOWN);
    }
    case TVM_GETVISIBLECOUNT: {
      RECT client{};
      GetClientRect(hwnd, &client);
      return client.bottom / StateOf<TreeModel>(hwnd).itemHeight;
    }
    case TVM_HITTEST: {
      auto* info = reinterpret_cast<TVHITTESTINFO*>(lParam);
      if (!info) return 0;
      HitTest(hwnd, *info);
      return reinterpret_cast<LRESULT>(info->hItem);
    }
    case TVM_ENSUREVISIBLE: {
      TreeModel& model = StateOf<TreeModel>(hwnd);
      const uint32_t id = ItemId(reinterpret_cast<HTREEITEM>(lParam));
      if (!model.Find(id)) return FALSE;
      ShowAncestors(model, id);
      return TRUE;
    }
    case TVM_SETITEMHEIGHT: {
      TreeModel& model = StateOf<TreeModel>(hwnd);
      const int height = static_cast<int>(static_cast<SHORT>(wParam));
      return std::exchange(model.itemHeight, height > 0 ? height : 16);
    }
    case TVM_GETITEMHEIGHT: return StateOf<TreeModel>(hwnd).itemHeight;
    case TVM_SETBKCOLOR: return static_cast<LRESULT>(std::exchange(StateOf<TreeModel>(hwnd).background, static_cast<COLORREF>(lParam)));
    case TVM_GETBKCOLOR: return static_cast<LRESULT>(StateOf<TreeModel>(hwnd).background);
    case TVM_SETTEXTCOLOR: return static_cast<LRESULT>(std::exchange(StateOf<TreeModel>(hwnd).textColor, static_cast<COLORREF>(lParam)));
    case TVM_GETTEXTCOLOR: return static_cast<LRESULT>(StateOf<TreeModel>(hwnd).textColor);
    case TVM_GETITEMSTATE: {
      const TreeNode* node = StateOf<TreeModel>(hwnd).Find(ItemId(reinterpret_cast<HTREEITEM>(wParam)));
      return node ? static_cast<LRESULT>(node->state & static_cast<UINT>(lParam)) : 0;
    }
    case TVM_GETITEMW: return GetItem(hwnd, reinterpret_cast<TVITEMW*>(lParam));
    case TVM_SETITEMW: return SetItem(hwnd, reinterpret_cast<TVITEMW*>(lParam));
    case WM_PAINT:
      DrawPass(hwnd);
      ValidateRect(hwnd, nullptr);
      return 0;
    case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_LBUTTONDOWN: {
      SetFocus(hwnd);
      TVHITTESTINFO info{PointOf(lParam), 0, nullptr};
      HitTest(hwnd, info);
      NMHDR header{};
      if (NotifyParent(hwnd, header, NM_CLICK) != 0 || !IsWindow(hwnd)) return 0;
      if (info.flags & TVHT_ONITEMBUTTON)
        Expand(hwnd, ItemId(info.hItem), TVE_TOGGLE);
      else if (info.flags & TVHT_ONITEM)
        Select(hwnd, ItemId(info.hItem), TVC_BYMOUSE);
      return 0;
    }
    case WM_LBUTTONDBLCLK: {
      TVHITTESTINFO info{PointOf(lParam), 0, nullptr};
      HitTest(hwnd, info);
      NMHDR header{};
      if (NotifyParent(hwnd, header, NM_DBLCLK) != 0 || !IsWindow(hwnd)) return 0;
      if (info.flags & (TVHT_ONITEMICON | TVHT_ONITEMLABEL)) Expand(hwnd, ItemId(info.hItem), TVE_TOGGLE);
      return 0;
    }
    case WM_RBUTTONDOWN: {
      NMHDR header{};
      NotifyParent(hwnd, header, NM_RCLICK);
      return 0;
    }
    case WM_KEYDOWN:
      MoveSelection(hwnd, static_cast<UINT>(wParam));
      return 0;
    default:
      break;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

const SystemClassRegistrar kTree({WC_TREEVIEWW, &TreeProc, CS_DBLCLKS, 0}, ClassPrecedence::Full);

}  // namespace
}  // namespace kpl::ui::controls

namespace kpl::ui {

std::vector<TreeItemInfo> TreeItems(HWND tree) {
  using namespace controls;
  std::vector<TreeItemInfo> items;
  TreeModel* model = GetControlStateAs<TreeModel>(tree);
  if (!model) return items;
  int row = 0;
  model->Walk([&](uint32_t id, int depth, bool visible) {
    const TreeNode& node = *model->Find(id);
    TreeItemInfo info;
    info.item = ItemHandle(id);
    info.text = node.text;
    info.depth = depth;
    info.image = node.image;
    info.selectedImage = node.selectedImage;
    info.stateImage = static_cast<int>((node.state & TVIS_STATEIMAGEMASK) >> 12);
    info.data = node.data;
    info.expanded = (node.state & TVIS_EXPANDED) != 0;
    info.selected = model->selected == id;
    info.visible = visible;
    info.hasChildren = model->HasChildren(id);
    if (visible) {
      const TreeGeometry g = GeometryOf(tree, *model, id, row++);
      info.row = g.row;
      info.stateIcon = g.stateIcon;
      info.icon = g.icon;
      info.label = g.label;
    }
    info.drawnText = node.drawnText != CLR_INVALID ? node.drawnText : Effective(model->textColor, COLOR_WINDOWTEXT);
    info.drawnBackground =
        node.drawnBackground != CLR_INVALID ? node.drawnBackground : Effective(model->background, COLOR_WINDOW);
    items.push_back(std::move(info));
  });
  return items;
}

}  // namespace kpl::ui
