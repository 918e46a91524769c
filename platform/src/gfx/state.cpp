/*
 * Keeps all drawing objects and device contexts in one set of tables that is reached only through
 * a LockedTables guard. Objects and contexts share one range of ids, and a handle is such an id in
 * pointer form. Stock objects are made on first request and remembered by index. A new context
 * counts as one selection on each of its default objects, and removing it gives the counts back,
 * which is what DeleteObject relies on. The mutex is not recursive, so code holding a guard must
 * work through that guard and not construct a second one.
 */
#include "gfx/state.h"

#include "kpl/gfx/metrics.h"
#include "kpl/text/wcs.h"

namespace kpl::gfx {
namespace {

std::mutex& TheLock() {
  static std::mutex* lock = new std::mutex;  // never destroyed: objects may be deleted during static destruction
  return *lock;
}

Tables& TheTables() {
  // Never destroyed, like the lock, so that late deletions still find the tables.
  static Tables* tables = new Tables;
  return *tables;
}

uint32_t IdOf(const void* handle) { return IdFromHandle(handle); }

LOGFONTW Font(LONG height, LONG weight, const char16_t* face) {
  LOGFONTW font{};
  font.lfHeight = height;
  font.lfWeight = weight;
  font.lfCharSet = DEFAULT_CHARSET;
  wcsncpy_s(font.lfFaceName, face, _TRUNCATE);
  return font;
}

// Builds an object that is not yet in the tables; Stock marks and registers it. An index without a
// case gives null, which Stock passes on.
std::shared_ptr<GdiObject> MakeStock(int index) {
  auto brush = [](UINT style, COLORREF color) {
    auto object = std::make_shared<BrushObject>();
    object->description = LOGBRUSH{style, color, 0};
    return object;
  };
  auto font = [](const LOGFONTW& description) {
    auto object = std::make_shared<FontObject>();
    object->description = description;
    return object;
  };
  switch (index) {
    case WHITE_BRUSH: return brush(BS_SOLID, RGB(255, 255, 255));
    case BLACK_BRUSH: return brush(BS_SOLID, RGB(0, 0, 0));
    case NULL_BRUSH: return brush(BS_NULL, 0);
    case SYSTEM_FONT: return font(SystemFontDescription());
    case DEFAULT_GUI_FONT: return font(Font(-11, FW_NORMAL, u"MS Shell Dlg"));
    default: return nullptr;
  }
}

}  // namespace

LOGFONTW SystemFontDescription() { return Font(16, FW_BOLD, u"System"); }

// guard_ is declared before tables_ and so initialised first: the lock is held before the tables
// are reached.
LockedTables::LockedTables() : guard_(TheLock()), tables_(&TheTables()) {}

// Ids rise in steps of 4 and start over at kFirstId after kLastId. Those still in use are skipped,
// in both maps, so that one id can't name an object and a context at once.
uint32_t LockedTables::NewId() {
  uint32_t id;
  do {
    id = tables_->next;
    tables_->next = tables_->next >= Tables::kLastId ? Tables::kFirstId : tables_->next + 4;
  } while (tables_->objects.count(id) != 0 || tables_->dcs.count(id) != 0);
  return id;
}

HGDIOBJ LockedTables::AddObject(std::shared_ptr<GdiObject> object) {
  uint32_t id = NewId();
  tables_->objects.emplace(id, std::move(object));
  return HandleFromId(id);
}

// The pointer is borrowed from the table: it is good only while this guard lives and the entry is
// not erased.
GdiObject* LockedTables::FindObject(HGDIOBJ handle) {
  auto it = tables_->objects.find(IdOf(handle));
  return it == tables_->objects.end() ? nullptr : it->second.get();
}

DcRecord* LockedTables::FindDc(HDC dc) {
  auto it = tables_->dcs.find(IdOf(dc));
  return it == tables_->dcs.end() ? nullptr : &it->second;
}

HGDIOBJ LockedTables::Stock(int index) {
  auto it = tables_->stock.find(index);
  if (it != tables_->stock.end()) return it->second;
  std::shared_ptr<GdiObject> object = MakeStock(index);
  if (!object) return nullptr;
  // Set before the object gets a handle, so no caller ever holds a stock handle that DeleteObject
  // would really delete.
  object->stock = true;
  HGDIOBJ handle = AddObject(std::move(object));
  tables_->stock.emplace(index, handle);
  return handle;
}

HDC LockedTables::AddDc(DcKind kind, HWND window) {
  DcRecord record;
  record.kind = kind;
  record.window = window;
  record.font = Stock(SYSTEM_FONT);
  record.brush = Stock(WHITE_BRUSH);
  // The results are used without a null check, which holds because MakeStock has a case for both
  // indexes and stock objects are not deleted.
  FindObject(record.font)->selections++;
  FindObject(record.brush)->selections++;
  uint32_t id = NewId();
  tables_->dcs.emplace(id, record);
  return reinterpret_cast<HDC>(HandleFromId(id));
}

void LockedTables::RemoveDc(HDC dc) {
  auto it = tables_->dcs.find(IdOf(dc));
  if (it == tables_->dcs.end()) return;
  // A context without a bitmap has a null handle here, which finds no object and is skipped. The
  // counts must drop before the record is erased, as the handles are read from it.
  for (HGDIOBJ selected : {it->second.font, it->second.brush, it->second.bitmap})
    if (GdiObject* object = FindObject(selected)) object->selections--;
  tables_->dcs.erase(it);
}

}  // namespace kpl::gfx
