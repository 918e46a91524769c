// Message boxes.
#include "kpl/ui/msgbox.h"

#include "kpl/base/journal.h"
#include "ui/text_util.h"

extern "C" BOOL MessageBeep(UINT type) {
  kpl::Journal("msgbox", "MessageBeep", kpl::ui::Number(static_cast<long long>(type)));
  return TRUE;
}
