// Writing the draw journal (kpl/test/draw.h) from the drawing calls of this module.
#pragma once
#include "kpl/gfx/dc.h"
#include "kpl/test/draw.h"

namespace kpl::gfx {

// Fills in the context's window and stretch mode and appends the record; false for an unknown context.
bool RecordDraw(HDC dc, kpl::test::DrawRecord record);
// The picture selected into a memory context (its BitmapSource), empty when none.
std::u16string SelectedPicture(HDC dc);

}  // namespace kpl::gfx
