// CTreeCtrl: the class-library wrapper of the tree view; each member sends the control's message.
#include "kpl/controls/treectrl.h"

KPL_IMPLEMENT_RUNTIMECLASS(CTreeCtrl, CWnd, nullptr)

CTreeCtrl::~CTreeCtrl() {
  // The wrappers only name lists that belong to the caller.
  normalList_.Detach();
  stateList_.Detach();
}

BOOL CTreeCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  return CWnd::Create(WC_TREEVIEWW, nullptr, style, rect, parent, id);
}

HTREEITEM CTreeCtrl::InsertItem(UINT mask, LPCWSTR text, int image, int selectedImage, UINT state, UINT stateMask,
                                LPARAM data, HTREEITEM parent, HTREEITEM after) {
  TVINSERTSTRUCTW insert{};
  insert.hParent = parent;
  insert.hInsertAfter = after;
  insert.item.mask = mask;
  insert.item.pszText = const_cast<LPWSTR>(text);
  insert.item.iImage = image;
  insert.item.iSelectedImage = selectedImage;
  insert.item.state = state;
  insert.item.stateMask = stateMask;
  insert.item.lParam = data;
  return InsertItem(&insert);
}

HTREEITEM CTreeCtrl::InsertItem(LPCWSTR text, HTREEITEM parent, HTREEITEM after) {
  return InsertItem(TVIF_TEXT, text, 0, 0, 0, 0, 0, parent, after);
}

HTREEITEM CTreeCtrl::InsertItem(LPCWSTR text, int image, int selectedImage, HTREEITEM parent, HTREEITEM after) {
  return InsertItem(TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE, text, image, selectedImage, 0, 0, 0, parent, after);
}

CImageList* CTreeCtrl::GetImageList(int which) const {
  auto list = reinterpret_cast<HIMAGELIST>(SendMessage(TVM_GETIMAGELIST, static_cast<WPARAM>(which)));
  if (!list) return nullptr;
  CImageList& wrapper = which == TVSIL_STATE ? stateList_ : normalList_;
  wrapper.Detach();
  wrapper.Attach(list);
  return &wrapper;
}

CImageList* CTreeCtrl::SetImageList(CImageList* list, int which) {
  auto previous = reinterpret_cast<HIMAGELIST>(SendMessage(
      TVM_SETIMAGELIST, static_cast<WPARAM>(which), reinterpret_cast<LPARAM>(list ? list->GetSafeHandle() : nullptr)));
  if (!previous) return nullptr;
  CImageList& wrapper = which == TVSIL_STATE ? stateList_ : normalList_;
  wrapper.Detach();
  wrapper.Attach(previous);
  return &wrapper;
}

CString CTreeCtrl::GetItemText(HTREEITEM item) const {
  WCHAR buffer[1024] = {};
  TVITEMW info{};
  info.mask = TVIF_TEXT;
  info.hItem = item;
  info.pszText = buffer;
  info.cchTextMax = 1024;
  return GetItem(&info) ? CString(buffer) : CString();
}

BOOL CTreeCtrl::SetItemText(HTREEITEM item, LPCWSTR text) {
  TVITEMW info{};
  info.mask = TVIF_TEXT;
  info.hItem = item;
  info.pszText = const_cast<LPWSTR>(text);
  return SetItem(&info);
}

BOOL CTreeCtrl::GetItemImage(HTREEITEM item, int& image, int& selectedImage) const {
  TVITEMW info{};
  info.mask = TVIF_IMAGE | TVIF_SELECTEDIMAGE;
  info.hItem = item;
  if (!GetItem(&info)) return FALSE;
  image = info.iImage;
  selectedImage = info.iSelectedImage;
  return TRUE;
}

BOOL CTreeCtrl::SetItemImage(HTREEITEM item, int image, int selectedImage) {
  TVITEMW info{};
  info.mask = TVIF_IMAGE | TVIF_SELECTEDIMAGE;
  info.hItem = item;
  info.iImage = image;
  info.iSelectedImage = selectedImage;
  return SetItem(&info);
}

BOOL CTreeCtrl::SetItemState(HTREEITEM item, UINT state, UINT mask) {
  TVITEMW info{};
  info.mask = TVIF_STATE;
  info.hItem = item;
  info.state = state;
  info.stateMask = mask;
  return SetItem(&info);
}

DWORD_PTR CTreeCtrl::GetItemData(HTREEITEM item) const {
  TVITEMW info{};
  info.mask = TVIF_PARAM;
  info.hItem = item;
  return GetItem(&info) ? static_cast<DWORD_PTR>(info.lParam) : 0;
}

BOOL CTreeCtrl::SetItemData(HTREEITEM item, DWORD_PTR data) {
  TVITEMW info{};
  info.mask = TVIF_PARAM;
  info.hItem = item;
  info.lParam = static_cast<LPARAM>(data);
  return SetItem(&info);
}

BOOL CTreeCtrl::GetItemRect(HTREEITEM item, LPRECT rect, BOOL textOnly) const {
  if (!rect) return FALSE;
  *reinterpret_cast<HTREEITEM*>(rect) = item;
  return static_cast<BOOL>(SendMessage(TVM_GETITEMRECT, static_cast<WPARAM>(textOnly), reinterpret_cast<LPARAM>(rect)));
}

HTREEITEM CTreeCtrl::HitTest(CPoint point, UINT* flags) const {
  TVHITTESTINFO info{};
  info.pt = point;
  HTREEITEM item = HitTest(&info);
  if (flags) *flags = info.flags;
  return item;
}
