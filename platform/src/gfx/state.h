// The process-wide tables of drawing objects (fonts, brushes) and device contexts. Both live behind one lock,
// because selecting an object into a context changes both.
#pragma once
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "kpl/gfx/dc.h"
#include "kpl/gfx/gdi.h"

namespace kpl::gfx {

struct GdiObject {
  virtual ~GdiObject() = default;
  bool stock = false;  // belongs to the system: never deleted
  int selections = 0;  // device contexts that have it selected
};

struct FontObject final : GdiObject {
  LOGFONTW description{};
};

struct BrushObject final : GdiObject {
  LOGBRUSH description{};
};

// A picture's size and depth; its pixels are not kept (src/gfx/bitmap.cpp).
struct BitmapObject final : GdiObject {
  LONG width = 0;
  LONG height = 0;
  WORD bitCount = 0;
  std::u16string source;  // kpl::gfx::BitmapSource
};

enum class DcKind { Screen, Window, Memory, Paint };

struct DcRecord {
  DcKind kind = DcKind::Screen;
  HWND window = nullptr;
  HGDIOBJ font = nullptr;
  HGDIOBJ brush = nullptr;
  HGDIOBJ bitmap = nullptr;  // memory contexts: the picture selected (kpl/gfx/draw.h)
  int stretchMode = 1;       // BLACKONWHITE
  COLORREF textColor = 0;
  COLORREF bkColor = 0xFFFFFF;
  int bkMode = OPAQUE;
};

struct Tables {
  std::unordered_map<uint32_t, std::shared_ptr<GdiObject>> objects;
  std::unordered_map<uint32_t, DcRecord> dcs;
  std::unordered_map<int, HGDIOBJ> stock;       // by stock index
  std::unordered_map<int, HGDIOBJ> sysBrushes;  // by colour index
  uint32_t next = kFirstId;

  static constexpr uint32_t kFirstId = 0x30000000;  // apart from kernel handles, so a mix-up fails
  static constexpr uint32_t kLastId = 0x3FFFFFFC;
};

// The tables, locked for the life of the returned guard.
class LockedTables {
 public:
  LockedTables();
  Tables* operator->() { return tables_; }
  Tables& operator*() { return *tables_; }

  uint32_t NewId();
  HGDIOBJ AddObject(std::shared_ptr<GdiObject> object);
  GdiObject* FindObject(HGDIOBJ handle);
  template <class T>
  T* Find(HGDIOBJ handle) {
    return dynamic_cast<T*>(FindObject(handle));
  }
  DcRecord* FindDc(HDC dc);
  HGDIOBJ Stock(int index);  // null for an index without a stock object
  // A new context with the stock font and brush selected.
  HDC AddDc(DcKind kind, HWND window);
  // Deselects the context's objects and removes it.
  void RemoveDc(HDC dc);

 private:
  std::lock_guard<std::mutex> guard_;
  Tables* tables_;
};

// The description of the stock system font (lfHeight 16, FW_BOLD, "System").
LOGFONTW SystemFontDescription();

}  // namespace kpl::gfx
