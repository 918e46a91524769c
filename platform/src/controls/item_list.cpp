/*
 * Keeps texts with their item data in a vector, plus one selected index that Insert and Delete
 * shift so that it stays on its item. Add only chooses a position and leaves the rest to Insert.
 * Both public searches run through Find, and TypeAhead searches by prefix from the selection, then
 * moves it. The sorted flag matters to Add alone; setting it reorders nothing.
 */
#include "controls/item_list.h"

#include <algorithm>

#include "kpl/text/cstring.h"

namespace kpl::ui::controls {
namespace {

bool StartsWithNoCase(std::u16string_view text, std::u16string_view prefix) {
  return text.size() >= prefix.size() && kpl::text::CompareNoCase(text.substr(0, prefix.size()), prefix) == 0;
}

}  // namespace

const ItemList::Item* ItemList::at(int index) const {
  return index >= 0 && index < count() ? &items_[static_cast<size_t>(index)] : nullptr;
}

int ItemList::Add(std::u16string_view text) {
  size_t position = items_.size();
  // The binary search relies on the items already being in collation order.
  if (sorted_) {
    auto after = std::upper_bound(items_.begin(), items_.end(), text, [](std::u16string_view t, const Item& item) {
      return kpl::text::Collate(t, item.text, true) < 0;
    });
    position = static_cast<size_t>(after - items_.begin());
  }
  return Insert(static_cast<int>(position), text);
}

int ItemList::Insert(int index, std::u16string_view text) {
  if (index == -1) index = count();
  if (index < 0 || index > count()) return -1;
  items_.insert(items_.begin() + index, Item{std::u16string(text), 0});
  // An item inserted at the selected index pushes the selected one down: selection 2 with an
  // insert at 2 becomes 3.
  if (selection_ >= index) ++selection_;
  return index;
}

int ItemList::Delete(int index) {
  if (!at(index)) return -1;
  items_.erase(items_.begin() + index);
  if (selection_ == index)
    selection_ = -1;
  else if (selection_ > index)
    --selection_;
  return count();
}

void ItemList::Clear() {
  items_.clear();
  selection_ = -1;
  search_.clear();
}

bool ItemList::SetData(int index, LPARAM data) {
  if (!at(index)) return false;
  items_[static_cast<size_t>(index)].data = data;
  return true;
}

LPARAM ItemList::Data(int index) const {
  const Item* item = at(index);
  return item ? item->data : -1;
}

int ItemList::Select(int index) {
  selection_ = at(index) ? index : -1;
  return selection_;
}

int ItemList::Find(int start, std::u16string_view text, bool exact) const {
  int n = count();
  if (n == 0) return -1;
  // The search begins after `start` and reaches `start` itself last; with 3 items and start 2,
  // first is 3, which the modulo turns into 0.
  int first = (start < -1 || start >= n) ? 0 : start + 1;
  for (int step = 0; step < n; ++step) {
    int index = (first + step) % n;
    const std::u16string& candidate = items_[static_cast<size_t>(index)].text;
    bool match = exact ? kpl::text::CompareNoCase(candidate, text) == 0 : StartsWithNoCase(candidate, text);
    if (match) return index;
  }
  return -1;
}

int ItemList::FindPrefix(int start, std::u16string_view prefix) const { return Find(start, prefix, false); }
int ItemList::FindExact(int start, std::u16string_view text) const { return Find(start, text, true); }

int ItemList::TypeAhead(char16_t c, uint32_t nowMs) {
  // Unsigned subtraction keeps the interval right when the tick count wraps.
  bool extends = !search_.empty() && nowMs - lastKeyAt_ < kTypeAheadMs;
  lastKeyAt_ = nowMs;
  if (extends)
    search_.push_back(c);
  else
    search_.assign(1, c);
  // An extended text may still match the current item; a fresh character looks past it.
  int start = extends ? selection_ - 1 : selection_;
  if (start < -1) start = -1;
  int found = FindPrefix(start, search_);
  bool sameCharacter = std::all_of(search_.begin(), search_.end(), [c](char16_t k) { return k == c; });
  // With "bar" selected and "bone" next, a second 'b' finds no "bb", so the search for "b" moves
  // on to "bone".
  if (found < 0 && extends && sameCharacter) found = FindPrefix(selection_, search_.substr(0, 1));
  if (found >= 0) selection_ = found;
  return found;
}

}  // namespace kpl::ui::controls
