// The draw journal: what the code drew where on the headless screen (kpl/gfx/draw.h, CImage), in order.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "kpl/base/types.h"
#include "kpl/ui/geometry.h"

namespace kpl::test {

struct DrawRecord {
  HWND window = nullptr;        // the window of the device context (null: the screen or a memory context)
  std::string operation;        // "FillRect", "PatBlt", "BitBlt", "StretchBlt", "TransparentBlt", "DrawState"
  RECT dest{};                  // in the window's client coordinates
  RECT source{};                // the part of the picture taken (empty when there is none)
  std::u16string picture;       // the image file path, bitmap source (kpl::gfx::BitmapSource) or empty
  int stretchMode = 0;          // the context's stretch mode at the call
  DWORD rop = 0;                // raster operation (0 for FillRect and TransparentBlt)
  std::optional<COLORREF> color;        // the brush colour of fills (none for a hollow brush)
  std::optional<COLORREF> transparent;  // the transparent colour of TransparentBlt
  UINT state = 0;               // DrawState: the DSS_ flags
};

KPL_API std::vector<DrawRecord> drawJournal();
KPL_API void clearDrawJournal();
// One line per record (colours as RRGGBB): "StretchBlt 0,0 120x90 <- 0,0 240x180 \"C:\\img\\019003.gif\" mode=4 rop=0x00CC0020".
KPL_API std::string describe(const DrawRecord& record);

}  // namespace kpl::test
