// What the user answered in a comparison run of the comparison thread: each modal dialog the thread showed and
// how it ended, whoever answered it (the built-in script or a UI script), as the platform's journal records them.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

#include "kpl/win32.h"

namespace host::drivehost {

// A place in the platform's journal: what is journaled after it is what happened since.
struct JournalMark {
  size_t kept = 0;     // the entries kept when it was taken
  size_t dropped = 0;  // the older entries let go by then
};
JournalMark MarkJournal();

struct AnsweredDialog {
  UINT templateId = 0;
  std::string caption;
  INT_PTR result = 0;  // how it ended: IDOK, IDCANCEL, ...
};

// The modal dialogs (not message boxes) that threads other than `pageThread` ran since `mark`, in order.
std::vector<AnsweredDialog> DialogsAnsweredSince(const JournalMark& mark, DWORD pageThread);
// The texts of the message boxes that threads other than `pageThread` ran since `mark`, in order.
std::vector<std::string> BoxTextsSince(const JournalMark& mark, DWORD pageThread);
// The text of the last modal a thread other than `pageThread` ran since `mark`, where that is a message box that
// offered OK alone (one that informs, as a run's own stop does, and so no answer of the user's); "" otherwise.
std::string InformingBoxLastSince(const JournalMark& mark, DWORD pageThread);
// Whether a thread other than `pageThread` ran a dialog or a message box since `mark`.
bool AnyModalEndedSince(const JournalMark& mark, DWORD pageThread);

// Reads one journaled dialog run, "dialog 9038 \"Caption\" -> 2 (driver)"; false for any other text.
bool ReadAnsweredDialog(const std::string& text, AnsweredDialog& dialog);
// Reads the text of one journaled message box run, "msgbox \"Caption\" \"Text\" style=0x30 -> 1 (driver)", and the
// style it was shown with; false for any other text.
bool ReadAnsweredBox(const std::string& entry, std::string& text, unsigned* style = nullptr);

}  // namespace host::drivehost
