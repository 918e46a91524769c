// The item list of a combo box or list box, apart from its window: texts with their item data, kept in
// insertion order or sorted, the current selection, searches by text and the type-ahead search of the
// keyboard.
//
// Sorting and searching compare texts ignoring case (the locale's collation for sorting); a new item of a
// sorted list goes after the items that compare equal to it. Index results use -1 for "none" (CB_ERR, LB_ERR).
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "kpl/base/types.h"

namespace kpl::ui::controls {

class KPL_API ItemList {
 public:
  struct Item {
    std::u16string text;
    LPARAM data = 0;
  };

  explicit ItemList(bool sorted = false) : sorted_(sorted) {}
  bool sorted() const { return sorted_; }
  void SetSorted(bool sorted) { sorted_ = sorted; }

  int count() const { return static_cast<int>(items_.size()); }
  const Item* at(int index) const;
  // The index of the new item.
  int Add(std::u16string_view text);
  // At `index` (-1: at the end), also in a sorted list; -1 when `index` is past the end.
  int Insert(int index, std::u16string_view text);
  // The number of items left, or -1 for a bad index. The selection follows its item; deleting the selected item
  // leaves no selection.
  int Delete(int index);
  void Clear();

  bool SetData(int index, LPARAM data);
  // -1 (CB_ERR) for a bad index.
  LPARAM Data(int index) const;

  int selection() const { return selection_; }
  // -1 clears the selection; an index past the end clears it and answers -1; else answers the index.
  int Select(int index);

  // The first item after `start` (-1: from the first item), going round to the start, whose text begins with
  // `prefix` (FindString) or equals `text` (FindStringExact), ignoring case; -1 when none does.
  int FindPrefix(int start, std::u16string_view prefix) const;
  int FindExact(int start, std::u16string_view text) const;

  // The keyboard's type-ahead: a character typed within `kTypeAheadMs` of the previous one extends the search
  // text, otherwise starts a new one. A longer search text keeps the current item when it still matches; a
  // single character moves to the next item starting with it, and so does the same character typed again when
  // no item starts with the repeated text. The index found, or -1 (selection unchanged).
  static constexpr uint32_t kTypeAheadMs = 1000;
  int TypeAhead(char16_t c, uint32_t nowMs);

 private:
  int Find(int start, std::u16string_view text, bool exact) const;

  std::vector<Item> items_;
  bool sorted_;
  int selection_ = -1;
  std::u16string search_;
  uint32_t lastKeyAt_ = 0;
};

}  // namespace kpl::ui::controls
