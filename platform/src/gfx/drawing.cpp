// Drawing calls and the draw journal: nothing is drawn; each call is recorded with the rectangles, the picture,
// the stretch mode and the colours.
#include <cstdio>
#include <deque>
#include <mutex>

#include "gfx/drawjournal.h"
#include "gfx/state.h"
#include "kpl/base/errors.h"
#include "kpl/gfx/bitmap.h"
#include "kpl/gfx/draw.h"
#include "kpl/gfx/metrics.h"

namespace kpl::gfx {
namespace {

// The oldest records go first beyond this many, so that a long session cannot grow without bound.
constexpr size_t kMaxRecords = 10000;

// The records have a lock of their own, apart from LockedTables. RecordDraw takes the two one
// after the other, not nested, so they impose no lock order on each other.
struct Journal {
  std::mutex lock;
  std::deque<kpl::test::DrawRecord> records;
};

// Allocated once and not deleted, so drawing calls made while static objects are being destroyed
// still find a live journal.
Journal& TheJournal() {
  static auto* journal = new Journal;
  return *journal;
}

// Turns a position and size into edges. A negative size is kept, so x 10 with width -4 gives left
// 10 and right 6.
RECT Rect(int x, int y, int width, int height) { return RECT{x, y, x + width, y + height}; }

// The colour of a brush handle, or of a system colour given as COLOR_x + 1; none for a hollow brush; false for
// no brush.
bool BrushColor(LockedTables& tables, HGDIOBJ brush, std::optional<COLORREF>& color) {
  // The handle may be a small number instead of an object. The offset of 1 keeps COLOR_x value 0
  // apart from a null brush; a brush of 6 asks for system colour 5.
  const auto value = reinterpret_cast<uintptr_t>(brush);
  if (value >= 1 && value <= COLOR_MENUBAR + 1) {
    color = GetSysColor(static_cast<int>(value - 1));
    return true;
  }
  auto* object = tables.Find<BrushObject>(brush);
  if (!object) return false;
  // Brushes of other styles still count as found but leave the colour unset.
  if (object->description.lbStyle == BS_SOLID) color = object->description.lbColor;
  return true;
}

}  // namespace

// The window and stretch mode are overwritten from the context, so callers need not fill them in.
// An unknown context leaves the journal untouched, and that false becomes the failure result of
// the drawing calls.
bool RecordDraw(HDC dc, kpl::test::DrawRecord record) {
  {
    // This block must end before the journal is locked, so the two locks are not held together.
    LockedTables tables;
    DcRecord* context = tables.FindDc(dc);
    if (!context) return false;
    record.window = context->window;
    record.stretchMode = context->stretchMode;
  }
  Journal& journal = TheJournal();
  std::lock_guard<std::mutex> guard(journal.lock);
  journal.records.push_back(std::move(record));
  // One record goes in and at most one comes out, which is enough to keep the count at the limit.
  if (journal.records.size() > kMaxRecords) journal.records.pop_front();
  return true;
}

std::u16string SelectedPicture(HDC dc) {
  LockedTables tables;
  DcRecord* context = tables.FindDc(dc);
  // SelectObject fills this slot for memory contexts only. An unknown context and one without a
  // bitmap both end in an empty name.
  auto* bitmap = context ? tables.Find<BitmapObject>(context->bitmap) : nullptr;
  return bitmap ? bitmap->source : std::u16string();
}

}  // namespace kpl::gfx

namespace kpl::test {

std::vector<DrawRecord> drawJournal() {
  auto& journal = kpl::gfx::TheJournal();
  std::lock_guard<std::mutex> guard(journal.lock);
  // A copy is returned, so the caller can walk it without the lock while drawing goes on.
  return std::vector<DrawRecord>(journal.records.begin(), journal.records.end());
}

void clearDrawJournal() {
  auto& journal = kpl::gfx::TheJournal();
  std::lock_guard<std::mutex> guard(journal.lock);
  journal.records.clear();
}

// The parts come in a fixed order and unused ones are left out. A copy might read: StretchBlt
// 10,20 32x16 <- 0,0 16x16 "a.bmp" mode=3 rop=0x00CC0020.
std::string describe(const DrawRecord& r) {
  auto rect = [](const RECT& a) {
    return std::to_string(a.left) + "," + std::to_string(a.top) + " " + std::to_string(a.right - a.left) + "x" +
           std::to_string(a.bottom - a.top);
  };
  std::string line = r.operation + " " + rect(r.dest);
  // The source is left out when both its width and height are 0, as for fills, which have none.
  if (r.source.right != r.source.left || r.source.bottom != r.source.top) line += " <- " + rect(r.source);
  if (!r.picture.empty()) line += " \"" + std::string(r.picture.begin(), r.picture.end()) + "\"";
  line += " mode=" + std::to_string(r.stretchMode);
  // Shared by the pieces below, each appended before the next overwrites it. The longest, "
  // transparent=" with six digits, takes 19 characters and a terminator.
  char hex[32];
  if (r.rop != 0) {
    std::snprintf(hex, sizeof hex, " rop=0x%08X", static_cast<unsigned>(r.rop));
    line += hex;
  }
  // COLORREF keeps red in its low byte, so the parts are taken out one by one to print red first:
  // RGB(255, 128, 0) becomes FF8000.
  auto colour = [&](const char* name, COLORREF c) {
    std::snprintf(hex, sizeof hex, " %s=%02X%02X%02X", name, static_cast<unsigned>(GetRValue(c)),
                  static_cast<unsigned>(GetGValue(c)), static_cast<unsigned>(GetBValue(c)));
    line += hex;
  };
  if (r.color) colour("color", *r.color);
  if (r.transparent) colour("transparent", *r.transparent);
  if (r.state != 0) {
    std::snprintf(hex, sizeof hex, " state=0x%04X", r.state);
    line += hex;
  }
  return line;
}

}  // namespace kpl::test

using kpl::gfx::LockedTables;
using kpl::test::DrawRecord;

extern "C" {

int SetStretchBltMode(HDC dc, int mode) {
  // The valid modes start at 1, which leaves 0 free to mean failure.
  if (mode < BLACKONWHITE || mode > HALFTONE) return 0;
  LockedTables tables;
  kpl::gfx::DcRecord* context = tables.FindDc(dc);
  if (!context) return 0;
  int previous = context->stretchMode;
  context->stretchMode = mode;
  return previous;
}

int GetStretchBltMode(HDC dc) {
  LockedTables tables;
  kpl::gfx::DcRecord* context = tables.FindDc(dc);
  return context ? context->stretchMode : 0;
}

int FillRect(HDC dc, const RECT* rect, HBRUSH brush) {
  if (!rect) return 0;
  DrawRecord record;
  record.operation = "FillRect";
  record.dest = *rect;
  {
    // The lock ends with this block, before RecordDraw takes the tables again. No brush means no
    // record, while a hollow brush is recorded without a colour.
    LockedTables tables;
    if (!kpl::gfx::BrushColor(tables, brush, record.color)) return 0;
  }
  return kpl::gfx::RecordDraw(dc, std::move(record)) ? 1 : 0;
}

BOOL PatBlt(HDC dc, int x, int y, int width, int height, DWORD rop) {
  DrawRecord record;
  record.operation = "PatBlt";
  record.dest = kpl::gfx::Rect(x, y, width, height);
  record.rop = rop;
  {
    LockedTables tables;
    kpl::gfx::DcRecord* context = tables.FindDc(dc);
    if (!context) return FALSE;
    // PATCOPY paints the brush itself, so its colour is worth recording; for other operations the
    // colour stays unset and the rop tells them apart.
    if (rop == PATCOPY) kpl::gfx::BrushColor(tables, context->brush, record.color);
  }
  return kpl::gfx::RecordDraw(dc, std::move(record));
}

BOOL StretchBlt(HDC dest, int x, int y, int width, int height, HDC source, int sourceX, int sourceY,
                int sourceWidth, int sourceHeight, DWORD rop) {
  DrawRecord record;
  record.operation = "StretchBlt";
  record.dest = kpl::gfx::Rect(x, y, width, height);
  record.source = kpl::gfx::Rect(sourceX, sourceY, sourceWidth, sourceHeight);
  // The picture is looked up by name now, because the record must not depend on what the source
  // context holds later. An unknown source gives an empty name and the call is still recorded.
  record.picture = kpl::gfx::SelectedPicture(source);
  record.rop = rop;
  return kpl::gfx::RecordDraw(dest, std::move(record));
}

BOOL BitBlt(HDC dest, int x, int y, int width, int height, HDC source, int sourceX, int sourceY, DWORD rop) {
  DrawRecord record;
  record.operation = "BitBlt";
  record.dest = kpl::gfx::Rect(x, y, width, height);
  // Nothing is scaled, so the source has the same size as the destination.
  record.source = kpl::gfx::Rect(sourceX, sourceY, width, height);
  record.picture = kpl::gfx::SelectedPicture(source);
  record.rop = rop;
  return kpl::gfx::RecordDraw(dest, std::move(record));
}

BOOL TransparentBlt(HDC dest, int x, int y, int width, int height, HDC source, int sourceX, int sourceY,
                    int sourceWidth, int sourceHeight, UINT transparent) {
  DrawRecord record;
  record.operation = "TransparentBlt";
  record.dest = kpl::gfx::Rect(x, y, width, height);
  record.source = kpl::gfx::Rect(sourceX, sourceY, sourceWidth, sourceHeight);
  record.picture = kpl::gfx::SelectedPicture(source);
  record.transparent = transparent;
  return kpl::gfx::RecordDraw(dest, std::move(record));
}

BOOL DrawStateW(HDC dc, HBRUSH brush, DRAWSTATEPROC, LPARAM data, WPARAM, int x, int y, int width, int height,
                UINT flags) {
  auto* bitmap = reinterpret_cast<HBITMAP>(data);
  SIZE size{};
  // The low four bits of the flags name the kind of image and the rest its state. Flags 0x24 split
  // into kind 4, DST_BITMAP, and state 0x20, DSS_DISABLED.
  if ((flags & 0x000F) != DST_BITMAP || !kpl::gfx::BitmapSize(bitmap, size)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  DrawRecord record;
  record.operation = "DrawState";
  // A zero width or height falls back to the bitmap's own, each separately: width 0 and height 20
  // with a 16 by 16 bitmap give 16 by 20.
  record.dest = kpl::gfx::Rect(x, y, width != 0 ? width : size.cx, height != 0 ? height : size.cy);
  record.picture = kpl::gfx::BitmapSource(bitmap);
  record.state = flags & ~0x000Fu;
  if (brush != nullptr) {
    LockedTables tables;
    kpl::gfx::BrushColor(tables, brush, record.color);
  }
  return kpl::gfx::RecordDraw(dc, std::move(record));
}

}  // extern "C"
