// The rules of a single-line edit control, apart from its window: text, selection, text limit, one-level undo,
// read-only and digits-only modes, typed characters and pasted text. Each change reports what the window must
// tell its parent (EN_UPDATE and EN_CHANGE for a change, EN_MAXTEXT for a refusal by the limit) and whether it
// beeps.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "kpl/base/types.h"

namespace kpl::ui::controls {

struct EditOutcome {
  bool changed = false;   // the text changed: EN_UPDATE, then EN_CHANGE
  bool maxText = false;   // the text limit refused some of it: EN_MAXTEXT
  bool beep = false;      // the user is told by a beep
};

class KPL_API EditModel {
 public:
  static constexpr uint32_t kDefaultLimit = 32767;
  static constexpr uint32_t kLargestLimit = 0x7FFFFFFE;

  const std::u16string& text() const { return text_; }
  // WM_SETTEXT: the whole text, whatever the limit; the caret goes to the start and the undo record is emptied.
  EditOutcome SetText(std::u16string_view text);

  // EM_GETSEL: the selection as (start, end), start <= end.
  uint32_t selectionStart() const { return std::min(anchor_, caret_); }
  uint32_t selectionEnd() const { return std::max(anchor_, caret_); }
  // EM_SETSEL: start -1 removes the selection (the caret stays), end -1 (or any end past the text) means the
  // end of the text; positions past the text are clipped; start may exceed end.
  void SetSelection(int64_t start, int64_t end);

  // EM_LIMITTEXT / EM_SETLIMITTEXT: 0 sets the largest limit. Text already longer stays.
  void SetLimit(uint32_t limit) { limit_ = limit == 0 ? kLargestLimit : limit; }
  uint32_t limit() const { return limit_; }

  bool readOnly() const { return readOnly_; }
  void SetReadOnly(bool readOnly) { readOnly_ = readOnly; }
  // ES_NUMBER: only digits may be typed or pasted.
  bool digitsOnly() const { return digitsOnly_; }
  void SetDigitsOnly(bool digitsOnly) { digitsOnly_ = digitsOnly; }

  // WM_CHAR: a printable character replaces the selection; backspace (8) removes the selection or the character
  // before the caret; other control characters are ignored. Refused with a beep: any typing into a read-only
  // edit, a non-digit into a digits-only edit, a character that the limit has no room for (also EN_MAXTEXT).
  // A run of characters typed one after the other is undone as one change.
  EditOutcome TypeChar(char16_t c);
  // WM_PASTE of the clipboard's text (up to its first line break): replaces the selection as one undoable
  // change. Nothing in a read-only edit. Refused whole with a beep when it holds a non-digit in a digits-only
  // edit, or when the limit has no room for it (then also EN_MAXTEXT).
  EditOutcome Paste(std::u16string_view clip);
  // EM_REPLACESEL: replaces the selection, also in a read-only edit; what the limit has no room for is cut
  // off (EN_MAXTEXT). Undoable when asked; otherwise the undo record is emptied.
  EditOutcome ReplaceSelection(std::u16string_view text, bool canUndo);
  // EM_UNDO / WM_UNDO: back to the text before the last undoable change; undoing again redoes it. False when
  // there is nothing to undo.
  bool CanUndo() const { return undo_.valid; }
  EditOutcome Undo(bool* done = nullptr);
  void EmptyUndo() { undo_ = {}; }

 private:
  struct UndoRecord {
    bool valid = false;
    std::u16string text;
    uint32_t anchor = 0, caret = 0;
  };
  // Puts `inserted` in place of the selection; the caret follows it.
  void Replace(std::u16string_view inserted);
  void Remember();
  uint32_t Room() const;

  std::u16string text_;
  uint32_t anchor_ = 0;
  uint32_t caret_ = 0;
  uint32_t limit_ = kDefaultLimit;
  bool readOnly_ = false;
  bool digitsOnly_ = false;
  UndoRecord undo_;
  bool typingRun_ = false;  // the undo record holds the text before the characters being typed
};

}  // namespace kpl::ui::controls
