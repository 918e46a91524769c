// Image lists: per image, the bitmap it came from and its place in that bitmap.
#include "kpl/controls/imagelist.h"

#include <map>
#include <mutex>

#include "kpl/base/errors.h"
#include "kpl/res/image.h"

KPL_IMPLEMENT_RUNTIMECLASS(CImageList, CObject, nullptr)

namespace kpl::ui {
namespace {

// An image is represented by a name, not by pixels. cx is the width AddImages uses to split a
// bitmap strip into images.
struct ImageList {
  int cx = 0;
  int cy = 0;
  UINT flags = 0;
  std::vector<std::u16string> images;
};

// `lock` guards both the map and `next`; each function that reads or changes a list holds it while
// doing so.
struct Lists {
  std::mutex lock;
  std::map<uint32_t, ImageList> byId;
  uint32_t next = 0x50000000;  // apart from windows, drawing objects and kernel handles
};

Lists& TheLists() {
  // Allocated once and never deleted, so the lists stay usable while other static objects are
  // destroyed at exit.
  static auto* lists = new Lists;
  return *lists;
}

uint32_t IdOf(HIMAGELIST list) { return IdFromHandle(list); }

int AddImages(HIMAGELIST handle, HBITMAP image) {
  SIZE size{};
  // The bitmap's size and source are read before the lock is taken, so the lock covers only the
  // list's own data.
  if (!kpl::gfx::BitmapSize(image, size)) return -1;
  const std::u16string source = kpl::gfx::BitmapSource(image);
  Lists& lists = TheLists();
  std::lock_guard<std::mutex> guard(lists.lock);
  auto it = lists.byId.find(IdOf(handle));
  if (it == lists.byId.end()) return -1;
  ImageList& list = it->second;
  // A strip is cut by whole widths: a 70 pixel bitmap in a list 16 wide gives 4 images, named with
  // "#0" to "#3", and the last 6 pixels count for nothing. A bitmap that yields a single image
  // keeps its plain source name. ImageList_Create refuses a width of 0, so the division is
  // defined.
  const int count = size.cx >= list.cx ? size.cx / list.cx : 1;
  // The index of the first new image is the count before the loop, and it is the result callers
  // use to refer to the strip.
  const int first = static_cast<int>(list.images.size());
  for (int i = 0; i < count; ++i) {
    std::u16string name = source;
    if (count > 1) {
      std::string index = "#" + std::to_string(i);
      name += std::u16string(index.begin(), index.end());
    }
    list.images.push_back(std::move(name));
  }
  return first;
}

}  // namespace

// Returns a copy made under the lock, which later changes to the list do not affect. An unknown
// handle gives an empty vector.
std::vector<std::u16string> ImageListSources(HIMAGELIST handle) {
  Lists& lists = TheLists();
  std::lock_guard<std::mutex> guard(lists.lock);
  auto it = lists.byId.find(IdOf(handle));
  return it == lists.byId.end() ? std::vector<std::u16string>() : it->second.images;
}

}  // namespace kpl::ui

using kpl::ui::TheLists;

extern "C" {

HIMAGELIST ImageList_Create(int cx, int cy, UINT flags, int initial, int grow) {
  // `initial` and `grow` are checked for sign only; the vector grows as images are added.
  if (cx <= 0 || cy <= 0 || cx > kpl::res::kMaxImageSide || cy > kpl::res::kMaxImageSide || initial < 0 || grow < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto& lists = TheLists();
  std::lock_guard<std::mutex> guard(lists.lock);
  const uint32_t id = lists.next;
  // Ids advance in steps of 4 (0x50000000, 0x50000004 and so on), and destroying a list does not
  // move the counter back.
  lists.next += 4;
  lists.byId[id] = kpl::ui::ImageList{cx, cy, flags, {}};
  return reinterpret_cast<HIMAGELIST>(kpl::HandleFromId(id));
}

BOOL ImageList_Destroy(HIMAGELIST list) {
  auto& lists = TheLists();
  std::lock_guard<std::mutex> guard(lists.lock);
  return lists.byId.erase(kpl::ui::IdOf(list)) != 0;
}

// The mask is not used here or in ImageList_AddMasked: both record only where the image came from.
int ImageList_Add(HIMAGELIST list, HBITMAP image, HBITMAP) { return kpl::ui::AddImages(list, image); }

int ImageList_AddMasked(HIMAGELIST list, HBITMAP image, COLORREF) { return kpl::ui::AddImages(list, image); }

BOOL ImageList_Remove(HIMAGELIST handle, int index) {
  auto& lists = TheLists();
  std::lock_guard<std::mutex> guard(lists.lock);
  auto it = lists.byId.find(kpl::ui::IdOf(handle));
  if (it == lists.byId.end()) return FALSE;
  auto& images = it->second.images;
  if (index == -1) {
    images.clear();
    return TRUE;
  }
  if (index < 0 || static_cast<size_t>(index) >= images.size()) return FALSE;
  // Later images move down by one: after removing index 1 of four, the former 2 and 3 are 1 and 2,
  // so indexes held by callers shift too.
  images.erase(images.begin() + index);
  return TRUE;
}

int ImageList_GetImageCount(HIMAGELIST handle) {
  auto& lists = TheLists();
  std::lock_guard<std::mutex> guard(lists.lock);
  auto it = lists.byId.find(kpl::ui::IdOf(handle));
  return it == lists.byId.end() ? 0 : static_cast<int>(it->second.images.size());
}

BOOL ImageList_GetIconSize(HIMAGELIST handle, int* cx, int* cy) {
  auto& lists = TheLists();
  std::lock_guard<std::mutex> guard(lists.lock);
  auto it = lists.byId.find(kpl::ui::IdOf(handle));
  // Both pointers are required; on failure neither is written.
  if (it == lists.byId.end() || !cx || !cy) return FALSE;
  *cx = it->second.cx;
  *cy = it->second.cy;
  return TRUE;
}

}  // extern "C"

// --- CImageList ----------------------------------------------------------------------------------------

BOOL CImageList::Create(int cx, int cy, UINT flags, int initial, int grow) {
  // An object that already holds a list refuses a new one, as overwriting the handle would lose
  // the old list. Attach keeps the same rule.
  if (m_hImageList) return FALSE;
  m_hImageList = ImageList_Create(cx, cy, flags, initial, grow);
  return m_hImageList != nullptr;
}

BOOL CImageList::Attach(HIMAGELIST list) {
  if (m_hImageList || !list) return FALSE;
  m_hImageList = list;
  return TRUE;
}

// The object forgets the handle, and destroying the list becomes the caller's task.
HIMAGELIST CImageList::Detach() { return std::exchange(m_hImageList, nullptr); }

BOOL CImageList::DeleteImageList() {
  if (!m_hImageList) return FALSE;
  // The member is cleared as the handle is passed on, so a second call finds nothing and returns
  // FALSE.
  ImageList_Destroy(std::exchange(m_hImageList, nullptr));
  return TRUE;
}

int CImageList::Add(CBitmap* image, CBitmap* mask) {
  return ImageList_Add(m_hImageList, image ? static_cast<HBITMAP>(*image) : nullptr,
                       mask ? static_cast<HBITMAP>(*mask) : nullptr);
}

int CImageList::Add(CBitmap* image, COLORREF mask) {
  return ImageList_AddMasked(m_hImageList, image ? static_cast<HBITMAP>(*image) : nullptr, mask);
}
