// Image lists: numbered pictures of one size for tree items and tool bar buttons. Headless: an image list
// keeps, for each image, where it came from (the bitmap's resource name and the image's place in that bitmap),
// which the window dump and the UI driver show; no pixels are kept.
#pragma once
#include <string>
#include <vector>

#include "kpl/base/types.h"
#include "kpl/gfx/afximage.h"
#include "kpl/gfx/bitmap.h"
#include "kpl/ui/object.h"

typedef struct _IMAGELIST* HIMAGELIST;

#define ILC_MASK 0x0001
#define ILC_COLOR 0x0000
#define ILC_COLORDDB 0x00FE
#define ILC_COLOR4 0x0004
#define ILC_COLOR8 0x0008
#define ILC_COLOR16 0x0010
#define ILC_COLOR24 0x0018
#define ILC_COLOR32 0x0020

#define CLR_NONE 0xFFFFFFFFu
#define CLR_DEFAULT 0xFF000000u

extern "C" {
// A list of images of cx x cy pixels. Null with ERROR_INVALID_PARAMETER for a size of 0 or below or above
// 16384, or a negative initial size or growth.
KPL_API HIMAGELIST ImageList_Create(int cx, int cy, UINT flags, int initial, int grow);
KPL_API BOOL ImageList_Destroy(HIMAGELIST list);
// Adds the images of a bitmap: one per cx pixels of its width (a bitmap narrower than cx adds one). Answers
// the index of the first image added, -1 for an unknown list or bitmap.
KPL_API int ImageList_Add(HIMAGELIST list, HBITMAP image, HBITMAP mask);
KPL_API int ImageList_AddMasked(HIMAGELIST list, HBITMAP image, COLORREF mask);
// Removes image `index` (the later ones move down), or all images for -1.
KPL_API BOOL ImageList_Remove(HIMAGELIST list, int index);
// 0 for an unknown list.
KPL_API int ImageList_GetImageCount(HIMAGELIST list);
KPL_API BOOL ImageList_GetIconSize(HIMAGELIST list, int* cx, int* cy);
}

namespace kpl::ui {
// Where each image of the list came from: "7003" (a whole bitmap), "200#3" (the fourth image of a strip), in
// index order; empty for an unknown list.
KPL_API std::vector<std::u16string> ImageListSources(HIMAGELIST list);
}  // namespace kpl::ui

class KPL_API CImageList : public CObject {
  DECLARE_DYNAMIC(CImageList)

 public:
  CImageList() = default;
  ~CImageList() override { DeleteImageList(); }
  CImageList(const CImageList&) = delete;
  CImageList& operator=(const CImageList&) = delete;

  operator HIMAGELIST() const { return m_hImageList; }
  HIMAGELIST GetSafeHandle() const { return m_hImageList; }
  // FALSE when the object holds a list already or the list cannot be made.
  BOOL Create(int cx, int cy, UINT flags, int initial, int grow);
  BOOL Attach(HIMAGELIST list);
  HIMAGELIST Detach();
  BOOL DeleteImageList();
  int Add(CBitmap* image, CBitmap* mask);
  int Add(CBitmap* image, COLORREF mask);
  BOOL Remove(int index) { return ImageList_Remove(m_hImageList, index); }
  int GetImageCount() const { return ImageList_GetImageCount(m_hImageList); }

  HIMAGELIST m_hImageList = nullptr;
};
