/*
 * Applies edits to a text and its selection and reports each attempt as an EditOutcome, leaving
 * storage and notifications to the caller. TypeChar and Paste check the modes, then Room; an
 * accepted edit takes its undo snapshot with Remember and only then calls Replace, because the
 * snapshot must hold the text and selection as they were. typingRun_ keeps consecutive typed
 * characters under one snapshot; other edits, a new selection and an undo end the run.
 */
#include "controls/edit_model.h"

#include <algorithm>

namespace kpl::ui::controls {
namespace {

constexpr char16_t kBackspace = 8;

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

std::u16string_view FirstLine(std::u16string_view text) {
  size_t end = text.find_first_of(u"\r\n");
  return end == std::u16string_view::npos ? text : text.substr(0, end);
}

}  // namespace

EditOutcome EditModel::SetText(std::u16string_view text) {
  text_.assign(text);
  anchor_ = caret_ = 0;
  undo_ = {};
  typingRun_ = false;
  return EditOutcome{true, false, false};
}

void EditModel::SetSelection(int64_t start, int64_t end) {
  const int64_t length = static_cast<int64_t>(text_.size());
  if (start == -1) {
    anchor_ = caret_;
  } else {
    // Any negative position, like one past the text, becomes the end of the text: with five
    // characters, (0, -1) gives anchor 0 and caret 5.
    auto clip = [length](int64_t position) {
      return static_cast<uint32_t>(position < 0 || position > length ? length : position);
    };
    anchor_ = clip(start);
    caret_ = clip(end);
  }
  typingRun_ = false;
}

uint32_t EditModel::Room() const {
  // Selected characters count as free because the edit will replace them: with limit 10, ten
  // characters and three selected, 7 are kept and 3 fit. SetText may exceed the limit, so the
  // comparison below also keeps the unsigned subtraction from wrapping.
  size_t kept = text_.size() - (selectionEnd() - selectionStart());
  return kept >= limit_ ? 0 : static_cast<uint32_t>(limit_ - kept);
}

void EditModel::Remember() {
  undo_ = UndoRecord{true, text_, anchor_, caret_};
}

void EditModel::Replace(std::u16string_view inserted) {
  uint32_t start = selectionStart();
  text_.replace(start, selectionEnd() - start, inserted);
  anchor_ = caret_ = start + static_cast<uint32_t>(inserted.size());
}

EditOutcome EditModel::TypeChar(char16_t c) {
  EditOutcome outcome;
  if (c != kBackspace && c < 0x20) return outcome;  // other control characters are not text
  if (readOnly_ || (digitsOnly_ && c != kBackspace && !IsDigit(c))) {
    outcome.beep = true;
    return outcome;
  }
  if (c == kBackspace) {
    if (selectionStart() == selectionEnd()) {
      if (caret_ == 0) return outcome;
      // Selects the character before the caret so that Replace removes it. The snapshot is taken
      // afterwards, so an undo brings the character back selected.
      anchor_ = caret_ - 1;
    }
    Remember();
    typingRun_ = false;
    Replace(u"");
    outcome.changed = true;
    return outcome;
  }
  if (Room() == 0) {
    outcome.maxText = outcome.beep = true;
    return outcome;
  }
  if (!typingRun_) Remember();
  Replace(std::u16string_view(&c, 1));
  typingRun_ = true;
  outcome.changed = true;
  return outcome;
}

EditOutcome EditModel::Paste(std::u16string_view clip) {
  EditOutcome outcome;
  if (readOnly_) return outcome;
  // A clip that starts with a line break gives an empty line; it passes both checks and just
  // removes the selection.
  std::u16string_view line = FirstLine(clip);
  if (digitsOnly_ && !std::all_of(line.begin(), line.end(), IsDigit)) {
    outcome.beep = true;
    return outcome;
  }
  if (line.size() > Room()) {
    outcome.maxText = outcome.beep = true;
    return outcome;
  }
  Remember();
  typingRun_ = false;
  Replace(line);
  outcome.changed = true;
  return outcome;
}

EditOutcome EditModel::ReplaceSelection(std::u16string_view text, bool canUndo) {
  EditOutcome outcome;
  uint32_t room = Room();
  if (text.size() > room) {
    text = text.substr(0, room);
    outcome.maxText = true;
  }
  if (canUndo)
    Remember();
  else
    undo_ = {};  // an earlier record would undo this change too
  typingRun_ = false;
  Replace(text);
  outcome.changed = true;
  return outcome;
}

EditOutcome EditModel::Undo(bool* done) {
  if (done) *done = undo_.valid;
  if (!undo_.valid) return {};
  // The current state is saved before it is overwritten and becomes the new record, which is why a
  // second undo restores it.
  UndoRecord redo{true, text_, anchor_, caret_};
  text_ = std::move(undo_.text);
  anchor_ = undo_.anchor;
  caret_ = undo_.caret;
  undo_ = std::move(redo);
  typingRun_ = false;
  return EditOutcome{true, false, false};
}

}  // namespace kpl::ui::controls
